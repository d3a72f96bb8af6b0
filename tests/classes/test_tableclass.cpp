// The table class over real SQLite databases: creation by name, statements, typed loads,
// and the commit of inserts, changes and deletions that touch exactly their row.
#include "fixture.h"
#include "platform/ado/test_support.h"

#include "classes/caclasses.h"
#include "classes/game_statements.h"
#include "platform/ado/procedures.h"
#include "platform/cursor/compare.h"

#include <QCoreApplication>

#include <chrono>
#include <climits>
#include <functional>
#include <thread>

using namespace tez;
using namespace tez::testing;
using catalog::Database;
using catalog::TableInfo;
using ado::test::Via;

namespace {

// A value of the column's type; n tells rows apart.
Cell sample(const ColumnDesc &c, int n) {
    switch (c.letter) {
    case 'I': return Cell(std::int32_t(100 + n));
    case 'T': return Cell(DateTime::fromParts(2024, 1, 2 + n, 3, 4, 5, 678));
    case 'V': {
        std::string s = "v" + std::to_string(n);
        if (static_cast<int>(s.size()) > c.width) s = std::string(1, char('a' + n));
        return Cell(s);
    }
    case 'M': return Cell("hosszú szöveg " + std::string(300, char('a' + n)));
    case 'B': return Cell(1.25 + n);
    case 'N':
        return c.width >= 19 ? Cell(std::int64_t(8718968878589280256LL + n))
                             : Cell(std::int64_t(10000000000000LL + n));
    case 'L': return Cell(n % 2 == 1);
    }
    return Cell();
}

std::string columnList(const TableInfo &t) {
    std::string s;
    for (const auto &c : t.columns()) s += (s.empty() ? "" : ", ") + c.name;
    return s;
}

void insertRow(ado::Connection &conn, const TableInfo &t, const std::vector<Cell> &values) {
    std::string marks;
    for (std::size_t i = 0; i < values.size(); ++i) marks += i ? ", ?" : "?";
    conn.execute("INSERT INTO " + std::string(t.name) + " (" + columnList(t) + ") VALUES (" +
                     marks + ")",
                 values);
}

std::vector<Cell> sampleRow(const TableInfo &t, int n) {
    std::vector<Cell> row;
    for (const auto &c : t.columns()) row.push_back(sample(c, n));
    return row;
}

std::vector<std::vector<Cell>> tableRows(ado::Connection &conn, const TableInfo &t) {
    return conn.query("SELECT " + columnList(t) + " FROM " + t.name).rows();
}

bool sameRow(const std::vector<Cell> &a, const std::vector<Cell> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!cursor::cellEquals(a[i], b[i])) return false;
    return true;
}

int countOf(const std::vector<std::vector<Cell>> &rows, const std::vector<Cell> &row) {
    int n = 0;
    for (const auto &r : rows) n += sameRow(r, row);
    return n;
}

ado::Connection &connOf(Database db) { return *connectionOf(db); }

TableManager &managerOf(Database db) {
    switch (db) {
    case Database::Tool: return *globals().catables;
    case Database::TGlobal: return *globals().catglobal_tables;
    case Database::TGame: break;
    }
    return *globals().catgame_tables;
}

// The class the catalogue row's name denotes is that row's own (not the TGame twin).
bool ownClass(const TableInfo &t) { return ClassModules::find(t.className()) == &t; }

// The data layer over either driver: the native SQLite one, or unixODBC with the SQLite
// ODBC driver on the same files, so that every commit shape and every bound type also
// travels the ODBC write path.
class Commit : public DataLayer, public ::testing::WithParamInterface<Via> {
protected:
    void SetUp() override {
        DataLayer::SetUp();
        if (GetParam() == Via::Odbc) {
            ado::test::registerOdbcDrivers(odbcDir);
            reopen(tool(), "tezdesk.db");
            reopen(tglobal(), "tglobal.db");
            reopen(tgame(), "tgame.db");
        }
    }

    // Accounts 1..n named "fiok<n>" with the password "regi", loaded into cTACCOUNT.
    cursor::Cursor *loadAccounts(int n) {
        tglobal().execute("DELETE FROM TACCOUNT");
        for (int id = 1; id <= n; ++id)
            tglobal().execute("INSERT INTO TACCOUNT VALUES (?, ?, 'regi', 0, NULL, NULL)",
                              {Cell(id), Cell("fiok" + std::to_string(id))});
        glob().open_TACCOUNT();
        return cur("cTACCOUNT");
    }

    // Another connection to a database, through the same driver: another workstation, or
    // the game server.
    std::unique_ptr<ado::Connection> other(Database db) {
        auto conn = std::make_unique<ado::Connection>();
        conn->open(connectionText(fileOf(db)));
        return conn;
    }

    static const char *fileOf(Database db) {
        switch (db) {
        case Database::Tool: return "tezdesk.db";
        case Database::TGlobal: return "tglobal.db";
        case Database::TGame: break;
        }
        return "tgame.db";
    }

private:
    std::string connectionText(const char *file) const {
        const std::string path = dir.filePath(file).toStdString();
        return GetParam() == Via::Odbc ? "Driver=TezSQLite3;Database=" + path
                                       : "Provider=SQLite;Data Source=" + path;
    }
    void reopen(ado::Connection &conn, const char *file) {
        conn.close();
        conn.open(connectionText(file));
        ASSERT_EQ(conn.driverKind(), ado::DriverKind::Odbc);
        conn.execute("PRAGMA synchronous = OFF");  // throw-away files, as natively
        // The dialect follows the server the driver reached.
        ASSERT_EQ(conn.dialect().kind(), ado::DialectKind::Sqlite);
    }

    ado::test::TempDir odbcDir;
};

INSTANTIATE_TEST_SUITE_P(Drivers, Commit, ::testing::Values(Via::Sqlite, Via::Odbc),
                         [](const auto &info) { return std::string(ado::test::viaName(info.param)); });

} // namespace

TEST_F(DataLayer, StatementsAreComposedFromTheClausesAsGiven) {
    struct Case {
        const char *cls;
        TextArg where, top;
        const char *statement;
    };
    const Case cases[] = {
        {"causers", {}, {},
         "SELECT user_id, login_id, password_hash, access_level, full_name from users"},
        {"caTACCOUNT", "where szUserID not like '{DEL}%'", {},
         "SELECT dwUserID, szUserID, szPasswd, bCheck, dFirstLogin, dLastLogin from TACCOUNT "
         "where szUserID not like '{DEL}%'"},
        {"caTMACHINE", {}, "TOP 5", "SELECT TOP 5 bMachineID, szNAME, bRouteID from TMACHINE"},
        {"caTMACHINE", "where bMachineID>0", "TOP 5",
         "SELECT TOP 5 bMachineID, szNAME, bRouteID from TMACHINE where bMachineID>0"},
        {"caTMACHINE", " \t\r\n ", "\n", "SELECT bMachineID, szNAME, bRouteID from TMACHINE"},
        {"caTMACHINE", Cell(5), Cell(true), "SELECT bMachineID, szNAME, bRouteID from TMACHINE"},
        {"caTMACHINE", std::nullopt, Cell(), "SELECT bMachineID, szNAME, bRouteID from TMACHINE"},
        {"caTMACHINE", "  where bMachineID=1 ", {},
         "SELECT bMachineID, szNAME, bRouteID from TMACHINE   where bMachineID=1 "},
        {"caOTESTER", {}, {}, "SELECT dwCharID from OTESTER"},
        {"caTTESTLOGINUSER", {}, {}, "SELECT dwuserid from TTESTLOGINUSER"},
        {"cattemplevel", {}, {}, "SELECT dwuserid, bmaxlevel from ttemplevel"},
        {"caTNPCITEMCHART", "where wNpcID IN (22217,20846,26012)", {},
         "SELECT wNpcID, dwItemID from TNPCITEMCHART where wNpcID IN (22217,20846,26012)"},
    };
    for (const Case &c : cases) {
        auto obj = ClassModules::create(c.cls, c.where, c.top);
        ASSERT_TRUE(obj) << c.cls;
        EXPECT_EQ(obj->statement().toStdString(), c.statement) << c.cls;
        obj.reset();
        cursors().closeAll();
    }
    // The texts of the class, and where the top clause made SQLite refuse the load.
    auto bug = ClassModules::create("CABUG");
    ASSERT_TRUE(bug);
    EXPECT_EQ(bug->schema().toStdString(),
              "id I, datum T, muvelet V(254), megjegyzes V(254), szamlalo I, alkalmazott I, "
              "gepnev V(32), verzio V(50)");
    EXPECT_EQ(bug->writtenList().toStdString(),
              "datum, muvelet, megjegyzes, szamlalo, alkalmazott, gepnev, verzio");
    EXPECT_EQ(ClassModules::create("canosuchtable"), nullptr);
}

