// Values written through parameters come back exact, through either driver.
#include "test_support.h"

#include <climits>

using namespace tez;
using namespace tez::ado;
using namespace tez::ado::test;

namespace {

// The parameter is the driver, so one TEST_P body runs once for the native SQLite driver and once
// through ODBC, with the same expectations for both.
class RoundTrip : public ::testing::TestWithParam<Via> {};

// 5,000 characters, four of every five outside ASCII.
std::string longHungarianText() {
    std::string s;
    // In UTF-8 the first four letters take two bytes each and the last takes one, so a round adds
    // 9 bytes and the whole text is 9,000 bytes long. Code that confuses the byte length with the
    // 5,000 characters would cut it.
    for (int i = 0; i < 1000; ++i) s += "őŐűŰa";
    return s;
}

} // namespace

// Each case gets a row of its own: k and the case's column are filled and the other columns stay
// NULL. The second loop reads the rows back by k, so both loops must walk the cases in the same
// order.
TEST_P(RoundTrip, ValuesComeBackExactInTheirColumnsTypes) {
    Database db(GetParam());
    db.conn.execute("create table t (k INTEGER, i INTEGER, big BIGINT, n20 NUMERIC(20,0), "
                    "n14 NUMERIC(14,0), f FLOAT, dt DATETIME, txt TEXT, b BIT)");
    struct Case {
        const char *column;
        Cell value;
    };
    const std::string text = longHungarianText();
    // The integers sit where a detour through double would show. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold. Near 8718968878589280256 doubles are 1,024 apart, so the value
    // ending in 257 would come back as the one ending in 256.
    const Case cases[] = {
        {"i", Cell(std::int32_t{INT32_MIN})},
        {"i", Cell(std::int32_t{INT32_MAX})},
        {"big", Cell(std::int64_t{9223372036854775807LL})},
        {"big", Cell(std::int64_t{9007199254740993LL})},
        {"big", Cell(std::int64_t{8718968878589280256LL})},
        {"big", Cell(std::int64_t{8718968878589280257LL})},
        {"n20", Cell(std::int64_t{9223372036854775807LL})},
        {"n20", Cell(std::int64_t{8718968878589280256LL})},
        {"n20", Cell(std::int64_t{8718968878589280257LL})},
        {"n14", Cell(std::int64_t{99999999999999LL})},
        {"f", Cell(-12.25)},
        {"dt", Cell(DateTime::fromParts(1900, 1, 1))},
        {"dt", Cell(DateTime::fromParts(2024, 2, 29, 23, 59, 58, 3))},
        {"txt", Cell(text)},
        {"txt", Cell("x'; delete from t; --")},
        {"b", Cell(true)},
        {"b", Cell(false)},
        {"i", Cell()},
        {"big", Cell()},
        {"dt", Cell()},
        {"txt", Cell()},
    };
    int k = 0;
    for (const Case &c : cases) {
        // A parameter cannot stand for a column name, so the name is joined into the text. The
        // value itself is bound, which is what lets the text with quotes and a delete statement go
        // in as plain data.
        Command ins(db.conn, std::string("insert into t (k, ") + c.column + ") values (?, ?)");
        ins.bind(++k).bind(c.value);
        EXPECT_EQ(ins.execute(), 1);
    }
    // Counting restarts so that a case is read from the row it was written to. After the loop k is
    // the number of cases, which the last check compares with the row count.
    k = 0;
    for (const Case &c : cases) {
        // The value is cut to 40 bytes to keep the long text from flooding a failure message.
        SCOPED_TRACE(std::string(viaName(GetParam())) + " column " + c.column + " value " +
                     c.value.toString().substr(0, 40));
        const Recordset rs =
            db.conn.query(std::string("select ") + c.column + " from t where k = ?", {++k});
        // This has to stop the test on failure, because the next step reads row 0.
        ASSERT_EQ(rs.rowCount(), 1u);
        const Cell &got = rs.at(0, 0);
        // The type is checked apart from the value, so a number that comes back equal but in
        // another width or kind is still caught.
        EXPECT_EQ(got.type(), c.value.type());
        EXPECT_TRUE(got == c.value) << got.toString().substr(0, 60);
    }
    // Two ids one apart stay two rows apart.
    EXPECT_EQ(db.conn.scalar("select count(*) from t where big = ?",
                             {Cell(std::int64_t{8718968878589280257LL})})
                  .toInt64(),
              1);
    // The hostile text did nothing but sit in its row.
    EXPECT_EQ(db.conn.scalar("select count(*) from t").toInt64(), static_cast<std::int64_t>(k));
}

