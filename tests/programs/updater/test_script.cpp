/*
 * Pins the text of the update script that UpdateScript writes, as a batch file and as a shell
 * script, and runs the shell script for real where the platform has one. The order of calls is
 * writeHead, appendFile for each file, then writeTail, and the tail depends on the files appended
 * before it. The finished script waits for the running program to end, sets each target aside as
 * .del, moves the .tmp beside it into place and starts the program again. If the new program does
 * not stay up, the .del files are moved back; if it does, they are deleted.
 */
#include "common/files.h"

#include "programs/update_script.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace tez;
using testfiles::readFile;
using testfiles::writeFile;

namespace {

// Compares the whole batch file, since its lines depend on one another through labels and error
// levels and a change of order can break it with every single line still correct.
TEST(UpdateScriptTest, BatchFileLinesForTwoFilesLeftToIt) {
    QTemporaryDir dir;
    // The wait loop filters the task list by the number 4242 and searches the result for the name;
    // the restart uses the name as well.
    UpdateScript s(dir.path(), {4242, "tezdesk.exe", "C:\\tezdesk\\tezdesk.exe"}, UpdateScript::Kind::Batch);
    EXPECT_EQ(UpdateScript::fileName(UpdateScript::Kind::Batch), QStringLiteral("frissites.bat"));
    ASSERT_TRUE(s.writeHead());
    ASSERT_TRUE(s.appendFile("C:\\tezdesk\\tezdesk.exe"));
    ASSERT_TRUE(s.appendFile("C:\\tezdesk\\lib\\a.dll"));
    ASSERT_TRUE(s.writeTail());
    // find sets error level 1 when the name is not in the list. "if errorlevel 1" means 1 or more
    // and "if errorlevel 0" means 0 or more, so the test for 1 must come first; the other way
    // round the loop would never end. An old .del is deleted before each ren, because ren does not
    // overwrite. The pings serve as pauses. The part after :VISSZA undoes the files in reverse
    // order, a.dll before tezdesk.exe, and touches only those that have a .del to go back to.
    const QByteArray expected =
        "@echo off\r\n"
        "chcp 65001 > nul\r\n"
        "setlocal DisableDelayedExpansion\r\n"
        "echo Frissites....\r\n"
        ":BEGIN\r\n"
        "ping -n 2 127.0.0.1 > nul\r\n"
        "tasklist /FI \"PID eq 4242\" /NH > result.txt\r\n"
        "find /C /I \"tezdesk.exe\" result.txt > nul\r\n"
        "if errorlevel 1 goto END\r\n"
        "if errorlevel 0 goto BEGIN\r\n"
        ":END\r\n"
        "if exist \"C:\\tezdesk\\tezdesk.exe\" del \"C:\\tezdesk\\tezdesk.exe.del\"\r\n"
        "if exist \"C:\\tezdesk\\tezdesk.exe\" ren \"C:\\tezdesk\\tezdesk.exe\" \"tezdesk.exe.del\"\r\n"
        "ren \"C:\\tezdesk\\tezdesk.exe.tmp\" \"tezdesk.exe\"\r\n"
        "if exist \"C:\\tezdesk\\lib\\a.dll\" del \"C:\\tezdesk\\lib\\a.dll.del\"\r\n"
        "if exist \"C:\\tezdesk\\lib\\a.dll\" ren \"C:\\tezdesk\\lib\\a.dll\" \"a.dll.del\"\r\n"
        "ren \"C:\\tezdesk\\lib\\a.dll.tmp\" \"a.dll\"\r\n"
        "del result.txt > nul\r\n"
        "start tezdesk.exe\r\n"
        // The restarted program is checked as far as cmd.exe can tell.
        "if errorlevel 1 goto VISSZA\r\n"
        "ping -n 6 127.0.0.1 > nul\r\n"
        "tasklist /FI \"USERNAME eq %USERNAME%\" /NH > result.txt\r\n"
        "find /C /I \"tezdesk.exe\" result.txt > nul\r\n"
        "if errorlevel 1 goto VISSZA\r\n"
        "if exist \"C:\\tezdesk\\tezdesk.exe.del\" del \"C:\\tezdesk\\tezdesk.exe.del\"\r\n"
        "if exist \"C:\\tezdesk\\lib\\a.dll.del\" del \"C:\\tezdesk\\lib\\a.dll.del\"\r\n"
        "goto VEGE\r\n"
        ":VISSZA\r\n"
        "if exist \"C:\\tezdesk\\lib\\a.dll.del\" del \"C:\\tezdesk\\lib\\a.dll\"\r\n"
        "if exist \"C:\\tezdesk\\lib\\a.dll.del\" ren \"C:\\tezdesk\\lib\\a.dll.del\" \"a.dll\"\r\n"
        "if exist \"C:\\tezdesk\\tezdesk.exe.del\" del \"C:\\tezdesk\\tezdesk.exe\"\r\n"
        "if exist \"C:\\tezdesk\\tezdesk.exe.del\" ren \"C:\\tezdesk\\tezdesk.exe.del\" \"tezdesk.exe\"\r\n"
        "echo A frissitett program nem indult el.> frissites.hiba\r\n"
        "start tezdesk.exe\r\n"
        ":VEGE\r\n"
        "del result.txt > nul\r\n"
        "del *.zip > nul\r\n"
        "del *.tmp > nul\r\n";
    EXPECT_EQ(QString::fromLatin1(readFile(s.path())), QString::fromLatin1(expected));
    // A new head replaces the earlier script.
    ASSERT_TRUE(s.writeHead());
    // The head ends with the :END label. The 6 covers its four characters and the line end, so
    // nothing of the two files or the tail may be left in the script.
    EXPECT_EQ(readFile(s.path()), expected.left(expected.indexOf(":END\r\n") + 6));
}

// A percent sign is doubled in every place where a name appears: a%TEMP%b.bin becomes
// a%%TEMP%%b.bin, which cmd.exe reads back as the literal name. A single sign, as in 100%.dll, is
// doubled too.
TEST(UpdateScriptTest, BatchFileLinesNameEveryFileLiterally) {
    // cmd.exe expands "%...%" inside double quotes too; the other characters are plain there
    // with delayed expansion off.
    const struct {
        const char *target;
        // In order: delete an old .del, set the target aside, put the .tmp in its place. The
        // second argument of ren is a bare name because ren accepts no path there.
        const char *lines[3];
    } cases[] = {
        {"C:\\tez\\a%TEMP%b.bin",
         {"if exist \"C:\\tez\\a%%TEMP%%b.bin\" del \"C:\\tez\\a%%TEMP%%b.bin.del\"",
          "if exist \"C:\\tez\\a%%TEMP%%b.bin\" ren \"C:\\tez\\a%%TEMP%%b.bin\" \"a%%TEMP%%b.bin.del\"",
          "ren \"C:\\tez\\a%%TEMP%%b.bin.tmp\" \"a%%TEMP%%b.bin\""}},
        {"C:\\tez\\100%.dll",
         {"if exist \"C:\\tez\\100%%.dll\" del \"C:\\tez\\100%%.dll.del\"",
          "if exist \"C:\\tez\\100%%.dll\" ren \"C:\\tez\\100%%.dll\" \"100%%.dll.del\"",
          "ren \"C:\\tez\\100%%.dll.tmp\" \"100%%.dll\""}},
        {"C:\\a&b\\x^y!z(1).dll",
         {"if exist \"C:\\a&b\\x^y!z(1).dll\" del \"C:\\a&b\\x^y!z(1).dll.del\"",
          "if exist \"C:\\a&b\\x^y!z(1).dll\" ren \"C:\\a&b\\x^y!z(1).dll\" \"x^y!z(1).dll.del\"",
          "ren \"C:\\a&b\\x^y!z(1).dll.tmp\" \"x^y!z(1).dll\""}},
        {"C:\\Program Files (x86)\\tez\\árvíztűrő tükörfúrógép.dll",
         {"if exist \"C:\\Program Files (x86)\\tez\\árvíztűrő tükörfúrógép.dll\" "
          "del \"C:\\Program Files (x86)\\tez\\árvíztűrő tükörfúrógép.dll.del\"",
          "if exist \"C:\\Program Files (x86)\\tez\\árvíztűrő tükörfúrógép.dll\" "
          "ren \"C:\\Program Files (x86)\\tez\\árvíztűrő tükörfúrógép.dll\" \"árvíztűrő tükörfúrógép.dll.del\"",
          "ren \"C:\\Program Files (x86)\\tez\\árvíztűrő tükörfúrógép.dll.tmp\" "
          "\"árvíztűrő tükörfúrógép.dll\""}},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        UpdateScript s(dir.path(), {7, "tezdesk.exe", "C:\\tez\\tezdesk.exe"}, UpdateScript::Kind::Batch);
        const QStringList expected{QString::fromUtf8(c.lines[0]), QString::fromUtf8(c.lines[1]),
                                   QString::fromUtf8(c.lines[2])};
        // fileLines only builds the lines; appendFile below writes the same ones to the file,
        // which is why both are held to one expected list.
        EXPECT_EQ(s.fileLines(QString::fromUtf8(c.target)), expected);
        // The file holds them as UTF-8, which the head switches the console to.
        ASSERT_TRUE(s.writeHead());
        ASSERT_TRUE(s.appendFile(QString::fromUtf8(c.target)));
        // The file lines were written last, so they must be the end of the script, with a line end
        // after the last of them as well.
        EXPECT_TRUE(readFile(s.path()).endsWith((expected.join("\r\n") + "\r\n").toUtf8()));
    }

    // The program's own name in the wait loop and in the restart.
    const struct {
        const char *exe;
        // start takes a first argument in quotes for the window title. A name that has to be
        // quoted therefore gets an empty pair of quotes in front; without it cmd.exe would open a
        // window with that title and start nothing. Here a space, a percent sign, an ampersand or
        // an accented letter leads to quoting.
        const char *find, *start;
    } programs[] = {
        {"tezdesk.exe", "find /C /I \"tezdesk.exe\" result.txt > nul", "start tezdesk.exe"},
        {"tez desk.exe", "find /C /I \"tez desk.exe\" result.txt > nul", "start \"\" \"tez desk.exe\""},
        {"tez%PATH%&x.exe", "find /C /I \"tez%%PATH%%&x.exe\" result.txt > nul",
         "start \"\" \"tez%%PATH%%&x.exe\""},
        {"téz.exe", "find /C /I \"téz.exe\" result.txt > nul", "start \"\" \"téz.exe\""},
    };
    for (const auto &p : programs) {
        SCOPED_TRACE(p.exe);
        UpdateScript s(dir.path(), {7, QString::fromUtf8(p.exe), "C:\\tez\\x.exe"}, UpdateScript::Kind::Batch);
        EXPECT_EQ(s.headLines().at(7), QString::fromUtf8(p.find));
        EXPECT_EQ(s.tailLines().at(1), QString::fromUtf8(p.start));
    }
}

// First come the lines of a script with no file appended, then the tail once two files are in it.
TEST(UpdateScriptTest, ShellScriptLines) {
    UpdateScript s("/opt/tez", {77, "tezdesk", "/opt/tez/tezdesk"}, UpdateScript::Kind::Shell);
    EXPECT_EQ(s.path(), QStringLiteral("/opt/tez/frissites.sh"));
    // Signal 0 is not delivered; kill only reports whether the process is there, so the loop
    // sleeps until process 77 has ended. The cd has to succeed, since the clean-up at the end uses
    // relative patterns.
    EXPECT_EQ(s.headLines(), (QStringList{"#!/bin/sh", "echo Frissites....", "cd '/opt/tez' || exit 1",
                                          "while kill -0 77 2>/dev/null; do sleep 1; done"}));
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's.so becomes 'it'\''s.so'. The -L beside -e is for a link whose
    // target is missing, which -e alone reports as not there.
    EXPECT_EQ(s.fileLines("/opt/tez/it's.so"),
              (QStringList{"if [ -e '/opt/tez/it'\\''s.so' ] || [ -L '/opt/tez/it'\\''s.so' ]; then "
                           "rm -f '/opt/tez/it'\\''s.so.del'; mv -f '/opt/tez/it'\\''s.so' '/opt/tez/it'\\''s.so.del'; fi",
                           "mv -f '/opt/tez/it'\\''s.so.tmp' '/opt/tez/it'\\''s.so'"}));
    // Nothing was appended, so there is nothing to undo and the start is not checked.
    EXPECT_EQ(s.tailLines(), (QStringList{"'/opt/tez/tezdesk' >/dev/null 2>&1 &", "rm -f ./*.zip ./*.tmp"}));
    // With files replaced, the restart is checked and a failed one undone.
    QTemporaryDir dir;
    // This one writes, so it needs a real folder; the names of the program and of the files are
    // only text in the script.
    UpdateScript t(dir.path(), {77, "tezdesk", "/opt/tez/tezdesk"}, UpdateScript::Kind::Shell);
    ASSERT_TRUE(t.writeHead());
    ASSERT_TRUE(t.appendFile("/opt/tez/tezdesk"));
    ASSERT_TRUE(t.appendFile("/opt/tez/a.so"));
    // The new program passes if it is still running after up to ten one-second rounds, or if it
    // has ended with status 0, which wait returns. Otherwise the files go back in reverse order,
    // a.so before tezdesk, the failure is noted in frissites.hiba and the old program is started.
    EXPECT_EQ(t.tailLines(),
              (QStringList{"'/opt/tez/tezdesk' >/dev/null 2>&1 &", "uj=$!", "n=0",
                           "while [ $n -lt 10 ] && kill -0 $uj 2>/dev/null; do sleep 1; n=$((n+1)); done",
                           "if kill -0 $uj 2>/dev/null || wait $uj; then",
                           "rm -f '/opt/tez/tezdesk.del'", "rm -f '/opt/tez/a.so.del'", "else",
                           "if [ -e '/opt/tez/a.so.del' ] || [ -L '/opt/tez/a.so.del' ]; then "
                           "mv -f '/opt/tez/a.so.del' '/opt/tez/a.so'; fi",
                           "if [ -e '/opt/tez/tezdesk.del' ] || [ -L '/opt/tez/tezdesk.del' ]; then "
                           "mv -f '/opt/tez/tezdesk.del' '/opt/tez/tezdesk'; fi",
                           "echo 'A frissitett program nem indult el.' > frissites.hiba",
                           "'/opt/tez/tezdesk' >/dev/null 2>&1 &", "fi", "rm -f ./*.zip ./*.tmp"}));
}

#ifndef _WIN32
// The shell script for real: it waits for a child process, then replaces the files, starts the
// program again and removes the leftovers.
TEST(UpdateScriptTest, ShellScriptWaitsForTheProcessThenReplacesAndRestarts) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString lib = QDir(folder).filePath("lib");
    QDir().mkpath(lib);
    writeFile(QDir(folder).filePath("tezdesk"), "old program");
    writeFile(QDir(folder).filePath("tezdesk.tmp"), "new program");
    // The space in the name shows that the quoting holds when a shell really reads the line.
    writeFile(QDir(lib).filePath("a b.so"), "old lib");
    writeFile(QDir(lib).filePath("a b.so.tmp"), "new lib");
    writeFile(QDir(folder).filePath("left.zip"), "z");
    const QString restart = QDir(folder).filePath("restart.sh");
    // The mark goes beside the script itself, found through $0, so it does not depend on the
    // folder it is started from.
    writeFile(restart, "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/restarted.txt\"\n");
    // The tail runs the program by its path, which needs the execute permission.
    QFile::setPermissions(restart, QFile::permissions(restart) | QFileDevice::ExeOwner);

