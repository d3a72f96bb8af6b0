/*
 * Uploads locally logged errors into a bug table in an SQLite file that plays the server, and
 * compares both sides afterwards. A test writes rows with log(), runs upload(), then reads the
 * server table through server() and what is still waiting through pendingKeys(). The upload looks
 * up each key on the server, adds to the count of a row it finds or inserts a new one, and the
 * local row stops being pending. When a statement or a count fails, the upload stops, and that row
 * and the ones after it stay pending for the next run.
 */
#include "support/env.h"

#include <map>

#include "classes/catables.h"
#include "platform/ado/connection.h"
#include "programs/bug_feltoltes.h"
#include "programs/localdb.h"

#include <sqlite3.h>

using namespace tez;
using namespace startup_test;

namespace {

// SQLite does not enforce the varchar lengths, so a key that arrives cut to 254 characters was cut
// before it got here, not by the table.
const char *const kServerBug =
    "create table bug (id integer primary key, datum datetime, muvelet varchar(254), "
    "megjegyzes varchar(254), szamlalo int, alkalmazott int, gepnev varchar(32), verzio varchar(50))";

DateTime at(int h, int m) { return DateTime::fromParts(2026, 12, 21, h, m); }

// Holds both ends of the upload: the connection in globals() is the server, and logPtr is the
// local log.
class UploadTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        logPtr = std::make_unique<LocalDb>();
        ado::OpenOptions o;
        o.createSqliteFile = true;
        conn().open(("Provider=SQLite;Data Source=" + path("tool.db")).toStdString(), o);
        createTableManagers();
        conn().execute(kServerBug);
    }

    struct ServerRow {
        QString muvelet, megjegyzes, gepnev, verzio;
        int szamlalo, alkalmazott;
    };
    // Ordered by id, so a row present before the upload comes first and new ones follow in the
    // order they were inserted. The two counters are dereferenced without a test, so they must
    // hold numbers in all rows.
    std::vector<ServerRow> server() {
        std::vector<ServerRow> out;
        const ado::Recordset rs = conn().query(
            "select muvelet, megjegyzes, gepnev, verzio, szamlalo, alkalmazott from bug order by id");
        for (std::size_t r = 0; r < rs.rowCount(); ++r)
            out.push_back({QString::fromStdString(rs.at(r, 0).toString()),
                           QString::fromStdString(rs.at(r, 1).toString()),
                           QString::fromStdString(rs.at(r, 2).toString()),
                           QString::fromStdString(rs.at(r, 3).toString()),
                           int(*rs.at(r, 4).toInt64()), int(*rs.at(r, 5).toInt64())});
        return out;
    }
    // Uses a LocalDb of its own on the same file as log(), so what log() reads afterwards has gone
    // through the file. The machine text is "GEP1 # kata", of which "GEP1" ends up in gepnev. An
    // empty count leaves the counting to the upload's own query.
    void upload(const BugCounter &count = {}) {
        LocalDb fresh;
        bug_feltoltes(fresh, QStringLiteral("GEP1 # kata"), count);
    }
    // The keys not yet uploaded, in the order in which pendingBugs returns them.
    QStringList pendingKeys() {
        QStringList out;
        for (const BugRow &r : log().pendingBugs())
            out << r.megjegyzes;
        return out;
    }

    ado::Connection &conn() { return *globals().poconn; }
    // Made once the program folder is the test's own.
    std::unique_ptr<LocalDb> logPtr;
    LocalDb &log() { return *logPtr; }
};

