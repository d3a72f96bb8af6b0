// The embedded default and the data layer together: a demo built into a scratch folder,
// reached as start-up reaches it (the settings record through the program's settings
// store, the three connections from its strings, the stand-ins registered, the managers
// made), then every table opened through its manager's by-name operation and a few of them
// edited through table_update and read back.
#include "common/files.h"

#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/catalog.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/settings.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "embedded/demo.h"
#include "embedded/standins.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "platform/protect/protect.h"
#include "programs/server_caption.h"
#include "support/scriptedport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>


using namespace tez;
using catalog::Database;

namespace {

// One demo per test program; each test works on a fresh copy of its files.
const embedded::DemoFiles &masterDemo() {
    // Both statics are set up on the first call, the folder before the demo built into it. They
    // last until the program ends, so the master files stay available to every test.
    static QTemporaryDir dir;
    static const embedded::DemoFiles files = embedded::buildDemo(dir.path()).files;
    return files;
}

class DemoRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-built environment.
        ASSERT_TRUE(dir.isValid());
        const embedded::DemoFiles &master = masterDemo();
        files = embedded::demoFiles(dir.path());
        const QStringList from = master.all(), to = files.all();
        // Pairs source and target by index, so all() must list the files in the same order for
        // both folders. QFile::copy does not overwrite, so a file already in the target fails the
        // test here.
        for (qsizetype i = 0; i < from.size(); ++i) ASSERT_TRUE(QFile::copy(from[i], to[i]));

        resetGlobals();
        // The home folder and the key file are pointed at this test's copy before the settings
        // record is opened.
        qputenv("TEZDESK_HOME", QFile::encodeName(dir.path()));
        protect::setKeyFile(QDir(dir.path()).filePath(QStringLiteral("protect.key")));
        // Errors are collected and the program carries on, so a test can assert at its end that
        // none occurred. Both handlers capture this fixture, and TearDown therefore has to clear
        // them.
        setErrorHandler([this](const ErrorInfo &e) {
            errors.push_back(e);
            return Reaction::CarryOn;
        });
        setQuitHandler([this] { ++quits; });
        globals().settings = &programSettingsStore();
        createTableManagers();

        // Start-up: the record is open while the strings are taken, then closed (and so
        // written back).
        catables &ca = *globals().catables;
        ca.open_ini();
        ASSERT_TRUE(ca.ini_opened());
        ASSERT_EQ(globals().ini.fieldCount(), IniRecord::kExpectedFieldCount);
        // Kept untrimmed in a member, because a test compares it with the string read back from
        // the file. The strings are taken before close_ini, while the record is still open.
        sqlcs = globals().ini.sqlcs();
        const QString tgameCs = globals().ini.tgame_cs().trimmed();
        const QString tglobalCs = globals().ini.tglobal_cs().trimmed();
        ca.close_ini();
        ASSERT_FALSE(globals().ini.isOpen());

