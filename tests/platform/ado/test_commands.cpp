#include "test_support.h"

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <sstream>

using namespace tez;
using namespace tez::ado;
using namespace tez::ado::test;

namespace {

// Records what a command streams, in order.
class LogSink final : public ResultSink {
public:
    // One line for each call, such as "columns id twice", "row 5 10" and "end", so a whole stream
    // can be compared as one list.
    std::vector<std::string> log;
    void columns(const std::vector<ColumnDesc> &cols) override {
        std::string s = "columns";
        for (const auto &c : cols) s += " " + c.name;
        log.push_back(s);
    }
    void row(std::span<Cell> cells) override {
        std::string s = "row";
        for (const auto &c : cells) s += " " + c.toString();
        log.push_back(s);
    }
    void end() override { log.push_back("end"); }
};

class Commands : public ::testing::TestWithParam<Via> {};

// Turns an expected failure into its kind. When nothing is thrown it records a test failure
// itself, so the General it then returns cannot pass for a real error. Exceptions of other types
// go through to the test.
Error::Kind kindOf(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const Error &e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return Error::Kind::General;
}

} // namespace

TEST_P(Commands, ScalarGivesTheFirstValueNullOrNoRowError) {
    Database db(GetParam());
    db.conn.execute("create table s (id INTEGER, name VARCHAR(20), n BIGINT)");
    // The number lies far above 2^53 and is odd, so a path that carried it through a double would
    // give back a different value.
    db.conn.execute("insert into s values (1, 'egy', 8718968878589280257)");
    db.conn.execute("insert into s values (2, NULL, NULL)");
    EXPECT_EQ(db.conn.scalar("select name from s where id = 1"), Cell("egy"));
    EXPECT_EQ(db.conn.scalar("select n from s where id = ?", {1}),
              Cell(std::int64_t{8718968878589280257LL}));
    // A NULL in a row that exists is a value. Only a missing row is an error, as the next check
    // shows.
    EXPECT_TRUE(db.conn.scalar("select name from s where id = 2").isNull());
    EXPECT_EQ(kindOf([&] { db.conn.scalar("select name from s where id = 3"); }),
              Error::Kind::NoRow);
    // A statement that yields no result set is treated like a select that finds nothing: there is
    // no first value to give.
    EXPECT_EQ(kindOf([&] { db.conn.scalar("update s set n = 1 where id = 3"); }),
              Error::Kind::NoRow);
}

TEST_P(Commands, RowsTouchedAreCounted) {
    Database db(GetParam());
    db.conn.execute("create table r (id INTEGER, v INTEGER)");
    EXPECT_EQ(db.conn.execute("insert into r values (1, 0)"), 1);
    // The same row is inserted again on purpose: id 1 now stands twice, which is why the update
    // and the delete below count 2.
    EXPECT_EQ(db.conn.execute("insert into r values (1, 0)"), 1);
    EXPECT_EQ(db.conn.execute("update r set v = 5 where id = ?", {7}), 0);
    EXPECT_EQ(db.conn.execute("update r set v = 5 where id = ?", {1}), 2);
    // A select touches no rows, so it counts 0 although the table holds two.
    EXPECT_EQ(db.conn.execute("select * from r"), 0);
    EXPECT_EQ(db.conn.execute("delete from r where id = 1"), 2);
}

TEST_P(Commands, TransactionsCommitOrUndoEverything) {
    Database db(GetParam());
    db.conn.execute("create table x (id INTEGER)");
    db.conn.begin();
    db.conn.execute("insert into x values (1)");
    db.conn.rollback();
    EXPECT_EQ(db.conn.scalar("select count(*) from x").toInt64(), 0);
    {
        Transaction tx(db.conn);
        db.conn.execute("insert into x values (2)");
        // The guard has already begun a transaction, and a second begin on the same connection is
        // refused instead of nested. The refusal leaves the guard's transaction to be undone at
        // the end of the block.
        EXPECT_EQ(kindOf([&] { db.conn.begin(); }), Error::Kind::Usage);
        // left without commit: the guard undoes it
    }
    EXPECT_FALSE(db.conn.inTransaction());
    EXPECT_EQ(db.conn.scalar("select count(*) from x").toInt64(), 0);
    {
        Transaction tx(db.conn);
        db.conn.execute("insert into x values (3)");
        db.conn.execute("insert into x values (4)");
        tx.commit();
    }
    // The guard's end after a commit must not undo anything, so rows 3 and 4 stay while 1 and 2
    // are gone.
    EXPECT_EQ(db.conn.scalar("select count(*) from x").toInt64(), 2);
    // With no transaction open, a commit is a usage error and not a silent success.
    EXPECT_EQ(kindOf([&] { db.conn.commit(); }), Error::Kind::Usage);
}

