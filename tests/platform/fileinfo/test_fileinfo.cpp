/*
 * Builds PE images in memory around hand-made version resources and checks which product version
 * is read back, first from bytes and then from files on disk. An image that yields no version
 * gives nullopt, whether it is cut short, has no resource or is no PE file at all.
 */
#include "support/builders.h"

#include "platform/fileinfo/fileinfo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tez;
using namespace builders;

namespace {

TEST(FileInfo, ProductVersionOfPeImages) {
    const struct {
        const char *what;
        QByteArray image;
        std::optional<QString> expected;
    } cases[] = {
        {"PE32", peImage(versionInfo("1.0.6")), QStringLiteral("1.0.6")},
        {"PE32+", peImage(versionInfo("2.3.4"), true), QStringLiteral("2.3.4")},
        {"trailing blanks do not count", peImage(versionInfo("1.0.6  ")), QStringLiteral("1.0.6")},
        {"Hungarian table without translation", peImage(versionInfo("9.9.9", "040e04e2", false)),
         QStringLiteral("9.9.9")},
        {"no version resource", peImage(QByteArray()), std::nullopt},
        {"not a PE file", QByteArray("#!/bin/sh\necho hello\n"), std::nullopt},
        {"MZ only", QByteArray("MZ") + QByteArray(100, '\0'), std::nullopt},
        {"cut in its resource section", peImage(versionInfo("1.0.6")).left(0x200 + 0x40), std::nullopt},
        {"cut in its headers", peImage(versionInfo("1.0.6")).left(0x90), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    // The cut images keep 0x240 = 576 and 0x90 = 144 bytes, so parsing has to stop at the end of
    // the data in two different places.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fileinfo::productVersionOfImage(c.image), c.expected);
    }
}

TEST(FileInfo, TheTranslationPicksTheTable) {
    // Two string tables: the translation names the second one.
    QByteArray fixed(52, '\0');
    const QByteArray strings = versionBlock(
        "StringFileInfo", 1, {}, 0,
        {versionBlock("040904b0", 1, {}, 0, {stringBlock("ProductVersion", "1.1.1")}),
         versionBlock("040e04e2", 1, {}, 0, {stringBlock("ProductVersion", "2.2.2")})});
    QByteArray tr;
    // Language first, then code page: together they spell the table key 040e04e2. Swapped, they
    // would name a table that is not there. Two 16-bit values make the 4 bytes given as the
    // block's length below.
    add16(tr, 0x040e);
    add16(tr, 0x04e2);
    const QByteArray info = versionBlock(
        "VS_VERSION_INFO", 0, fixed, 52,
        {strings, versionBlock("VarFileInfo", 1, {}, 0, {versionBlock("Translation", 0, tr, 4, {})})});
    // Taking simply the first table would give 1.1.1 here.
    EXPECT_EQ(fileinfo::productVersionOfImage(peImage(info)), QStringLiteral("2.2.2"));
}

TEST(FileInfo, FilesOnDisk) {
    QTemporaryDir dir;
    const QString exe = dir.filePath("tezdesk.exe");
    testfiles::writeFile(exe, peImage(versionInfo("1.0.5")));
    EXPECT_EQ(fileinfo::productVersion(exe), QStringLiteral("1.0.5"));
    EXPECT_EQ(fileinfo::size(exe), peImage(versionInfo("1.0.5")).size());
    const QString text = dir.filePath("readme.txt");
    testfiles::writeFile(text, "hello");
    EXPECT_EQ(fileinfo::productVersion(text), std::nullopt);
    EXPECT_EQ(fileinfo::size(text), 5);
    EXPECT_EQ(fileinfo::productVersion(dir.filePath("missing.exe")), std::nullopt);
    EXPECT_EQ(fileinfo::size(dir.filePath("missing.exe")), -1);
    // A folder reports -1 just as a missing file does, while 0 stays free for an empty file.
    EXPECT_EQ(fileinfo::size(dir.path()), -1);
}

} // namespace
