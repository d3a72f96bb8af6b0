// The game's statement pairs: SQL Server's text as the system writes it, and a SQLite text
// that does the same thing on the embedded databases.
#include "classes/game_statements.h"
#include "platform/ado/ado.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

using namespace tez;
using namespace tez::ado;

using Statement = GameStatement;

// Compares whole texts, so a changed space or letter case fails the test. No connection is needed,
// because the dialect kind alone picks the text. ChatLogOfDay is only the procedure's name, while
// ChatLogToday carries its own exec.
TEST(GameStatements, SqlServerTextsAreTheSystemsOwn) {
    const std::pair<Statement, const char *> cases[] = {
        {Statement::ActiveServerAddress, "select top(1) szIPAddr from TIPADDR where bActive = 1"},
        {Statement::MachineOneName, "select top(1) szNAME from TMACHINE where bMachineID = 1"},
        {Statement::TruncateBug, "truncate table bug"},
        {Statement::DeleteOldLogins, "delete from login_to where datediff(dd,datum,getdate())>30"},
        {Statement::StartServices, "EXEC StartServices"},
        {Statement::StopServices, "EXEC StopServices"},
        {Statement::NewItemId,
         "set nocount on;DECLARE @dlInit BIGINT;exec dbo.TGenerateDBItemID @dlInit OUTPUT;select @dlInit;"},
        {Statement::ChatLogTables,
         "select TABLE_NAME from TLOG0.INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE='BASE TABLE' ORDER BY TABLE_NAME"},
        {Statement::ChatLogToday, "exec TLOG0..GetChatLogToday"},
        {Statement::ChatLogOfDay, "TLOG0..GetChatLog"},
    };
    for (auto [s, text] : cases) EXPECT_EQ(gameStatement(DialectKind::SqlServer, s), text);
}

namespace {

// Owns a directory that is removed with everything in it when the object is destroyed.
struct TempDir {
    QTemporaryDir dir;
    std::string file(const char *name) const { return dir.filePath(name).toStdString(); }
};

// Noon of the local day, moved back by whole days of 86400000 ms. The number of midnights crossed
// therefore equals days, at whatever hour the test runs.
DateTime todayNoonMinusDays(int days) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    DateTime d = DateTime::fromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 12);
    d.ms -= static_cast<std::int64_t>(days) * 86400000;
    return d;
}

struct Embedded {
    // Declared before conn and so destroyed after it: the connection is gone before its database
    // files are removed.
    TempDir dir;
    Connection conn;
    std::vector<std::string> calls;