TEST_F(DataLayer, EveryClassLoadsByNameWithItsColumnsInOrderAndTypes) {
    for (const TableInfo &t : catalog::tables())
        if (ownClass(t)) insertRow(connOf(t.db), t, sampleRow(t, 1));
    int loaded = 0;
    for (const TableInfo &t : catalog::tables()) {
        auto obj = ClassModules::create(catalog::lower(t.className()));
        ASSERT_TRUE(obj) << t.name;
        const TableInfo &cls = obj->table();
        // The names both game databases have are the TGame classes over poconntgame.
        if (!ownClass(t)) {
            EXPECT_EQ(cls.db, Database::TGame) << t.name;
            EXPECT_EQ(&obj->connection(), globals().poconntgame.get());
        }
        cursor::Cursor *c = obj->cursor();
        ASSERT_NE(c, nullptr) << t.name;
        EXPECT_EQ(c, cursors().current());
        EXPECT_TRUE(catalog::sameName(c->name(), t.cursorName()));
        ASSERT_EQ(c->columnCount(), static_cast<int>(cls.columns().size())) << t.name;
        ASSERT_EQ(c->recordCount(), 1) << t.name;
        const std::vector<Cell> expected = sampleRow(cls, 1);
        for (int i = 0; i < c->columnCount(); ++i) {
            const ColumnDesc &want = cls.columns()[static_cast<std::size_t>(i)];
            EXPECT_EQ(c->column(i).name, want.name) << t.name;
            EXPECT_EQ(c->column(i).type, want.type) << t.name << "." << want.name;
            const Cell v = c->value(0, i);
            EXPECT_EQ(v.type(), want.type) << t.name << "." << want.name;
            if (cls.isWritten(want.name) || i > 0) {
                EXPECT_TRUE(cursor::cellEquals(v, expected[static_cast<std::size_t>(i)]))
                    << t.name << "." << want.name << " = " << v.toString();
            }
        }
        obj.reset();
        cursors().closeAll();
        ++loaded;
    }
    EXPECT_EQ(loaded, 229);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DataLayer, LogicalsAndLongTextsLoadAsTheSchemaSays) {
    const std::string description(6000, 'x');
    tool().execute("INSERT INTO versions (id, build, actual_date, description, critical) "
                   "VALUES (1, '1.0.0', '2024-05-06 07:08:09', ?, 1), "
                   "(2, '1.0.1', '2024-05-07 00:00:00.250', 'rövid', 0)",
                   {Cell(description)});
    ca().open_versions();
    cursor::Cursor *c = cur("cversions");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->recordCount(), 2);
    EXPECT_EQ(c->value(0, 4), Cell(true));
    EXPECT_EQ(c->value(1, 4), Cell(false));
    EXPECT_EQ(c->value(0, 3).text(), description);
    EXPECT_EQ(c->value(1, 2), Cell(DateTime::fromParts(2024, 5, 7, 0, 0, 0, 250)));
}

TEST_P(Commit, InsertSendsOnlyWrittenColumnsAndTheIdentityComesWithTheReread) {
    tool().execute("INSERT INTO users (user_id, login_id, password_hash, access_level, full_name) "
                   "VALUES (7, 'anna', 'h', 3, 'Anna')");
    ca().open_users();
    cursor::Cursor *c = cur("cUsers");
    ASSERT_NE(c, nullptr);
    // A value typed into the key is never written; the row is still found by its loaded key.
    c->setValue(0, 0, Cell(std::int32_t(99)));
    c->setValue(0, 4, Cell("Anna B."));
    const int added = c->appendRow();
    c->setValue(added, 0, Cell(std::int32_t(7)));  // typed, never sent
    c->setValue(added, 1, Cell("béla"));
    c->setValue(added, 2, Cell("x"));
    c->setValue(added, 3, Cell(std::int32_t(2)));
    c->setValue(added, 4, Cell("Béla"));
    ASSERT_TRUE(ca().table_update("cusers"));
    EXPECT_TRUE(messages().empty());

    const auto rows = tool().query("SELECT user_id, full_name FROM users ORDER BY user_id").rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], Cell(std::int32_t(7)));
    EXPECT_EQ(rows[0][1], Cell("Anna B."));
    EXPECT_EQ(rows[1][1], Cell("Béla"));
    const Cell newId = rows[1][0];
    EXPECT_FALSE(cursor::cellEquals(newId, Cell(std::int32_t(7))));

    // The object knows the key the table gave the row it wrote, whatever another workstation
    // inserts next; an insert that fails gives none.
    TableClass *users = globals().po.get("poUsers");
    other(Database::Tool)->execute("INSERT INTO users (login_id, password_hash, access_level, full_name) "
                                   "VALUES ('cecil', 'h', 1, 'Cecil')");
    EXPECT_TRUE(cursor::cellEquals(users->insertedKey(), newId));

    ASSERT_TRUE(users->reread());
    ca().reindex_users();
    ASSERT_EQ(c->count(), 3);
    EXPECT_TRUE(cursor::cellEquals(c->value(c->recordAt(1), 0), newId));
    EXPECT_EQ(c->order(), "id");

    users->forgetInsertedKey();
    tool().execute("CREATE TRIGGER noins BEFORE INSERT ON users BEGIN SELECT raise(abort, 'tiltva'); END");
    const int refused = c->appendRow();
    for (const auto &[col, v] : {std::pair{1, Cell("dora")}, {2, Cell("x")}, {3, Cell(std::int32_t(1))}})
        c->setValue(refused, col, v);
    EXPECT_FALSE(ca().table_update("cusers"));
    EXPECT_TRUE(users->insertedKey().isNull());
}

// A key typed into the cursor is never written, and it does not stay behind either: the next
// change of that row still reaches the row it was loaded from, never the row the typed key
// names, and a new row's key waits for the table's.
TEST_P(Commit, AKeyTypedIntoTheCursorNeverRedirectsALaterChange) {
    tool().execute("INSERT INTO users (user_id, login_id, password_hash, access_level, full_name) "
                   "VALUES (5, 'eva', 'h', 1, 'Éva'), (7, 'anna', 'h', 3, 'Anna')");
    ca().open_users();
    cursor::Cursor *c = cur("cusers");
    ASSERT_NE(c, nullptr);
    const int anna = c->findRecord(Cell(std::int32_t(7)));
    ASSERT_GE(anna, 0);
    c->setValue(anna, 0, Cell(std::int32_t(5)));  // Éva's key typed into Anna's row
    c->setValue(anna, 4, Cell("Anna B."));
    ASSERT_TRUE(ca().table_update("cusers"));
    EXPECT_EQ(c->value(anna, 0), Cell(std::int32_t(7))) << "the cursor shows the table's key";
    c->setValue(anna, 3, Cell(std::int32_t(4)));
    ASSERT_TRUE(ca().table_update("cusers"));
    const auto rows =
        tool().query("SELECT user_id, access_level, full_name FROM users ORDER BY user_id").rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<Cell>{Cell(std::int32_t(5)), Cell(std::int32_t(1)), Cell("Éva")}));
    EXPECT_EQ(rows[1],
              (std::vector<Cell>{Cell(std::int32_t(7)), Cell(std::int32_t(4)), Cell("Anna B.")}));

    // A new row with a typed key: inserted without it; a change before the re-read cannot be
    // located, so it fails and touches nothing.
    const int added = c->appendRow();
    c->setValue(added, 0, Cell(std::int32_t(5)));
    c->setValue(added, 1, Cell("uj"));
    ASSERT_TRUE(ca().table_update("cusers"));
    EXPECT_TRUE(c->isNull(added, 0));
    c->setValue(added, 3, Cell(std::int32_t(9)));
    EXPECT_FALSE(ca().table_update("cusers"));
    EXPECT_EQ(tool().scalar("SELECT COUNT(*) FROM users WHERE access_level = 9").toInt64(), 0);
    ASSERT_TRUE(globals().po.get("pousers")->reread());
    EXPECT_EQ(c->recordCount(), 3);
}