TEST_P(Commands, BadParametersFailBeforeAnythingRuns) {
    Database db(GetParam());
    db.conn.execute("create table p (v VARCHAR(3), i INTEGER)");
    {
        Command c(db.conn, "insert into p (v) values (?)");
        c.addParameter("@v", ado::ParamType::VarChar, 3, "őűá"); // three characters, six bytes
        EXPECT_EQ(c.execute(), 1);
    }
    {
        Command c(db.conn, "insert into p (v) values (?)");
        // Four characters for a size of three: the value is refused, not cut to "abc".
        c.addParameter("@v", ado::ParamType::VarChar, 3, "abcd");
        EXPECT_EQ(kindOf([&] { c.execute(); }), Error::Kind::Usage);
    }
    {
        Command c(db.conn, "insert into p (i) values (?)");
        c.addParameter("@i", ado::ParamType::Integer, 4, "secret-text");
        try {
            c.execute();
            ADD_FAILURE();
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), Error::Kind::Usage);
            // The message may say which parameter was wrong but must not repeat its value, which
            // can be confidential.
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
        // The parameter was added as "@i" and is found as "i". The command can be run again after
        // its failure, once the value is replaced.
        c.parameter("i").value = Cell("42"); // a whole number as text converts
        EXPECT_EQ(c.execute(), 1);
    }
    // Only the two accepted commands left a row, the three-character text and the 42, so the
    // refused ones sent nothing.
    EXPECT_EQ(db.conn.scalar("select count(*) from p").toInt64(), 2);
    EXPECT_EQ(db.conn.scalar("select i from p where i is not null"), Cell(std::int32_t{42}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, Commands, ::testing::Values(Via::Sqlite, Via::Odbc),
                         [](const auto &info) { return std::string(viaName(info.param)); });

// The SQLite ODBC driver runs one statement per command, so batches are told on SQLite.
TEST(Batch, EveryResultIsStreamedAndAnyFailingStatementFailsTheCommand) {
    Database db(Via::Sqlite);
    db.conn.execute("create table b (id INTEGER)");
    LogSink sink;
    Command c(db.conn, "select 1 as a; insert into b values (?); -- note\n"
                       "insert into b values (?); select id, id * 2 as twice from b order by id;");
    // Values are bound across the whole batch in the order of its markers: 5 goes to the first
    // insert and 6 to the second.
    c.bind(5).bind(6);
    // The count is the sum over the batch: one row from each insert and nothing from the two
    // selects.
    EXPECT_EQ(c.execute(sink), 2);
    // Only the selects stream. The inserts between them leave no "columns" or "end" entry, so a
    // sink cannot count statements by its calls.
    const std::vector<std::string> want = {"columns a",        "row 1", "end",
                                           "columns id twice", "row 5 10", "row 6 12", "end"};
    EXPECT_EQ(sink.log, want);

    // The first insert is valid and the second names a table that does not exist. The later
    // statement's error has to surface even though the first one succeeded.
    Command bad(db.conn, "insert into b values (7); insert into nosuch values (1)");
    try {
        bad.execute();
        ADD_FAILURE() << "the failing batch succeeded";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), Error::Kind::General);
        EXPECT_NE(std::string(e.what()).find("nosuch"), std::string::npos) << e.what();
    }
    // Two markers and one value: a marker left without a value is refused, not read as NULL.
    EXPECT_EQ(kindOf([&] { db.conn.execute("select ?, ?", {1}); }), Error::Kind::Usage);
}

TEST(Batch, InsertIdentityGivesTheNewKey) {
    Database db(Via::Sqlite);
    db.conn.execute("create table u (user_id INTEGER PRIMARY KEY, login_id VARCHAR(50))");
    db.conn.execute("insert into u (login_id) values ('a')");
    // SQLite numbers an INTEGER PRIMARY KEY one above the largest in use, so after "a" took 1, "b"
    // gets 2.
    EXPECT_EQ(db.conn.insertIdentity("insert into u (login_id) values (?)", {"b"}),
              Cell(std::int64_t{2}));
}

TEST(Timeout, ALongSqliteStatementEndsAtItsTimeout) {
    Database db(Via::Sqlite);
    // The recursion has no end condition and the count needs all of its rows, so only the time-out
    // can end this statement.
    Command c(db.conn, "with recursive n(i) as (select 1 union all select i + 1 from n) "
                       "select count(*) from n");
    c.setTimeout(1);
    const auto t0 = std::chrono::steady_clock::now();
    try {
        c.execute();
        ADD_FAILURE() << "the endless statement ended";
    } catch (const Error &e) {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(e.kind(), Error::Kind::Timeout) << e.what();
        // HYT00 is ODBC's state for an expired time-out. The native path reports it too, so
        // callers can test for one state on both.
        EXPECT_EQ(e.sqlState(), "HYT00");
        // The lower bound shows that the statement really ran for its second, with a little room
        // for the timer. The upper one leaves time for a slow machine.
        EXPECT_GE(s, 0.9);
        EXPECT_LT(s, 3.0);
    }
    // The connection still works afterwards, without the time-out.
    EXPECT_EQ(db.conn.scalar("select 7"), Cell(std::int64_t{7}));
}

