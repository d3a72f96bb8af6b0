/*
 * Builds small DBF files, byte by byte or through shapelib, opens them as dbf::Table and checks
 * what the table and the version-list readers on top of it return. Hand-made bytes pass through
 * the fixture's file(), which writes them to a temporary folder and gives back the path to open.
 * The shared sample rows have a deleted one in the middle, so a row's place in the list and its
 * record number in the file differ after it. Bytes that are cut short or contradict themselves
 * must end in dbf::Error.
 */
#include "support/builders.h"

#include "platform/dbf/dbf.h"
#include "programs/updater.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <shapefil.h>

using namespace tez;
using namespace builders;
using testfiles::readFile;
using testfiles::writeFile;

namespace {

class DbfTest : public ::testing::Test {
protected:
    // Without a name the path is the same at each call, so a second call in one test overwrites
    // the first file; finish with a table opened on it before calling again.
    QString file(const QByteArray &bytes, const QString &name = QStringLiteral("verzio.dbf")) {
        const QString p = dir.filePath(name);
        writeFile(p, bytes);
        return p;
    }
    QTemporaryDir dir;
};

// Tests address these rows by position and expect three records, so adding or reordering rows
// means changing those numbers too.
std::vector<Row> sampleRows() {
    Row main;
    main.foprogram = true;
    main.cel = "\\tezdesk.exe";
    main.verzio = "1.0.6";
    main.meret = 123456;
    main.url = "/download/tezdesk/tezdesk.exe";
    Row gone;
    gone.deleted = true;
    gone.cel = "\\torolt.dll";
    Row lib;
    // A hex escape swallows any hex digits that follow it; here r, z, r and the dot end the
    // escapes. A letter from a to f in their place would need a split literal.
    lib.cel = "\\lib\\\xe1rv\xedzt\xfbr\xf5.dll";  // Windows-1250 text
    lib.verzio = "";
    lib.url = "http://other.example/lib.zip";
    lib.kicsomagol = true;
    lib.megtart = true;
    lib.indit = true;
    return {main, gone, lib};
}

// Every header version the program meets reads the same rows.
class DbfVersions : public DbfTest, public ::testing::WithParamInterface<int> {};

TEST_P(DbfVersions, ReadsFieldsByNameInRecordOrderSkippingDeletedRows) {
    const auto table = dbf::Table::open(file(versionList(sampleRows(), uchar(GetParam()))));
    EXPECT_EQ(table->versionByte(), uchar(GetParam()));
    // The count includes the deleted record: three in the file, but two in the list below.
    EXPECT_EQ(table->recordCount(), 3);
    EXPECT_EQ(table->fieldIndex(u"Cel"), 1);
    EXPECT_EQ(table->fieldIndex(u"nincs"), -1);
    const auto rows = readVersionList(*table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].foprogram);
    EXPECT_EQ(rows[0].cel, QStringLiteral("\\tezdesk.exe"));  // trailing blanks dropped
    EXPECT_EQ(rows[0].verzio, QStringLiteral("1.0.6"));
    EXPECT_EQ(rows[0].meret, 123456);
    EXPECT_EQ(rows[0].record, 0);
    // The record number is the position in the file: record 1 is deleted, so the second listed row
    // comes from record 2.
    EXPECT_EQ(rows[1].record, 2);
    EXPECT_EQ(rows[1].cel, QStringLiteral("\\lib\\árvíztűrő.dll"));
    // Qt compares a null string equal to an empty one, so either passes.
    EXPECT_EQ(rows[1].verzio, QString());
    EXPECT_TRUE(rows[1].kicsomagol && rows[1].megtart && rows[1].indit);
    EXPECT_FALSE(rows[1].felteteles);
}

INSTANTIATE_TEST_SUITE_P(HeaderBytes, DbfVersions, ::testing::Values(0x03, 0x30, 0x31, 0x83, 0xF5));

TEST_F(DbfTest, LeadingBlanksOfATextStay) {
    const auto t = dbf::Table::open(
        file(dbfBytes(0x03, {{"CEL", 'C', 10}}, {{false, {"  a b  "}}})));
    EXPECT_EQ(t->text(0, 0), QStringLiteral("  a b"));
}

TEST_F(DbfTest, KellIsWrittenInPlaceAndNothingElseChanges) {
    for (unsigned char version : {0x03, 0x30}) {
        const QString p = file(versionList(sampleRows(), version));
        const QByteArray before = readFile(p);
        {
            const auto t = dbf::Table::open(p, dbf::Table::Mode::ReadWrite);
            t->setLogical(0, t->fieldIndex(u"kell"), true);
            t->setLogical(2, t->fieldIndex(u"kell"), true);
            // Setting and then clearing the field must restore the byte it had, or the count of
            // differing bytes below would be 2.
            t->setLogical(2, t->fieldIndex(u"kell"), false);
            t->close();
        }
        const QByteArray after = readFile(p);
        const auto t = dbf::Table::open(p);
        EXPECT_TRUE(t->logical(0, t->fieldIndex(u"kell")));
        EXPECT_FALSE(t->logical(2, t->fieldIndex(u"kell")));
        EXPECT_TRUE(t->isDeleted(1));
        ASSERT_EQ(after.size(), before.size());
        int differing = 0;
        for (int i = 0; i < after.size(); ++i)
            differing += after[i] != before[i];
        // The comparison spans the whole file, so a writer that refreshed the last-update date in
        // the header could fail here as well.
        EXPECT_EQ(differing, 1) << "version " << int(version);  // the one T of record 0
        EXPECT_EQ(after[0], before[0]);
    }
}

