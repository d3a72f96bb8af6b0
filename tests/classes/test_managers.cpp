// The three table managers over real SQLite databases: their per-table operations, the
// statement routines with their exact messages and results, the settings routines, the login
// report, the by-name dispatch, the shared game cursors and the caption's game server.
#include "fixture.h"

#include "classes/settings_store.h"
#include "platform/ado/procedures.h"
#include "platform/value/error.h"
#include "programs/server_caption.h"

#include <QDateTime>

using namespace tez;
using namespace tez::testing;
using Said = ui::ScriptedPort::Said;

namespace {

// "Line: " and a step right-aligned in ten characters.
QString line(int step) { return QStringLiteral("Line: ") + QStringLiteral("%1").arg(step, 10); }

// One row lets the same test body run against one manager. The manager and its connection are
// reached through functions, because the table of cases is built before any test starts, while the
// globals are set up anew for each test.
struct ManagerCase {
    const char *label;
    TableManager &(*get)();
    ado::Connection &(*conn)();
    const char *table;     // a table of the manager with an integer key
    const char *fill;      // three rows for it
    const char *otherWhere;
};

// The keys are inserted as 3, 1, 2, so finding 1 first shows the order of the key and not that of
// the INSERT. otherWhere would leave out rows: "bLevel > 1", for example, matches two of the
// three. A count that stays at 3 therefore proves that nothing was loaded again.
const ManagerCase kManagers[] = {
    {"catables", [] () -> TableManager & { return *globals().catables; },
     [] () -> ado::Connection & { return *globals().poconn; }, "users",
     "INSERT INTO users VALUES (3, 'c', '', 0, 'C'), (1, 'a', '', 5, 'A'), (2, 'b', '', 1, 'B')",
     "where access_level>0"},
    {"catglobal_tables", [] () -> TableManager & { return *globals().catglobal_tables; },
     [] () -> ado::Connection & { return *globals().poconntglobal; }, "TACCOUNT",
     "INSERT INTO TACCOUNT VALUES (3, 'c', '', 0, NULL, NULL), (1, 'a', '', 0, NULL, NULL), "
     "(2, '{DEL}b', '', 0, NULL, NULL)",
     "where szUserID not like '{DEL}%'"},
    {"catgame_tables", [] () -> TableManager & { return *globals().catgame_tables; },
     [] () -> ado::Connection & { return *globals().poconntgame; }, "TLEVELCHART",
     "INSERT INTO TLEVELCHART (bLevel, dwEXP) VALUES (3, 30), (1, 10), (2, 20)",
     "where bLevel > 1"},
};

// A settings store in memory that counts its calls and can be told to fail. Each counter goes up
// before the throw, so failed attempts count too. A failed open or save leaves the open state as
// it was.
class FakeStore : public SettingsStore {
public:
    void open() override {
        ++opens;
        if (failOpen) throw AppError(1435, "a tezdesk.xml nem XML");
        open_ = true;
    }
    void save() override {
        ++saves;
        if (failSave) throw AppError(1105, "a lemez megtelt");
    }
    void close() override {
        ++closes;
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    int opens = 0, saves = 0, closes = 0;
    bool failOpen = false, failSave = false;

private:
    bool open_ = false;
};

} // namespace

// Takes one table of each manager through its whole life: open, open again, reindex, close, and
// then reindex and close once more. The rows go in through the connection, behind the manager's
// back, so whatever the cursor shows must come from the load.
TEST_F(DataLayer, OpenLoadsOnceIndexesOnTheKeyAndCloseEmptiesEverything) {
    for (const ManagerCase &mc : kManagers) {
        SCOPED_TRACE(mc.label);
        TableManager &m = mc.get();
        const catalog::TableInfo &t = *catalog::find(m.database(), mc.table);
        mc.conn().execute(mc.fill);
        // Drops what the previous manager's round said, so that the two entries expected below
        // belong to this open.
        port.clear();

        m.openTable(mc.table);
        cursor::Cursor *c = cursors().find(t.cursorName());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(cursors().current(), c);
        EXPECT_EQ(c->order(), "id");
        // recordAt turns a position in the current order into a record, and value reads column 0
        // of that record, the key.
        EXPECT_EQ(c->value(c->recordAt(0), 0).toInt64(), 1);
        // The pointer is on the first row of the order, not on the first row loaded.
        EXPECT_EQ(c->position(), 0);
        EXPECT_EQ(c->record(), c->recordAt(0));
        EXPECT_EQ(c->field(0).toInt64(), 1);
        EXPECT_TRUE(m.opened(mc.table));
        TableClass *obj = globals().po.get(t.handleName());
        ASSERT_NE(obj, nullptr);
        ASSERT_EQ(port.said().size(), 2u);
        EXPECT_EQ(port.said()[0].kind, Said::Kind::Wait);
        EXPECT_EQ(port.said()[0].text, QStringLiteral("Letöltés..."));
        EXPECT_EQ(port.said()[1].kind, Said::Kind::ClearWait);

        // A second open with another WHERE text loads nothing and says nothing.
        port.clear();
        // The name is found in lower case too. An open table ignores a new WHERE text, so a caller
        // who wants other rows has to close the table first.
        m.openTable(catalog::lower(mc.table), mc.otherWhere);
        EXPECT_TRUE(port.said().empty());
        EXPECT_EQ(cursors().find(t.cursorName()), c);
        EXPECT_EQ(c->count(), 3);
        EXPECT_EQ(globals().po.get(t.handleName()), obj);

        // Reindex drops the tags a screen added and orders by the key again.
        c->addTag("nev", 1);
        c->goBottom();
        m.reindexTable(mc.table);
        EXPECT_EQ(c->tagNames(), std::vector<std::string>{"id"});
        EXPECT_EQ(c->order(), "id");

        // closeTable takes away the cursor, the object behind the handle and the flag together.
        // close_table, tested further down, closes just the cursor.
        m.closeTable(mc.table);
        EXPECT_EQ(cursors().find(t.cursorName()), nullptr);
        EXPECT_EQ(globals().po.get(t.handleName()), nullptr);
        EXPECT_FALSE(m.opened(mc.table));
        // Reindex and close of a closed table do nothing.
        port.clear();
        m.reindexTable(mc.table);
        m.closeTable(mc.table);
        EXPECT_TRUE(port.said().empty());
    }
    EXPECT_TRUE(errors.empty());
    // The named members are the same operations.
    globals().poconn->execute("INSERT INTO versions (id, build) VALUES (1, '1.0.0')");
    ca().open_versions("where build = '1.0.0'");
    EXPECT_TRUE(ca().versions_opened());
    EXPECT_EQ(globals().po.get("poVersions")->swhereclause(), QStringLiteral("where build = '1.0.0'"));
    // Closes the tables that are still open without naming them; afterwards no handle holds an
    // object.
    ca().close_tables();
    EXPECT_FALSE(ca().versions_opened());
    EXPECT_TRUE(globals().po.filled().empty());
}

TEST_F(DataLayer, AFailedLoadIsHandledThenReportedAndEndsTheProgram) {
    std::vector<int> saidWhenHandled;
    // Replaces the fixture's handler with one that also notes how many messages had been shown
    // when the error came in. The 0 expected below shows that the error is handled before the user
    // is told.
    setErrorHandler([&](const ErrorInfo &e) {
        errors.push_back(e);
        saidWhenHandled.push_back(static_cast<int>(port.messages().size()));
        return Reaction::CarryOn;
    });
    // With the table gone its SELECT must fail, which drives the open into its error path.
    tgame().execute("DROP TABLE TLEVELCHART");
    game().open_TLEVELCHART();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].program, QStringLiteral("CATLEVELCHART.INIT"));
    EXPECT_EQ(saidWhenHandled, std::vector<int>{0});
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, QStringLiteral("A letöltés nem sikerült!"));
    EXPECT_EQ(messages()[0].title, QStringLiteral("HIBA"));
    EXPECT_EQ(messages()[0].icon, ui::Icon::Stop);
    // The quit handler of the fixture just counts, so the test runs on and can check what a failed
    // open leaves behind: no cursor, no flag, no object and no wait notice.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(cur("cTLEVELCHART"), nullptr);
    EXPECT_FALSE(game().tlevelchart_opened());
    EXPECT_EQ(globals().po.get("potlevelchart"), nullptr);
    EXPECT_TRUE(port.waitText().isEmpty());
}