// Per table over the whole catalogue: rows that share a key (two of them identical) are told
// apart at commit; the columns not written back are never sent.
TEST_P(Commit, EveryTableCommitsExactlyTheRowThatChanged) {
    int shared = 0, identity = 0;
    for (const TableInfo &t : catalog::tables()) {
        if (!ownClass(t)) continue;
        SCOPED_TRACE(t.name);
        ado::Connection &conn = connOf(t.db);
        TableManager &m = managerOf(t.db);
        const auto &cols = t.columns();

        if (!t.isWritten(t.key)) {
            // An identity key: never sent, supplied by the table, seen after a re-read.
            m.openTable(t.name);
            cursor::Cursor *c = cursors().find(t.cursorName());
            ASSERT_NE(c, nullptr);
            const int r = c->appendRow();
            const std::vector<Cell> values = sampleRow(t, 4);
            for (std::size_t i = 0; i < cols.size(); ++i) c->setValue(r, int(i), values[i]);
            ASSERT_TRUE(m.table_update(QString::fromStdString(t.cursorName())));
            const auto rows = tableRows(conn, t);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_FALSE(cursor::cellEquals(rows[0][0], values[0]));
            ASSERT_TRUE(globals().po.get(t.handleName())->reread());
            ASSERT_EQ(c->recordCount(), 1);
            EXPECT_TRUE(cursor::cellEquals(c->value(0, 0), rows[0][0]));
            m.closeTable(t.name);
            ++identity;
            continue;
        }

        // A and B identical, C shares their key.
        std::vector<Cell> a = sampleRow(t, 1), c3 = sampleRow(t, 2);
        c3[0] = a[0];
        insertRow(conn, t, a);
        insertRow(conn, t, a);
        insertRow(conn, t, c3);
        m.openTable(t.name);
        cursor::Cursor *c = cursors().find(t.cursorName());
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->count(), 3);
        EXPECT_TRUE(m.opened(t.name));

        // Records in load order: A, B, C.
        const int recA = 0, recC = 2;
        // The column to change: a written one that is no key and no long text.
        int chg = -1;
        for (std::size_t i = 1; i < cols.size() && chg < 0; ++i)
            if (t.isWritten(cols[i].name) && !cols[i].isMemo()) chg = int(i);

        std::vector<Cell> expectedC = c3;
        if (chg >= 0) {
            const Cell v = sample(cols[size_t(chg)], 3);
            c->setValue(recC, chg, v);
            expectedC[size_t(chg)] = v;
            // Columns not written back: changed in the cursor, kept in the table.
            for (std::size_t i = 1; i < cols.size(); ++i)
                if (!t.isWritten(cols[i].name))
                    c->setValue(recC, int(i), sample(cols[i], 5));
        }
        c->deleteRecord(recA);
        ASSERT_TRUE(m.table_update(QString::fromStdString(t.cursorName())));

        const auto rows = tableRows(conn, t);
        ASSERT_EQ(rows.size(), 2u);
        if (chg >= 0) {
            EXPECT_EQ(countOf(rows, a), 1);
            EXPECT_EQ(countOf(rows, expectedC), 1);
        } else {
            EXPECT_EQ(countOf(rows, a) + (sameRow(a, c3) ? 0 : countOf(rows, c3)), 2);
        }
        m.closeTable(t.name);
        EXPECT_FALSE(m.opened(t.name));
        EXPECT_EQ(globals().po.get(t.handleName()), nullptr);
        ++shared;
    }
    EXPECT_EQ(shared + identity, 227);
    EXPECT_GT(identity, 20);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(errors.empty());
}

TEST_P(Commit, RowsAreFoundByLoadedValuesWithNullsAndMilliseconds) {
    const TableInfo &pets = *catalog::find(Database::TGame, "TPETTABLE");
    const Cell ms = Cell(DateTime::fromParts(2030, 1, 1, 12, 0, 0, 7));
    insertRow(tgame(), pets, {Cell(5), Cell(1), Cell(), ms});
    insertRow(tgame(), pets, {Cell(5), Cell(1), Cell("Villám"), ms});
    insertRow(tgame(), pets, {Cell(5), Cell(1), Cell(), Cell(DateTime::fromParts(2030, 1, 1, 12))});
    // A stored time without its milliseconds still matches the loaded one.
    tgame().execute("UPDATE TPETTABLE SET timeUse = '1900-01-01 00:00:00' WHERE szName = 'Villám'");
    game().open_TPETTABLE("where dwUserID = 5");
    cursor::Cursor *c = cur("cTPETTABLE");
    ASSERT_EQ(c->count(), 3);
    c->setValue(0, 2, Cell("első"));
    c->setValue(1, 2, Cell("második"));
    ASSERT_TRUE(game().table_update("ctpettable"));
    const auto rows =
        tgame().query("SELECT szName, timeUse FROM TPETTABLE ORDER BY rowid").rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], Cell("első"));
    EXPECT_EQ(rows[1][0], Cell("második"));
    EXPECT_TRUE(rows[2][0].isNull());
}

// A unique key that the cursor holds twice (the row another workstation removed and this
// one added again) no longer names the row loaded, alone or among many rows of a commit:
// the stale row is found by all its loaded values, so its commit fails and the new row
// keeps what it holds.
TEST_P(Commit, AUniqueKeyHeldTwiceInTheCursorLocatesByAllValues) {
    const TableInfo &chart = *catalog::find(Database::TGame, "TITEMCHART");
    const QString cursorName = QString::fromStdString(chart.cursorName());
    tgame().execute("CREATE UNIQUE INDEX TITEMCHART_wItemID ON TITEMCHART (wItemID)");
    TableManager &m = managerOf(Database::TGame);
    for (const bool many : {false, true}) {
        SCOPED_TRACE(many ? "with another row" : "alone");
        tgame().execute("DELETE FROM TITEMCHART");
        tgame().execute("INSERT INTO TITEMCHART (wItemID, bType, bKind, szNAME) "
                        "VALUES (7, 1, 2, 'Kard'), (8, 1, 2, 'Pajzs')");
        m.openTable(chart.name, "");
        cursor::Cursor *c = cursors().find(chart.cursorName());
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->recordCount(), 2);
        ASSERT_EQ(c->intValue(0, 0), 7);
        other(Database::TGame)->execute("DELETE FROM TITEMCHART WHERE wItemID = 7");
        const int added = c->appendRow();
        c->setValue(added, 0, Cell(std::int32_t(7)));
        c->setValue(added, 3, Cell("Balta"));
        ASSERT_TRUE(m.table_update(cursorName));
        c->setValue(0, 3, Cell("Kard2"));
        if (many) c->setValue(1, 3, Cell("Pajzs2"));
        port.clear();
        EXPECT_FALSE(m.table_update(cursorName));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("azokkal az értékekkel")))
            << messages()[0].text.toStdString();
        const auto rows =
            tgame().query("SELECT wItemID, szNAME FROM TITEMCHART ORDER BY wItemID").rows();
        EXPECT_EQ(rows, (std::vector<std::vector<Cell>>{{Cell(7), Cell("Balta")},
                                                        {Cell(8), Cell("Pajzs")}}));
        c->revertAll();
        m.closeTable(chart.name);
    }
    EXPECT_TRUE(errors.empty());
}

// A text wider than its column, counted in characters, refuses the whole commit before the
// row is sent: the rows changed before it in the same commit are not written either.
TEST_P(Commit, ATextWiderThanItsColumnRefusesTheCommitBeforeAnythingIsWritten) {
    cursor::Cursor *c = loadAccounts(2);
    ASSERT_NE(c, nullptr);
    std::string wide;
    for (int i = 0; i < 51; ++i) wide += "é";
    c->setValue(0, c->requireColumn("szPasswd"), Cell("uj"));
    c->setValue(1, c->requireColumn("szUserID"), Cell(wide));
    port.clear();
    EXPECT_FALSE(glob().table_update("cTACCOUNT"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].text.contains(
        QStringLiteral("A(z) szUserID mező legfeljebb 50 karaktert fogad el, a megadott érték "
                       "51 karakter hosszú (TACCOUNT tábla).")))
        << messages()[0].text.toStdString();
    const auto rows =
        tglobal().query("SELECT szUserID, szPasswd FROM TACCOUNT ORDER BY dwUserID").rows();
    EXPECT_EQ(rows, (std::vector<std::vector<Cell>>{{Cell("fiok1"), Cell("regi")},
                                                    {Cell("fiok2"), Cell("regi")}}));
    c->revertAll();
    glob().close_TACCOUNT();
}