TEST_F(DbfTest, ReadOnlyTableRefusesWrites) {
    // No mode is given, so this also fixes read-only as the default of open().
    const auto t = dbf::Table::open(file(versionList(sampleRows())));
    EXPECT_THROW(t->setLogical(0, t->fieldIndex(u"kell"), true), dbf::Error);
}

TEST_F(DbfTest, TableWrittenByTheLibraryReads) {
    const QString p = dir.filePath("lib.dbf");
    DBFHandle h = DBFCreate(QFile::encodeName(p).constData());
    ASSERT_TRUE(h);
    DBFAddField(h, "CEL", FTString, 40, 0);
    DBFAddField(h, "MERET", FTInteger, 10, 0);
    DBFAddField(h, "FOPROGRAM", FTLogical, 1, 0);
    DBFWriteStringAttribute(h, 0, 0, "\\a.exe");
    DBFWriteIntegerAttribute(h, 0, 1, 42);
    DBFWriteLogicalAttribute(h, 0, 2, 'T');
    DBFWriteStringAttribute(h, 1, 0, "\\b.dll");
    DBFWriteIntegerAttribute(h, 1, 1, 7);
    DBFWriteLogicalAttribute(h, 1, 2, 'F');
    DBFMarkRecordDeleted(h, 1, 1);
    // Closing writes out the pending record and the header, so it has to come before the file is
    // opened again.
    DBFClose(h);
    const auto t = dbf::Table::open(p);
    const auto rows = readVersionList(*t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cel, QStringLiteral("\\a.exe"));
    EXPECT_EQ(rows[0].meret, 42);
    EXPECT_TRUE(rows[0].foprogram);
}

TEST_F(DbfTest, AnyFileNameOpens) {
    const auto t = dbf::Table::open(file(versionList(sampleRows()), QStringLiteral("verzio.lista")));
    EXPECT_EQ(t->recordCount(), 3);
}

TEST_F(DbfTest, TruncatedAndMalformedFilesAreClearErrors) {
    const QByteArray good = versionList(sampleRows());
    QByteArray badRecordLength = good;
    // The 16-bit record length sits at offset 10 of the header.
    put16(badRecordLength, 10, 5);  // narrower than its fields
    QByteArray noTerminator = dbfBytes(0x03, {{"CEL", 'C', 10}}, {});
    noTerminator.chop(2);  // neither the terminator nor the end mark
    // Offset 8 holds the header length: 32 bytes of header and one 32-byte descriptor make 64, so
    // the stated length agrees with the cut file and the absent terminator is what remains wrong.
    put16(noTerminator, 8, 64);
    QByteArray hugeCount = good;
    // Offset 4 holds the record count. This value is 4294967280 unsigned but -16 as a signed
    // 32-bit number, and must be refused whichever way it is read.
    put32(hugeCount, 4, 0xFFFFFFF0u);
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"html error page", QByteArray("<html><body>404</body></html>")},
        {"header cut", good.left(20)},
        {"descriptors cut", good.left(100)},
        {"records cut", good.left(good.size() - 60)},
        {"record length too small", badRecordLength},
        {"no descriptor terminator", noTerminator},
        {"record count beyond the file", hugeCount},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(dbf::Table::open(file(c.bytes)), dbf::Error);
        EXPECT_THROW(mainProgramVersion(file(c.bytes)), dbf::Error);
    }
    EXPECT_THROW(dbf::Table::open(dir.filePath("missing.dbf")), dbf::Error);
}

TEST_F(DbfTest, MainProgramVersionIsTheFirstFlaggedRow) {
    std::vector<Row> rows = sampleRows();
    rows[0].foprogram = false;
    Row second;
    second.foprogram = true;
    second.verzio = "2.0.0";
    Row third = second;
    third.verzio = "3.0.0";
    rows.push_back(second);
    rows.push_back(third);
    EXPECT_EQ(mainProgramVersion(file(versionList(rows))), QStringLiteral("2.0.0"));
    // The two added rows follow the three samples, hence 3 and 4. With no flagged row left the
    // answer is an empty string, not an error.
    rows[3].foprogram = rows[4].foprogram = false;
    EXPECT_EQ(mainProgramVersion(file(versionList(rows))), QString());
}

} // namespace
