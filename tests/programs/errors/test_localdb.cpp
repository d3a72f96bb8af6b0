/*
 * Exercises LocalDb without the error handler: when logError adds a row and when it counts up an
 * old one, and which rows pendingBugs gives back. Each test starts with an open, empty log in its
 * own temporary folder. Rows are identified by trimmed number and text, keep the order in which
 * they were added, and leave the search once they are marked as uploaded. All work needs an open
 * database.
 */
#include "env.h"

#include "platform/value/errnums.h"
#include "platform/value/error.h"
#include "programs/localdb.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

using namespace tez;

namespace {

class LocalLog : public ErrorEnv {
protected:
    void SetUp() override {
        ErrorEnv::SetUp();
        db.emplace();  // after SetUp: the path follows the test's program folder
        db->open();
    }
    // Every row of the file, uploaded ones included.
    int rowsInFile() {
        // pendingBugs hides uploaded rows, so the count is taken over a separate raw connection.
        // It gives -1 when the query brings no row, which no expected count can match.
        sqlite3 *raw = nullptr;
        // Opened read-only, a missing file is an error and is not created empty.
        sqlite3_open_v2(LocalDb::defaultPath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT count(*) FROM bug", -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return n;
    }

    std::optional<LocalDb> db;
};

// The 5 ms in t1 show whether milliseconds survive storing; t2 is later, so a moved date can be
// told from a kept one.
const DateTime t1 = DateTime::fromParts(2024, 3, 1, 10, 0, 0, 5);
const DateTime t2 = DateTime::fromParts(2024, 3, 2, 11, 30, 0, 0);

} // namespace

TEST_F(LocalLog, LivesInTheProgramFolderAndKeepsItsRows) {
    EXPECT_EQ(db->path(), home.path() + "/adatok/tezdesk.db");
    EXPECT_TRUE(QFile::exists(db->path()));
    db->logError("1105", "k", 3, "1.2.3", t1);
    // Closing and reopening makes sure the row comes from the file and not from memory.
    db->close();
    db->open();
    auto rows = db->pendingBugs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].datum, t1);  // milliseconds kept
    EXPECT_EQ(rows[0].alkalmazot, 3);
    EXPECT_EQ(rows[0].verzio, "1.2.3");
}

// A repeat moves the date to t2 and the count to 2, but staff 5 and version 1.0.0 stay; 7 and
// 2.0.0 are dropped.
TEST_F(LocalLog, SameKeyCountsUpAndKeepsTheFirstOccurrencesStaffAndVersion) {
    db->logError("1105", "X A 12.SORBAN, A P RÉSZNÉL.", 5, "1.0.0", t1);
    db->logError("1105", "X A 12.SORBAN, A P RÉSZNÉL.", 7, "2.0.0", t2);
    auto rows = db->pendingBugs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].szamlalo, 2);
    EXPECT_EQ(rows[0].datum, t2);
    EXPECT_EQ(rows[0].alkalmazot, 5);
    EXPECT_EQ(rows[0].verzio, "1.0.0");
}

TEST_F(LocalLog, KeyIsNumberAndTextComparedTrimmedAndExactly) {
    // 5000 accented letters take 10,000 bytes in UTF-8, so a key cut at some length would not
    // match itself again.
    const QString longKey = QString(5000, QChar(u'é')) + " A 1.SORBAN, A P RÉSZNÉL.";
    struct Case { const char *muvelet; QString key; int rowsAfter; };
    const Case cases[] = {
        {"1105", "abc", 1},
        {" 1105 ", "  abc  ", 1},   // the same row, trimmed
        {"1105", "ab", 2},          // a shorter text is another key
        {"1105", "abc d", 3},       // and so is a longer one
        {"1105", "ABC", 4},         // letter case counts
        {"1104", "abc", 5},         // another number, another row
        {"1105", longKey, 6},
        {"1105", longKey, 6},       // a long key finds its own row again
    };
    for (const auto &c : cases) {
        db->logError(c.muvelet, c.key, 0, "v", t1);
        EXPECT_EQ(db->pendingBugs().size(), size_t(c.rowsAfter)) << c.muvelet << " " << c.key.left(20).toStdString();
    }
    // The first and the sixth row were each logged twice, so both count 2.
    EXPECT_EQ(db->pendingBugs()[0].szamlalo, 2);
    EXPECT_EQ(db->pendingBugs()[5].szamlalo, 2);
    EXPECT_EQ(db->pendingBugs()[5].megjegyzes, longKey);
}

TEST_F(LocalLog, UploadedRowsStayInTheFileButNoSearchOrUploadSeesThem) {
    db->logError("1", "a", 0, "v", t1);
    db->logError("1", "b", 0, "v", t1);
    db->logError("1", "c", 0, "v", t1);
    auto rows = db->pendingBugs();
    ASSERT_EQ(rows.size(), 3u);
    db->markBugUploaded(rows[1].id);

    rows = db->pendingBugs();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].megjegyzes, "a");
    EXPECT_EQ(rows[1].megjegyzes, "c");

    // "b" again: the uploaded row is not found, a new row starts at the end of the order.
    db->logError("1", "b", 0, "v", t2);
    rows = db->pendingBugs();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].megjegyzes, "b");
    EXPECT_EQ(rows[2].szamlalo, 1);
    // The file holds a, the uploaded b, c and the new b, while only three of them are pending.
    EXPECT_EQ(rowsInFile(), 4);
}

TEST_F(LocalLog, ChangedTextsAreStoredAndFoundAgain) {
    db->logError("1", "it's", 0, "v", t1);
    const auto id = db->pendingBugs()[0].id;
    // The changed text becomes the key: the next "its" meets this row and raises its count to 2.
    db->setBugTexts(id, "1", "its");
    db->logError("1", "its", 0, "v", t2);
    auto rows = db->pendingBugs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].szamlalo, 2);

    // An id without a row is reported, not passed over in silence.
    EXPECT_THROW(db->markBugUploaded(id + 100), std::out_of_range);
    EXPECT_THROW(db->setBugTexts(id + 100, "1", "x"), std::out_of_range);
}

// logError does not reopen a closed database by itself; it throws with a number the handler can
// act on.
TEST_F(LocalLog, ClosedDatabaseRefusesWork) {
    db->close();
    try {
        db->logError("1", "a", 0, "v");
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.number(), errnum::kDatabaseNotOpen);
    }
}
