/*
 * Checks that unzipArchive either extracts an archive completely into the folder it lies in or
 * leaves that folder as it was, and that pathBelow lets no path out of a given folder. Most tests
 * build a folder and an archive, spoil one thing and compare listings or snapshot() results from
 * before and after the call. Small helpers make the input: noise() for bytes that do not shrink,
 * writeStoredZip() for archives whose bytes can be edited in place, makeFolderBefore() for a
 * folder with modes and links. The last test kills an extraction in a child process and lets
 * finishInterruptedUnzips complete it or take it back. What needs symbolic links or signals is
 * left out on Windows.
 */
#include "support/builders.h"

#include "platform/value/error.h"
#include "programs/unzip.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace tez;
using namespace builders;
using testfiles::readFile;
using testfiles::writeFile;

namespace {

// The path is judged by where it ends up, not by whether it contains "..": \lib\..\b.dll comes
// back to /prog/b.dll and is accepted, while \lib\..\..\evil.exe climbs one level too far and is
// refused. A path that names the folder itself, like "\.", is refused too, as are drive letters
// and paths that begin with two separators.
TEST(PathBelow, KeepsPathsInsideTheFolder) {
    const QString f = QStringLiteral("/prog");
    const struct {
        const char *rel;
        const char *expected;  // nullptr: refused
    } cases[] = {
        {"\\tezdesk.exe", "/prog/tezdesk.exe"},
        {"\\lib\\a.dll", "/prog/lib/a.dll"},
        {"lib/a.dll", "/prog/lib/a.dll"},
        {"\\lib\\..\\b.dll", "/prog/b.dll"},
        {"\\..\\evil.exe", nullptr},
        {"\\lib\\..\\..\\evil.exe", nullptr},
        {"..", nullptr},
        {"\\\\server\\share\\x.exe", nullptr},
        {"/etc/passwd", "/prog/etc/passwd"},  // one leading separator is the version list's own
        {"//etc/passwd", nullptr},
        {"C:\\Windows\\x.dll", nullptr},
        {"\\C:\\x.dll", nullptr},
        {"", nullptr},
        {"\\", nullptr},
        {"\\.", nullptr},
    };
    for (const auto &c : cases) {
        const auto got = pathBelow(f, QString::fromLatin1(c.rel));
        if (c.expected)
            EXPECT_EQ(got, QDir::toNativeSeparators(QString::fromLatin1(c.expected))) << c.rel;
        else
            EXPECT_EQ(got, std::nullopt) << c.rel;
    }
}

TEST(Unzip, ExtractsIntoTheArchivesFolder) {
    QTemporaryDir dir;
    // The archive lies in a subfolder, so the checks below show that entries go beside it and not
    // into the current folder.
    const QString zip = dir.filePath("lib/pack.zip");
    QDir().mkpath(dir.filePath("lib"));
    // The entry ending in a slash is a folder, and the backslash in the last name counts as a
    // separator, so d.txt is expected inside c.
    writeZip(zip, {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "beta"}, {"c\\d.txt", "delta"}});
    unzipArchive(zip);
    EXPECT_EQ(readFile(dir.filePath("lib/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(readFile(dir.filePath("lib/sub/b.txt")), QByteArray("beta"));
    EXPECT_EQ(readFile(dir.filePath("lib/c/d.txt")), QByteArray("delta"));
}

// One bad name is enough to refuse everything. Leaving out only that entry would give half an
// update.
TEST(Unzip, AnEntryOutsideTheFolderRefusesTheWholeArchive) {
    const struct {
        const char *what;
        ZipEntry bad;
    } cases[] = {
        {"parent folder", {"../evil.txt", "x"}},
        {"deeper parent", {"sub/../../evil.txt", "x"}},
        {"absolute", {"/tmp/evil.txt", "x"}},
        {"backslash absolute", {"\\evil.txt", "x"}},
        {"drive letter", {"C:/evil.txt", "x"}},
        {"symbolic link", {"link", "/etc/passwd", true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // The archive lies one level down, so that "../evil.txt" would land in the temporary
        // folder, where the second listing would show it.
        QDir().mkpath(dir.filePath("prog"));
        const QString zip = dir.filePath("prog/pack.zip");
        // A good entry stands before the bad one: if names were checked only as the entries are
        // placed, first.txt would already be there.
        writeZip(zip, {{"first.txt", "1"}, c.bad, {"last.txt", "2"}});
        EXPECT_THROW(unzipArchive(zip), AppError);
        EXPECT_EQ(QDir(dir.filePath("prog")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList{"pack.zip"});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList{"prog"});
    }
}

TEST(Unzip, NoArchiveIsAnError) {
    QTemporaryDir dir;
    // An error page saved under the archive's name, as a failed download might leave it.
    testfiles::writeFile(dir.filePath("x.zip"), "<html>404</html>");
    EXPECT_THROW(unzipArchive(dir.filePath("x.zip")), AppError);
}

// Every file, folder and link below `folder`, one line each: its path, its permissions and its
// content ("/" for a folder, "->" and the target for a link, which is not followed; a long
// content by its size and digest).
QStringList snapshot(const QString &folder) {
    QStringList all;
    // Hidden brings in work folders whose names begin with a dot, System brings in links whose
    // target is missing. Without them such leftovers would not show up in a comparison.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        QString what;
        // Links are asked about first, because isDir follows a link and would report a link to a
        // folder as a folder.
        if (fi.isSymLink()) {
            what = "-> " + QDir(folder).relativeFilePath(fi.symLinkTarget());
        } else if (fi.isDir()) {
            what = QString::number(int(fi.permissions()), 16) + " /";
        } else {
            const QByteArray bytes = readFile(path);
            // The permissions are printed in hexadecimal in front of the content, so a file with
            // the right bytes and the wrong mode also counts as a difference.
            what = QString::number(int(fi.permissions()), 16) + ' ' +
                   (bytes.size() <= 40 ? QString::fromLatin1(bytes)
                                       : QStringLiteral("%1 bytes %2").arg(bytes.size()).arg(
                                             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())));
        }
        all << QDir(folder).relativeFilePath(path) + ": " + what;
    }
    // The iterator promises no order, and the lists are compared element by element.
    all.sort();
    return all;
}

// Bytes that do not compress.
QByteArray noise(int size, unsigned seed = 1) {
    // The generator is fixed by the C++ standard, so the same size and seed give the same bytes
    // again. Tests rely on this when they call noise() a second time for the expected content.
    std::mt19937 gen(seed);
    QByteArray b(size, '\0');
    for (char &c : b)
        c = char(gen() & 0xFF);
    return b;
}

// An archive whose entries are stored as they are, so that a test can spoil one of them.
void writeStoredZip(const QString &path, const std::vector<ZipEntry> &entries) {
    // The function returns void because the ASSERT macros need that. A failing one leaves only
    // this function, not the test that called it.
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const ZipEntry &e : entries) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the entries must stay alive and unchanged until then.
        zip_source_t *src = zip_source_buffer(z, e.content.constData(), zip_uint64_t(e.content.size()), 0);
        const zip_int64_t i = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        // Stored without compression, the content stands in the archive byte for byte and can be
        // searched for and changed.
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    // The archive is written to disk only here, so this is where a write error shows.
    ASSERT_EQ(zip_close(z), 0);
}

// Both failures come after other entries have been dealt with, so passing means that replaced
// files got their old content back and new folders were removed again.
TEST(Unzip, AFailureHalfwayLeavesTheFolderExactlyAsItWas) {
    const QByteArray spoilt = "this entry's bytes are spoilt in the archive";
    const struct {
        const char *what;
        ZipEntry bad;
    } cases[] = {
        {"an entry that does not read back", {"bad.bin", spoilt}},
        {"a file where a folder must go", {"old.txt/inner.txt", "x"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString prog = dir.filePath("prog");
        QDir().mkpath(prog + "/sub");
        writeFile(prog + "/old.txt", "old content");
        writeFile(prog + "/sub/keep.txt", "kept");
        const QString zip = prog + "/pack.zip";
        // Before the bad entry come two replacements and a file in two new folders, and after it
        // one more, so there is something of every kind to take back.
        writeStoredZip(zip, {{"old.txt", "new content"}, {"sub/", ""}, {"sub/keep.txt", "replaced"},
                             {"new/deep/file.txt", "fresh"}, c.bad, {"z.txt", "last"}});
        QByteArray bytes = readFile(zip);
        const int at = bytes.indexOf(spoilt);
        // Changes the sixth byte of the content, an 'e', and leaves the length alone. The archive
        // still opens and lists normally; only the entry's checksum no longer fits when it is
        // read. In the other case the search finds nothing and `at` is not used.
        if (c.bad.content == spoilt) {
            ASSERT_GE(at, 0);
            bytes[at + 5] = 'X';
        }
        writeFile(zip, bytes);
        // Taken after the archive was rewritten, because the archive lies in this folder and is
        // part of the snapshot.
        const auto before = snapshot(prog);
        EXPECT_THROW(unzipArchive(zip), AppError);
        EXPECT_EQ(snapshot(prog), before);
    }
}

TEST(Unzip, AnArchiveBeyondItsLimitsIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char *what;
        std::vector<ZipEntry> entries;
        UnzipLimits limits;
        const char *reason;  // the start of the error's text; nullptr: extracted
    };
    UnzipLimits small;
    // The limit is inclusive and applies to the sum: 2000 + 1001 = 3001 bytes are refused, 2000 +
    // 1000 = 3000 are extracted.
    small.maxBytes = 3000;
    UnzipLimits full;
    // Stands in for asking the disk, so the cases do not depend on how full the machine is: 1500
    // bytes do not fit into 1000 but fit into 2000.
    full.freeBytes = [](const QString &) { return qint64(1000); };
    UnzipLimits roomy;
    roomy.freeBytes = [](const QString &) { return qint64(2000); };
    // A megabyte of zeros shrinks to far less than a hundredth, so the first case trips the ratio.
    // The others use noise, which hardly shrinks at all, so that only the limit under test can
    // refuse them.
    const Case cases[] = {
        {"more than 100 times its size", {{"zeros.bin", QByteArray(1 << 20, '\0')}}, {},
         "A tömörített fájl kibontva túl nagy: 1048576 bájt"},
        {"more than the most in all", {{"a.bin", noise(2000)}, {"b.bin", noise(1001, 2)}}, small,
         "A tömörített fájl kibontva túl nagy: 3001 bájt, legfeljebb 3000 bájt"},
        {"the most in all", {{"a.bin", noise(2000)}, {"b.bin", noise(1000, 2)}}, small, nullptr},
        {"more than the free space", {{"a.bin", noise(1500)}}, full,
         "Nincs elég szabad hely a kibontáshoz: 1500 bájt kellene, 1000 bájt szabad"},
        {"within the free space", {{"a.bin", noise(1500)}}, roomy, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString zip = dir.filePath("pack.zip");
        writeZip(zip, c.entries);
        // An accepted archive is checked by its content and skips the checks for a refusal.
        if (!c.reason) {
            unzipArchive(zip, {}, c.limits);
            for (const ZipEntry &e : c.entries)
                EXPECT_EQ(readFile(dir.filePath(QString::fromUtf8(e.name))), e.content);
            continue;
        }
        try {
            unzipArchive(zip, {}, c.limits);
            ADD_FAILURE() << "extracted";
        } catch (const AppError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.reason))) << e.what();
        }
        // Hidden entries are listed too, so a work folder left after the refusal would be seen.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"pack.zip"});
    }
}

// unzipArchive calls the function it is given while it works, and a caller can use that to keep
// its window alive. The timer counts how often events really got through.
TEST(Unzip, EventsRunWhileALargeArchiveIsWritten) {
    QTemporaryDir dir;
    const QString zip = dir.filePath("big.zip");
    writeZip(zip, {{"a.bin", noise(2 << 20)}, {"b.bin", noise(2 << 20, 3)}});
    int ticks = 0, ticksWhileUnfinished = 0;
    QTimer timer;
    // With an interval of 0 the timer is due every time events are processed, so each call of the
    // function can give a tick.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // The temporary folder beside the archive is there while the entries are written.
        if (QDir(dir.path()).entryList({".big.zip.*"}, QDir::Dirs | QDir::Hidden).size() == 1)
            ++ticksWhileUnfinished;
    });
    timer.start();
    unzipArchive(zip, [] { QCoreApplication::processEvents(); });
    timer.stop();
    // More than one tick during the writing shows that the function is called repeatedly and not
    // just once at the start.
    EXPECT_GT(ticksWhileUnfinished, 1);
    EXPECT_EQ(readFile(dir.filePath("b.bin")), noise(2 << 20, 3));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"a.bin", "b.bin", "big.zip"}));
}

} // namespace