TEST_P(Commit, ItemIdsAboveTwoToTheFiftyThirdStayExact) {
    const TableInfo &items = *catalog::find(Database::TGame, "TITEMTABLE");
    std::vector<Cell> r1 = sampleRow(items, 1), r2 = sampleRow(items, 1);
    r1[0] = Cell(std::int64_t(8718968878589280256LL));
    r2[0] = Cell(std::int64_t(8718968878589280257LL));
    insertRow(tgame(), items, r2);
    insertRow(tgame(), items, r1);
    game().open_TITEMTABLE();
    cursor::Cursor *c = cur("cTITEMTABLE");
    ASSERT_EQ(c->count(), 2);
    // The tag orders by the exact value, and a seek finds each one.
    EXPECT_EQ(c->value(c->recordAt(0), 0), r1[0]);
    ASSERT_TRUE(c->seek(r2[0]));
    c->setField("bCount", Cell(std::int32_t(42)));
    c->goTop();  // leaving the row commits it
    EXPECT_FALSE(c->hasPending());
    const auto rows =
        tgame().query("SELECT dlID, bCount FROM TITEMTABLE ORDER BY dlID").rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], r1[0]);
    EXPECT_EQ(rows[0][1], r1[8]);
    EXPECT_EQ(rows[1][0], r2[0]);
    EXPECT_EQ(rows[1][1], Cell(std::int32_t(42)));
    ASSERT_TRUE(globals().po.get("potitemtable")->reread());
    ASSERT_TRUE(c->seek(Cell(std::int64_t(8718968878589280257LL))));
    EXPECT_EQ(c->field("bCount"), Cell(std::int32_t(42)));

    // An id from the item id generator (above 2^53) goes in and comes back exact. The
    // generator is the embedded database's stand-in, which only the native driver reaches;
    // through ODBC the same id is typed in.
    const std::int64_t generated = (std::int64_t(1) << 53) + 1;
    Cell id(generated);
    if (GetParam() == Via::Sqlite) {
        tgame().procedures().add("dbo.TGenerateDBItemID", [&](ado::ProcedureCall &call) {
            call.send(ado::Recordset({ColumnDesc{"dlInit", CellType::Int64, 'N', 19}},
                                     {{Cell(generated)}}));
        });
        id = game().execute_scalar_sql_command(QString::fromStdString(
            gameStatement(tgame(), GameStatement::NewItemId)));
        ASSERT_EQ(id, Cell(generated));
    }
    const int added = c->appendRow();
    c->setValue(added, 0, id);
    ASSERT_TRUE(game().table_update("cTITEMTABLE"));
    ASSERT_TRUE(globals().po.get("potitemtable")->reread());
    game().reindex_TITEMTABLE();
    ASSERT_TRUE(c->seek(Cell(generated)));
    EXPECT_EQ(c->field("dlID"), Cell(generated));
    EXPECT_FALSE(c->seek(Cell(generated + 1)));
    EXPECT_TRUE(errors.empty());
}

TEST_P(Commit, AVanishedRowIsAFailedCommit) {
    tglobal().execute("INSERT INTO TMACHINE VALUES (1, 'gép', 1), (2, 'másik', 1)");
    glob().open_TMACHINE();
    cursor::Cursor *c = cur("cTMACHINE");
    tglobal().execute("DELETE FROM TMACHINE WHERE bMachineID = 2");
    c->setValue(1, 1, Cell("új név"));
    EXPECT_FALSE(glob().table_update("cTMACHINE"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].text.startsWith(
        QStringLiteral("Hiba tortent a rekord mentesekor. A hibauzenet: \r")));
    EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("TMACHINE")));
    EXPECT_FALSE(c->hasPending());
    EXPECT_EQ(c->value(1, 1), Cell("másik"));
}

TEST_P(Commit, ARefusedCommitRevertsEveryRowAndWritesNone) {
    tglobal().execute("INSERT INTO TACCOUNT VALUES (1, 'egy', '', 0, NULL, NULL), "
                      "(2, 'kettő', '', 0, NULL, NULL)");
    glob().open_TACCOUNT();
    cursor::Cursor *c = cur("cTACCOUNT");
    // The pointer goes to the new row first, so that nothing is written on leaving a row;
    // the two changes are written, then the new row is refused: the unit is undone.
    const int added = c->appendRow();
    c->setValue(added, 1, Cell(std::string(51, 'x')));  // longer than V(50): refused, not cut
    c->setValue(0, 1, Cell("első"));
    c->setValue(1, 1, Cell("második"));
    EXPECT_FALSE(glob().table_update("cTACCOUNT"));
    ASSERT_EQ(messages().size(), 1u);
    const auto m = messages()[0];  // a copy: messages() returns a temporary
    EXPECT_EQ(m.title, QStringLiteral("HIBA"));
    EXPECT_EQ(m.icon, ui::Icon::Exclamation);
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("Hiba tortent a rekord mentesekor. A hibauzenet: \r")));
    EXPECT_TRUE(m.text.contains(QStringLiteral("szUserID"))) << m.text.toStdString();
    EXPECT_FALSE(c->hasPending());
    EXPECT_EQ(c->count(), 2);
    EXPECT_EQ(c->value(0, 1), Cell("egy"));
    const auto rows = tglobal().query("SELECT szUserID FROM TACCOUNT ORDER BY dwUserID").rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], Cell("egy"));
    EXPECT_EQ(rows[1][0], Cell("kettő"));
}

// A name another workstation took meanwhile is refused by the unique index: the message keeps
// its first line and tells the refusal in Hungarian, naming the table and the column, with the
// server's text after it; so does a write on leaving the row.
TEST_P(Commit, ARefusalIsToldInHungarianWithTheServersTextAfterIt) {
    tglobal().execute("INSERT INTO TACCOUNT VALUES (1, 'egy', '', 0, NULL, NULL), "
                      "(2, 'kettő', '', 0, NULL, NULL)");
    glob().open_TACCOUNT();
    cursor::Cursor *c = cur("cTACCOUNT");
    const auto meanwhile = other(Database::TGlobal);
    meanwhile->execute("CREATE UNIQUE INDEX TACCOUNT_nev ON TACCOUNT (szUserID)");  // as the demo's
    meanwhile->execute("INSERT INTO TACCOUNT VALUES (3, 'foglalt', '', 0, NULL, NULL)");
    c->setValue(0, 1, Cell("foglalt"));
    EXPECT_FALSE(glob().table_update("cTACCOUNT"));
    ASSERT_EQ(messages().size(), 1u);
    const QStringList lines = messages()[0].text.split(u'\r');
    ASSERT_EQ(lines.size(), 3) << messages()[0].text.toStdString();
    EXPECT_EQ(lines[0] + "\r", TableManager::kCommitFailed + "\r");
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Ez az érték már foglalt (tábla: TACCOUNT, oszlop: szUserID)")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("UNIQUE constraint failed: TACCOUNT.szUserID")))
        << lines[2].toStdString();

    int argc = 1;
    char name[] = "test_datalayer";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    port.clear();
    c->goTop();
    c->setField("szUserID", Cell("foglalt"));
    c->skip(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("(tábla: TACCOUNT, oszlop: szUserID)")));
    EXPECT_EQ(tglobal().scalar("SELECT szUserID FROM TACCOUNT WHERE dwUserID = 1"), Cell("egy"));
}

TEST_P(Commit, LeavingAFailedRowReportsItRevertsItAndMovesOn) {
    tglobal().execute("INSERT INTO TMACHINE VALUES (1, 'a', 1), (2, 'b', 1), (3, 'c', 1)");
    glob().open_TMACHINE();
    cursor::Cursor *c = cur("cTMACHINE");
    c->goTop();
    c->setField("szNAME", Cell(std::string(60, 'n')));
    c->skip(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].program, QStringLiteral("CATMACHINE.COMMIT"));
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("szNAME")));
    EXPECT_EQ(c->position(), 1);
    EXPECT_EQ(c->value(0, 1), Cell("a"));
    EXPECT_FALSE(c->hasPending());

    // Closing with a pending row writes it.
    c->setField("szNAME", Cell("bé"));
    glob().close_TMACHINE();
    EXPECT_EQ(tglobal().scalar("SELECT szNAME FROM TMACHINE WHERE bMachineID = 2"), Cell("bé"));
}

