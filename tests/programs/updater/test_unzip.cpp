#include "support/builders.h"

#include "platform/value/error.h"
#include "programs/unzip.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tez;
using namespace builders;
using testfiles::readFile;

namespace {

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
    const QString zip = dir.filePath("lib/pack.zip");
    QDir().mkpath(dir.filePath("lib"));
    writeZip(zip, {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "beta"}, {"c\\d.txt", "delta"}});
    unzipArchive(zip);
    EXPECT_EQ(readFile(dir.filePath("lib/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(readFile(dir.filePath("lib/sub/b.txt")), QByteArray("beta"));
    EXPECT_EQ(readFile(dir.filePath("lib/c/d.txt")), QByteArray("delta"));
}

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
        QDir().mkpath(dir.filePath("prog"));
        const QString zip = dir.filePath("prog/pack.zip");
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
    testfiles::writeFile(dir.filePath("x.zip"), "<html>404</html>");
    EXPECT_THROW(unzipArchive(dir.filePath("x.zip")), AppError);
}

} // namespace