// The known key starts at 5 on the server and was logged twice, giving 7. The key from the second
// pair of log calls is new and is inserted with a count of 1.
TEST_F(UploadTest, InsertsNewKeysAndCountsUpKnownOnes) {
    conn().execute("insert into bug (muvelet, megjegyzes, szamlalo, alkalmazott, gepnev, verzio) "
                 "values ('1429', 'régi A 3.SORBAN, A X RÉSZNÉL.', 5, 2, 'MASIK', '0.9.0')");
    log().open();
    log().logError("1429", "régi A 3.SORBAN, A X RÉSZNÉL.", 7, "1.0.0", at(10, 0));
    log().logError("1429", "régi A 3.SORBAN, A X RÉSZNÉL.", 0, "2.0.0", at(10, 5));
    log().logError("1", "it's gone A 4.SORBAN, A Y RÉSZNÉL.", 0, " 1.0.0 ", at(11, 0));
    upload();

    const auto rows = server();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].szamlalo, 7);
    // The server row takes its alkalmazott and verzio from the first of the two log calls, 7 and
    // "1.0.0", and not 0 and "2.0.0" from the second.
    EXPECT_EQ(rows[0].alkalmazott, 7);
    EXPECT_EQ(rows[0].gepnev, QStringLiteral("GEP1"));
    EXPECT_EQ(rows[0].verzio, QStringLiteral("1.0.0"));
    // The apostrophe is dropped from the key on its way up, and the blanks around " 1.0.0 " are
    // trimmed from the version.
    EXPECT_EQ(rows[1].megjegyzes, QStringLiteral("its gone A 4.SORBAN, A Y RÉSZNÉL."));
    EXPECT_EQ(rows[1].muvelet, QStringLiteral("1"));
    EXPECT_EQ(rows[1].szamlalo, 1);
    EXPECT_EQ(rows[1].verzio, QStringLiteral("1.0.0"));
    EXPECT_TRUE(log().pendingBugs().empty());
    EXPECT_TRUE(ui.messages().empty());

    // The same key again after the upload: a new local row, added to the same server row.
    log().logError("1", "it's gone A 4.SORBAN, A Y RÉSZNÉL.", 0, "1.0.0", at(12, 0));
    upload();
    ASSERT_EQ(server().size(), 2u);
    // The count goes from 1 to 2 and no third row appears, so the lookup must use the key without
    // its apostrophe too; with the local spelling it would not find "its gone".
    EXPECT_EQ(server()[1].szamlalo, 2);
}

TEST_F(UploadTest, AFailingStatementStopsTheUploadAndLeavesTheRest) {
    // Makes the third insert fail inside the database while the others would succeed.
    conn().execute("create trigger refuse before insert on bug when new.megjegyzes like 'harmadik%' "
                 "begin select raise(abort, 'refused by the server'); end");
    log().open();
    for (const char *k : {"elso", "masodik", "harmadik", "negyedik"})
        log().logError("0", k, 0, "1.0.0", at(9, 0));
    upload();

    EXPECT_EQ(server().size(), 2u);
    // The refused row keeps its place among the pending ones, and the row after it was not tried,
    // although the trigger would have let it in.
    EXPECT_EQ(pendingKeys(), QStringList({"harmadik", "negyedik"}));
    const auto m = ui.messages();
    // A failing statement is told in two messages: first the database's error text, then the
    // statement itself under the title "HIBA".
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].text.contains("refused by the server")) << m[0].text.toStdString();
    EXPECT_EQ(m[0].icon, ui::Icon::None);
    EXPECT_TRUE(m[1].text.startsWith("insert into bug"));
    EXPECT_EQ(m[1].icon, ui::Icon::Information);
    EXPECT_EQ(m[1].title, QStringLiteral("HIBA"));

    conn().execute("drop trigger refuse");
    ui.clear();
    upload();
    // Two rows from the first run and two from this one. A larger number would mean that rows
    // already uploaded had been sent again.
    EXPECT_EQ(server().size(), 4u);
    EXPECT_TRUE(log().pendingBugs().empty());
}

// The key has 300 characters before its ending, so the server holds just its first 254. The lookup
// has to cut the key the same way, or the second upload would insert a second row instead of
// raising the count to 2.
TEST_F(UploadTest, AKeyLongerThanTheServerColumnFindsItsOwnRowAgain) {
    const QString longKey = QString(300, QLatin1Char('k')) + QStringLiteral(" A 1.SORBAN, A P RÉSZNÉL.");
    log().open();
    log().logError("0", longKey, 0, QString(60, QLatin1Char('9')), at(9, 0));
    upload();
    log().logError("0", longKey, 0, "1.0.0", at(9, 30));
    upload();

    const auto rows = server();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].megjegyzes, longKey.left(254));
    EXPECT_EQ(rows[0].szamlalo, 2);
    // The streamed text is evaluated only when the check fails, that is when there is at least one
    // message, so the index is valid.
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();
    // The emoji takes two UTF-16 units, so the text is four units long. A cut at 3 would split the
    // pair; the result is shortened to 2 instead.
    EXPECT_EQ(cutToWidth(QStringLiteral("ab\U0001F600"), 3), QStringLiteral("ab"));
}