// Rows that share their key and differ only in a long text are told apart: a delete and a
// change reach exactly the rows edited, a null text included.
TEST_P(Commit, RowsThatDifferOnlyInALongTextAreToldApart) {
    const Cell start(DateTime::fromParts(2024, 6, 1, 8)), end(DateTime::fromParts(2024, 6, 30, 20));
    struct Case {
        const char *table;
        std::vector<Cell> before;  // the columns before the text, the same in every row
    };
    const Case cases[] = {{"TSVRMSGCHART", {Cell(1)}}, {"THELPMESSAGETABLE", {Cell(1), start, end}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.table);
        const TableInfo &t = *catalog::find(Database::TGame, k.table);
        const int text = static_cast<int>(k.before.size());
        for (const Cell &msg : {Cell("elso"), Cell("masodik"), Cell()}) {
            std::vector<Cell> row = k.before;
            row.push_back(msg);
            insertRow(tgame(), t, row);
        }
        game().openTable(k.table);
        cursor::Cursor *c = cursors().find(t.cursorName());
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->recordCount(), 3);
        c->deleteRecord(1);                      // "masodik"
        c->setValue(2, text, Cell("harmadik"));  // the row without a text
        ASSERT_TRUE(game().table_update(QString::fromStdString(t.cursorName())));
        const auto rows = tgame().query("SELECT " + t.columns()[size_t(text)].name + " FROM " +
                                        t.name + " ORDER BY rowid").rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][0], Cell("elso"));
        EXPECT_EQ(rows[1][0], Cell("harmadik"));
        game().closeTable(k.table);
    }
    EXPECT_TRUE(messages().empty());
}

// How a commit compares a column with its loaded value on each server.
TEST(CommitConditions, LongTextsAreComparedAsNvarcharMaxOnSqlServer) {
    struct Case {
        ado::DialectKind kind;
        const char *schema;
        const char *condition;
    };
    const Case cases[] = {
        {ado::DialectKind::SqlServer, "szMessage M",
         "CAST(szMessage AS nvarchar(max)) = CAST(? AS nvarchar(max))"},
        {ado::DialectKind::SqlServer, "szName V(50)", "szName = ?"},
        {ado::DialectKind::SqlServer, "timeUse T", "timeUse = ?"},
        {ado::DialectKind::SqlServer, "dwID I", "dwID = ?"},
        {ado::DialectKind::Sqlite, "szMessage M", "szMessage = ?"},
        {ado::DialectKind::Sqlite, "timeUse T",
         "strftime('%Y-%m-%d %H:%M:%f', timeUse) = strftime('%Y-%m-%d %H:%M:%f', ?)"},
    };
    for (const Case &k : cases) {
        const std::vector<ColumnDesc> cols = parseSchema(k.schema);
        ASSERT_EQ(cols.size(), 1u);
        EXPECT_EQ(TableClass::equalsBound(k.kind, cols[0]), k.condition) << k.schema;
    }
}

// A key that several loaded rows share never locates a row by itself, even when the table
// holds one row of it at the commit: the other workstation's deletion of the edited row is a
// failed commit, and the row that kept the key is untouched.
TEST_P(Commit, ASharedKeyNeverRedirectsACommitToAnotherRow) {
    const TableInfo &pets = *catalog::find(Database::TGame, "TPETTABLE");
    const Cell when(DateTime::fromParts(2030, 1, 1, 12));
    enum class Edit { Rename, Delete };
    for (Edit edit : {Edit::Rename, Edit::Delete}) {
        SCOPED_TRACE(edit == Edit::Rename ? "rename" : "delete");
        tgame().execute("DELETE FROM TPETTABLE");
        insertRow(tgame(), pets, {Cell(9009), Cell(1), Cell("alpha"), when});
        insertRow(tgame(), pets, {Cell(9009), Cell(2), Cell("beta"), when});
        game().open_TPETTABLE("where dwUserID = 9009");
        cursor::Cursor *c = cur("cTPETTABLE");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->recordCount(), 2);
        tgame().execute("DELETE FROM TPETTABLE WHERE szName = 'alpha'");  // another workstation
        if (edit == Edit::Rename)
            c->setValue(0, 2, Cell("alpha2"));
        else
            c->deleteRecord(0);
        port.clear();
        EXPECT_FALSE(game().table_update("cTPETTABLE"));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_TRUE(messages()[0].text.startsWith(TableManager::kCommitFailed + "\r"));
        const auto rows = tgame().query("SELECT dwUserID, wPetID, szName FROM TPETTABLE").rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], (std::vector<Cell>{Cell(9009), Cell(2), Cell("beta")}));
        game().close_TPETTABLE();
    }

    // Loaded alone, a row whose key the table shares is found by its values.
    tgame().execute("DELETE FROM TPETTABLE");
    insertRow(tgame(), pets, {Cell(9009), Cell(1), Cell("alpha"), when});
    insertRow(tgame(), pets, {Cell(9009), Cell(2), Cell("beta"), when});
    game().open_TPETTABLE("where wPetID = 2");
    cur("cTPETTABLE")->setValue(0, 2, Cell("beta2"));
    port.clear();
    ASSERT_TRUE(game().table_update("cTPETTABLE"));
    const auto rows =
        tgame().query("SELECT wPetID, szName FROM TPETTABLE ORDER BY wPetID").rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<Cell>{Cell(1), Cell("alpha")}));
    EXPECT_EQ(rows[1], (std::vector<Cell>{Cell(2), Cell("beta2")}));
}