TEST(Timeout, ALockedSqliteDatabaseIsWaitedForUpToTheTimeout) {
    Database db(Via::Sqlite);
    db.conn.execute("create table w (id INTEGER)");
    Connection other;
    other.open("Provider=SQLite;Data Source=" + db.file);
    other.begin();
    // The insert runs inside an open transaction, so the lock lasts until the commit below and the
    // other connection has to wait.
    other.execute("insert into w values (1)"); // holds the write lock
    Command c(db.conn, "insert into w values (2)");
    c.setTimeout(1);
    EXPECT_EQ(kindOf([&] { c.execute(); }), Error::Kind::Timeout);
    other.commit();
    // Once the lock is gone the same command succeeds, so a time-out leaves both the command and
    // its connection usable.
    EXPECT_EQ(c.execute(), 1);
}

// A commit blocked by another connection's reader ends with an error, never an endless wait.
TEST(Timeout, ACommitBlockedByAReaderEndsWithAnError) {
    Database db(Via::Sqlite);
    db.conn.execute("create table w (id INTEGER)");
    db.conn.execute("insert into w values (1)");
    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open(db.file.c_str(), &reader), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "select id from w", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW); // holds its read lock while the statement is open
    // The order matters: the reader has its lock before this transaction starts. The insert can
    // still go beside a reader, and only the commit needs the file to itself.
    db.conn.begin();
    db.conn.execute("insert into w values (2)");
    EXPECT_THROW(db.conn.commit(), Error);
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one open.
    sqlite3_finalize(st);
    sqlite3_close(reader);
    // The failed commit leaves the transaction for the caller to end. Rolling back removes row 2,
    // which leaves the one row counted below.
    db.conn.rollback();
    EXPECT_EQ(*db.conn.scalar("select count(*) from w").toInt64(), 1);
}

// The driver manager's trace shows what the ODBC path asks of the driver.
TEST(Timeout, TheOdbcPathSetsTheQueryTimeoutAttribute) {
    TempDir dir;
    const std::string trace = dir.file("trace.log");
    registerOdbcDrivers(dir, trace);
    {
        Connection create;
        // The file is made over the native path first, with creation asked for, so the ODBC
        // connection finds an existing database.
        OpenOptions o;
        o.createSqliteFile = true;
        create.open("Provider=SQLite;Data Source=" + dir.file("t.db"), o);
    }
    Connection conn;
    conn.open("Driver=TezSQLite3;Database=" + dir.file("t.db"));
    Command c(conn, "select 1");
    c.setTimeout(7);
    c.execute();
    Command d(conn, "select 2"); // the default
    d.execute();
    conn.close();
    std::ifstream in(trace);
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    EXPECT_NE(log.find("Attribute = SQL_ATTR_QUERY_TIMEOUT\n\t\t\tValue = 0x7\n"), std::string::npos);
    // 0x1e is 30: a command with no time-out of its own asks the driver for thirty seconds, not
    // for an unlimited wait.
    EXPECT_NE(log.find("Attribute = SQL_ATTR_QUERY_TIMEOUT\n\t\t\tValue = 0x1e\n"), std::string::npos);
}

TEST(Attach, FurtherCatalogsAreReachedByName) {
    TempDir dir;
    OpenOptions create;
    create.createSqliteFile = true;
    {
        Connection c;
        c.open("Provider=SQLite;Data Source=" + dir.file("tlog0.db"), create);
        c.execute("create table chatlog_20240105 (szText TEXT)");
        c.execute("insert into chatlog_20240105 values ('szia')");
        // Opening an already open connection moves it to the new file. Here that only creates the
        // empty tool.db.
        c.open("Provider=SQLite;Data Source=" + dir.file("tool.db"), create);
    }
    Connection conn;
    // The word after "Attach" becomes the catalog's name in statements, so tables of the second
    // file are reached as TLOG0.name.
    conn.open("Provider=SQLite;Data Source=" + dir.file("tool.db") + ";Attach TLOG0=" +
              dir.file("tlog0.db"));
    EXPECT_EQ(conn.scalar("select szText from TLOG0.chatlog_20240105"), Cell("szia"));

    EXPECT_EQ(kindOf([&] {
                  conn.open("Provider=SQLite;Data Source=" + dir.file("tool.db") +
                            ";Attach TLOG0=" + dir.file("nothere.db"));
              }),
              Error::Kind::Connect);
    // SQLite's own ATTACH would create a missing file by default. A mistyped path must give an
    // error and leave no empty database behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("nothere.db")));
    // The file exists this time, but the catalog name holds SQL of its own. It is refused as a
    // usage error.
    EXPECT_EQ(kindOf([&] {
                  conn.open("Provider=SQLite;Data Source=" + dir.file("tool.db") +
                            ";Attach x as y --=" + dir.file("tlog0.db"));
              }),
              Error::Kind::Usage);
}