namespace {

// Takes the rows through the typed path, a cell per value put.
class TypedRecorder final : public ResultSink, public ValueSink {
public:
    // Sizes the row before any value arrives. The put methods go through at(), so a column index
    // beyond the described columns throws instead of writing outside the row.
    void columns(const std::vector<ColumnDesc> &cols) override { row_.assign(cols.size(), Cell()); }
    // Having offered a ValueSink through values(), this sink expects no rows of cells; getting one
    // means the typed path was not taken.
    void row(std::span<Cell>) override { ADD_FAILURE() << "a row came as cells"; }
    ValueSink *values() override { return this; }
    // The null must be written out, since row_ still holds the previous row's value in this place.
    void putNull(std::size_t c) override { row_.at(c) = Cell(); }
    void putInt32(std::size_t c, std::int32_t v) override { row_.at(c) = Cell(v); }
    void putInt64(std::size_t c, std::int64_t v) override { row_.at(c) = Cell(v); }
    void putDouble(std::size_t c, double v) override { row_.at(c) = Cell(v); }
    void putBool(std::size_t c, bool v) override { row_.at(c) = Cell(v); }
    void putDateTime(std::size_t c, DateTime v) override { row_.at(c) = Cell(v); }
    void putText(std::size_t c, std::string_view v) override { row_.at(c) = Cell(v); }
    // Copies the row instead of moving it, so row_ keeps its size for the next row's puts.
    void endRow() override { rows.push_back(row_); }

    std::vector<std::vector<Cell>> rows;

private:
    std::vector<Cell> row_;
};

} // namespace