// Where the table's definition lets several rows share the key, the key is never trusted to
// name the row loaded, even when it names one row in the cursor and one in the table: that
// one may be another row. The row loaded is found by all its loaded values; when it is gone
// (or another column of it changed meanwhile) the commit fails and nothing is written.
TEST_P(Commit, ARowOfASharedKeyIsFoundOnlyAsItWasLoaded) {
    const Cell when(DateTime::fromParts(2030, 1, 1, 12));
    struct Case {
        const char *what;
        Database db;
        const char *table;
        std::string rows;        // the table before the load
        const char *where;       // the WHERE text of the load (one row)
        std::string otherSql;    // the game or another workstation, after the load
        const char *column;      // the operator's change; nullptr: a deletion
        Cell value;
        std::string check;       // the table afterwards...
        std::vector<std::vector<Cell>> expected;  // ...unchanged by the commit
    };
    const Case cases[] = {
        {"an account's only mount replaced by the game", Database::TGame, "TPETTABLE",
         "INSERT INTO TPETTABLE VALUES (5, 20, 'Villám', '2030-01-01 12:00:00')",
         "where dwUserID = 5",
         "DELETE FROM TPETTABLE WHERE dwUserID = 5; "
         "INSERT INTO TPETTABLE VALUES (5, 7, 'Masik', '2030-01-01 12:00:00')",
         "szName", Cell("Átnevezett"), "SELECT wPetID, szName FROM TPETTABLE",
         {{Cell(7), Cell("Masik")}}},
        {"the replaced mount deleted", Database::TGame, "TPETTABLE",
         "INSERT INTO TPETTABLE VALUES (5, 20, 'Villám', '2030-01-01 12:00:00')",
         "where dwUserID = 5",
         "DELETE FROM TPETTABLE WHERE dwUserID = 5; "
         "INSERT INTO TPETTABLE VALUES (5, 7, 'Masik', '2030-01-01 12:00:00')",
         nullptr, Cell(), "SELECT wPetID, szName FROM TPETTABLE", {{Cell(7), Cell("Masik")}}},
        {"the active address of a machine deleted, its inactive one left", Database::TGlobal,
         "TIPADDR",
         "INSERT INTO TIPADDR VALUES (1, '10.0.0.1', '192.168.0.1', 1), "
         "(1, '10.0.0.2', '192.168.0.2', 0)",
         "where bActive=1", "DELETE FROM TIPADDR WHERE bActive = 1", "szPriAddr",
         Cell("192.168.0.9"), "SELECT szIPAddr, szPriAddr, bActive FROM TIPADDR",
         {{Cell("10.0.0.2"), Cell("192.168.0.2"), Cell(0)}}},
        {"two bag items sharing an id, the loaded one deleted", Database::TGame, "TITEMTABLE",
         "INSERT INTO TITEMTABLE (dlID, dwOwnerID, dwStorageID, bItemID, bCount) VALUES "
         "(2, 1, 255, 0, 1), (2, 6, 255, 3, 1)",
         "where dwOwnerID = 1", "DELETE FROM TITEMTABLE WHERE dwOwnerID = 1", "bCount",
         Cell(9), "SELECT dlID, dwOwnerID, bCount FROM TITEMTABLE",
         {{Cell(std::int64_t(2)), Cell(6), Cell(1)}}},
        {"another column of the mount changed meanwhile: the price of a shared key",
         Database::TGame, "TPETTABLE",
         "INSERT INTO TPETTABLE VALUES (5, 20, 'Villám', '2030-01-01 12:00:00')",
         "where dwUserID = 5", "UPDATE TPETTABLE SET szName = 'Masik'", "timeUse",
         Cell(DateTime::fromParts(2031, 1, 1)), "SELECT wPetID, szName, timeUse FROM TPETTABLE",
         {{Cell(20), Cell("Masik"), when}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const TableInfo &t = *catalog::find(k.db, k.table);
        ado::Connection &conn = connOf(k.db);
        TableManager &m = managerOf(k.db);
        conn.execute("DELETE FROM " + std::string(t.name));
        conn.execute(k.rows);
        m.openTable(t.name, k.where);
        cursor::Cursor *c = cursors().find(t.cursorName());
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->recordCount(), 1);
        const auto another = other(k.db);
        for (const QString &sql : QString::fromStdString(k.otherSql).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            another->execute(sql.trimmed().toStdString());
        if (k.column)
            c->setValue(0, c->requireColumn(k.column), k.value);
        else
            c->deleteRecord(0);
        port.clear();
        EXPECT_FALSE(m.table_update(QString::fromStdString(t.cursorName())));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_TRUE(messages()[0].text.startsWith(TableManager::kCommitFailed + "\r"));
        EXPECT_TRUE(messages()[0].text.contains(QString::fromUtf8(t.name)));
        EXPECT_EQ(conn.query(k.check).rows(), k.expected);
        m.closeTable(t.name);
    }
    EXPECT_TRUE(errors.empty());
}

// A write that fails when the operator leaves a row, or when the cursor closes with the row
// pending, goes to the error handler and is also shown as table_update shows its failure,
// but only once the row change (or the close) has finished.
TEST_F(DataLayer, AFailedWriteOnLeavingARowOrClosingIsShownAfterwards) {
    int argc = 1;
    char name[] = "test_datalayer";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    tglobal().execute("INSERT INTO TMACHINE VALUES (1, 'a', 1), (2, 'b', 1), (3, 'c', 1)");
    glob().open_TMACHINE();
    cursor::Cursor *c = cur("cTMACHINE");
    ASSERT_NE(c, nullptr);
    const std::string overlong(60, 'n');

    c->goTop();
    c->setField("szNAME", Cell(overlong));
    c->skip(1);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(messages().empty()) << "shown inside the row change";
    EXPECT_EQ(c->position(), 1);
    EXPECT_EQ(c->value(0, 1), Cell("a"));
    QCoreApplication::processEvents();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("HIBA"));
    EXPECT_EQ(messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(messages()[0].text.startsWith(TableManager::kCommitFailed + "\r"));
    EXPECT_EQ(messages()[0].text, TableManager::kCommitFailed + "\r" + errors[0].text);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("szNAME")));

    port.clear();
    c->setField("szNAME", Cell(overlong));
    glob().close_TMACHINE();
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(messages().empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, TableManager::kCommitFailed + "\r" + errors[1].text);
    EXPECT_EQ(tglobal().scalar("SELECT szNAME FROM TMACHINE WHERE bMachineID = 2"), Cell("b"));
}

// Another connection's short write (0.3 s) is waited for within the command time-out: the
// commit neither fails at once nor waits without end.
TEST_F(DataLayer, ACommitWaitsForAnotherWritersShortLock) {
    tglobal().execute("INSERT INTO TMACHINE VALUES (1, 'a', 1), (2, 'b', 1)");
    glob().open_TMACHINE();
    cursor::Cursor *c = cur("cTMACHINE");
    ASSERT_NE(c, nullptr);
    c->setValue(0, 1, Cell("á"));
    ado::Connection other;
    other.open("Provider=SQLite;Data Source=" + dir.filePath("tglobal.db").toStdString());
    other.begin();
    other.execute("INSERT INTO TMACHINE VALUES (3, 'c', 1)");  // holds the write lock
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.commit();
    });
    const bool written = glob().table_update("cTMACHINE");
    release.join();
    EXPECT_TRUE(written) << (messages().empty() ? "" : messages()[0].text.toStdString());
    EXPECT_EQ(tglobal().scalar("SELECT szNAME FROM TMACHINE WHERE bMachineID = 1"), Cell("á"));
    EXPECT_EQ(tglobal().scalar("SELECT COUNT(*) FROM TMACHINE").toInt64(), 3);
}