TEST_P(Commands, RefusedStatementsAndOverlongTextsAreReportedNotHidden) {
    Database db(GetParam());
    try {
        db.conn.execute("selec 1");
        ADD_FAILURE() << "a misspelt statement ran";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), Error::Kind::General);
        EXPECT_FALSE(e.sqlState().empty());
        // The drivers' bracketed prefixes are taken off, so the text starts with the message
        // itself.
        EXPECT_NE(e.what()[0], '[') << e.what();
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
    }
    // SQLite keeps a text longer than its column's declared size; the reader gets it whole
    // or an error, never a cut text.
    {
        Connection native;
        native.open("Provider=SQLite;Data Source=" + db.file);
        native.execute("create table v (s VARCHAR(3))");
        native.execute("insert into v values ('abcdef')");
    }
    try {
        EXPECT_EQ(db.conn.scalar("select s from v"), Cell("abcdef"));
    } catch (const Error &e) {
        // Only the ODBC path may answer with an error. On the native path any error fails the
        // test, because there the whole text has to arrive.
        EXPECT_EQ(GetParam(), Via::Odbc) << e.what();
    }
    EXPECT_EQ(db.conn.scalar("select 'őŰ' as \"név\""), Cell("őŰ"));
    EXPECT_EQ(db.conn.query("select 1 as \"név\"").columns()[0].name, "név");
}

// A statement text holding a NUL character is refused before any of it runs, wherever the
// NUL stands; the SQLite driver used to prepare the empty text after it for ever. Each case
// runs in a child process so that a hang ends the test instead of stalling the suite.
TEST_P(Commands, ATextHoldingANulIsRefusedBeforeAnythingRuns) {
    using namespace std::string_literals;
    struct Case {
        const char *where;
        std::string text;
    };
    const Case cases[] = {
        {"start", "\0insert into t values (1)"s},
        {"middle", "insert into t values (1);\0insert into t values (2)"s},
        {"middle of one statement", "insert into t values (1\0)"s},
        {"end", "insert into t values (1)\0"s},
        {"end after blanks", "insert into t values (1)\0 "s},
        {"after accented text", "insert into t values (1); -- ő\0"s},
    };
    const Via via = GetParam();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.where);
        const auto got = runBounded(20, [&] {
            Database db(via);
            db.conn.execute("create table t (id INTEGER)");
            std::string out;
            try {
                db.conn.execute(k.text);
                out = "ran";
            } catch (const Error &e) {
                out = std::string(e.kind() == Error::Kind::Usage ? "usage" : "other") + "|" +
                      e.what();
            }
            return out + "|" + db.conn.scalar("select count(*) from t").toString();
        });
        ASSERT_TRUE(got.has_value()) << "the command never ended";
        const std::string expectedTail = "|0";
        EXPECT_EQ(got->rfind("usage|", 0), 0u) << *got;
        EXPECT_NE(got->find("NUL karaktert tartalmaz"), std::string::npos) << *got;
        // Where the NUL stands, counted in characters.
        const std::string position =
            std::to_string(k.text.find('\0') + 1 - (k.text.find("ő") < k.text.find('\0') ? 1 : 0));
        EXPECT_NE(got->find("a(z) " + position + ". helyen"), std::string::npos) << *got;
        EXPECT_EQ(got->substr(got->size() - expectedTail.size()), expectedTail) << *got;
    }
}

// The dialect is the one of the server the driver reached: the SQLite ODBC driver's server is
// SQLite, so the one-row shapes run there as they do natively.
TEST_P(Commands, TheDialectFollowsTheServerReached) {
    Database db(GetParam());
    EXPECT_EQ(db.conn.dialect().kind(), DialectKind::Sqlite);
    db.conn.execute("create table d (k INTEGER, v VARCHAR(10))");
    db.conn.execute("insert into d values (1, 'a'), (1, 'b'), (2, 'c')");
    const Dialect &d = db.conn.dialect();
    EXPECT_EQ(db.conn.execute(d.updateOne("d", "v = ?", "k = ?"), {Cell("x"), Cell(1)}), 1);
    EXPECT_EQ(db.conn.execute(d.deleteOne("d", "k = ?"), {Cell(1)}), 1);
    EXPECT_EQ(db.conn.scalar("select count(*) from d").toInt64(), 2);
    EXPECT_EQ(db.conn.query(d.selectTop(1, "v from d order by k")).rows().size(), 1u);
}
