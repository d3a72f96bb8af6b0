/*
 * Checks the value layer with tables of inputs and exact expected results. Dates go from text to
 * DateTime and back through their parts and ISO text, cells convert between types or throw, and
 * catalogue text becomes typed columns. The remaining tests pin down how the name helpers treat
 * bytes outside ASCII. The tests share no state, so they can run in any order.
 */
#include "platform/value/value.h"

#include <gtest/gtest.h>

using namespace tez;

TEST(DateTime, RoundTripsPartsAndText) {
    struct Case { const char *text; int y, mo, d, h, mi, s, ms; const char *iso; };
    const Case cases[] = {
        {"1900-01-01 00:00:00", 1900, 1, 1, 0, 0, 0, 0, "1900-01-01 00:00:00"},
        {"2026-12-21 14:05:09.003", 2026, 12, 21, 14, 5, 9, 3, "2026-12-21 14:05:09.003"},
        {"2024-02-29T23:59:59.9999", 2024, 2, 29, 23, 59, 59, 999, "2024-02-29 23:59:59.999"},
        {"2001.03.04", 2001, 3, 4, 0, 0, 0, 0, "2001-03-04 00:00:00"},
        {"1969-12-31 23:59", 1969, 12, 31, 23, 59, 0, 0, "1969-12-31 23:59:00"},
        // The database's own forms, read at fixed positions, and their near relations.
        {"2024-03-04 05:06:07.890", 2024, 3, 4, 5, 6, 7, 890, "2024-03-04 05:06:07.890"},
        {"0001-01-01 00:00:00.000", 1, 1, 1, 0, 0, 0, 0, "0001-01-01 00:00:00"},
        {"2024-03-04 05:06:07.8", 2024, 3, 4, 5, 6, 7, 800, "2024-03-04 05:06:07.800"},
        {" 2024-03-04 05:06:07 ", 2024, 3, 4, 5, 6, 7, 0, "2024-03-04 05:06:07"},
        {"2024-03-04T05:06:07.890", 2024, 3, 4, 5, 6, 7, 890, "2024-03-04 05:06:07.890"},
    };
    for (const auto &c : cases) {
        // The parsed value is compared with one built from numbers, so an error shared by parse
        // and toIso still shows. A fraction is cut, not rounded: .9999 gives 999 ms, while .8
        // gives 800. toIso leaves out a zero fraction.
        auto d = DateTime::parse(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(*d, DateTime::fromParts(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)) << c.text;
        EXPECT_EQ(d->toIso(), c.iso);
        auto p = d->parts();
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.msec, c.ms);
    }
    // A date may stand without a time, but an hour needs its minutes, so "2023-01-01 10" fails.
    for (const char *bad : {"", "2023-02-29", "2023-13-01", "2023-01-01 24:00", "x", "2023-01-01 10",
                            "2023-02-29 00:00:00", "2023-01-01 23:60:00", "2023-01-01 2x:00:00",
                            "2023-01-01 00:00:00.x00", "2023-01-01 00:00:60.000"})
        EXPECT_FALSE(DateTime::parse(bad)) << bad;
}

TEST(Cell, WholeNumbersStayExact) {
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; a detour through
    // double would change it.
    const std::int64_t big[] = {9223372036854775807LL, 9007199254740993LL,
                                8718968878589280256LL, 8718968878589280257LL};
    for (auto v : big) {
        Cell c(v);
        EXPECT_EQ(c.toString(), std::to_string(v));
        EXPECT_EQ(Cell(c.toString()).convertedTo(CellType::Int64).i64(), v);
    }
    // Doubles of this size lie 1024 apart, so these neighbours would compare equal if compared as
    // doubles.
    EXPECT_NE(Cell(big[2]), Cell(big[3]));
    EXPECT_THROW(Cell(std::int64_t{1} << 40).convertedTo(CellType::Int32), std::invalid_argument);
    EXPECT_THROW(Cell("12x").convertedTo(CellType::Int32), std::invalid_argument);
    // A conversion that would lose the fraction throws instead of rounding.
    EXPECT_THROW(Cell(1.5).convertedTo(CellType::Int64), std::invalid_argument);
    EXPECT_EQ(Cell("-12,25").convertedTo(CellType::Double).dbl(), -12.25);
    EXPECT_TRUE(Cell().convertedTo(CellType::Int32).isNull());
}

TEST(Schema, ParsesTheCatalogueLetters) {
    // For N the scale and precision choose the type: N(5,0) fits Int32, N(20,0) needs Int64, and
    // the scale of 2 in N(10,2) makes it Double.
    auto cols = parseSchema("dwUserID I, szUserID V(50), dLastLogin T, dlID N(20,0), "
                            "x N(5,0), f N(10,2), m M, b B, l L");
    ASSERT_EQ(cols.size(), 9u);
    EXPECT_EQ(cols[0].type, CellType::Int32);
    EXPECT_EQ(cols[1].width, 50);
    EXPECT_EQ(cols[2].type, CellType::DateTime);
    EXPECT_EQ(cols[3].type, CellType::Int64);
    EXPECT_EQ(cols[4].type, CellType::Int32);
    EXPECT_EQ(cols[5].type, CellType::Double);
    EXPECT_TRUE(cols[6].isMemo());
    EXPECT_EQ(cols[7].type, CellType::Double);
    EXPECT_EQ(cols[8].type, CellType::Bool);
    for (const char *bad : {"", "a", "a Q", "a V", "a V(x)", "a I(3)"})
        EXPECT_THROW(parseSchema(bad), std::invalid_argument) << bad;
}

TEST(Names, CaseOfAsciiLettersOnly) {
    struct Case { const char *a, *b; bool same; };
    const Case cases[] = {
        {"dwUserID", "DWUSERID", true},  {"TLOG0", "tlog0", true}, {"", "", true},
        {"ab", "abc", false},            {"a_b", "a-b", false},
        {"\xC5\x90", "\xC5\x91", false},  // Ő and ő: bytes outside ASCII compare as they are
    };
    for (const auto &c : cases) EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.same) << c.a << "/" << c.b;
    EXPECT_EQ(lowerAscii("SzUserID \xC5\x90"), "szuserid \xC5\x90");
    EXPECT_EQ(upperAscii("exec dbo.x"), "EXEC DBO.X");
}

// V(n) widths count characters: a two-, three- or four-byte character is one.
TEST(Names, Utf8LengthCountsCharactersNotBytes) {
    // The second accented case has six bytes but four characters.
    const std::pair<const char *, std::size_t> cases[] = {
        {"", 0}, {"abc", 3}, {"\xC5\x90rz\xC5\x91", 4}, {"\xE2\x82\xAC", 1}, {"a\xF0\x9F\x98\x80", 2},
    };
    for (const auto &[text, n] : cases) EXPECT_EQ(utf8Length(text), n) << text;
}