        // Only the tool connection gets its string through connectableSqlcs and these extra
        // settings; the two game databases open with their stored strings as they are.
        globals().poconn->open(connectableSqlcs(sqlcs).toStdString() +
                               ";Encrypt=yes;Application Name=tezdesk 1.0.0;Workstation ID=GEP");
        globals().poconntgame->open(tgameCs.toStdString());
        globals().poconntglobal->open(tglobalCs.toStdString());
        embedded::registerStandIns(*globals().poconn, Database::Tool);
        embedded::registerStandIns(*globals().poconntgame, Database::TGame);
        embedded::registerStandIns(*globals().poconntglobal, Database::TGlobal);
    }
    void TearDown() override {
        // The globals go first, while the handlers, the key file and the folder they may still use
        // are in place. What captures this fixture is cleared after that.
        resetGlobals();
        setErrorHandler({});
        setQuitHandler({});
        protect::setKeyFile({});
        qunsetenv("TEZDESK_HOME");
    }

    // The manager of a database, as the globals hold them.
    static TableManager &managerOf(Database db) {
        // The enum value is used as the index, so this order, Tool, TGlobal, TGame, has to match
        // the declaration of Database. A value added there needs an entry here.
        TableManager *const managers[] = {globals().catables.get(),
                                          globals().catglobal_tables.get(),
                                          globals().catgame_tables.get()};
        return *managers[static_cast<int>(db)];
    }
    // Opens a table through its manager's by-name operation; the cursor, or nullptr.
    cursor::Cursor *open(Database db, const std::string &table, const std::string &where = {}) {
        // The condition is passed whole, with its own "where". Without one the call gets no
        // argument and the entire table is opened. The cursor is named after the table, as in
        // "users" and "cusers".
        std::vector<Cell> args;
        if (!where.empty()) args.push_back(Cell(where));
        EXPECT_TRUE(managerOf(db).call("open_" + table, args).has_value()) << table;
        return cursors().find("c" + table);
    }
    bool update(Database db, const std::string &cursorName) {
        // An unknown operation and a result that is not a Bool both count as failure, so true
        // means that the manager really reported success.
        const auto r = managerOf(db).call("table_update", {Cell(cursorName)});
        return r && r->type() == CellType::Bool && r->boolean();
    }
    void reread(const std::string &table) {
        // The table object is registered under "po" and the lower-case name: TITEMTABLE is found
        // as potitemtable. The assertions leave only this helper, so the calling test runs on
        // after a failure. Tests keep their cursor pointer across a reread but look records up
        // again by value.
        TableClass *obj = globals().po.get("po" + catalog::lower(table));
        ASSERT_NE(obj, nullptr) << table;
        ASSERT_TRUE(obj->reread()) << table;
    }
    ado::Connection &connOf(Database db) { return *connectionOf(db); }
    std::int64_t count(Database db, const std::string &sql, const std::vector<Cell> &args = {}) {
        // A result that is null or not a number becomes -1, which cannot be mistaken for an empty
        // count. Tests also use this to read a single numeric column.
        return connOf(db).scalar(sql, args).toInt64().value_or(-1);
    }
    // The record whose column holds the value; -1 when none does.
    static int recordWith(const cursor::Cursor &c, const char *column, const Cell &v) {
        const int col = c.requireColumn(column);
        int found = -1;
        // The scan runs through to the end, so the test on found keeps the first match when
        // several records hold the value.
        c.scan([&](int r) {
            if (found < 0 && c.value(r, col) == v) found = r;
        });
        return found;
    }

    QTemporaryDir dir;
    embedded::DemoFiles files;
    QString sqlcs;
    ui::ScriptedPort port;
    // Declared after the port it refers to, so it is destroyed before it.
    ui::PortScope scope{port};
    std::vector<ErrorInfo> errors;
    int quits = 0;
};

