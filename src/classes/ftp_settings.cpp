#include "classes/ftp_settings.h"

#include "classes/globals.h"
#include "platform/protect/protect.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <optional>

namespace tez {

namespace {

QString confPath() { return QDir(programFolder()).filePath(QStringLiteral("tezdesk.conf")); }

// One "key=value" line of the [ftp] group. The file is read line by line (not through
// QSettings) so that a clear password holding ";" or "," reads whole and the file can be
// written back with only that one line changed.
struct Entry {
    int line = -1;
    QString value;
};

QString unquoted(QString v) {
    v = v.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

struct FtpGroup {
    QList<QByteArray> lines;
    Entry host, port, user, password;
};

std::optional<FtpGroup> readGroup() {
    QFile f(confPath());
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    FtpGroup g;
    g.lines = f.readAll().split('\n');
    bool inFtp = false;
    for (int i = 0; i < g.lines.size(); ++i) {
        const QString text = QString::fromUtf8(g.lines[i]).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
            continue;
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
            inFtp = text.mid(1, text.size() - 2).trimmed().compare(QLatin1String("ftp"),
                                                                   Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (!inFtp || eq < 0)
            continue;
        const QString key = text.left(eq).trimmed().toLower();
        Entry e{i, unquoted(text.mid(eq + 1))};
        if (key == QLatin1String("host"))
            g.host = e;
        else if (key == QLatin1String("port"))
            g.port = e;
        else if (key == QLatin1String("user"))
            g.user = e;
        else if (key == QLatin1String("password"))
            g.password = e;
    }
    return g;
}

// Writes the password line back protected; false (file unchanged) when that cannot be done.
bool protectInPlace(FtpGroup &g) {
    QString stored;
    try {
        stored = protect::protect(g.password.value);
    } catch (const protect::Error &) {
        return false;  // no key at hand: the clear password stays as the operator wrote it
    }
    QByteArray &line = g.lines[g.password.line];
    const bool cr = line.endsWith('\r');
    const qsizetype eq = line.indexOf('=');
    line = line.left(eq + 1) + stored.toUtf8() + (cr ? QByteArray("\r") : QByteArray());
    QSaveFile out(confPath());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(g.lines.join('\n'));
    return out.commit();
}

} // namespace

FtpSettings readFtpSettings() {
    FtpSettings s;
    std::optional<FtpGroup> g = readGroup();
    if (!g)
        return s;
    s.host = g->host.value;
    s.user = g->user.value;
    bool ok = false;
    const int port = g->port.value.toInt(&ok);
    if (ok && port > 0 && port < 65536)
        s.port = port;
    const QString stored = g->password.value;
    if (protect::isProtected(stored)) {
        const protect::Unprotected clear = protect::unprotect(stored);
        s.password = clear.text;
        s.passwordProblem = clear.error;
    } else {
        s.password = stored;
        if (!stored.isEmpty())
            protectInPlace(*g);
    }
    return s;
}

} // namespace tez
