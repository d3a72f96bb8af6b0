// sql_query_to_cursor and its stored-procedure form: the result streams into the cursor,
// and only a command that ran to its end replaces an open cursor of that name; the answer
// is whether a cursor of the name is open afterwards.
#include "fixture.h"

#include "platform/ado/procedures.h"

using namespace tez;
using namespace tez::testing;

namespace {

// Fixture with a table q of five rows, n from 1 to 5 and s from "sor 1" to "sor 5", so a row count
// shows which condition filled a cursor.
class QueryCursor : public DataLayer {
protected:
    void SetUp() override {
        DataLayer::SetUp();
        tool().execute("create table q (n int, s varchar(10))");
        for (int i = 1; i <= 5; ++i)
            tool().execute("insert into q values (?, ?)", {Cell(i), Cell("sor " + std::to_string(i))});
    }
    // Gives -1 when no cursor has the name, which keeps a missing cursor apart from an open one
    // with 0 rows.
    int rows(const char *name) {
        cursor::Cursor *c = cur(name);
        return c ? c->recordCount() : -1;
    }
};

TEST_F(QueryCursor, ACommandThatFailsHalfwayLeavesTheOpenCursorAsItWas) {
    ASSERT_TRUE(ca().sql_query_to_cursor("select n, s from q where n <= 2", "qa"));
    cursor::Cursor *before = cur("qa");
    ASSERT_EQ(rows("qa"), 2);
    // Rows 1 and 2 arrive before row 3 fails (an integer overflow while the rows stream).
    struct Case {
        const char *what;
        const char *sql;
    };
    const Case cases[] = {
        {"fails at the third row",
         "select n, case when n = 3 then abs(-9223372036854775807 - 1) else n end as m from q"},
        {"fails before any row", "select nosuch from q"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        port.clear();
        // The kept cursor is open under the name, and that is what the answer says.
        EXPECT_TRUE(ca().sql_query_to_cursor(c.sql, "qa"));
        EXPECT_EQ(cur("qa"), before);
        EXPECT_EQ(rows("qa"), 2);
        EXPECT_EQ(before->columnCount(), 2);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, QStringLiteral("sql_query_to_cursor HIBA"));
        EXPECT_EQ(messages()[0].icon, ui::Icon::Exclamation);
    }
    // Nor does a failing query leave a cursor of a new name behind.
    EXPECT_FALSE(ca().sql_query_to_cursor(cases[0].sql, "qb"));
    EXPECT_EQ(cur("qb"), nullptr);
    EXPECT_EQ(cursors().current(), before);
}

TEST_F(QueryCursor, ASuccessReplacesTheCursorWithEveryRowAndBecomesCurrent) {
    ASSERT_TRUE(ca().sql_query_to_cursor("select n from q where n = 1", "qa"));
    ASSERT_TRUE(ca().sql_query_to_cursor("select s from q where n = 1", "masik"));
    // "QA" replaces the cursor opened as "qa", so the names match without regard to case. The
    // descending order puts n = 5 in row 0 and "sor 1" in row 4.
    ASSERT_TRUE(ca().sql_query_to_cursor("select n, s, n, n * 2 from q order by n desc", "QA"));
    cursor::Cursor *c = cur("qa");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cursors().current(), c);
    EXPECT_EQ(c->recordCount(), 5);
    ASSERT_EQ(c->columnCount(), 4);
    // Repeated and unnamed columns get names of their own.
    EXPECT_EQ(c->column(2).name, "n_3");
    // The first of the repeated columns keeps the plain name; the third column, index 2, takes its
    // one-based place as a suffix, n_3.
    EXPECT_EQ(c->columnIndex("n"), 0);
    EXPECT_EQ(c->value(0, 0), Cell(std::int32_t{5}));
    EXPECT_EQ(c->value(4, 1), Cell("sor 1"));
    EXPECT_EQ(c->position(), 0);
    // A statement without a result: an open cursor without columns.
    ASSERT_TRUE(ca().sql_query_to_cursor("update q set s = s where n = 0", "ures"));
    EXPECT_EQ(cur("ures")->columnCount(), 0);
    EXPECT_EQ(cur("ures")->recordCount(), 0);
    EXPECT_NE(cur("masik"), nullptr);
}

TEST_F(QueryCursor, TheProcedureFormTakesTypedParametersAndKeepsTheFirstResult) {
    struct Seen {
        std::string name;
        ado::ParamType type;
        int size;
        Cell value;
    };
    std::vector<Seen> seen;
    tool().procedures().add("GetNap", [&](ado::ProcedureCall &call) {
        for (const ado::Parameter &p : call.parameters())
            seen.push_back({p.name, p.type, p.size, p.value});
        const std::string day = call.arg(0).toString();
        if (day == "hibas") throw std::runtime_error("Nincs ilyen nap.");
        call.select("select n, s from q where n <= ?", {Cell(std::int32_t(day.size()))});
        call.select("select 1 as masodik");  // a second result set: dropped
        if (day == "12345678") throw std::runtime_error("Félúton elakadt.");
    });
    const auto run = [&](const char *day) {
        std::vector<ado::Parameter> params;
        params.push_back({"@datum", ado::ParamType::VarChar, 8, Cell(day)});
        return ca().sql_procedure_to_cursor(QStringLiteral("NAPLO..GetNap"), QStringLiteral("napi"),
                                            std::move(params));
    };
    ASSERT_TRUE(run("abc"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "@datum");
    EXPECT_EQ(seen[0].type, ado::ParamType::VarChar);
    EXPECT_EQ(seen[0].size, 8);
    EXPECT_EQ(seen[0].value, Cell("abc"));
    ASSERT_EQ(rows("napi"), 3);
    EXPECT_EQ(cur("napi")->columnCount(), 2);

    struct Case {
        const char *day;
        const char *message;
    };
    const Case failures[] = {
        {"hibas", "Nincs ilyen nap."},
        {"12345678", "Félúton elakadt."},     // after its rows had streamed
        {"123456789", nullptr},               // longer than the parameter: nothing runs
    };
    for (const Case &f : failures) {
        SCOPED_TRACE(f.day);
        port.clear();
        seen.clear();
        EXPECT_TRUE(run(f.day));  // the cursor kept is open under the name
        EXPECT_EQ(rows("napi"), 3);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, QStringLiteral("sql_query_to_cursor HIBA"));
        if (f.message)
            EXPECT_TRUE(messages()[0].text.contains(QString::fromUtf8(f.message)));
        else
            EXPECT_TRUE(seen.empty());
    }
}

} // namespace
