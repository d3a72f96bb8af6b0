/*
 * Checks the databases createDatabase makes without samples: columns as the driver reports them,
 * keys and numbers the tables supply, uniqueness of names, text widths and the logins view. The
 * catalogue's table descriptions serve both as the expected values and as the input of insertRow.
 * The files are created once for the suite, and each test opens its own connection to them. Tests
 * that write do so in a transaction and roll it back, so the next test finds empty tables and can
 * expect exact counts. The last test needs no database and checks how a chat table's name carries
 * its day.
 */
#include "fixture.h"

#include "embedded/samples.h"
#include "embedded/schema.h"

#include <QDir>

using namespace tez;
using namespace tez::embedded;
using fixture::count;

namespace {

// Empty databases of the three catalogue databases, created once.
class EmptyCatalogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must come first, since file() builds its paths from dir_.
        dir_ = new QTemporaryDir;
        for (Catalog c : {Catalog::Tool, Catalog::TGlobal, Catalog::TGame})
            createDatabase(file(c), c);
    }
    // Deleting the QTemporaryDir also removes the folder with the databases in it.
    static void TearDownTestSuite() { delete dir_; }
    static QString file(Catalog c) {
        return QDir(dir_->path()).filePath(QString::fromLatin1(catalogName(c)) + ".db");
    }
    static std::unique_ptr<ado::Connection> open(Catalog c) {
        auto conn = std::make_unique<ado::Connection>();
        conn->open("Provider=SQLite;Data Source=" + file(c).toStdString());
        return conn;
    }
    static QTemporaryDir *dir_;
};
QTemporaryDir *EmptyCatalogs::dir_ = nullptr;

const Catalog kCatalogues[] = {Catalog::Tool, Catalog::TGlobal, Catalog::TGame};

} // namespace

TEST_F(EmptyCatalogs, EveryTableHasTheCatalogueColumnsAndTypesThroughTheDriver) {
    int tables = 0;
    for (Catalog c : kCatalogues) {
        auto conn = open(c);
        for (const catalog::TableInfo *t : catalog::tablesOf(catalogueDatabase(c))) {
            ++tables;
            // `WHERE 0` selects no row, yet the result still describes its columns, and that
            // description is what is compared.
            const ado::Recordset rs =
                conn->query("SELECT * FROM " + quoteIdent(t->name) + " WHERE 0");
            const auto &want = t->columns();
            // Fatal, because the loop below reads both lists by the same index. That pairing also
            // makes the order of the columns count.
            ASSERT_EQ(rs.columnCount(), want.size()) << t->name;
            for (size_t i = 0; i < want.size(); ++i) {
                const ColumnDesc &got = rs.columns()[i];
                const std::string where = std::string(t->name) + "." + want[i].name;
                EXPECT_EQ(got.name, want[i].name) << where;
                EXPECT_EQ(got.letter, want[i].letter) << where;
                EXPECT_EQ(got.type, want[i].type) << where;
                EXPECT_EQ(got.width, want[i].width) << where;
                EXPECT_EQ(got.scale, want[i].scale) << where;
            }
        }
    }
    // The total over all three databases; it changes when a table enters or leaves the catalogue,
    // which the loop alone would not notice.
    EXPECT_EQ(tables, 229);
}