// A sink that stores the values itself gets, value by value, what a sink of cells gets: the
// same types, the same conversions, the values stored in another type than their column's.
TEST_P(RoundTrip, TheTypedPathGivesWhatRowsOfCellsGive) {
    Database db(GetParam());
    db.conn.execute("create table t (k INTEGER, i INTEGER, big BIGINT, n20 NUMERIC(20,0), "
                    "f FLOAT, dt DATETIME, b BIT, v VARCHAR(20), txt TEXT)");
    db.conn.execute("insert into t values (1, -5, 9223372036854775807, 8718968878589280257, "
                    "1.5, '2024-03-04 05:06:07.890', 1, 'árvíz', 'tükör')");
    db.conn.execute("insert into t values (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    // 4294967296 is 2^32, one more than 32 bits can hold, in a column declared INTEGER. The
    // date-time has a T between date and time, unlike the blank in row 1.
    db.conn.execute("insert into t values (3, 4294967296, -1, 0, -0.25, '2024-03-04T05:06:07', "
                    "0, '', '')");
    db.conn.execute("insert into t values (4, 7, 8, 9, 2, '1900-01-01 00:00:00', 0, 'x', 'y')");
    if (GetParam() == Via::Sqlite)  // a text no date-time reading takes
        db.conn.execute("insert into t values (5, 1, 2, 3, 4, 'soha', 1, 'z', 'z')");
    // With a long text and without one (through ODBC: read row by row, or fetched in blocks).
    for (const char *select : {"select * from t order by k",
                               "select k, i, big, n20, f, dt, b, v from t order by k"}) {
        SCOPED_TRACE(std::string(viaName(GetParam())) + ": " + select);
        // The cells are the reference and the typed rows are compared with them place by place.
        // Both come from the same select, whose order by k makes the row numbers match.
        const Recordset cells = db.conn.query(select);
        TypedRecorder typed;
        Command(db.conn, select).execute(typed);
        // Equal row counts must be certain before typed.rows is indexed by the reference's row
        // numbers.
        ASSERT_EQ(typed.rows.size(), cells.rowCount());
        for (std::size_t r = 0; r < cells.rowCount(); ++r)
            for (std::size_t c = 0; c < cells.columnCount(); ++c) {
                const Cell &want = cells.at(r, c), &got = typed.rows[r][c];
                EXPECT_EQ(got.type(), want.type()) << "row " << r << " column " << c;
                EXPECT_TRUE(got == want) << "row " << r << " column " << c << ": "
                                         << got.toString() << " for " << want.toString();
            }
    }
}

TEST_P(RoundTrip, ColumnsAreDescribedInSchemaLetters) {
    Database db(GetParam());
    db.conn.execute("create table d (a INTEGER, b BIGINT, c NUMERIC(20,0), v VARCHAR(50), "
                    "m TEXT, t DATETIME, l BIT, f FLOAT)");
    // The table has no rows, so types, letters and widths have to come from the declared columns
    // and not from values.
    const Recordset rs = db.conn.query("select a, b, c, v, m, t, l, f from d");
    struct Want {
        CellType type;
        char letter;
        int width;
    };
    // The width is filled for N and V and is 0 for the other letters. BIGINT gives N with 19, the
    // digits of the largest 64-bit value; NUMERIC(20,0) keeps its declared 20 and is still read as
    // Int64.
    const Want want[] = {{CellType::Int32, 'I', 0},   {CellType::Int64, 'N', 19},
                         {CellType::Int64, 'N', 20},  {CellType::Text, 'V', 50},
                         {CellType::Text, 'M', 0},    {CellType::DateTime, 'T', 0},
                         {CellType::Bool, 'L', 0},    {CellType::Double, 'B', 0}};
    ASSERT_EQ(rs.columnCount(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(rs.columns()[i].name);
        EXPECT_EQ(rs.columns()[i].type, want[i].type);
        EXPECT_EQ(rs.columns()[i].letter, want[i].letter);
        EXPECT_EQ(rs.columns()[i].width, want[i].width);
    }
    EXPECT_TRUE(rs.empty());
    // Column names are found without regard to case, and positions count from 0: v is the fourth
    // column, so 3.
    EXPECT_EQ(rs.columnIndex("V"), 3);
}

// Whatever width a driver reports for an integer column or expression, the value comes back
// whole: 32-bit when it fits, else the exact 64-bit value.
TEST_P(RoundTrip, IntegersReportedAs32BitsAreNeverCut) {
    Database db(GetParam());
    db.conn.execute("create table w (k INTEGER, i INTEGER, big BIGINT)");
    db.conn.execute("insert into w values (1, 5, 8718968878589280257)");
    // 3000000000 is above INT32_MAX (2147483647). Cut to 32 bits it would read as -1294967296.
    db.conn.execute("insert into w values (2, 3000000000, 7)");
    db.conn.execute("insert into w values (3, -2147483648, -8718968878589280257)");
    struct Case {
        const char *select;
        Cell want;
    };
    const Case cases[] = {
        {"select max(big) from w", Cell(std::int64_t{8718968878589280257LL})},
        {"select min(big) from w", Cell(std::int64_t{-8718968878589280257LL})},
        {"select big + 0 from w where k = 1", Cell(std::int64_t{8718968878589280257LL})},
        {"select i from w where k = 2", Cell(std::int64_t{3000000000LL})},
        {"select max(i) from w", Cell(std::int64_t{3000000000LL})},
        {"select i from w where k = 1", Cell(std::int32_t{5})},
        {"select i from w where k = 3", Cell(std::int32_t{INT32_MIN})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(viaName(GetParam())) + ": " + c.select);
        const Cell got = db.conn.scalar(c.select);
        EXPECT_TRUE(got == c.want) << got.toString();
        // The type is asserted for the 64-bit expectations; the 32-bit ones rest on the comparison
        // above.
        if (c.want.type() == CellType::Int64) {
            EXPECT_EQ(got.type(), CellType::Int64);
        }
    }
    // Many rows at once (the block fetch) and one row at a time (beside a long text) alike.
    for (const char *select : {"select i from w order by k", "select i, 'x' || i from w order by k"}) {
        SCOPED_TRACE(select);
        const Recordset rs = db.conn.query(select);
        ASSERT_EQ(rs.rowCount(), 3u);
        EXPECT_EQ(rs.at(0, 0), Cell(std::int32_t{5}));
        EXPECT_EQ(rs.at(1, 0), Cell(std::int64_t{3000000000LL}));
        EXPECT_EQ(rs.at(2, 0), Cell(std::int32_t{INT32_MIN}));
    }
}

// The generator ends the test names with Sqlite or Odbc instead of an index. GoogleTest wants
// these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, RoundTrip, ::testing::Values(Via::Sqlite, Via::Odbc),
                         [](const auto &info) { return std::string(viaName(info.param)); });

// SQLite keeps a value in the type it was given where the column's affinity cannot take it:
// each stored type meets each declared type, and an expression column of no declared type
// takes the types of its values. What the load makes of them, value by value.
TEST(SqliteLoad, ValuesStoredInAnotherTypeThanTheirColumns) {
    Database db(Via::Sqlite);
    db.conn.execute("create table m (k INTEGER, i INTEGER, big BIGINT, f FLOAT, dt DATETIME, "
                    "b BIT, v VARCHAR(10))");
    // These texts do not look like numbers, so SQLite stores them as text even in the numeric
    // columns. The 12 goes the other way: VARCHAR has text affinity and stores it as '12'.
    db.conn.execute("insert into m values (1, 'abc', 'x', 'y', 'soha', 'z', 12)");
    // 2.5 and 1.5 would lose their fraction as integers, so SQLite keeps them as reals in the
    // integer columns. The 3 in the FLOAT column becomes 3.0, and the 2 in the BIT column is
    // expected to load as true.
    db.conn.execute("insert into m values (2, 2.5, 1.5, 3, 20240304, 2, 1.25)");
    // Affinity leaves blobs as they are, and the load is expected to give their bytes as text:
    // X'41' becomes "A".
    db.conn.execute("insert into m values (3, 4294967296, X'00ff', X'41', X'42', 0, X'43')");
    // Texts that look like numbers are converted on insert: '7' is stored as the integer 7 and
    // '9.5' as a real. The date-time stays text in SQLite, and the load turns it into a DateTime.
    db.conn.execute("insert into m values (4, '7', '8', '9.5', '2024-03-04 05:06:07', '1', '')");
    struct Case {
        int k;
        const char *column;
        Cell want;
    };
    // The integer width follows the declaration: 7 from the INTEGER column is Int32, while 8 from
    // BIGINT and the undeclared k * 2 are Int64. The blob X'00ff' is given with its length of 2,
    // because a plain literal would end at its zero byte.
    const Case cases[] = {
        {1, "i", Cell("abc")},
        {1, "big", Cell("x")},
        {1, "f", Cell("y")},
        {1, "dt", Cell("soha")},
        {1, "b", Cell("z")},
        {1, "v", Cell("12")},
        {2, "i", Cell(2.5)},
        {2, "big", Cell(1.5)},
        {2, "f", Cell(3.0)},
        {2, "b", Cell(true)},
        {2, "v", Cell("1.25")},
        {3, "i", Cell(std::int64_t{4294967296LL})},
        {3, "big", Cell(std::string("\0\xff", 2))},
        {3, "f", Cell("A")},
        {3, "dt", Cell("B")},
        {3, "b", Cell(false)},
        {3, "v", Cell("C")},
        {4, "i", Cell(std::int32_t{7})},
        {4, "big", Cell(std::int64_t{8})},
        {4, "f", Cell(9.5)},
        {4, "dt", Cell(DateTime::fromParts(2024, 3, 4, 5, 6, 7))},
        {4, "b", Cell(true)},
        {4, "v", Cell("")},
        {1, "k + 0.5", Cell(1.5)},
        {1, "v || 'x'", Cell("12x")},
        {1, "k * 2", Cell(std::int64_t{2})},
        {1, "null", Cell()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.k) + " " + c.column);
        // The column is joined in as text, which also lets expressions such as k + 0.5 stand in
        // its place.
        const Recordset rs =
            db.conn.query(std::string("select ") + c.column + " from m where k = ?", {c.k});
        ASSERT_EQ(rs.rowCount(), 1u);
        const Cell &got = rs.at(0, 0);
        EXPECT_EQ(got.type(), c.want.type()) << got.toString();
        EXPECT_TRUE(got == c.want) << got.toString();
    }
}