    QProcess child;  // stands for this program's process
    // Two seconds leave room for the look at the files after half a second, while the process is
    // still running.
    child.start("sleep", {"2"});
    ASSERT_TRUE(child.waitForStarted());
    UpdateScript s(folder, {child.processId(), "sleep", restart}, UpdateScript::Kind::Shell);
    ASSERT_TRUE(s.writeHead());
    ASSERT_TRUE(s.appendFile(QDir(folder).filePath("tezdesk")));
    ASSERT_TRUE(s.appendFile(QDir(lib).filePath("a b.so")));
    ASSERT_TRUE(s.writeTail());
    EXPECT_TRUE(QFileInfo(s.path()).isExecutable());

    QProcess script;
    script.start("/bin/sh", {s.path()});
    ASSERT_TRUE(script.waitForStarted());
    QThread::msleep(500);
    EXPECT_EQ(readFile(QDir(folder).filePath("tezdesk")), QByteArray("old program"))
        << "the script did not wait for the process";
    // The script can end only after the child has, so the child is waited for first.
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_TRUE(script.waitForFinished(15000));
    // restart.sh ends with status 0, which the tail accepts as a good start, so the new files
    // stay.
    EXPECT_EQ(readFile(QDir(folder).filePath("tezdesk")), QByteArray("new program"));
    EXPECT_EQ(readFile(QDir(lib).filePath("a b.so")), QByteArray("new lib"));
    EXPECT_FALSE(QFile::exists(QDir(lib).filePath("a b.so.tmp")));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("left.zip")));
    QElapsedTimer t;
    t.start();
    // The restarted program's shell creates the file before it writes the line into it.
    while (readFile(QDir(folder).filePath("restarted.txt")) != QByteArray("restarted\n") &&
           t.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_EQ(readFile(QDir(folder).filePath("restarted.txt")), QByteArray("restarted\n"));
}
#endif

} // namespace