TEST_F(DemoRun, TheSettingsFileSurvivesStartUpsOpenAndClose) {
    EXPECT_TRUE(sqlcs.startsWith(QStringLiteral("Provider=SQLite;Uid=;Pwd=;Initial Catalog=tezdesk;")))
        << sqlcs.toStdString();
    // close_ini wrote the record back; reading it again gives the same strings.
    IniRecord again;
    // A second record, separate from the global one, so the strings come from the file that
    // close_ini wrote and not from memory.
    again.open(dir.path());
    EXPECT_EQ(again.sqlcs(), sqlcs);
    EXPECT_EQ(again.fieldCount(), IniRecord::kExpectedFieldCount);
    EXPECT_EQ(again.tavoliverziofajl(), QStringLiteral("/download/tezdesk/verzio.dbf"));
    // The chat log is attached to the tool connection as TLOG0.
    EXPECT_GT(count(Database::Tool, "SELECT COUNT(*) FROM TLOG0.sqlite_master WHERE type = 'table'"),
              0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DemoRun, EveryTableOpensThroughItsManagerWithTheCatalogueColumnsAndTypes) {
    int opened = 0;
    for (const catalog::TableInfo &t : catalog::tables()) {
        SCOPED_TRACE(t.name);
        TableManager &m = managerOf(t.db);
        cursor::Cursor *c = open(t.db, t.name);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(m.opened(t.name));
        EXPECT_EQ(cursors().current(), c);
        // The class a name denotes: the TGame one for the two charts both databases have.
        const catalog::TableInfo *cls = ClassModules::find(t.className());
        ASSERT_NE(cls, nullptr);
        // The expected columns and the row count come from cls and not from t. For a name that
        // both databases have, the entry of either one is therefore checked against the TGame
        // table.
        const std::vector<ColumnDesc> &want = cls->columns();
        // Fatal on a mismatch, because the loop below uses the cursor's column number as an index
        // into want.
        ASSERT_EQ(c->columnCount(), static_cast<int>(want.size()));
        for (int i = 0; i < c->columnCount(); ++i) {
            EXPECT_EQ(c->column(i).name, want[static_cast<std::size_t>(i)].name);
            EXPECT_EQ(c->column(i).type, want[static_cast<std::size_t>(i)].type);
        }
        // Every row of the table, every value in its column's type.
        EXPECT_EQ(c->recordCount(),
                  count(cls->db, std::string("SELECT COUNT(*) FROM ") + cls->name));
        for (int r = 0; r < c->recordCount(); ++r)
            for (int i = 0; i < c->columnCount(); ++i) {
                const Cell v = c->value(r, i);
                // A null cell does not carry its column's type, so it is left out of the
                // comparison.
                if (!v.isNull()) {
                    EXPECT_EQ(v.type(), c->column(i).type) << c->column(i).name;
                }
            }
        EXPECT_TRUE(c->hasTag("id"));
        // Opening used the name as the catalogue spells it and closing uses it in lower case, so
        // the by-name call has to accept both.
        ASSERT_TRUE(m.call("close_" + catalog::lower(t.name)).has_value());
        EXPECT_EQ(cursors().find(t.cursorName()), nullptr);
        EXPECT_FALSE(m.opened(t.name));
        ++opened;
    }
    // Guards the loop itself: with an empty or shortened catalogue every check above would pass
    // unnoticed.
    EXPECT_EQ(opened, 229);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(port.messages().empty());
}

TEST_F(DemoRun, StaffMembersAreAddedChangedAndRemovedThroughTheManager) {
    cursor::Cursor *c = open(Database::Tool, "users");
    ASSERT_NE(c, nullptr);
    const std::int64_t before = c->recordCount();
    // The user_id is left unset because the table assigns it. The row exists only in the cursor
    // until table_update.
    const int rec = c->appendRow();
    c->setValue(rec, c->requireColumn("login_id"), Cell("uj.kolléga"));
    c->setValue(rec, c->requireColumn("password_hash"), Cell(std::string(32, 'a')));
    c->setValue(rec, c->requireColumn("access_level"), Cell(std::int32_t(2)));
    c->setValue(rec, c->requireColumn("full_name"), Cell("Új Kolléga"));
    // Changes an existing member in the same batch, so that one table_update has to handle an
    // insert and an update together.
    const int admin = recordWith(*c, "user_id", Cell(std::int32_t(1)));
    ASSERT_GE(admin, 0);
    c->setValue(admin, c->requireColumn("full_name"), Cell("Fő Adminisztrátor"));
    ASSERT_TRUE(update(Database::Tool, "cusers"));
    // The assigned key is known only to the database, so the rows are fetched again, and the new
    // member is then found by its login_id.
    reread("users");
    globals().catables->reindex_users();
    ASSERT_EQ(c->recordCount(), before + 1);
    const int added = recordWith(*c, "login_id", Cell("uj.kolléga"));
    ASSERT_GE(added, 0);
    // Copied out of the cursor, as it is still needed for the query after the record has been
    // deleted.
    const Cell id = c->value(added, c->requireColumn("user_id"));
    EXPECT_GT(id.toInt64().value_or(0), 7) << "the table gave the new member its key";
    EXPECT_EQ(c->value(recordWith(*c, "user_id", Cell(std::int32_t(1))), c->requireColumn("full_name")),
              Cell("Fő Adminisztrátor"));

    // The deletion too is only pending here; the table loses the row with the table_update that
    // follows.
    c->deleteRecord(added);
    ASSERT_TRUE(update(Database::Tool, "cusers"));
    EXPECT_EQ(count(Database::Tool, "SELECT COUNT(*) FROM users"), before);
    EXPECT_EQ(count(Database::Tool, "SELECT COUNT(*) FROM users WHERE user_id = ?", {id}), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DemoRun, AccountsRefuseADuplicateNameAndRevertEveryRow) {
    cursor::Cursor *c = open(Database::TGlobal, "TACCOUNT", "where szUserID not like '{DEL}%'");
    ASSERT_NE(c, nullptr);
    // The opening condition leaves out names starting with {DEL}, so this account must not be in
    // the cursor.
    EXPECT_EQ(recordWith(*c, "szUserID", Cell("{DEL}varga.aron")), -1);
    const int name = c->requireColumn("szUserID");
    const int bela = recordWith(*c, "szUserID", Cell("kovacs.bela"));
    ASSERT_GE(bela, 0);
    const std::string check = "SELECT bCheck FROM TACCOUNT WHERE szUserID = 'kovacs.bela'";
    const std::int64_t checkBefore = count(Database::TGlobal, check);
    // The new row first: appending moves the row pointer, which would write a row left
    // pending before it on its own.
    const int dup = c->appendRow();
    // An account of this name already exists, so the database refuses the insert. The count of 1
    // below shows that it stayed the only one.
    c->setValue(dup, name, Cell("nagy.eszter"));
    c->setValue(bela, c->requireColumn("bCheck"), Cell(std::int32_t(7)));
    // Both rows must be pending before the update. Had one been written already, the rollback
    // check further down would prove nothing.
    ASSERT_EQ(c->pendingRecords().size(), 2u);
    EXPECT_FALSE(update(Database::TGlobal, "cTACCOUNT"));
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].title, QStringLiteral("HIBA"));
    EXPECT_TRUE(port.messages()[0].text.startsWith(TableManager::kCommitFailed + "\r"));
    // A refused update leaves nothing pending: the appended row is dropped and the changed one
    // returns to its stored value, in the cursor as well as in the table.
    EXPECT_FALSE(c->hasPending());
    EXPECT_EQ(count(Database::TGlobal, "SELECT COUNT(*) FROM TACCOUNT WHERE szUserID = 'nagy.eszter'"), 1);
    EXPECT_EQ(count(Database::TGlobal, check), checkBefore)
        << "the change before the refused row is rolled back too";
    EXPECT_EQ(c->value(bela, c->requireColumn("bCheck")), Cell(std::int32_t(checkBefore)));

    // The same change without the duplicate now goes through, so the failed update has left both
    // cursor and connection usable.
    c->setValue(bela, c->requireColumn("bCheck"), Cell(std::int32_t(7)));
    ASSERT_TRUE(update(Database::TGlobal, "cTACCOUNT"));
    EXPECT_EQ(count(Database::TGlobal, check), 7);
}

