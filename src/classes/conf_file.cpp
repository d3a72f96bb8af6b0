/*
 * Reads the settings file into entries that each remember their line number, while the raw lines
 * are kept beside them undecoded. Lookups go through the entries; a write follows an entry's line
 * number back to the raw bytes and saves all lines joined again. An entry must therefore go back
 * to the object it came from, because its number is only an index into that object's lines.
 */
#include "classes/conf_file.h"

#include "classes/globals.h"
#include "platform/codepage/codepage.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace tez {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

struct Decoded {
    QString text;
    bool exact = true;
};

// Each line gets its own decoder, so one file may mix both encodings. The bytes E1 72, for
// example, are broken UTF-8 and are read as Windows-1250 "ár". Encoding the text again and
// comparing it with the input gives exact, without which replaceValue refuses the line.
Decoded decodeLine(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return {text, text.toUtf8() == bytes};
    text = fromWindows1250(bytes);
    return {text, toWindows1250(text) == bytes};
}

QString unquoted(QString v) {
    v = v.trimmed();
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // Blanks inside the quotes survive, since trimming comes first.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

bool isComment(const QString &text) {
    return text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#'));
}

} // namespace

QString ConfFile::programPath() {
    return QDir(programFolder()).filePath(QStringLiteral("tezdesk.conf"));
}

ConfFile ConfFile::read(const QString &path) {
    ConfFile conf;
    conf.path_ = path;
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return conf;
    conf.exists_ = true;
    // Splitting at the line feed alone and joining with it later gives back the same bytes, a
    // final line feed included (it leaves an empty last element).
    conf.lines_ = f.readAll().split('\n');
    QString group;
    for (int i = 0; i < conf.lines_.size(); ++i) {
        // A copy: the carriage return and the byte order mark are cut for parsing only and stay in
        // lines_ for the save.
        QByteArray bytes = conf.lines_[i];
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (i == 0 && bytes.startsWith(kBom))
            bytes.remove(0, kBom.size());
        const Decoded line = decodeLine(bytes);
        const QString text = line.text.trimmed();
        if (text.isEmpty() || isComment(text))
            continue;
        if (text.startsWith(QLatin1Char('['))) {
            // "[name]", perhaps followed by a comment.
            const qsizetype close = text.indexOf(QLatin1Char(']'));
            // A bracketed line that fails this test falls through to the key test, so "[a]b=1"
            // becomes the key "[a]b" in the current group.
            if (close > 0 && (text.mid(close + 1).trimmed().isEmpty() ||
                              isComment(text.mid(close + 1).trimmed()))) {
                group = text.mid(1, close - 1).trimmed();
                continue;
            }
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // Drops lines without "=" and lines with nothing before it. The first "=" divides, so
        // "a=b=c" gives the value "b=c".
        if (eq <= 0)
            continue;
        conf.entries_.push_back(
            {group, text.left(eq).trimmed(), unquoted(text.mid(eq + 1)), i + 1, line.exact});
    }
    return conf;
}

QList<ConfFile::Entry> ConfFile::entries(const QString &group, const QString &key) const {
    QList<Entry> out;
    for (const Entry &e : entries_)
        if (e.group.compare(group, Qt::CaseInsensitive) == 0 &&
            e.key.compare(key, Qt::CaseInsensitive) == 0)
            out.push_back(e);
    return out;
}

std::optional<ConfFile::Entry> ConfFile::last(const QString &group, const QString &key) const {
    const QList<Entry> all = entries(group, key);
    if (all.isEmpty())
        return std::nullopt;
    return all.back();
}

bool ConfFile::replaceValue(const Entry &entry, const QString &value) {
    const int i = entry.line - 1;
    if (!entry.exact || i < 0 || i >= lines_.size())
        return false;
    QByteArray &line = lines_[i];
    // Searching the raw bytes finds the same "=" as the parse did: in both encodings it is one
    // byte that is never part of another character.
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    const bool cr = line.endsWith('\r');
    // The key part keeps its own bytes; the value is written as UTF-8, so the line stays one
    // that reads exactly (the keys are ASCII, and so is a protected password).
    line = line.left(eq + 1) + value.toUtf8() + (cr ? QByteArray("\r") : QByteArray());
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), which also
    // reports an earlier failed write.
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(lines_.join('\n'));
    return out.commit();
}

} // namespace tez