TEST_F(EmptyCatalogs, TheTableSuppliesExactlyTheKeysNoCommitWritesOthersMayRepeat) {
    for (Catalog c : kCatalogues) {
        auto conn = open(c);
        ado::Transaction tx(*conn);
        for (const catalog::TableInfo *t : catalog::tablesOf(catalogueDatabase(c))) {
            const std::string table = quoteIdent(t->name), key = quoteIdent(t->key);
            // A key that no commit writes has to come from the table itself, so it must be the
            // primary key; a key that is written must not be one.
            const bool identity = !t->isWritten(t->key);
            // `cid = 0` is the first column, so this also expects the key to stand first. The
            // table's name is bound as a value here and goes in unquoted.
            const Cell pk = conn->scalar("SELECT pk FROM pragma_table_info(?) WHERE cid = 0",
                                         {Cell(t->name)});
            EXPECT_EQ(pk.toInt64(), identity ? 1 : 0) << t->name;
            // Their names are unique (an account's, a staff member's login name).
            if (catalog::sameName(t->name, "TACCOUNT") || catalog::sameName(t->name, "users"))
                continue;
            // An item's id names one item.
            if (catalog::sameName(t->name, "TITEMTABLE")) {
                insertRow(*conn, *t, {{"dlID", std::int64_t{2}}});
                EXPECT_THROW(insertRow(*conn, *t, {{"dlID", std::int64_t{2}}}), ado::Error);
                // The refused insert left nothing behind.
                EXPECT_EQ(count(*conn, "SELECT count(*) FROM " + table), 1);
                continue;
            }
            // Two rows of empty values: an identity gives each its own key, any other key
            // takes the same value twice.
            insertRow(*conn, *t, {});
            insertRow(*conn, *t, {});
            EXPECT_EQ(count(*conn, "SELECT count(*) FROM " + table), 2) << t->name;
            // count(DISTINCT) passes over NULL, so the 1 expected of a written key also shows that
            // its empty value is a real value and not NULL.
            EXPECT_EQ(count(*conn, "SELECT count(DISTINCT " + key + ") FROM " + table),
                      identity ? 2 : 1)
                << t->name;
        }
        tx.rollback();
    }
}

TEST_F(EmptyCatalogs, ColumnsTheTableSuppliesBesideTheKeyAreNumbered) {
    struct Case {
        Catalog db;
        const char *table;
        const char *column;
    };
    // Columns that are not the key and still get a running number when an insert leaves them out.
    const Case cases[] = {{Catalog::TGame, "TPOSTTABLE", "dwPostID"},
                          {Catalog::TGame, "TLASTMONTHPOINTTABLE", "dwRank"},
                          {Catalog::TGame, "TLASTTOTALPOINTTABLE", "dwRank"},
                          {Catalog::TGlobal, "TUNIFYPOSTITEMTABLE", "dwPostID"}};
    for (const Case &k : cases) {
        auto conn = open(k.db);
        ado::Transaction tx(*conn);
        const catalog::TableInfo *t = catalog::find(catalogueDatabase(k.db), k.table);
        ASSERT_NE(t, nullptr);
        // The same key twice shows that the numbering does not depend on the key: the column gets
        // 1, then 2.
        insertRow(*conn, *t, {{t->key, 7}});
        insertRow(*conn, *t, {{t->key, 7}});
        insertRow(*conn, *t, {{t->key, 8}, {k.column, 40}}); // a value given is kept
        // Ordered by rowid, the rows come back as they were inserted, which gives 1, 2 and the
        // supplied 40.
        const ado::Recordset rs = conn->query("SELECT " + quoteIdent(k.column) + " FROM " +
                                              quoteIdent(k.table) + " ORDER BY rowid");
        ASSERT_EQ(rs.rowCount(), 3u) << k.table;
        EXPECT_EQ(rs.at(0, 0).toInt64(), 1) << k.table;
        EXPECT_EQ(rs.at(1, 0).toInt64(), 2) << k.table;
        EXPECT_EQ(rs.at(2, 0).toInt64(), 40) << k.table;
        tx.rollback();
    }
}