TEST_F(UploadTest, ACountThatCannotBeReadStopsWithoutMarkingAnything) {
    log().open();
    log().logError("0", "a", 0, "1.0.0", at(9, 0));
    log().logError("0", "b", 0, "1.0.0", at(9, 0));
    int counts = 0;
    // Takes the place of the count query and reports that no count could be read. With two rows
    // pending it is asked once, so the upload ends at the first missing answer rather than taking
    // it for 0 and inserting.
    upload([&](const QString &, const std::vector<Cell> &) -> std::optional<qint64> {
        ++counts;
        return std::nullopt;
    });
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(pendingKeys(), QStringList({"a", "b"}));
    EXPECT_TRUE(server().empty());
}

// With no table on the server the upload's own count query fails. That gives one message, and the
// row stays pending.
TEST_F(UploadTest, TheCountOverAConnectionTellsItsFailureLikeTheScalarRoutine) {
    conn().execute("drop table bug");
    log().open();
    log().logError("0", "a", 0, "1.0.0", at(9, 0));
    upload();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("execute_scalar_sql_command HIBA"));
    EXPECT_EQ(pendingKeys(), QStringList({"a"}));
}

TEST_F(UploadTest, ARowWhoseDateCannotBeReadGoesUpWithoutItAndTheRestFollow) {
    conn().execute("insert into bug (datum, muvelet, megjegyzes, szamlalo, alkalmazott, gepnev, verzio) "
                   "values ('2026-01-02 03:04:05', '0', 'ismert', 5, 2, 'MASIK', '0.9.0')");
    log().open();
    for (const char *k : {"elso", "rossz datum", "ismert", "utolso"})
        log().logError("0", k, 0, "1.0.0", at(9, 0));
    // Closed before the file is changed through a raw handle below; it is opened again after the
    // upload to read what is pending.
    log().close();
    {
        // The file's date texts of two rows are no dates any more.
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(LocalDb::defaultPath().toUtf8().constData(), &raw), SQLITE_OK);
        // February has no 31st day, so the text cannot be read as a date. One of the two rows is
        // new to the server, the other is already there.
        ASSERT_EQ(sqlite3_exec(raw, "update bug set datum = '31.02.2026 kedd' "
                                    "where megjegyzes in ('rossz datum', 'ismert')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    upload();

    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();
    log().open();
    EXPECT_TRUE(log().pendingBugs().empty());
    const ado::Recordset rs =
        conn().query("select megjegyzes, datum, szamlalo from bug order by megjegyzes");
    ASSERT_EQ(rs.rowCount(), 4u);
    // Keyed by message, so the checks below do not depend on the row order.
    std::map<std::string, std::pair<bool, std::int64_t>> rows;  // key: (has a date, count)
    for (std::size_t r = 0; r < rs.rowCount(); ++r)
        rows[rs.at(r, 0).toString()] = {!rs.at(r, 1).isNull(), *rs.at(r, 2).toInt64()};
    EXPECT_EQ(rows["elso"], std::make_pair(true, std::int64_t{1}));
    EXPECT_EQ(rows["rossz datum"], std::make_pair(false, std::int64_t{1}));  // empty date
    // The server had 5 and one local row adds 1. The unreadable local date does not overwrite the
    // date already stored.
    EXPECT_EQ(rows["ismert"], std::make_pair(true, std::int64_t{6}));        // keeps its own
    EXPECT_EQ(rows["utolso"], std::make_pair(true, std::int64_t{1}));
    EXPECT_EQ(conn().scalar("select datum from bug where megjegyzes = 'ismert'").toString().substr(0, 10),
              "2026-01-02");
}

TEST_F(UploadTest, ALocalLogThatCannotBeOpenedIsToldAndStartUpGoesOn) {
    // Creates a directory where the database file should be, so opening it must fail. The upload
    // answers with one message and returns without throwing.
    QDir(home.path()).mkpath("adatok/tezdesk.db");
    LocalDb broken;
    bug_feltoltes(broken, QStringLiteral("GEP1 # kata"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(ui.messages()[0].title.isEmpty());
    EXPECT_FALSE(broken.isOpen());
}

} // namespace