// A changed row writes only the columns the operator changed: what the game, another
// workstation or another statement of the program wrote meanwhile into the row's other
// columns stays. Each case: the row, what the other side writes after the load, what the
// operator changes, and what the table holds after table_update.
TEST_P(Commit, AChangeWritesOnlyTheColumnsTheOperatorChanged) {
    const Cell lastLogin(DateTime::fromParts(2026, 12, 31, 23, 59, 58, 123));
    const Cell laterLogin(DateTime::fromParts(2027, 1, 2, 8, 30, 0, 456));
    struct Case {
        const char *what;
        Database db;
        const char *table;
        std::string setup;        // the row(s), inserted before the load
        const char *where;        // the WHERE text of the load
        // The other side's write after the load: a statement on the program's own connection
        // (self), a statement on another connection, or another workstation's commit of one
        // column through its own table class.
        enum class By { Self, Statement, Workstation } by;
        std::string otherSql;
        std::vector<Cell> otherArgs;
        const char *otherColumn;  // By::Workstation: the column it changes...
        Cell otherValue;          // ...to this value
        const char *column;       // what the operator changes in the grid
        Cell value;
        std::string check;        // a query of the row after the commit...
        std::vector<Cell> expected;  // ...and what it gives
    };
    using By = Case::By;
    const Case cases[] = {
        {"the GM appointment's statement, then a name edit", Database::TGame, "TCHARTABLE",
         "INSERT INTO TCHARTABLE (dwCharID, dwUserID, szNAME, bLevel, dwGold) "
         "VALUES (1, 3, 'Hős', 45, 1200)",
         "WHERE dwUserID = 3", By::Self,
         "UPDATE TCHARTABLE SET bLevel = 95, dwGold = 1400 WHERE dwCharID = 1", {}, nullptr, {},
         "szNAME", Cell("Hősa"),
         "SELECT szNAME, bLevel, dwGold FROM TCHARTABLE WHERE dwCharID = 1",
         {Cell("Hősa"), Cell(95), Cell(1400)}},
        {"the game server's login time, then a new password", Database::TGlobal, "TACCOUNT",
         "INSERT INTO TACCOUNT VALUES (3, 'fiok3', 'regi', 0, NULL, '2026-12-31 23:59:58.123')",
         "", By::Statement, "UPDATE TACCOUNT SET dLastLogin = ? WHERE dwUserID = 3",
         {laterLogin}, nullptr, {}, "szPasswd", Cell("0cc175b9c0f1b6a831c399e269772661"),
         "SELECT szPasswd, dLastLogin FROM TACCOUNT WHERE dwUserID = 3",
         {Cell("0cc175b9c0f1b6a831c399e269772661"), laterLogin}},
        {"one workstation's password, then another's rename loaded earlier", Database::TGlobal,
         "TACCOUNT",
         "INSERT INTO TACCOUNT VALUES (3, 'fiok3', 'regi', 0, NULL, '2026-12-31 23:59:58.123')",
         "", By::Workstation, "", {}, "szPasswd", Cell("uj_jelszo_hash"), "szUserID",
         Cell("fiok3_uj"), "SELECT szUserID, szPasswd, dLastLogin FROM TACCOUNT",
         {Cell("fiok3_uj"), Cell("uj_jelszo_hash"), lastLogin}},
        {"one operator's item type, then another's item name", Database::TGame, "TITEMCHART",
         "INSERT INTO TITEMCHART (wItemID, bType, bKind, szNAME) VALUES (7, 1, 2, 'Kard')",
         "", By::Workstation, "", {}, "bType", Cell(4), "szNAME", Cell("Hosszú kard"),
         "SELECT bType, bKind, szNAME FROM TITEMCHART",
         {Cell(4), Cell(2), Cell("Hosszú kard")}},
        {"both change the same column: the commit forces its own value, only that one",
         Database::TGlobal, "TACCOUNT",
         "INSERT INTO TACCOUNT VALUES (3, 'fiok3', 'regi', 0, NULL, '2026-12-31 23:59:58.123')",
         "", By::Statement, "UPDATE TACCOUNT SET szPasswd = 'masik', dLastLogin = ?",
         {laterLogin}, nullptr, {}, "szPasswd", Cell("enyem"),
         "SELECT szPasswd, dLastLogin FROM TACCOUNT", {Cell("enyem"), laterLogin}},
        {"trailing blanks are a change of their own", Database::TGlobal, "TACCOUNT",
         "INSERT INTO TACCOUNT VALUES (3, 'fiok3', 'regi', 0, NULL, NULL)", "", By::Statement,
         "UPDATE TACCOUNT SET szPasswd = 'masik'", {}, nullptr, {}, "szUserID", Cell("fiok3  "),
         "SELECT szUserID, szPasswd FROM TACCOUNT", {Cell("fiok3  "), Cell("masik")}},
        {"a date-time moved by one millisecond is a change", Database::TGlobal, "TACCOUNT",
         "INSERT INTO TACCOUNT VALUES (3, 'fiok3', 'regi', 0, NULL, '2026-12-31 23:59:58.123')",
         "", By::Statement, "UPDATE TACCOUNT SET szPasswd = 'masik'", {}, nullptr, {},
         "dLastLogin", Cell(DateTime::fromParts(2026, 12, 31, 23, 59, 58, 124)),
         "SELECT szPasswd, dLastLogin FROM TACCOUNT",
         {Cell("masik"), Cell(DateTime::fromParts(2026, 12, 31, 23, 59, 58, 124))}},
    };
    // The item chart's number names one item (its primary key on the server): its row is
    // found by the number alone, whatever another operator wrote into it meanwhile.
    tgame().execute("CREATE UNIQUE INDEX TITEMCHART_wItemID ON TITEMCHART (wItemID)");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const TableInfo &t = *catalog::find(k.db, k.table);
        ado::Connection &conn = connOf(k.db);
        conn.execute("DELETE FROM " + std::string(t.name));
        conn.execute(k.setup);
        TableManager &m = managerOf(k.db);
        m.openTable(t.name, k.where);
        cursor::Cursor *c = cursors().find(t.cursorName());
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->recordCount(), 1);

        const auto another = other(k.db);
        switch (k.by) {
        case By::Self: conn.execute(k.otherSql, k.otherArgs); break;
        case By::Statement: another->execute(k.otherSql, k.otherArgs); break;
        case By::Workstation: {
            cursor::Registry theirs;
            TableClass instance(t, *another, theirs);
            ASSERT_TRUE(instance.init(k.where));
            cursor::Cursor &tc = *instance.cursor();
            tc.setValue(0, tc.requireColumn(k.otherColumn), k.otherValue);
            QString why;
            ASSERT_TRUE(instance.commit(&why)) << why.toStdString();
            theirs.closeAll();
            break;
        }
        }

        c->setValue(0, c->requireColumn(k.column), k.value);
        port.clear();
        EXPECT_TRUE(m.table_update(QString::fromStdString(t.cursorName())));
        EXPECT_TRUE(messages().empty());
        const auto rows = conn.query(k.check).rows();
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), k.expected.size());
        for (std::size_t i = 0; i < k.expected.size(); ++i)
            EXPECT_EQ(rows[0][i], k.expected[i]) << "value " << i << ": " << rows[0][i].toString();
        m.closeTable(t.name);
    }
    EXPECT_TRUE(errors.empty());
}

// Commit after commit over the same statement texts (which the drivers keep prepared), with
// another connection changing the rows, the table's schema and the rows' existence in
// between: each commit writes what the rows hold then, a refused one changes nothing, and
// no kept statement holds the database afterwards (the other connection's write goes
// through at once, not after a lock's time-out).
TEST_P(Commit, CommitsOverKeptStatementsWriteWhatTheRowsHoldEachTime) {
    cursor::Cursor *c = loadAccounts(3);
    ASSERT_NE(c, nullptr);
    const auto another = other(Database::TGlobal);
    auto othersWrite = [&](const std::string &sql) {
        ado::Command cmd(*another, sql);
        cmd.setTimeout(3);
        EXPECT_NO_THROW(cmd.execute()) << sql;
    };
    auto passwords = [&] {
        std::vector<std::string> out;
        const auto rows = tglobal().query("SELECT szUserID, szPasswd FROM TACCOUNT ORDER BY dwUserID").rows();
        for (const auto &r : rows) out.push_back(r[0].toString() + "=" + r[1].toString());
        return out;
    };
    const int pw = c->requireColumn("szPasswd");
    struct Round {
        const char *what;
        std::vector<std::string> before;  // the other connection's writes after the edits
        std::vector<std::pair<int, const char *>> edits;  // record, new password
        bool written;
        std::vector<std::string> table;
    };
    const Round rounds[] = {
        {"first commit", {}, {{0, "a1"}, {1, "b1"}}, true, {"fiok1=a1", "fiok2=b1", "fiok3=regi"}},
        {"the other side renames one row and sets another's password",
         {"UPDATE TACCOUNT SET szUserID = 'uj1' WHERE dwUserID = 1",
          "UPDATE TACCOUNT SET szPasswd = 'masik' WHERE dwUserID = 3"},
         {{0, "a2"}, {1, "b2"}}, true, {"uj1=a2", "fiok2=b2", "fiok3=masik"}},
        {"the table gains a column meanwhile", {"ALTER TABLE TACCOUNT ADD COLUMN extra INT"},
         {{0, "a3"}, {2, "c3"}}, true, {"uj1=a3", "fiok2=b2", "fiok3=c3"}},
        {"a row goes meanwhile: the commit is refused whole", {"DELETE FROM TACCOUNT WHERE dwUserID = 2"},
         {{0, "a4"}, {1, "b4"}}, false, {"uj1=a3", "fiok3=c3"}},
        {"after the refusal", {}, {{0, "a5"}, {2, "c5"}}, true, {"uj1=a5", "fiok3=c5"}},
    };
    for (const Round &k : rounds) {
        SCOPED_TRACE(k.what);
        for (const auto &[record, value] : k.edits) c->setValue(record, pw, Cell(value));
        for (const std::string &sql : k.before) othersWrite(sql);
        port.clear();
        EXPECT_EQ(glob().table_update("cTACCOUNT"), k.written);
        EXPECT_EQ(messages().empty(), k.written);
        EXPECT_EQ(passwords(), k.table);
        othersWrite("UPDATE TACCOUNT SET bCheck = bCheck + 1");  // nothing kept holds the file
    }
    glob().close_TACCOUNT();
}