TEST_F(EmptyCatalogs, RefusesADuplicateAccountNameAndTextsLongerThanTheirWidth) {
    auto conn = open(Catalog::TGlobal);
    ado::Transaction tx(*conn);
    const catalog::TableInfo *acc = catalog::find(catalog::Database::TGlobal, "TACCOUNT");
    insertRow(*conn, *acc, {{"szUserID", "kata"}});
    EXPECT_THROW(insertRow(*conn, *acc, {{"szUserID", "kata"}}), ado::Error);
    insertRow(*conn, *acc, {{"szUserID", "{DEL}kata"}}); // a deleted namesake is another name

    // Fifty accented letters fit a V(50) column; a fifty-first is refused, nothing is cut.
    std::string fifty;
    // `ő` takes two bytes in UTF-8, so this is 100 bytes long; that it fits shows the width is
    // counted in characters.
    for (int i = 0; i < 50; ++i) fifty += "ő";
    insertRow(*conn, *acc, {{"szUserID", fifty}});
    // A try block in place of EXPECT_THROW, because the message is examined too: it must name the
    // table, the column and the limit.
    try {
        insertRow(*conn, *acc, {{"szUserID", fifty + "x"}});
        ADD_FAILURE() << "a 51-character name was stored";
    } catch (const ado::Error &e) {
        EXPECT_NE(std::string(e.what()).find("TACCOUNT.szUserID: legfeljebb 50 karakter"),
                  std::string::npos)
            << e.what();
    }
    // `kata`, `{DEL}kata` and the fifty letters; the two refused inserts added no row.
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM TACCOUNT"), 3);
    tx.rollback();
}

// A name is unique among the accounts in use only: a re-created account can be soft-deleted
// beside the earlier deleted one of its name, and re-created again.
TEST_F(EmptyCatalogs, AnAccountNameCanBeSoftDeletedAgainAndAgain) {
    auto conn = open(Catalog::TGlobal);
    ado::Transaction tx(*conn);
    const catalog::TableInfo *acc = catalog::find(catalog::Database::TGlobal, "TACCOUNT");
    const std::string softDelete =
        "UPDATE TACCOUNT SET szUserID = '{DEL}' || szUserID WHERE szUserID = 'bob'";
    // The first round makes the first `{DEL}bob`; the second and third rename a new `bob` beside
    // the ones already there.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        insertRow(*conn, *acc, {{"szUserID", "bob"}});
        EXPECT_THROW(insertRow(*conn, *acc, {{"szUserID", "bob"}}), ado::Error);
        // The update matches `bob` exactly, so names marked in earlier rounds do not get a second
        // prefix and one row changes each time.
        EXPECT_EQ(conn->execute(softDelete), 1);
    }
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM TACCOUNT WHERE szUserID = '{DEL}bob'"), 3);
    tx.rollback();
}

// A login name belongs to one member as the login dialog looks it up (trimmed, letter case
// counting); a deleted member's "!" name may repeat, so the former name is free again.
TEST_F(EmptyCatalogs, ALoginNameIsOneMembersAndADeletedNameMayRepeat) {
    auto conn = open(Catalog::Tool);
    ado::Transaction tx(*conn);
    const catalog::TableInfo *users = catalog::find(catalog::Database::Tool, "users");
    struct Case {
        const char *login;
        bool stored;
    };
    // The order matters, as each name is judged against those stored before it. ` lev98  ` is
    // `lev98` once trimmed and is refused, `Lev98` differs by its capital, and names with `!`
    // repeat freely. The empty name counts as a name: it is taken once and refused the second
    // time.
    const Case cases[] = {
        {"lev98", true},   {"lev98", false}, {" lev98  ", false}, {"Lev98", true},
        {"!lev98", true},  {"!lev98", true}, {"!lev98 ", true},   {"", true},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.login + "'");
        if (c.stored)
            EXPECT_NO_THROW(insertRow(*conn, *users, {{"login_id", c.login}, {"access_level", "1"}}));
        else
            EXPECT_THROW(insertRow(*conn, *users, {{"login_id", c.login}, {"access_level", "1"}}),
                         ado::Error);
    }
    // Deleting the member marks the name; a new member takes the name again, and so on.
    const std::string softDelete =
        "UPDATE users SET access_level = 0, login_id = '!' || login_id WHERE login_id = 'lev98'";
    EXPECT_EQ(conn->execute(softDelete), 1);
    EXPECT_NO_THROW(insertRow(*conn, *users, {{"login_id", "lev98"}, {"access_level", "2"}}));
    EXPECT_EQ(conn->execute(softDelete), 1);
    // Two come from the list above and two from the deletions. `!lev98 ` was stored with its
    // trailing blank and does not equal the name sought.
    EXPECT_EQ(count(*conn, "SELECT count(*) FROM users WHERE login_id = '!lev98'"), 4);
    tx.rollback();
}

