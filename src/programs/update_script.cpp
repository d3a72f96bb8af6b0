#include "programs/update_script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tez {

namespace {

// A word of a shell command in single quotes, any quote inside it closed and reopened.
QString shellQuoted(QString s) {
    // Nothing is special inside single quotes, not even a backslash, so a quote must end the word,
    // stand escaped and open it again: it's becomes 'it'\''s'.
    s.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// A name as cmd.exe reads it literally in a batch file. Percent expansion runs before the
// line is parsed, inside double quotes too, so every "%" is doubled. Within double quotes
// "^", "&", "(", ")", "<", ">" and "|" are plain characters, and "!" is one with delayed
// expansion off, which the script's head makes sure of; a name cannot hold a double quote.
QString batchQuoted(QString s) {
    s.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A bare program name that cmd.exe reads as it stands, unquoted.
bool plainBatchWord(const QString &s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') &&
            c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    return true;
}

} // namespace

UpdateScript::UpdateScript(const QString &folder, const Process &process, Kind kind)
    : folder_(folder), process_(process), kind_(kind) {}

QString UpdateScript::fileName(Kind kind) {
    return kind == Kind::Batch ? QStringLiteral("frissites.bat") : QStringLiteral("frissites.sh");
}

QString UpdateScript::path() const { return QDir(folder_).filePath(fileName(kind_)); }

QStringList UpdateScript::headLines() const {
    const QString pid = QString::number(process_.pid);
    if (kind_ == Kind::Batch)
        // The file is UTF-8 and the console reads it so from the third line on, so that
        // every name reaches the file system as it is written; "!" stays a plain character
        // whatever the workstation's default for delayed expansion.
        return {QStringLiteral("@echo off"),
                QStringLiteral("chcp 65001 > nul"),
                QStringLiteral("setlocal DisableDelayedExpansion"),
                QStringLiteral("echo Frissites...."),
                QStringLiteral(":BEGIN"),
                QStringLiteral("ping -n 2 127.0.0.1 > nul"),
                QStringLiteral("tasklist /FI \"PID eq %1\" /NH > result.txt").arg(pid),
                QStringLiteral("find /C /I %1 result.txt > nul").arg(batchQuoted(process_.exeName)),
                QStringLiteral("if errorlevel 1 goto END"),
                QStringLiteral("if errorlevel 0 goto BEGIN"),
                QStringLiteral(":END")};
    return {QStringLiteral("#!/bin/sh"),
            QStringLiteral("echo Frissites...."),
            QStringLiteral("cd %1 || exit 1").arg(shellQuoted(QDir::toNativeSeparators(folder_))),
            QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done").arg(pid)};
}

namespace {

// The bare name after the last separator of either kind (the script may name Windows paths
// wherever it is written).
QString bareName(const QString &target) {
    return target.mid(std::max(target.lastIndexOf(QLatin1Char('/')), target.lastIndexOf(QLatin1Char('\\'))) + 1);
}

const QString kStartFailedLine = QStringLiteral("A frissitett program nem indult el.");

} // namespace

QString UpdateScript::startFailedFile() { return QStringLiteral("frissites.hiba"); }

QStringList UpdateScript::fileLines(const QString &target) const {
    // The file in place goes aside as "<target>.del"; when it is not there, a ".del" that an
    // interrupted replacement left is the one kept.
    const QString del = target + QStringLiteral(".del");
    if (kind_ == Kind::Batch)
        return {QStringLiteral("if exist %1 del %2").arg(batchQuoted(target), batchQuoted(del)),
                QStringLiteral("if exist %1 ren %1 %2").arg(batchQuoted(target), batchQuoted(bareName(del))),
                QStringLiteral("ren ") + batchQuoted(target + QStringLiteral(".tmp")) + QLatin1Char(' ') +
                    batchQuoted(bareName(target))};
    return {QStringLiteral("if [ -e %1 ] || [ -L %1 ]; then rm -f %2; mv -f %1 %2; fi")
                .arg(shellQuoted(target), shellQuoted(del)),
            QStringLiteral("mv -f ") + shellQuoted(target + QStringLiteral(".tmp")) + QLatin1Char(' ') +
                shellQuoted(target)};
}

QStringList UpdateScript::tailLines() const {
    if (kind_ == Kind::Batch) {
        const QString exe = plainBatchWord(process_.exeName)
                                ? process_.exeName
                                : QStringLiteral("\"\" ") + batchQuoted(process_.exeName);
        const QString start = QStringLiteral("start ") + exe;
        if (targets_.isEmpty())
            return {QStringLiteral("del result.txt > nul"), start, QStringLiteral("del *.zip > nul"),
                    QStringLiteral("del *.tmp > nul")};
        QStringList lines{QStringLiteral("del result.txt > nul"), start,
                          QStringLiteral("if errorlevel 1 goto VISSZA"),
                          QStringLiteral("ping -n 6 127.0.0.1 > nul"),
                          QStringLiteral("tasklist /FI \"USERNAME eq %USERNAME%\" /NH > result.txt"),
                          QStringLiteral("find /C /I %1 result.txt > nul").arg(batchQuoted(process_.exeName)),
                          QStringLiteral("if errorlevel 1 goto VISSZA")};
        for (const QString &t : targets_)
            lines << QStringLiteral("if exist %1 del %1").arg(batchQuoted(t + QStringLiteral(".del")));
        lines << QStringLiteral("goto VEGE") << QStringLiteral(":VISSZA");
        for (auto t = targets_.crbegin(); t != targets_.crend(); ++t) {
            const QString del = batchQuoted(*t + QStringLiteral(".del"));
            lines << QStringLiteral("if exist %1 del %2").arg(del, batchQuoted(*t))
                  << QStringLiteral("if exist %1 ren %1 %2").arg(del, batchQuoted(bareName(*t)));
        }
        lines << QStringLiteral("echo %1> %2").arg(kStartFailedLine, startFailedFile()) << start
              << QStringLiteral(":VEGE") << QStringLiteral("del result.txt > nul")
              << QStringLiteral("del *.zip > nul") << QStringLiteral("del *.tmp > nul");
        return lines;
    }
    const QString start = shellQuoted(process_.restartProgram) + QStringLiteral(" >/dev/null 2>&1 &");
    const QString leftovers = QStringLiteral("rm -f ./*.zip ./*.tmp");
    if (targets_.isEmpty())
        return {start, leftovers};
    // Started is what still runs after ten seconds, or has ended without an error.
    QStringList lines{start, QStringLiteral("uj=$!"), QStringLiteral("n=0"),
                      QStringLiteral("while [ $n -lt 10 ] && kill -0 $uj 2>/dev/null; do sleep 1; n=$((n+1)); done"),
                      QStringLiteral("if kill -0 $uj 2>/dev/null || wait $uj; then")};
    for (const QString &t : targets_)
        lines << QStringLiteral("rm -f ") + shellQuoted(t + QStringLiteral(".del"));
    lines << QStringLiteral("else");
    for (auto t = targets_.crbegin(); t != targets_.crend(); ++t) {
        const QString del = shellQuoted(*t + QStringLiteral(".del"));
        lines << QStringLiteral("if [ -e %1 ] || [ -L %1 ]; then mv -f %1 %2; fi").arg(del, shellQuoted(*t));
    }
    lines << QStringLiteral("echo %1 > %2").arg(shellQuoted(kStartFailedLine), startFailedFile()) << start
          << QStringLiteral("fi") << leftovers;
    return lines;
}

bool UpdateScript::write(const QStringList &lines, bool append) {
    QFile f(path());
    if (!f.open(append ? QIODevice::WriteOnly | QIODevice::Append
                       : QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const char *end = kind_ == Kind::Batch ? "\r\n" : "\n";
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += l.toUtf8() + end;
    const bool ok = f.write(bytes) == bytes.size();
    if (kind_ == Kind::Shell)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    return ok;
}

bool UpdateScript::writeHead() {
    targets_.clear();
    return write(headLines(), false);
}

bool UpdateScript::appendFile(const QString &target) {
    targets_ << target;
    return write(fileLines(target), true);
}

bool UpdateScript::writeTail() { return write(tailLines(), true); }

} // namespace tez