TEST_F(DemoRun, ItemIdsOneApartStayApartThroughEditAndReread) {
    // The ids are carried as 64-bit integers throughout. A double is exact for whole numbers only
    // up to 2^53, so a detour through one could make two neighbouring ids equal.
    const Cell first(std::int64_t(embedded::kSampleItemId1));
    const Cell second(std::int64_t(embedded::kSampleItemId2));
    cursor::Cursor *c = open(Database::TGame, "TITEMTABLE", "where dwOwnerID >= 0");
    ASSERT_NE(c, nullptr);
    const int a = recordWith(*c, "dlID", first);
    const int b = recordWith(*c, "dlID", second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(c->seek(second)) << "the tag id tells them apart";
    EXPECT_EQ(c->record(), b);
    const int count_ = c->requireColumn("bCount");
    // The neighbour's count is remembered as the control value: only the first item is edited, and
    // this one must be unchanged in both cursor and table.
    const Cell countB = c->value(b, count_);
    c->setValue(a, count_, Cell(std::int32_t(77)));
    ASSERT_TRUE(update(Database::TGame, "cTITEMTABLE"));
    reread("TITEMTABLE");
    globals().catgame_tables->reindex_TITEMTABLE();
    EXPECT_EQ(c->value(recordWith(*c, "dlID", first), count_), Cell(std::int32_t(77)));
    EXPECT_EQ(c->value(recordWith(*c, "dlID", second), count_), countB);
    EXPECT_EQ(count(Database::TGame, "SELECT bCount FROM TITEMTABLE WHERE dlID = ?", {second}),
              countB.toInt64().value_or(-1));

    // An id from the generator goes in and comes back exactly.
    const Cell generated = globals().catgame_tables->execute_scalar_sql_command(
        QStringLiteral("EXEC TGenerateDBItemID"));
    // The type is checked before the value is used, because an id delivered as a floating-point
    // number could already have lost its last digits.
    ASSERT_EQ(generated.type(), CellType::Int64) << generated.toString();
    const int n = c->appendRow();
    c->setValue(n, c->requireColumn("dlID"), generated);
    c->setValue(n, c->requireColumn("wItemID"), Cell(std::int32_t(1001)));
    ASSERT_TRUE(update(Database::TGame, "cTITEMTABLE"));
    reread("TITEMTABLE");
    EXPECT_GE(recordWith(*c, "dlID", generated), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DemoRun, CabinetRowsKeepTheirItemIdsWhenChanged) {
    cursor::Cursor *c = open(Database::TGlobal, "TCASHITEMCABINETTABLE");
    ASSERT_NE(c, nullptr);
    const int dlid = c->requireColumn("dlID");
    const int r = recordWith(*c, "dwID", Cell(std::int32_t(102)));
    ASSERT_GE(r, 0);
    // The item id is the base plus the row's dwID, for row 102 8718968878589280256 + 102 =
    // 8718968878589280358. Doubles of this size lie 1024 apart, so such an id survives only as an
    // integer.
    const Cell id(std::int64_t(embedded::kCabinetItemIdBase + 102));
    EXPECT_EQ(c->value(r, dlid), id);
    c->setValue(r, c->requireColumn("bCount"), Cell(std::int32_t(3)));
    ASSERT_TRUE(update(Database::TGlobal, "cTCASHITEMCABINETTABLE"));
    reread("TCASHITEMCABINETTABLE");
    const int again = recordWith(*c, "dwID", Cell(std::int32_t(102)));
    ASSERT_GE(again, 0);
    EXPECT_EQ(c->value(again, dlid), id);
    EXPECT_EQ(c->value(again, c->requireColumn("bCount")), Cell(std::int32_t(3)));
    EXPECT_EQ(count(Database::TGlobal,
                    "SELECT COUNT(*) FROM TCASHITEMCABINETTABLE WHERE dlID = ? AND bCount = 3", {id}),
              1);

    // The cabinet screen's new item: written without an item id, numbered by the statement
    // that gives every unnumbered row base + dwID, then read back exactly.
    tglobal_tables &glob = *globals().catglobal_tables;
    const int n = c->appendRow();
    c->setValue(n, c->requireColumn("dwUserID"), Cell(std::int32_t(2)));
    c->setValue(n, c->requireColumn("wItemID"), Cell(std::int32_t(5001)));
    c->setValue(n, c->requireColumn("bCount"), Cell(std::int32_t(1)));
    // Zero marks the row as not yet numbered, which is what the statement below looks for.
    c->setValue(n, dlid, Cell(std::int64_t(0)));
    // The row has to be in the table first: its dwID is assigned on insert, and the numbering
    // statement works on the table and not on the cursor.
    ASSERT_TRUE(glob.table_update("cTCASHITEMCABINETTABLE"));
    ASSERT_TRUE(glob.execute_sql_command(
        "UPDATE TCASHITEMCABINETTABLE SET dlID = 8718968878589280256+dwID WHERE dlID=0"));
    // The statement changed the table behind the cursor's back, so the cursor must be filled again
    // before the new id can be seen.
    reread("TCASHITEMCABINETTABLE");
    glob.reindex_TCASHITEMCABINETTABLE();
    int unnumbered = 0;
    const int dwid = c->requireColumn("dwID");
    c->scan([&](int r) {
        const auto key = c->value(r, dwid).toInt64();
        // Inside the lambda a fatal failure ends only the visit to this record; the scan and the
        // test go on.
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(c->value(r, dlid), Cell(std::int64_t(embedded::kCabinetItemIdBase + *key)));
        unnumbered += c->value(r, dlid) == Cell(std::int64_t(0));
    });
    EXPECT_EQ(unnumbered, 0);
    // Goes to the last row in key order, which the reindexing above keeps in step with the rows
    // just read.
    c->goBottom();
    EXPECT_EQ(c->field("wItemID"), Cell(std::int32_t(5001))) << "the new row is the last by key";
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(port.messages().empty());
}

TEST_F(DemoRun, MerchantRowsSharingTheirKeyAreChangedAndDeletedOneByOne) {
    cursor::Cursor *c = open(Database::TGame, "TNPCITEMCHART");
    ASSERT_NE(c, nullptr);
    const std::string derion = "SELECT COUNT(*) FROM TNPCITEMCHART WHERE wNpcID = 20846";
    // The four rows of this merchant sell 1006, 1007, 3003 and 3004. Since they share wNpcID, a
    // write that picked its row by that key alone would hit all four.
    ASSERT_EQ(count(Database::TGame, derion), 4);
    const int item = c->requireColumn("dwItemID");
    // The lookup goes by item id over the whole table, not just this merchant. The counts below
    // confirm that the records found were his.
    const int changed = recordWith(*c, "dwItemID", Cell(std::int32_t(1007)));
    const int removed = recordWith(*c, "dwItemID", Cell(std::int32_t(3003)));
    ASSERT_GE(changed, 0);
    ASSERT_GE(removed, 0);
    c->setValue(changed, item, Cell(std::int32_t(1009)));
    c->deleteRecord(removed);
    // One call carries both the change and the deletion, so 4 - 1 = 3 rows remain for the
    // merchant: 1006, 1009 and 3004.
    ASSERT_TRUE(update(Database::TGame, "cTNPCITEMCHART"));
    EXPECT_EQ(count(Database::TGame, derion), 3);
    // Each pair is an item id and the number of rows expected for it. The zeros cover the old
    // value of the changed row and the deleted row.
    for (const auto &[itemId, n] : std::vector<std::pair<int, int>>{{1006, 1}, {1007, 0}, {1009, 1},
                                                                   {3003, 0}, {3004, 1}})
        EXPECT_EQ(count(Database::TGame, derion + " AND dwItemID = ?", {Cell(std::int32_t(itemId))}), n)
            << itemId;
    reread("TNPCITEMCHART");
    EXPECT_EQ(c->recordCount(), 14);
}

TEST_F(DemoRun, LoginAndLogoutReachTheStandInAndTheCaptionNamesTheServer) {
    const std::string reports = "SELECT COUNT(*) FROM login_to WHERE alk_kod = 1 AND aktiv = ?";
    const std::int64_t ins = count(Database::Tool, reports, {Cell(true)});
    const std::int64_t outs = count(Database::Tool, reports, {Cell(false)});
    catables &ca = *globals().catables;
    // The idle case returns the integer 0, while a login that was carried out returns a Bool, so
    // the two can be told apart by type.
    EXPECT_EQ(ca.login(), Cell(std::int32_t(0))) << "nobody logged in: no call";
    // Sets by hand the user, level and version that the report rows are later checked for.
    globals().alk_kod = 1;
    globals().alk_jog = embedded::kAdminLevel;
    globals().verzioszam = QStringLiteral("1.0.0");
    EXPECT_EQ(ca.login(), Cell(true));
    EXPECT_EQ(ca.logout(), Cell(true));
    // Login and logout each add a row of their own, one active and one not; logging out does not
    // turn the login's row into an inactive one.
    EXPECT_EQ(count(Database::Tool, reports, {Cell(true)}), ins + 1);
    EXPECT_EQ(count(Database::Tool, reports, {Cell(false)}), outs + 1);
    // Both rows must carry the version, the level and the workstation name, the name cut to its
    // first 64 characters.
    EXPECT_EQ(count(Database::Tool,
                    "SELECT COUNT(*) FROM login_to WHERE alk_kod = 1 AND verzio = '1.0.0' AND "
                    "alk_jog = ? AND gep_nev = ?",
                    {Cell(std::int32_t(embedded::kAdminLevel)),
                     Cell(workstationIdentity().left(64).toStdString())}),
              2);

    EXPECT_EQ(captionWithGameServer(QStringLiteral("tezdesk")),
              QStringLiteral("tezdesk, IP: 192.168.10.11 (JATEK-SZERVER-1)"));
    EXPECT_TRUE(port.messages().empty());

    // No active address: the caption stays, after the scalar routine's own message.
    connOf(Database::TGlobal).execute("UPDATE TIPADDR SET bActive = 0");
    // The failed lookup costs only the suffix: the text comes back as it was given, and the single
    // message is the only sign of the failure.
    EXPECT_EQ(captionWithGameServer(QStringLiteral("tezdesk")), QStringLiteral("tezdesk"));
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].title, QStringLiteral("execute_scalar_sql_command HIBA"));
}

} // namespace