// Lets four routines fail in a fixed order and then reads the messages by position, so the calls
// and the indexes 0 to 3 must stay in step. Failures are reported as messages, and the caller gets
// a null or false but no exception.
TEST_F(DataLayer, StatementRoutinesGiveTheirExactMessagesAndResults) {
    for (const ManagerCase &mc : kManagers) {
        SCOPED_TRACE(mc.label);
        TableManager &m = mc.get();
        port.clear();
        m.call("execute_sql_command", {Cell("delete from nosuch")});
        m.execute_sql_command_ex("insert into nosuch (a) values (1)");
        // This statement is valid but finds no row, and that counts as a failure with a message. A
        // row holding NULL, as in "select NULL" below, gives the same null result in silence.
        EXPECT_TRUE(m.execute_scalar_sql_command("select 1 where 1 = 0").isNull());
        EXPECT_FALSE(m.sql_query_to_cursor("select * from nosuch", "qhiba"));
        const auto said = messages();
        ASSERT_EQ(said.size(), 4u);
        for (const Said &s : said) EXPECT_EQ(s.icon, ui::Icon::Exclamation);
        EXPECT_EQ(said[0].title, QStringLiteral("execute_sql_command HIBA"));
        // The question marks are part of the expected text. The step number is padded to ten
        // places, so line(3) is "Line: ", nine blanks and a 3. The _ex routine starts directly
        // with its step line, without this first sentence.
        EXPECT_TRUE(said[0].text.startsWith(QStringLiteral("Hiba t?rt?nt!\r") + line(3) + "\r"))
            << said[0].text.toStdString();
        EXPECT_TRUE(said[0].text.contains(QStringLiteral("nosuch")));
        EXPECT_EQ(said[1].title, QStringLiteral("execute_sql_command_ex HIBA"));
        EXPECT_TRUE(said[1].text.startsWith(line(2) + "\r")) << said[1].text.toStdString();
        EXPECT_EQ(said[2].title, QStringLiteral("execute_scalar_sql_command HIBA"));
        EXPECT_FALSE(said[2].text.isEmpty());
        EXPECT_EQ(said[3].title, QStringLiteral("sql_query_to_cursor HIBA"));
        EXPECT_TRUE(said[3].text.contains(QStringLiteral("nosuch")));

        // Results when they run; values are bound, never pasted.
        port.clear();
        const QString quote = QStringLiteral("O'Brien; drop table x");
        // The value holds a quote and a semicolon. Pasted into the statement it would break it;
        // bound, it comes back unchanged with the "!" added.
        EXPECT_EQ(m.execute_scalar_sql_command("select ? || '!'", quote),
                  Cell(quote.toStdString() + "!"));
        EXPECT_TRUE(m.execute_scalar_sql_command("select NULL").isNull());
        EXPECT_TRUE(m.call("execute_sql_command", {Cell("create table t1 (a int, b varchar(20))")})
                        ->boolean());
        // Returns the identity of the new row, which is 1 in a table just created. The name t1 can
        // be used again in each round because every manager works on its own database.
        const Cell id = m.execute_sql_command_ex("insert into t1 (a, b) values (5, 'x')");
        EXPECT_EQ(id.toInt64(), 1);
        // An unknown cursor name gives false without a message, unlike the failing statements
        // above.
        EXPECT_TRUE(m.table_update("cnosuch") == false);
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(DataLayer, QueryCursorsAreReplacedOnlyBySuccessAndCloseTableKeepsTheCurrent) {
    glob().execute_sql_command("create table q (n int, s varchar(10))");
    glob().execute_sql_command("insert into q values (?, ?), (?, ?)", 1, "egy", 2, "kettő");
    ASSERT_TRUE(glob().sql_query_to_cursor("select n, s, n * 2 from q where n >= ?", "qa", 1));
    cursor::Cursor *qa = cur("QA");
    ASSERT_NE(qa, nullptr);
    EXPECT_EQ(qa->recordCount(), 2);
    EXPECT_EQ(qa->columnCount(), 3);

    // A failing query leaves the old cursor open, and the answer says a cursor is open.
    EXPECT_TRUE(glob().sql_query_to_cursor("select nosuch from q", "qa"));
    EXPECT_EQ(cur("qa"), qa);
    EXPECT_EQ(qa->recordCount(), 2);
    // No rows: an open, empty cursor with the result's columns.
    ASSERT_TRUE(glob().sql_query_to_cursor("select n, s from q where n > 10", "qb"));
    EXPECT_EQ(cur("qb")->recordCount(), 0);
    EXPECT_EQ(cur("qb")->columnCount(), 2);
    // A query cursor belongs to no table: nothing to write it to.
    qa->setValue(0, 1, Cell("más"));
    EXPECT_FALSE(glob().table_update("qa"));

    cursors().setCurrent(qa);
    EXPECT_TRUE(glob().close_table("qb"));
    EXPECT_EQ(cursors().current(), qa);
    EXPECT_TRUE(glob().close_table("QA"));
    EXPECT_EQ(cursors().current(), nullptr);
    EXPECT_TRUE(glob().close_table("nincs ilyen"));
}

// Whatever the query did, the answer is whether a cursor of the name is open afterwards; a
// failure is shown either way.
TEST_F(DataLayer, QueryToCursorAnswersWhetherTheNameIsOpenAfterwards) {
    glob().execute_sql_command("create table q (n int)");
    glob().execute_sql_command("insert into q values (1)");
    struct Case {
        const char *name;
        bool openBefore;
        const char *query;
        bool answer;
        int shown;
    };
    const Case cases[] = {
        {"ok_new", false, "select n from q", true, 0},
        {"ok_kept", true, "select n, n from q", true, 0},
        {"bad_new", false, "select nosuch from q", false, 1},
        {"bad_kept", true, "select nosuch from q", true, 1},
        {"bad_syntax_kept", true, "selec n from q", true, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        port.clear();
        if (k.openBefore) {
            ASSERT_TRUE(glob().sql_query_to_cursor("select n from q", k.name));
        }
        EXPECT_EQ(glob().sql_query_to_cursor(k.query, k.name), k.answer);
        EXPECT_EQ(cursors().isOpen(k.name), k.answer);
        ASSERT_EQ(static_cast<int>(messages().size()), k.shown);
        if (k.shown) {
            EXPECT_EQ(messages()[0].title, QStringLiteral("sql_query_to_cursor HIBA"));
        }
    }
    // The procedure form answers the same way.
    port.clear();
    EXPECT_TRUE(glob().sql_procedure_to_cursor("nosuchproc", "bad_kept", {}));
    EXPECT_FALSE(glob().sql_procedure_to_cursor("nosuchproc", "bad_proc_new", {}));
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(DataLayer, LoginAndLogoutSendSixTypedValuesOnlyAfterALogin) {
    // login and logout aren't reached through the common base, so each row brings functions that
    // cast the manager down to its own class. The row must therefore pair a manager with the casts
    // for that same class.
    struct Manager {
        TableManager &m;
        ado::Connection &conn;
        Cell (*login)(TableManager &);
        Cell (*logout)(TableManager &);
    };
    const Manager managers[] = {
        {ca(), tool(), [](TableManager &m) { return static_cast<catables &>(m).login(); },
         [](TableManager &m) { return static_cast<catables &>(m).logout(); }},
        {game(), tgame(), [](TableManager &m) { return static_cast<tgame_tables &>(m).login(); },
         [](TableManager &m) { return static_cast<tgame_tables &>(m).logout(); }},
    };
    for (const Manager &mg : managers) {
        std::vector<std::vector<ado::Parameter>> calls;
        bool fail = false;
        // Registers a local function as the stored procedure on this manager's connection. It
        // records the parameters, or throws before recording when fail is set.
        mg.conn.procedures().add("dbo.LoginTo", [&](ado::ProcedureCall &call) {
            if (fail) throw ado::Error(ado::Error::Kind::General, "a napló nem írható");
            calls.push_back(call.parameters());
        });
        globals().alk_kod = 0;
        // Without a user code nothing is sent, and the result is the integer 0 and not false. The
        // three results stay distinct: 0 for not logged in, true for sent, false for failed. The
        // code is cleared in each round because the round before left it at 12.
        EXPECT_EQ(mg.login(mg.m), Cell(std::int32_t(0)));
        EXPECT_EQ(mg.logout(mg.m), Cell(std::int32_t(0)));
        EXPECT_TRUE(calls.empty());

        globals().alk_kod = 12;
        globals().alk_jog = 3;
        globals().verzioszam = QStringLiteral("1.2.3");
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        EXPECT_EQ(mg.login(mg.m), Cell(true));
        EXPECT_EQ(mg.logout(mg.m), Cell(true));
        ASSERT_EQ(calls.size(), 2u);
        // Both operations call the same procedure with the same six parameters in this order. Call
        // 0 is the login and call 1 the logout, and @aktiv, true for the first and false for the
        // second, tells them apart.
        for (std::size_t i = 0; i < 2; ++i) {
            const auto &p = calls[i];
            ASSERT_EQ(p.size(), 6u);
            const std::pair<const char *, ado::ParamType> want[] = {
                {"@gep_nev", ado::ParamType::VarChar}, {"@verzio", ado::ParamType::VarChar},
                {"@alk_kod", ado::ParamType::Integer}, {"@alk_jog", ado::ParamType::Integer},
                {"@datum", ado::ParamType::Date},      {"@aktiv", ado::ParamType::Boolean}};
            for (std::size_t k = 0; k < 6; ++k) {
                EXPECT_EQ(p[k].name, want[k].first);
                EXPECT_EQ(p[k].type, want[k].second);
            }
            EXPECT_EQ(p[0].size, 64);
            EXPECT_EQ(p[1].size, 10);
            EXPECT_EQ(p[0].value, Cell(workstationIdentity().toStdString()));
            EXPECT_EQ(p[1].value, Cell("1.2.3"));
            EXPECT_EQ(p[2].value, Cell(std::int32_t(12)));
            EXPECT_EQ(p[3].value, Cell(std::int32_t(3)));
            const DateTime::Parts d = p[4].value.dateTime().parts();
            // The parameter is compared to the second, so the milliseconds are taken off the lower
            // bound. If the test starts at 10:00:05.700, before is 10:00:04.700 and the bound
            // becomes 10:00:04.000.
            EXPECT_GE(QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second)),
                      before.addMSecs(-before.time().msec()));
            EXPECT_EQ(p[5].value, Cell(i == 0));
        }
        fail = true;
        port.clear();
        // A login that can't be recorded gives false and shows the user nothing, neither a message
        // nor a wait notice.
        EXPECT_EQ(mg.login(mg.m), Cell(false));
        EXPECT_TRUE(port.said().empty());
    }
    // The TGlobal manager has no such operations, and calling one by name gives an empty optional
    // where a real operation would give a value.
    EXPECT_FALSE(glob().hasOperation("login"));
    EXPECT_FALSE(glob().call("logout").has_value());
}

TEST_F(DataLayer, SettingsRoutinesFollowEachManagersOwnFlag) {
    FakeStore store;
    // No store installed: the open is a run-time error and the flag stays clear.
    ca().open_ini();
    EXPECT_FALSE(ca().ini_opened());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].program, QStringLiteral("CATABLES.OPEN_INI"));

    globals().settings = &store;
    ca().open_ini();
    ca().open_ini();
    // The second open_ini found the flag set and did not reach the store.
    EXPECT_EQ(store.opens, 1);
    EXPECT_TRUE(ca().ini_opened());
    // Managers that never opened the record neither save nor close it.
    glob().close_tables();
    game().release();
    glob().save_ini();
    // The record is open, but catables opened it. The other managers go by their own flags, so
    // their closing, releasing and saving leave it untouched.
    EXPECT_EQ(store.saves, 0);
    EXPECT_TRUE(store.isOpen());

    // A save that fails keeps the record open and the flag set.
    store.failSave = true;
    // close_ini saves before it closes, and a failed save stops it there. The settings aren't lost
    // and a later close can try again.
    ca().close_ini();
    EXPECT_TRUE(ca().ini_opened());
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(errors.back().program, QStringLiteral("CATABLES.CLOSE_INI"));
    store.failSave = false;
    ca().close_tables();
    EXPECT_FALSE(ca().ini_opened());
    EXPECT_FALSE(store.isOpen());
    // Two saves: the one that failed, counted before it threw, and the one made by close_tables.
    // The single close shows that the failed attempt never reached closing. With the flag now
    // clear, another close_tables does nothing.
    EXPECT_EQ(store.saves, 2);
    EXPECT_EQ(store.closes, 1);
    ca().close_tables();
    EXPECT_EQ(store.saves, 2);
}

