// Stored procedures on SQLite: handlers registered by name, reached by stored-procedure
// commands and by EXEC texts.
#include "test_support.h"

using namespace tez;
using namespace tez::ado;
using namespace tez::ado::test;

namespace {

// Record of the latest call to the TestProc handler. The handler fills it while a command runs and
// the test reads it afterwards, with calls telling whether the handler ran at all.
struct Seen {
    std::string name;
    std::vector<Parameter> params;
    int calls = 0;
};

// The TestProc handler keeps a reference to seen, so that object must live for as long as conn may
// call the procedure.
void registerTestProcedures(Connection &conn, Seen &seen) {
    conn.procedures().add("dbo.TestProc", [&seen](ProcedureCall &call) {
        ++seen.calls;
        seen.name = call.name();
        // Copied before the output is set, so the record holds what the caller passed: the first
        // test expects an empty third value here and the number only in the command.
        seen.params = call.parameters();
        call.setOutput(2, Cell(std::int64_t{8718968878589280257LL}));
        call.send(Recordset({ColumnDesc{"n", CellType::Int32, 'I'}},
                            {{Cell(std::int32_t{1})}, {Cell(std::int32_t{2})}}));
    });
    // The argument is read before the error can be built, so a call without one fails with a
    // different error than 50001, as the third case of the failure test expects.
    conn.procedures().add("Failing", [](ProcedureCall &call) {
        throw Error(Error::Kind::General, "refused: " + call.arg(0).toString(), 50001);
    });
    // The select runs only when the procedure is called, so table r may be created after
    // registration.
    conn.procedures().add("GetRows", [](ProcedureCall &call) {
        call.select("select id from r where id > ? order by id", {call.arg(0)});
    });
}

} // namespace

TEST(Procedures, StoredProcedureCommandPassesTypedParametersAndGetsOutput) {
    Database db(Via::Sqlite);
    Seen seen;
    registerTestProcedures(db.conn, seen);
    const DateTime when = DateTime::fromParts(2024, 5, 6, 7, 8, 9, 10);
    Command c(db.conn, "dbo.testproc", CommandType::StoredProcedure);
    c.addParameter("@gep_nev", ParamType::VarChar, 64, "GEP # anna")
        .addParameter("@alk_kod", ParamType::Integer, 4, Cell(std::int64_t{17}))
        .addParameter("@dlInit", ParamType::BigInt, 8, Cell(), ParamDirection::Output)
        .addParameter("@datum", ParamType::Date, 8, when)
        .addParameter("@aktiv", ParamType::Boolean, 2, Cell(std::int32_t{1}));
    const Recordset rs = c.query();

    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.name, "testproc");
    ASSERT_EQ(seen.params.size(), 5u);
    // Type changes show here: 17 goes in as 64 bits and arrives as 32 because it was declared
    // Integer, and 1 arrives as true because it was declared Boolean.
    const Cell want[] = {Cell("GEP # anna"), Cell(std::int32_t{17}), Cell(), Cell(when), Cell(true)};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(seen.params[i].name);
        EXPECT_EQ(seen.params[i].value, want[i]); // converted to the declared types
    }
    EXPECT_EQ(c.parameter("@dlInit").value, Cell(std::int64_t{8718968878589280257LL}));
    EXPECT_EQ(rs.rowCount(), 2u);
}

TEST(Procedures, ExecTextsReachTheHandlersWhateverTheirSpelling) {
    Database db(Via::Sqlite);
    Seen seen;
    registerTestProcedures(db.conn, seen);
    struct Case {
        const char *text;
        std::vector<Cell> args;
        std::vector<Cell> want;
    };
    // Unbound arguments get their type from the literal: 5 becomes 32-bit, 9223372036854775807
    // 64-bit, -2.5 a double, and a doubled quote becomes one. Schema, database and brackets do not
    // affect which handler is found.
    const Case cases[] = {
        {"EXEC TestProc", {}, {}},
        {"exec dbo.testproc ?, 5, 'it''s', NULL, -2.5, N'ő'", {"x'; drop table r; --"},
         {Cell("x'; drop table r; --"), Cell(std::int32_t{5}), Cell("it's"), Cell(), Cell(-2.5),
          Cell("ő")}},
        {"  execute TGAME..TESTPROC 9223372036854775807", {},
         {Cell(std::int64_t{9223372036854775807LL})}},
        {"exec [dbo].[TestProc] ?", {Cell(std::int64_t{8718968878589280256LL})},
         {Cell(std::int64_t{8718968878589280256LL})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Clears the same object the handler refers to, so the count of 1 below belongs to this
        // case alone.
        seen = {};
        db.conn.execute(c.text, c.args);
        ASSERT_EQ(seen.calls, 1);
        ASSERT_EQ(seen.params.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(seen.params[i].value, c.want[i]);
    }
    // An EXEC inside a batch, among ordinary statements, its results streamed in order.
    db.conn.execute("create table r (id INTEGER)");
    db.conn.execute("insert into r values (1); insert into r values (2); insert into r values (3)");
    // The recordset holds the first result only: ids 2 and 3, those above the bound 1, without the
    // 99 of the second statement.
    const Recordset rs = db.conn.query("exec GetRows ?; select 99", {1});
    ASSERT_EQ(rs.rowCount(), 2u);
    EXPECT_EQ(rs.at(0, "id"), Cell(std::int32_t{2}));
}

TEST(Procedures, OutputThroughAMarkerOfAnExecText) {
    Database db(Via::Sqlite);
    Seen seen;
    registerTestProcedures(db.conn, seen);
    Command c(db.conn, "exec TestProc ?, ?, ?");
    // Markers are filled in the order of these calls, so the output parameter belongs to the third
    // one. Its position counted from zero is 2, the index the handler writes and the check below
    // reads.
    c.bind("a").bind(1).addParameter("@out", ParamType::BigInt, 8, Cell(), ParamDirection::Output);
    c.execute();
    EXPECT_EQ(c.parameter(2).value, Cell(std::int64_t{8718968878589280257LL}));
}

TEST(Procedures, FailuresAndUnknownNamesAreErrors) {
    Database db(Via::Sqlite);
    Seen seen;
    registerTestProcedures(db.conn, seen);
    struct Case {
        const char *text;
        int native;
        const char *message;
    };
    const Case cases[] = {
        {"exec Failing 'no'", 50001, "refused: no"},
        {"exec dbo.NoSuchProc", 2812, "Could not find stored procedure 'NoSuchProc'."},
        {"exec Failing", 0, "expects parameter number 1"},
        {"exec TestProc @x OUTPUT", 102, "not supported"},
    };
    for (const Case &c : cases) {
        try {
            db.conn.execute(c.text);
            ADD_FAILURE() << c.text;
        } catch (const Error &e) {
            EXPECT_EQ(e.nativeNumber(), c.native) << c.text;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Holds for the last case too: it names TestProc, but the text is refused before the handler
    // is called.
    EXPECT_EQ(seen.calls, 0);
}