namespace {

TEST_F(DemoRun, TheToolConnectionReachesTheChatLogAndTheServicesThroughTheManager) {
    catables &ca = *globals().catables;
    EXPECT_TRUE(ca.execute_sql_command("EXEC StopServices", 300));
    EXPECT_TRUE(ca.execute_sql_command("EXEC StartServices", 300));
    ASSERT_TRUE(ca.sql_query_to_cursor("EXEC GetChatLogToday", "cchat"));
    cursor::Cursor *today = cursors().find("cchat");
    ASSERT_NE(today, nullptr);
    EXPECT_GT(today->recordCount(), 0) << "the demo's chat log ends today";
    EXPECT_GE(today->columnIndex("szMessage"), 0);
    // The number is copied because closing the cursor on the next line ends the use of the today
    // pointer.
    const int todays = today->recordCount();
    EXPECT_TRUE(ca.close_table("cchat"));

    const std::string day = embedded::dayText(DateTime::now());
    // Asks for the same day by date, passed as a parameter, so it must return as many rows as the
    // call for today did.
    ASSERT_TRUE(ca.sql_query_to_cursor("EXEC GetChatLog ?", "cnap", day));
    ASSERT_NE(cursors().find("cnap"), nullptr);
    EXPECT_EQ(cursors().find("cnap")->recordCount(), todays);
    EXPECT_TRUE(port.messages().empty());

    // A refused call returns false and shows one message under the name of the manager's routine,
    // not that of the procedure it ran.
    EXPECT_FALSE(ca.sql_query_to_cursor("EXEC GetChatLog ?", "crossz", "2024-01-01"));
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].title, QStringLiteral("sql_query_to_cursor HIBA"));
}

} // namespace