TEST_F(DataLayer, OperationsAreCalledByNameWithoutRegardToCase) {
    tgame().execute("INSERT INTO TLEVELCHART (bLevel) VALUES (2), (1)");
    tglobal().execute("INSERT INTO TACCOUNT VALUES (1, 'x', '', 0, NULL, NULL)");
    EXPECT_TRUE(game().call("OPEN_tlevelchart").has_value());
    EXPECT_TRUE(game().tlevelchart_opened());
    EXPECT_NE(cur("ctlevelchart"), nullptr);
    game().call("close_TLevelChart");
    EXPECT_EQ(cur("cTLEVELCHART"), nullptr);
    // A manager knows the operations of its own tables only. The empty optional means "no such
    // operation", which a caller must keep apart from an operation that returns a null value.
    EXPECT_FALSE(game().call("open_TACCOUNT").has_value());
    EXPECT_FALSE(ca().hasOperation("open_TACCOUNT"));
    EXPECT_FALSE(glob().call("nincs_ilyen").has_value());

    // A number given for the WHERE text counts as none.
    glob().call("open_taccount", {Cell(std::int32_t(5))});
    // The statement lists its columns by name and ends after the table: the 5 was dropped and did
    // not end up as a WHERE text.
    EXPECT_EQ(globals().po.get("potaccount")->statement(),
              QStringLiteral("SELECT dwUserID, szUserID, szPasswd, bCheck, dFirstLogin, "
                             "dLastLogin from TACCOUNT"));
    // Changes the row in the cursor; table_update then sends it to the database, and the cursor
    // name may be in any case.
    cur("cTACCOUNT")->setValue(0, 1, Cell("y"));
    EXPECT_EQ(glob().call("table_update", {Cell("ctaccount")}), Cell(true));
    // catables: the second argument is the time-out, the values after it the parameters;
    // the others take the parameters straight after the command.
    EXPECT_EQ(ca().call("execute_sql_command",
                        {Cell("insert into users (login_id) values (?)"), Cell(300), Cell("z")}),
              Cell(true));
    // Had 300 been taken as the first value, it would be stored here in place of z.
    EXPECT_EQ(tool().scalar("select login_id from users"), Cell("z"));
    // Here the values follow the command directly, so w goes to the first placeholder and 1 to the
    // second.
    EXPECT_EQ(glob().call("execute_sql_command",
                          {Cell("update TACCOUNT set szUserID = ? where dwUserID = ?"), Cell("w"),
                           Cell(1)}),
              Cell(true));
    EXPECT_EQ(tglobal().scalar("select szUserID from TACCOUNT"), Cell("w"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(DataLayer, TheSharedGameCursorsAreTGamesWhicheverManagerLoadsThem) {
    // Pointers to members let one loop work on both tables. The column counts are those of the
    // TGame versions; the TGlobal tables of the same names have 44 and 32 columns.
    struct Shared {
        const char *table;
        int columns;
        bool (tglobal_tables::*globFlag)() const;
        bool (tgame_tables::*gameFlag)() const;
        void (tglobal_tables::*globClose)();
        void (tgame_tables::*gameOpen)(const TextArg &, const TextArg &);
    };
    const Shared shared[] = {
        {"TITEMCHART", 52, &tglobal_tables::titemchart_opened, &tgame_tables::titemchart_opened,
         &tglobal_tables::close_TITEMCHART, &tgame_tables::open_TITEMCHART},
        {"TMONSTERCHART", 33, &tglobal_tables::tmonsterchart_opened,
         &tgame_tables::tmonsterchart_opened, &tglobal_tables::close_TMONSTERCHART,
         &tgame_tables::open_TMONSTERCHART},
    };
    for (const Shared &s : shared) {
        SCOPED_TRACE(s.table);
        const catalog::TableInfo &t = *catalog::find(catalog::Database::TGame, s.table);
        const std::string cname = t.cursorName();
        glob().openTable(s.table);
        ASSERT_NE(cur(cname.c_str()), nullptr);
        EXPECT_EQ(cur(cname.c_str())->columnCount(), s.columns);
        // Although the TGlobal manager did the loading, the object works on the TGame connection.
        EXPECT_EQ(&globals().po.get(t.handleName())->connection(), globals().poconntgame.get());
        EXPECT_TRUE((glob().*s.globFlag)());
        glob().closeTable(s.table);

        (game().*s.gameOpen)({}, {});
        glob().openTable(s.table);  // open already: nothing
        // The flag belongs to the manager that did the loading. This open found the cursor already
        // there, so glob's own flag stays clear.
        EXPECT_FALSE((glob().*s.globFlag)());
        (glob().*s.globClose)();
        // glob can close what game opened: the shared cursor and object are gone, yet game's flag
        // stays set. The flag alone therefore doesn't prove that a cursor exists.
        EXPECT_EQ(cur(cname.c_str()), nullptr);
        EXPECT_EQ(globals().po.get(t.handleName()), nullptr);
        EXPECT_TRUE((game().*s.gameFlag)());
        EXPECT_FALSE((glob().*s.globFlag)());
    }
    // The catalogue has 229 tables, but TITEMCHART and TMONSTERCHART stand in both game databases
    // and share one handle each, which leaves 227 names.
    EXPECT_EQ(globals().po.names().size(), 227u);
}

TEST_F(DataLayer, TheCaptionNamesTheActiveAddressAndMachineOne) {
    tglobal().execute("INSERT INTO TMACHINE VALUES (1, 'Szerver1', 0), (2, 'Szerver2', 0)");
    tglobal().execute("INSERT INTO TIPADDR VALUES (2, '10.0.0.9', '', 0)");
    // The one address has 0 in its last column and isn't active, so the query finds no row. That
    // costs one message, and the caption comes back as it was given.
    EXPECT_EQ(captionWithGameServer(QStringLiteral("Tez Tool 1.0")), QStringLiteral("Tez Tool 1.0"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("execute_scalar_sql_command HIBA"));

    tglobal().execute("INSERT INTO TIPADDR VALUES (2, '10.0.0.5', '', 1)");
    port.clear();
    // The active address carries a 2 in its first column, yet the name shown is that of machine 1.
    // The two parts of the caption are looked up independently.
    EXPECT_EQ(gameServerCaption(glob()), QStringLiteral(", IP: 10.0.0.5 (Szerver1)"));
    EXPECT_EQ(captionWithGameServer(QStringLiteral("Tez")), QStringLiteral("Tez, IP: 10.0.0.5 (Szerver1)"));
    EXPECT_TRUE(messages().empty());
    globals().catglobal_tables.reset();
    // Without the TGlobal manager there is nothing to ask, and the caption stays as given.
    EXPECT_EQ(captionWithGameServer(QStringLiteral("Tez")), QStringLiteral("Tez"));
}

// Each open table is one record of the manager that opened it: found by the table's, the
// handle's and the cursor's name, holding the object the handle shows, its cursor and the
// flag. table_update finds a cursor's owner there, whichever manager is asked.
TEST_F(DataLayer, AnOpenTableIsOneRecordFoundByTableHandleAndCursorName) {
    tglobal().execute(kManagers[1].fill);
    glob().open_TACCOUNT();
    const OpenTable *r = glob().record("taccount");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(glob().recordByHandle("poTACCOUNT"), r);
    EXPECT_EQ(glob().recordByCursor("ctaccount"), r);
    EXPECT_TRUE(r->opened);
    EXPECT_EQ(r->object.get(), globals().po.get("potaccount"));
    EXPECT_EQ(r->cursor(), cur("cTACCOUNT"));
    // The record exists in the manager that opened the table and in no other.
    EXPECT_EQ(ca().record("TACCOUNT"), nullptr);
    EXPECT_EQ(game().recordByCursor("cTACCOUNT"), nullptr);

    cursor::Cursor *c = cur("cTACCOUNT");
    c->goTop();
    c->setField("szUserID", Cell("uj"));
    // Asked through catables, the update still reaches TGlobal, because the cursor name leads to
    // the record of its owner. goTop had put the pointer on key 1, the row checked next.
    EXPECT_TRUE(ca().table_update(QStringLiteral("cTACCOUNT")));
    EXPECT_EQ(tglobal().scalar("SELECT szUserID FROM TACCOUNT WHERE dwUserID = 1"), Cell("uj"));

    // close_table closes the cursor only; the next open makes a new object in the record.
    ca().close_table(QStringLiteral("cTACCOUNT"));
    // Record and flag outlive the cursor, so the next open must look for the cursor itself and not
    // trust the flag. It loads again here although the flag is still set.
    ASSERT_NE(glob().record("TACCOUNT"), nullptr);
    EXPECT_TRUE(glob().taccount_opened());
    glob().open_TACCOUNT();
    ASSERT_NE(cur("cTACCOUNT"), nullptr);
    EXPECT_EQ(glob().record("TACCOUNT")->cursor(), cur("cTACCOUNT"));
    // The new object took the place of the old one under the same handle, so just one handle is
    // filled.
    EXPECT_EQ(globals().po.filled(), std::vector<std::string>{"potaccount"});

    glob().close_TACCOUNT();
    EXPECT_EQ(glob().record("TACCOUNT"), nullptr);
    EXPECT_TRUE(globals().po.filled().empty());

    // A shared game table closed through the other manager leaves the opener's flag.
    game().open_TITEMCHART();
    glob().close_TITEMCHART();
    ASSERT_NE(game().record("TITEMCHART"), nullptr);
    EXPECT_TRUE(game().record("TITEMCHART")->opened);
    // The record is still there but its object is null, so code that takes a record from a manager
    // has to check the object before using it.
    EXPECT_EQ(game().record("TITEMCHART")->object, nullptr);
    EXPECT_EQ(globals().po.get("potitemchart"), nullptr);
    EXPECT_TRUE(errors.empty());
}