    // The log database has to be created and filled first, as a main database of its own. The same
    // connection is then opened on tool.db with that file attached as TLOG0.
    Embedded() {
        OpenOptions create;
        create.createSqliteFile = true;
        conn.open("Provider=SQLite;Data Source=" + dir.file("tlog0.db"), create);
        // Created in the reverse of the expected order, so the table list comes out right only if
        // the statement sorts it.
        conn.execute("create table chatlog_20240102 (szText TEXT)");
        conn.execute("create table Chatlog_20240101 (szText TEXT)");
        conn.open("Provider=SQLite;Data Source=" + dir.file("tool.db") + ";Attach TLOG0=" +
                      dir.file("tlog0.db"),
                  create);
        conn.execute("create table TIPADDR (bMachineID INTEGER, szIPAddr VARCHAR(50), bActive INTEGER)");
        // The first row is inactive and two are active, so the statement must filter before it
        // takes one.
        conn.execute("insert into TIPADDR values (1, '10.0.0.1', 0), (2, '10.0.0.2', 1), (3, '10.0.0.3', 1)");
        conn.execute("create table TMACHINE (bMachineID INTEGER, szNAME VARCHAR(50))");
        conn.execute("insert into TMACHINE values (2, 'masik'), (1, 'elso')");
        conn.execute("create table bug (id INTEGER PRIMARY KEY, megjegyzes VARCHAR(254))");
        conn.execute("insert into bug (megjegyzes) values ('a'), ('b')");
        conn.execute("create table login_to (id INTEGER PRIMARY KEY, datum DATETIME)");
        // Each id equals the row's age in days, so the ids that remain tell which ages were kept.
        for (int days : {0, 30, 31, 400})
            conn.execute("insert into login_to (id, datum) values (?, ?)",
                         {days, todayNoonMinusDays(days)});
        // The handler keeps its own copy of the name, as it outlives this call. It also holds
        // this, so an Embedded must not be copied or moved.
        auto log = [this](std::string what) {
            return [this, what](ProcedureCall &) { calls.push_back(what); };
        };
        conn.procedures().add("StartServices", log("start"));
        conn.procedures().add("StopServices", log("stop"));
        // The selected table has no rows: the result is empty, and only the entry in calls proves
        // that the procedure ran.
        conn.procedures().add("GetChatLogToday", [this](ProcedureCall &call) {
            calls.push_back("chat");
            call.select("select szText from TLOG0.chatlog_20240102");
        });
        // The id goes out both as output 0 and as a one-row result. It is odd and far above 2^53,
        // so a detour through a double would change it.
        conn.procedures().add("TGenerateDBItemID", [](ProcedureCall &call) {
            const Cell id(std::int64_t{8718968878589280257LL});
            call.setOutput(0, id);
            call.send(Recordset({ColumnDesc{"dlInit", CellType::Int64, 'N', 20}}, {{id}}));
        });
    }
    const std::string &text(Statement s) { return gameStatement(conn, s); }
};

} // namespace

TEST(GameStatements, SqliteTwinsDoTheSameThing) {
    Embedded e;
    ASSERT_EQ(e.conn.dialect().kind(), DialectKind::Sqlite);
    EXPECT_EQ(e.conn.scalar(e.text(Statement::ActiveServerAddress)), Cell("10.0.0.2"));
    EXPECT_EQ(e.conn.scalar(e.text(Statement::MachineOneName)), Cell("elso"));
    EXPECT_EQ(e.conn.scalar(e.text(Statement::NewItemId)),
              Cell(std::int64_t{8718968878589280257LL}));

    const Recordset tables = e.conn.query(e.text(Statement::ChatLogTables));
    ASSERT_EQ(tables.rowCount(), 2u);
    EXPECT_EQ(tables.at(0, "TABLE_NAME"), Cell("Chatlog_20240101"));
    // The lower-case name is deliberate: columns are looked up without regard to case.
    EXPECT_EQ(tables.at(1, "table_name"), Cell("chatlog_20240102"));

    e.conn.execute(e.text(Statement::StartServices));
    e.conn.execute(e.text(Statement::StopServices));
    EXPECT_TRUE(e.conn.query(e.text(Statement::ChatLogToday)).empty());
    // One list checks all three calls, so their order above matters and none may run twice.
    EXPECT_EQ(e.calls, (std::vector<std::string>{"start", "stop", "chat"}));

    // More than 30 day boundaries back: only the rows of 31 and 400 days ago go.
    EXPECT_EQ(e.conn.execute(e.text(Statement::DeleteOldLogins)), 2);
    const Recordset left = e.conn.query("select id from login_to order by id");
    ASSERT_EQ(left.rowCount(), 2u);
    // The row of 30 days ago stays, since 30 > 30 is false.
    EXPECT_EQ(left.at(1, 0), Cell(std::int32_t{30}));

    // SQLite has no TRUNCATE TABLE, and the twin also reports how many rows it removed.
    EXPECT_EQ(e.conn.execute(e.text(Statement::TruncateBug)), 2);
    EXPECT_EQ(e.conn.scalar("select count(*) from bug").toInt64(), 0);

    // The argument starts after the word select. The table holds three rows, so a count of two
    // shows the limit at work.
    EXPECT_EQ(e.conn.query(e.conn.dialect().selectTop(2, "bMachineID from TIPADDR order by bMachineID"))
                  .rowCount(),
              2u);
}