TEST_F(EmptyCatalogs, TheLoginsViewShowsEachWorkstationsLatestReportWithTheStaffName) {
    auto conn = open(Catalog::Tool);
    ado::Transaction tx(*conn);
    conn->execute("INSERT INTO users (user_id, login_id, access_level, full_name) "
                  "VALUES (4, 'anna', 2, 'Kiss Anna')");
    const auto report = [&](const char *station, const char *version, int user, DateTime at,
                            bool active) {
        conn->execute("INSERT INTO login_to (gep_nev, verzio, alk_kod, alk_jog, datum, aktiv) "
                      "VALUES (?, ?, ?, 2, ?, ?)",
                      {Cell(station), Cell(version), Cell(user), Cell(at), Cell(active)});
    };
    // GEP1 reports twice, and its second report is the later one, so the view has to show version
    // 1.0.1 and the inactive state. User 99 of GEP2 has no row in users.
    report("GEP1 # anna", "1.0.0", 4, DateTime::fromParts(2024, 3, 1, 9), true);
    report("GEP1 # anna", "1.0.1", 4, DateTime::fromParts(2024, 3, 2, 9), false);
    report("GEP2 # senki", "1.0.0", 99, DateTime::fromParts(2024, 3, 3, 9), true);

    // Sorting by version puts GEP2 with 1.0.0 in row 0 and GEP1 with 1.0.1 in row 1.
    const ado::Recordset rs = conn->query(
        "SELECT [gep_nev],[verzio],[full_name],[datum],[aktiv] FROM [logins] ORDER BY [verzio]");
    ASSERT_EQ(rs.columnCount(), 5u);
    const char *letters = "VVVTL";
    // The view has to keep the column types as well: three texts, a date with time and a logical
    // value.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(rs.columns()[i].letter, letters[i]) << i;
    // Three reports, two workstations: the earlier GEP1 report is gone, while GEP2 stays although
    // its user is unknown.
    ASSERT_EQ(rs.rowCount(), 2u);
    EXPECT_EQ(rs.at(0, "gep_nev"), Cell("GEP2 # senki"));
    EXPECT_TRUE(rs.at(0, "full_name").isNull()); // no such staff member
    EXPECT_EQ(rs.at(1, "verzio"), Cell("1.0.1"));
    EXPECT_EQ(rs.at(1, "full_name"), Cell("Kiss Anna"));
    EXPECT_EQ(rs.at(1, "datum"), Cell(DateTime::fromParts(2024, 3, 2, 9)));
    EXPECT_EQ(rs.at(1, "aktiv"), Cell(false));
    tx.rollback();
}

TEST(ChatLogNames, CarryTheDayInCharacters10To17) {
    const std::string name = chatTableName("20240315");
    // Nine characters before the day and eight of the day make 17; substr below counts from 0,
    // hence 9.
    ASSERT_GE(name.size(), 17u);
    EXPECT_EQ(name.substr(9, 8), "20240315"); // characters 10 to 17, counted from 1
    struct Case {
        const char *name;
        const char *day;
    };
    // Blanks around the name do not count, and `_b` lies beyond the day. `TCHATLOG_2024` has 13
    // characters and gives the four that are left. `short` ends before the tenth character and
    // must give an empty day, where a plain substr(9, 8) would throw.
    const Case cases[] = {{"TCHATLOG_20240315", "20240315"}, {"  TCHATLOG_20240315  ", "20240315"},
                          {"TCHATLOG_20240315_b", "20240315"}, {"TCHATLOG_2024", "2024"},
                          {"TCHATLOG_", ""},                 {"short", ""}};
    for (const Case &c : cases) EXPECT_EQ(chatDayOf(c.name), c.day) << c.name;
}