namespace {

#ifndef _WIN32
// Qt keeps separate bits for the owner and for the current user. With both set the value is
// 0x7700, which is the 7700 that snapshot() prints for old.txt.
const QFileDevice::Permissions kOwnerRwx =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser;

// A program folder with files of their own modes, a link to a folder inside it and the archive.
void makeFolderBefore(const QString &prog, const QString &zip, const std::vector<ZipEntry> &entries) {
    QDir().mkpath(prog + "/sub");
    writeFile(prog + "/old.txt", "old content");
    QFile::setPermissions(prog + "/old.txt", kOwnerRwx);
    writeFile(prog + "/sub/keep.txt", "kept");
    // Read-only, so a replacement of this file is also tried on one that does not allow writing.
    QFile::setPermissions(prog + "/sub/keep.txt", QFileDevice::ReadOwner | QFileDevice::ReadUser);
    // The target is relative and is resolved from the folder of the link, so it points to prog/sub
    // wherever the temporary folder lies.
    QFile::link("sub", prog + "/inlink");
    writeStoredZip(zip, entries);
}

// Names count as the same when they lead to the same place, whatever their letter case,
// separators, dots or links. inlink/c.txt and sub/c.txt are one file, because inlink points to
// sub.
TEST(Unzip, AnArchiveWhoseNamesRepeatIsRefusedBeforeAnythingIsWritten) {
    const struct {
        const char *what;
        std::vector<ZipEntry> entries;
    } cases[] = {
        // The second copy would win; an entry that cannot be placed after it once made the
        // roll-back leave the first copy behind.
        {"the same name twice",
         {{"dupnew.txt", "first copy"}, {"dupnew.tx_", "second copy"}, {"old.txt/inner.txt", "x"}}},
        {"the same name in another case", {{"Readme.txt", "a"}, {"README.TXT", "b"}}},
        {"a backslash for a slash", {{"sub\\b.txt", "a"}, {"sub/b.txt", "b"}}},
        {"a dot on the way", {{"sub/./b.txt", "a"}, {"sub/b.txt", "b"}}},
        {"a folder named twice", {{"new/", ""}, {"NEW/", ""}}},
        {"through a link inside the folder", {{"inlink/c.txt", "a"}, {"sub/c.txt", "b"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString prog = dir.filePath("prog"), zip = prog + "/pack.zip";
        makeFolderBefore(prog, zip, c.entries);
        // Names an archive tool would not write twice are made alike in the archive's bytes.
        QByteArray bytes = readFile(zip);
        // The new name has the same length, so every offset in the archive stays right. A zip file
        // holds each name twice, before the content and in the directory at its end, and replace
        // changes both. In the other cases it finds nothing to change.
        bytes.replace("dupnew.tx_", "dupnew.txt");
        writeFile(zip, bytes);
        const auto before = snapshot(prog);
        try {
            unzipArchive(zip);
            ADD_FAILURE() << "extracted";
        } catch (const AppError &e) {
            // The start of the text is compared because the first case holds a second fault,
            // old.txt/inner.txt, which would also give an AppError.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("A tömörített fájlban egy név kétszer szerepel: "))
                << e.what();
        }
        // The archive was already rewritten when `before` was taken, so any difference comes from
        // the call.
        EXPECT_EQ(snapshot(prog), before);
    }
}

// The names of the entries look harmless here; it is a link already in the folder that would lead
// them out, so the check has to follow links on the disk.
TEST(Unzip, AnEntryNeverLeavesTheFolderThroughALinkInIt) {
    QTemporaryDir dir;
    const QString prog = dir.filePath("prog"), outside = dir.filePath("outside");
    QDir().mkpath(outside);
    const QString zip = prog + "/pack.zip";
    makeFolderBefore(prog, zip, {{"outlink/evil5.txt", "evil"}});
    // Made after makeFolderBefore, which creates prog. One link leads to a folder that exists
    // outside, the other to nothing at all.
    QFile::link("../outside", prog + "/outlink");
    QFile::link("../nowhere", prog + "/nolink");
    const auto before = snapshot(prog);
    EXPECT_THROW(unzipArchive(zip), AppError);
    EXPECT_EQ(snapshot(prog), before);
    EXPECT_TRUE(QDir(outside).isEmpty());
    writeStoredZip(zip, {{"nolink/evil.txt", "evil"}});
    EXPECT_THROW(unzipArchive(zip), AppError);
    // Creating the missing folders of an entry must not bring the target of a dangling link into
    // being.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));

    // A link that stays inside the folder is followed.
    writeStoredZip(zip, {{"inlink/ok.txt", "fine"}});
    unzipArchive(zip);
    EXPECT_EQ(readFile(prog + "/sub/ok.txt"), QByteArray("fine"));

    // The version list's targets are held to the same.
    EXPECT_EQ(pathBelow(prog, "\\outlink\\evil.exe"), std::nullopt);
    EXPECT_EQ(pathBelow(prog, "\\outlink\\deeper\\evil.exe"), std::nullopt);
    EXPECT_EQ(pathBelow(prog, "\\nolink\\evil.exe"), std::nullopt);
    // The link is followed only for the check; the path returned still goes through inlink.
    EXPECT_EQ(pathBelow(prog, "\\inlink\\ok.dll"), QDir::toNativeSeparators(prog + "/inlink/ok.dll"));
    // A link in the last place is accepted even though it points outside, since only the parts
    // before the last one are entered.
    EXPECT_EQ(pathBelow(prog, "\\outlink"), QDir::toNativeSeparators(prog + "/outlink"));  // replaced, not entered
}

// ---- a run killed on the way ----------------------------------------------------------------

enum class Phase { Writing, SomePlaced, AllPlaced };

// A keep-alive that kills this process once the extraction into `prog` has reached `phase`.
std::function<void()> killAt(const QString &prog, Phase phase, int files) {
    return [prog, phase, files] {
        const QStringList works = QDir(prog).entryList({".pack.zip.kibontas-*"}, QDir::Dirs | QDir::Hidden);
        // No work folder yet, or none any more: this is not a moment to stop at.
        if (works.size() != 1)
            return;
        const QDir work(QDir(prog).filePath(works[0]));
        // The state is read from the folder alone. Until terv.json is there the entries are still
        // being written; from then on every numbered file in the work folder is an entry waiting
        // to be placed.
        const bool planned = work.exists("terv.json");
        int waiting = 0;  // entries still in the work folder
        for (const QString &f : work.entryList(QDir::Files)) {
            bool number = false;
            // toInt sets `number` to false for a name that is not a number, so terv.json is not
            // counted.
            f.toInt(&number);
            waiting += number;
        }
        // With six files, SomePlaced holds while one to five of them are waiting. SIGKILL cannot
        // be caught, so no destructor and no roll-back runs, and the folder stays exactly as it
        // was at that moment.
        if ((phase == Phase::Writing && !planned) ||
            (phase == Phase::SomePlaced && planned && waiting > 0 && waiting < files) ||
            (phase == Phase::AllPlaced && planned && waiting == 0))
            kill(getpid(), SIGKILL);
    };
}

TEST(Unzip, AKilledExtractionIsFinishedOrUndoneAtTheNextStart) {
    // The "fast" style forks at the statement, so the child works in the very folder prepared
    // here. The "threadsafe" style would run the test again from its beginning in a new process,
    // with another temporary folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::vector<ZipEntry> entries = {{"old.txt", "new content"},     {"sub/keep.txt", "replaced"},
                                           {"big.bin", noise(300000)},      {"new/deep/file.txt", "fresh"},
                                           {"inlink/via.txt", "through"}, {"z.txt", "last"}};
    // killAt needs the number of entries to tell a partly placed extraction from one that has not
    // begun placing.
    const int files = int(entries.size());
    // The folder before, and after an extraction that nothing interrupted.
    QTemporaryDir ref;
    makeFolderBefore(ref.filePath("prog"), ref.filePath("prog/pack.zip"), entries);
    const auto before = snapshot(ref.filePath("prog"));
    unzipArchive(ref.filePath("prog/pack.zip"));
    const auto after = snapshot(ref.filePath("prog"));
    // If both states were equal, the comparisons at the end would prove nothing.
    ASSERT_NE(before, after);
    // The replaced file has the new content and keeps its mode.
    EXPECT_EQ(before.filter("old.txt: "), QStringList{"old.txt: 7700 old content"});
    EXPECT_EQ(after.filter("old.txt: "), QStringList{"old.txt: 7700 new content"});

    const struct {
        const char *what;
        Phase phase;
        bool workFileLost;  // an entry not yet placed is gone from the work folder
        bool finished;      // the next start finds the after state, else the before state
    } cases[] = {
        {"killed while writing", Phase::Writing, false, false},
        {"killed after some entries were placed", Phase::SomePlaced, false, true},
        {"killed after all were placed", Phase::AllPlaced, false, true},
        {"killed after some were placed, an entry lost since", Phase::SomePlaced, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString prog = dir.filePath("prog"), zip = prog + "/pack.zip";
        makeFolderBefore(prog, zip, entries);
        // The block runs in a child process and the folder it leaves is examined here in the
        // parent. If the moment to kill never comes, the child ends with status 0, which is not
        // the expected signal, and the case fails.
        EXPECT_EXIT(
            {
                unzipArchive(zip, killAt(prog, c.phase, files));
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        const QStringList works = QDir(prog).entryList({".pack.zip.kibontas-*"}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(works.size(), 1);  // what the kill left
        if (c.workFileLost) {
            // The entry of a new file, placed last but one.
            const QDir work(QDir(prog).filePath(works[0]));
            // Work files are named by the entry's place counted from 0, so "3" is
            // new/deep/file.txt. It must still be waiting; once placed, its loss from here would
            // mean nothing.
            ASSERT_TRUE(work.exists("3"));
            ASSERT_TRUE(QFile::remove(work.filePath("3")));
        }
        // Given the folder above prog, so the interrupted extraction has to be found in a
        // subfolder.
        finishInterruptedUnzips(dir.path());
        // Once the plan exists and every waiting entry is there, the extraction is completed.
        // Without a plan, or with an entry missing, it is taken back, including the files already
        // placed.
        EXPECT_EQ(snapshot(prog), c.finished ? after : before);
    }
}
#endif

} // namespace