// A changed row in which no written-back column differs from its loaded value writes
// nothing, but its row is still located: a row that another workstation changed meanwhile
// is left as it is, and one it removed is a failed commit, not a success.
TEST_P(Commit, AChangeThatComesBackToTheLoadedValuesWritesNothing) {
    struct Case {
        const char *what;
        std::string otherSql;
        std::vector<std::pair<const char *, Cell>> edits;  // in order
        std::int64_t rowsAfter;  // 0: the row is gone and the commit fails
    };
    const Case cases[] = {
        {"a name changed and changed back, the row removed meanwhile",
         "DELETE FROM TACCOUNT", {{"szUserID", Cell("x")}, {"szUserID", Cell("fiok3")}}, 0},
        {"only the key (never written) typed, the row renamed meanwhile",
         "UPDATE TACCOUNT SET szUserID = 'masik'", {{"dwUserID", Cell(99)}}, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        tglobal().execute("DELETE FROM TACCOUNT");
        tglobal().execute("INSERT INTO TACCOUNT VALUES (3, 'fiok3', 'regi', 0, NULL, NULL)");
        glob().open_TACCOUNT();
        cursor::Cursor *c = cur("cTACCOUNT");
        ASSERT_NE(c, nullptr);
        other(Database::TGlobal)->execute(k.otherSql);
        for (const auto &[column, value] : k.edits) c->setValue(0, c->requireColumn(column), value);
        ASSERT_TRUE(c->hasPending());
        port.clear();
        EXPECT_EQ(glob().table_update("cTACCOUNT"), k.rowsAfter > 0);
        if (k.rowsAfter) {
            EXPECT_TRUE(messages().empty());
        } else {
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_TRUE(messages()[0].text.startsWith(TableManager::kCommitFailed + "\r"));
            EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("nincs meg")));
        }
        EXPECT_FALSE(c->hasPending());
        EXPECT_EQ(tglobal().scalar("SELECT COUNT(*) FROM TACCOUNT").toInt64(), k.rowsAfter);
        if (k.rowsAfter) {
            EXPECT_EQ(tglobal().scalar("SELECT szUserID FROM TACCOUNT"), Cell("masik"));
        }
        glob().close_TACCOUNT();
    }
}

// Every column type through the whole write path, at the edges of its values: a new row is
// inserted with the first value, read again, changed to the second value (located by what it
// was loaded with), read again, then deleted. Through both drivers, so that every bound type
// also travels ODBC's parameters.
TEST_P(Commit, EveryTypeAtItsEdgesIsInsertedChangedAndDeletedExactly) {
    std::string longText;
    while (longText.size() < 200000) longText += "árvíztűrő tükörfúrógép ";
    longText.resize(200000);  // ASCII at the cut: 200,000 bytes, fewer characters
    const Cell huge(longText);
    struct Case {
        const char *what;
        Database db;
        const char *table;
        const char *column;
        Cell first, second;
    };
    const Case cases[] = {
        {"I", Database::TGame, "TITEMCHART", "bType", Cell(INT32_MIN), Cell(INT32_MAX)},
        {"I to null", Database::TGame, "TITEMCHART", "bKind", Cell(7), Cell()},
        {"N(20,0) key from -2^63 to 2^63-1", Database::TGame, "TITEMTABLE", "dlID",
         Cell(std::int64_t(INT64_MIN)), Cell(std::int64_t(INT64_MAX))},
        {"N(14,0)", Database::TGame, "TAUCTIONBIDDER", "dlBidPrice",
         Cell(std::int64_t(99999999999999LL)), Cell(std::int64_t(-99999999999999LL))},
        {"B", Database::TGame, "TITEMCHART", "fPrice", Cell(1e300), Cell(-12.25)},
        {"V at its width, accented, to empty", Database::TGlobal, "TACCOUNT", "szUserID",
         Cell("őŰ" + std::string(48, 'a')), Cell("")},
        {"T to the millisecond", Database::Tool, "versions", "actual_date",
         Cell(DateTime::fromParts(1900, 1, 1)), Cell(DateTime::fromParts(2024, 2, 29, 23, 59, 58, 7))},
        {"T to null", Database::Tool, "versions", "actual_date",
         Cell(DateTime::fromParts(2024, 2, 29, 23, 59, 58, 7)), Cell()},
        {"M of 200,000 characters from null", Database::Tool, "versions", "description", Cell(), huge},
        {"M of 200,000 characters to a short one", Database::Tool, "versions", "description", huge,
         Cell("rövid")},
        {"L", Database::Tool, "versions", "critical", Cell(true), Cell(false)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const TableInfo &t = *catalog::find(k.db, k.table);
        ado::Connection &conn = connOf(k.db);
        TableManager &m = managerOf(k.db);
        const QString name = QString::fromStdString(t.cursorName());
        conn.execute("DELETE FROM " + std::string(t.name));
        m.openTable(t.name);
        cursor::Cursor *c = cursors().find(t.cursorName());
        ASSERT_NE(c, nullptr);
        const int col = c->requireColumn(k.column);
        auto inTable = [&] {
            const auto rows = conn.query("SELECT " + std::string(k.column) + " FROM " + t.name).rows();
            return rows.size() == 1 ? rows[0][0] : Cell("(" + std::to_string(rows.size()) + " rows)");
        };
        auto reread = [&] {
            EXPECT_TRUE(globals().po.get(t.handleName())->reread());
            EXPECT_EQ(c->recordCount(), 1);
            return c->recordCount() == 1;
        };

        const int r = c->appendRow();
        const std::vector<Cell> values = sampleRow(t, 1);
        for (std::size_t i = 0; i < values.size(); ++i)
            if (t.isWritten(t.columns()[i].name)) c->setValue(r, int(i), values[i]);
        c->setValue(r, col, k.first);
        ASSERT_TRUE(m.table_update(name));
        EXPECT_TRUE(cursor::cellEquals(inTable(), k.first)) << inTable().toString().substr(0, 80);
        ASSERT_TRUE(reread());
        EXPECT_EQ(c->value(0, col), k.first);

        c->setValue(0, col, k.second);
        ASSERT_TRUE(m.table_update(name));
        EXPECT_TRUE(cursor::cellEquals(inTable(), k.second)) << inTable().toString().substr(0, 80);
        ASSERT_TRUE(reread());
        EXPECT_EQ(c->value(0, col), k.second);

        c->deleteRecord(0);
        ASSERT_TRUE(m.table_update(name));
        EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM " + std::string(t.name)).toInt64(), 0);
        m.closeTable(t.name);
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(errors.empty());
}

// Rows that share their key and differ only at the end of a 200,000-character text: the
// change reaches the one edited, located by the whole text.
TEST_P(Commit, AWholeLongTextLocatesARowWhoseKeyIsShared) {
    const std::string base(200000 - 1, 'h');
    tgame().execute("INSERT INTO TSVRMSGCHART VALUES (1, ?), (1, ?)",
                    {Cell(base + "x"), Cell(base + "y")});
    game().openTable("TSVRMSGCHART");
    cursor::Cursor *c = cur("cTSVRMSGCHART");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->recordCount(), 2);
    const int y = cursor::cellEquals(c->value(0, 1), Cell(base + "y")) ? 0 : 1;
    c->setValue(y, 1, Cell("rövid"));
    ASSERT_TRUE(game().table_update("cTSVRMSGCHART"));
    const auto rows = tgame().query("SELECT szMessage FROM TSVRMSGCHART ORDER BY rowid").rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], Cell(base + "x"));
    EXPECT_EQ(rows[1][0], Cell("rövid"));
}

// A WHERE text holding a NUL that reaches a load (the item catalogue's stored texts are
// stopped earlier by the condition parser; the texts of other tables go through as given) is
// refused before the statement runs: the load fails the way every failed load does, and
// nothing hangs. Each case runs in a child process so that a hang ends the test instead of
// stalling the suite.
TEST_F(DataLayer, AWhereTextHoldingANulFailsTheLoadInsteadOfHanging) {
    const QString nul(QChar(0));
    const QString cases[] = {
        nul + QStringLiteral("where wNpcID = 1"),
        QStringLiteral("where wNpcID = ") + nul + QStringLiteral("1"),
        QStringLiteral("where wNpcID = 1") + nul + QStringLiteral(" "),
    };
    tgame().execute("INSERT INTO TNPCITEMCHART (wNpcID, dwItemID) VALUES (1, 1001)");
    for (const QString &where : cases) {
        SCOPED_TRACE(where.toStdString());
        const auto got = ado::test::runBounded(20, [&] {
            game().open_TNPCITEMCHART(where);
            return std::to_string(errors.size()) + "|" + std::to_string(quits) + "|" +
                   (cur("cTNPCITEMCHART") ? "open" : "none") + "|" +
                   (errors.empty() ? std::string() : errors[0].text.toStdString());
        });
        ASSERT_TRUE(got.has_value()) << "the load never ended";
        EXPECT_EQ(got->rfind("1|1|none|", 0), 0u) << *got;
        EXPECT_NE(got->find("NUL karaktert tartalmaz"), std::string::npos) << *got;
    }
}
