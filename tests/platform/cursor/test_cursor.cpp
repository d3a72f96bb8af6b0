#include "fixture.h"

#include "platform/cursor/compare.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

using namespace tez;
using namespace tez::cursor;
using tez::cursor::test::make;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Maps each position, 0 to count() - 1, to its record number, so one list shows order and
// filtering together: keys 3, 1, 2 under an ascending tag give 1, 2, 0.
std::vector<int> visibleRecords(const Cursor &c) {
    std::vector<int> out;
    for (int p = 0; p < c.count(); ++p) out.push_back(c.recordAt(p));
    return out;
}

// value() takes a record number, not a position, so each position goes through recordAt first.
std::vector<std::string> visibleTexts(const Cursor &c, int col) {
    std::vector<std::string> out;
    for (int p = 0; p < c.count(); ++p) out.push_back(c.value(c.recordAt(p), col).toString());
    return out;
}

// Gives the number of the AppError that fn throws, or 0 when fn returns normally, so a missing
// throw shows as a failed comparison. Other exceptions pass through to the test framework.
int errorNumber(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const AppError &e) {
        return e.number();
    }
    return 0;
}

// Every test starts from the Hungarian order (which this machine's Qt gives through ICU).
class CursorTest : public ::testing::Test {
protected:
    void SetUp() override { setSortOrder(SortOrder::Hungarian); }
    // HungarianOrderAndByteFallback ends in Machine order; without this reset a test outside the
    // fixture could run under it.
    void TearDown() override { setSortOrder(SortOrder::Hungarian); }
};

} // namespace

// ---- Comparison rules --------------------------------------------------------------------

TEST(Comparison, ExactTextWithoutTrailingBlanks) {
    struct Case {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"abc", "ab", false}, {"ab", "abc", false}, {"ab  ", "ab", true}, {"ab", "ab   ", true},
        {"ab", "AB", false},  {" ab", "ab", false}, {"", "   ", true},    {"ab\t", "ab", false},
        {"\xc5\x91", "\xc3\xb6", false},  // ő and ö are different letters
    };
    // The three ways to ask for equality are held to one table. Only trailing blanks are ignored:
    // a tab or a leading blank counts, and a text of nothing but blanks equals the empty one.
    for (const Case &c : cases) {
        EXPECT_EQ(textEquals(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(compareText(c.a, c.b) == 0, c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(cellEquals(Cell(c.a), Cell(c.b)), c.equal);
    }
}

TEST(Comparison, CellsAcrossWidths) {
    EXPECT_TRUE(cellEquals(Cell(std::int32_t(5)), Cell(std::int64_t(5))));
    EXPECT_TRUE(cellEquals(Cell(2.0), Cell(std::int64_t(2))));
    EXPECT_FALSE(cellEquals(Cell(2.5), Cell(std::int64_t(2))));
    // Doubles of this size are 1024 apart, so both ids would round to the same double; whole
    // numbers have to be compared as whole numbers.
    EXPECT_FALSE(cellEquals(Cell(std::int64_t(8718968878589280256LL)),
                            Cell(std::int64_t(8718968878589280257LL))));
    // Null equals only null and is not taken for 0.
    EXPECT_FALSE(cellEquals(Cell(), Cell(std::int32_t(0))));
    EXPECT_TRUE(cellEquals(Cell(), Cell()));
    EXPECT_FALSE(cellEquals(Cell("1"), Cell(std::int32_t(1))));
}

TEST_F(CursorTest, HungarianOrderAndByteFallback) {
    // The expected list below holds for this order only, so the test stops here if SetUp did not
    // get it.
    ASSERT_EQ(sortOrder(), SortOrder::Hungarian);
    const std::vector<std::vector<Cell>> rows = {
        {Cell("csak")}, {Cell("cukor")}, {Cell("P\xc3\xa9ter")}, {Cell("\xc5\x90s")},
        {Cell("Orr")}, {Cell("\xc3\x96r")}, {Cell("dob")}, {Cell("ceruza")}};
    auto c = make("n V(20)", rows);
    c->addTag("n", "n");
    // c < cs < d; O < Ö < Ő < P
    EXPECT_THAT(visibleTexts(*c, 0),
                ElementsAre("ceruza", "cukor", "csak", "dob", "Orr", "\xc3\x96r", "\xc5\x90s",
                            "P\xc3\xa9ter"));

    EXPECT_EQ(setSortOrder(SortOrder::Machine), SortOrder::Machine);
    c->addTag("n", "n");  // rebuilt under the byte order
    // By bytes, upper-case ASCII comes before lower case, and the two accented capitals come last
    // by their lead bytes, C3 before C5.
    EXPECT_THAT(visibleTexts(*c, 0),
                ElementsAre("Orr", "P\xc3\xa9ter", "ceruza", "csak", "cukor", "dob",
                            "\xc3\x96r", "\xc5\x90s"));
    // "s" is 0x73 and "u" is 0x75, so the byte order reverses what the Hungarian order gave for
    // these two words.
    EXPECT_LT(compareText("csak", "cukor"), 0);
}

// Hungarian names of every kind a text tag meets: accents and long vowels, digraphs, letter
// case, leading and trailing blanks, blanks only, empty texts, nulls and equal texts (some
// equal only without their trailing blanks). The orders are pinned as they are: a faster
// tag or header-click sort must give exactly these, equal texts in record order.
TEST_F(CursorTest, TextTagsKeepTheHungarianOrderOfNames) {
    const std::vector<std::vector<Cell>> names = {
        {Cell("\xc3\x96" "d\xc3\xb6" "n")},
        {Cell("\xc3\xb6" "d\xc3\xb6" "n")},
        {Cell("Odon")},
        {Cell("Zsuzsa")},
        {Cell("zsuzsa ")},
        {Cell()},
        {Cell("Csaba")},
        {Cell("Cec\xc3\xad" "lia")},
        {Cell("")},
        {Cell("Anna")},
        {Cell("Anna   ")},
        {Cell("\xc3\x81" "gnes")},
        {Cell("agnes")},
        {Cell()},
        {Cell("\xc5\x90" "z")},
        {Cell("\xc3\x93" "zd")},
        {Cell(" B\xc3\xa9" "la")},
        {Cell("B\xc3\xa9" "la")},
        {Cell("Anna")},
        {Cell("   ")},
        {Cell("Gyula")},
        {Cell("Gy\xc5\x91" "z\xc5\x91")},
        {Cell("Gerg\xc5\x91")},
        {Cell("L\xc3\xa1" "szl\xc3\xb3")},
        {Cell("Lajos")},
        {Cell("Nyilas")},
        {Cell("N\xc3\xb3" "ra")},
        {Cell("\xc3\x89" "VA")},
        {Cell("\xc3\x89" "va")},
        {Cell("Eva")},
        {Cell("T\xc3\xb3" "th")},
        {Cell("Ty\xc3\xba" "k")},
        {Cell("Dzsenifer")},
        {Cell("D\xc3\xa1" "vid")},
        {Cell("anna")},
        {Cell("ANNA")},
        {Cell("\xc3\x96" "d\xc3\xb6" "n  ")},
        {Cell("Ede")},
        {Cell("\xc3\x89" "des")},
        {Cell("ed\xc3\xa9" "ny")}};
    struct Case {
        SortOrder order;
        bool descending;
        std::vector<int> records;
    };
    const Case cases[] = {
        {SortOrder::Hungarian, false, {5, 13, 8, 19, 16, 12, 11, 34, 9, 10, 18, 35, 17, 7, 6, 33, 32, 37, 39, 38,
                                       29, 28, 27, 22, 21, 20, 24, 23, 26, 25, 2, 15, 1, 0, 36, 14, 30, 31, 4, 3}},
        {SortOrder::Hungarian, true, {3, 4, 31, 30, 14, 0, 36, 1, 15, 2, 25, 26, 23, 24, 20, 21, 22, 27, 28, 29,
                                      38, 39, 37, 32, 33, 6, 7, 17, 35, 9, 10, 18, 34, 11, 12, 16, 8, 19, 5, 13}},
        {SortOrder::Machine, false, {5, 13, 8, 19, 16, 35, 9, 10, 18, 17, 7, 6, 32, 33, 37, 29, 22, 20, 21, 24,
                                     23, 25, 26, 2, 31, 30, 3, 12, 34, 39, 4, 11, 27, 38, 28, 15, 0, 36, 1, 14}},
        {SortOrder::Machine, true, {14, 1, 0, 36, 15, 28, 38, 27, 11, 4, 39, 34, 12, 3, 30, 31, 2, 26, 25, 23,
                                    24, 21, 20, 22, 29, 37, 33, 32, 6, 7, 17, 9, 10, 18, 35, 16, 8, 19, 5, 13}},
    };
    auto c = make("n V(20)", names);
    for (const Case &tc : cases) {
        SCOPED_TRACE(std::string(tc.order == SortOrder::Hungarian ? "Hungarian" : "machine") +
                     (tc.descending ? ", descending" : ""));
        ASSERT_EQ(setSortOrder(tc.order), tc.order);
        c->addTag("t", "n", tc.descending);
        EXPECT_EQ(visibleRecords(*c), tc.records);
    }
}

// Many rows drawn from a few names against a stable sort by the comparison rule itself:
// nulls first (last when descending), then compareText's order, equal texts in record order;
// in both sort orders and directions. Names that repeat a lot, and names that hardly repeat
// (numbered, most of them once, some twice or more) over more rows than a sample of them.
TEST_F(CursorTest, TextTagsMatchAStableSortByTheComparisonRule) {
    const char *stems[] = {"\xc3\x96" "d\xc3\xb6" "n", "\xc3\xb6" "d\xc3\xb6" "n", "Odon", "Zsuzsa", "zsuzsa  ",
                           "Csaba", "cukor", "", "   ", "Anna", "anna", "ANNA ", "\xc3\x81" "gnes",
                           "\xc5\x90" "z", " B\xc3\xa9" "la", "Gy\xc5\x91" "z\xc5\x91", "Nyilas", "Dzsenifer"};
    struct Case {
        const char *name;
        int rows;
        std::uint64_t numbers;  // 0: plain names mostly; else every name numbered below this
    };
    const Case cases[] = {{"names that repeat", 3000, 0}, {"names that hardly repeat", 70000, 400000}};
    for (const Case &tc : cases) {
        std::vector<std::vector<Cell>> rows;
        std::uint64_t x = 88172645463325252ULL;
        for (int r = 0; r < tc.rows; ++r) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            const std::size_t k = x % (std::size(stems) + 1);
            if (k == std::size(stems))
                rows.push_back({Cell()});
            else if (tc.numbers)
                rows.push_back({Cell(std::string(stems[k]) + " " + std::to_string((x >> 8) % tc.numbers) +
                                     ((x >> 40) % 3 == 0 ? "  " : ""))});
            else if (x % 5 == 0)  // a name with a number: more distinct values
                rows.push_back({Cell(std::string(stems[k]) + " " + std::to_string(x % 300))});
            else
                rows.push_back({Cell(stems[k])});
        }
        auto c = make("n V(30)", rows);
        for (SortOrder order : {SortOrder::Hungarian, SortOrder::Machine}) {
            ASSERT_EQ(setSortOrder(order), order);
            // The comparison rule's order of the non-null texts, each text's sort key made
            // once (a comparison at a time would take long on this many rows).
            std::vector<int> live;
            std::vector<std::string_view> texts;
            for (int r = 0; r < tc.rows; ++r)
                if (!c->isNull(r, 0)) live.push_back(r), texts.push_back(c->textValue(r, 0));
            std::vector<int> sorted;
            for (std::uint32_t p : sortedPositions(texts)) sorted.push_back(live[p]);
            for (const bool descending : {false, true}) {
                SCOPED_TRACE(std::string(tc.name) + (order == SortOrder::Hungarian ? ", Hungarian" : ", machine") +
                             (descending ? ", descending" : ""));
                c->addTag("t", "n", descending);
                std::vector<int> expected;
                for (int r = 0; r < tc.rows; ++r)
                    if (c->isNull(r, 0) && !descending) expected.push_back(r);
                if (!descending) {
                    expected.insert(expected.end(), sorted.begin(), sorted.end());
                } else {
                    // Runs of equal texts keep record order when the order turns round.
                    for (std::size_t b = sorted.size(); b > 0;) {
                        std::size_t a = b - 1;
                        while (a > 0 && textEquals(c->textValue(sorted[a - 1], 0), c->textValue(sorted[b - 1], 0))) --a;
                        expected.insert(expected.end(), sorted.begin() + static_cast<std::ptrdiff_t>(a),
                                        sorted.begin() + static_cast<std::ptrdiff_t>(b));
                        b = a;
                    }
                    for (int r = 0; r < tc.rows; ++r)
                        if (c->isNull(r, 0)) expected.push_back(r);
                }
                EXPECT_EQ(visibleRecords(*c), expected);
                // Neighbours in the tag are in compareText's order, equal ones in record order.
                const std::vector<int> got = visibleRecords(*c);
                for (std::size_t i = 1; i < got.size(); ++i) {
                    if (c->isNull(got[i - 1], 0) || c->isNull(got[i], 0)) continue;
                    const int k = compareText(c->textValue(got[i - 1], 0), c->textValue(got[i], 0));
                    ASSERT_TRUE(descending ? k >= 0 : k <= 0) << i;
                    if (k == 0) {
                        ASSERT_LT(got[i - 1], got[i]) << i;
                    }
                }
            }
        }
    }
}

TEST(Comparison, DistinctTextsKeepTheFirstOfEachWithoutTrailingBlanks) {
    struct Case {
        std::vector<std::string_view> texts;
        std::vector<std::string_view> distinct;
    } cases[] = {
        {{}, {}},
        {{"b", "a", "b  ", "a", "B"}, {"b", "a", "B"}},
        {{"", "   ", " x", "x "}, {"", " x", "x"}},
        {{"\xc3\xb6", "\xc5\x91", "\xc3\xb6 "}, {"\xc3\xb6", "\xc5\x91"}},
    };
    for (const Case &c : cases) EXPECT_EQ(distinctTexts(c.texts), c.distinct);
}

// The lazy order, asked place by place in a scattered order and then in order, gives the
// places of a full sort by the comparison rule.
TEST_F(CursorTest, ALazyTextOrderGivesTheSortedPlacesInAnyOrderOfAsking) {
    std::vector<std::string> words;
    std::uint64_t x = 88172645463325252ULL;
    const char *stems[] = {"\xc3\x96" "d\xc3\xb6" "n", "Odon", "csak", "cukor", "Anna", "anna", "\xc5\x90" "z", ""};
    for (int i = 0; i < 3000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        words.push_back(std::string(stems[x % 8]) + " " + std::to_string(x % 5000));
    }
    std::vector<std::string_view> views(words.begin(), words.end());
    const std::vector<std::string_view> distinct = distinctTexts(views);
    for (SortOrder order : {SortOrder::Hungarian, SortOrder::Machine}) {
        SCOPED_TRACE(order == SortOrder::Hungarian ? "Hungarian" : "machine");
        ASSERT_EQ(setSortOrder(order), order);
        const std::vector<std::uint32_t> sorted = sortedPositions(distinct);
        LazyTextOrder lazy(distinct);
        ASSERT_EQ(lazy.size(), distinct.size());
        for (std::uint32_t k = 0; k < lazy.size(); ++k) {
            const std::uint32_t p = static_cast<std::uint32_t>((std::uint64_t(k) * 7919) % lazy.size());
            ASSERT_EQ(lazy.at(p), sorted[p]) << p;
        }
        for (std::uint32_t p = 0; p < lazy.size(); ++p) ASSERT_EQ(lazy.at(p), sorted[p]) << p;
        LazyTextOrder fromTheEnd(distinct);
        EXPECT_EQ(fromTheEnd.at(lazy.size() - 1), sorted.back());
        EXPECT_EQ(fromTheEnd.at(0), sorted.front());
    }
}

// Texts made of Hungarian syllables (accented vowels, the digraphs and their doubled forms,
// every case), with leading and trailing blanks, digits and signs, empty texts and many
// equal ones: the sort of many texts against the collator's own comparison, pair by pair.
std::vector<std::string> hungarianTexts(std::size_t n, std::uint64_t seed) {
    const char *parts[] = {"a", "\xc3\xa1", "e", "\xc3\xa9", "i", "\xc3\xad", "o", "\xc3\xb3", "\xc3\xb6",
                           "\xc5\x91", "u", "\xc3\xba", "\xc3\xbc", "\xc5\xb1", "b", "c", "cs", "ccs", "Cs",
                           "CS", "cS", "d", "dz", "dzs", "Dzs", "DZS", "g", "gy", "ggy", "Gy", "l", "ly",
                           "lly", "Ly", "n", "ny", "nny", "Ny", "NY", "s", "sz", "ssz", "Sz", "SZ", "t",
                           "ty", "tty", "Ty", "z", "zs", "zzs", "Zs", "ZS", "k", "r", "m", "\xc3\x81",
                           "\xc3\x89", "\xc3\x96", "\xc5\x90", "\xc3\x9c", "\xc5\xb0", "O", "U", "-", "'",
                           ".", "0", "7", "12", " ", "x", "q", "w", "y",
                           // combining marks, in and out of their canonical order
                           "a\xcc\x81", "o\xcc\x88\xcc\x8b", "e\xcc\xa3\xcc\x81", "e\xcc\x81\xcc\xa3"};
    std::vector<std::string> out;
    out.reserve(n);
    std::uint64_t x = seed;
    auto next = [&] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17, x; };
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t r = next();
        if (r % 23 == 0 && !out.empty()) {  // a text met before, maybe with other blanks after it
            out.push_back(out[next() % out.size()] + (r % 2 ? "  " : ""));
            continue;
        }
        std::string t;
        if (r % 17 == 0) t = " ";
        if (r % 29 == 0) t += "  ";
        const std::size_t len = r % 101 == 0 ? 0 : 1 + (r >> 8) % 9;
        for (std::size_t k = 0; k < len; ++k) t += parts[next() % std::size(parts)];
        if ((r >> 20) % 13 == 0) t += "   ";
        out.push_back(std::move(t));
    }
    return out;
}

// Over 120,000 generated texts the order of the sorts (ascending, descending, the lazy order
// of the distinct ones, a tag with nulls) is the collator's: neighbours in compareText's
// (QCollator::compare's) order, equal texts in their own order.
TEST_F(CursorTest, TextSortsKeepTheCollatorsOrderOverManyHungarianTexts) {
    const std::vector<std::string> words = hungarianTexts(120000, 88172645463325252ULL);
    std::vector<std::string_view> texts(words.begin(), words.end());
    auto checkOrder = [&](const std::vector<std::uint32_t> &order, bool descending) {
        ASSERT_EQ(order.size(), texts.size());
        std::vector<bool> seen(texts.size());
        for (std::uint32_t p : order) {
            ASSERT_FALSE(seen[p]);
            seen[p] = true;
        }
        for (std::size_t i = 1; i < order.size(); ++i) {
            const int k = compareText(texts[order[i - 1]], texts[order[i]]);
            ASSERT_TRUE(descending ? k >= 0 : k <= 0)
                << i << ": \"" << texts[order[i - 1]] << "\" / \"" << texts[order[i]] << "\"";
            if (k == 0) {
                ASSERT_LT(order[i - 1], order[i]) << i;
            }
        }
    };
    for (SortOrder order : {SortOrder::Hungarian, SortOrder::Machine}) {
        SCOPED_TRACE(order == SortOrder::Hungarian ? "Hungarian" : "machine");
        ASSERT_EQ(setSortOrder(order), order);
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(descending ? "descending" : "ascending");
            checkOrder(sortedPositions(texts, descending), descending);
        }
        // Mostly distinct texts and texts that repeat take different ways: both are checked.
        std::vector<std::string_view> repeating;
        for (std::size_t i = 0; i < texts.size(); ++i) repeating.push_back(texts[i % 5000]);
        std::swap(texts, repeating);
        checkOrder(sortedPositions(texts), false);
        std::swap(texts, repeating);

        const std::vector<std::string_view> distinct = distinctTexts(texts);
        const std::vector<std::uint32_t> sorted = sortedPositions(distinct);
        LazyTextOrder lazy(distinct);
        for (std::uint32_t p = 0; p < lazy.size(); p += 97) ASSERT_EQ(lazy.at(p), sorted[p]) << p;
        for (std::size_t i = 1; i < sorted.size(); ++i)
            ASSERT_LT(compareText(distinct[sorted[i - 1]], distinct[sorted[i]]), 0) << i;
    }
    ASSERT_EQ(setSortOrder(SortOrder::Hungarian), SortOrder::Hungarian);
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < 20000; ++i)
        rows.push_back({i % 31 == 0 ? Cell() : Cell(words[i])});
    auto c = make("n V(40)", rows);
    c->addTag("t", "n");
    const std::vector<int> got = visibleRecords(*c);
    std::size_t nulls = 0;
    while (nulls < got.size() && c->isNull(got[nulls], 0)) ++nulls;
    EXPECT_EQ(nulls, (rows.size() + 30) / 31);
    for (std::size_t i = nulls + 1; i < got.size(); ++i) {
        const int k = compareText(c->textValue(got[i - 1], 0), c->textValue(got[i], 0));
        ASSERT_TRUE(k < 0 || (k == 0 && got[i - 1] < got[i])) << i;
    }
}

// The other direction on the same column, the header's second click, turns the built order
// round: the same order as a tag built afresh in that direction (equal keys in record order,
// nulls at the other end), also after edits moved rows within the tag, and back again.
TEST_F(CursorTest, TheOtherDirectionOfATagIsTheOrderBuiltAfresh) {
    std::vector<std::vector<Cell>> rows;
    std::uint64_t x = 88172645463325252ULL;
    const std::vector<std::string> words = hungarianTexts(3000, 42);
    for (std::size_t r = 0; r < 3000; ++r) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const bool null = x % 11 == 0;
        rows.push_back({null ? Cell() : Cell(static_cast<std::int32_t>(x % 40) - 20),
                        null ? Cell() : Cell(words[r % 400]),
                        null ? Cell() : Cell(static_cast<double>(x % 7) / 2),
                        Cell(words[r]),
                        // keys that are all different but for the nulls
                        r % 13 == 5 ? Cell() : Cell(static_cast<std::int32_t>((r * 7) % 3001)),
                        r % 17 == 3 ? Cell() : Cell("N\xc3\xa9v " + std::to_string((r * 11) % 3001))});
    }
    const char *schema = "i I, t V(40), d B, u V(40), k I, v V(20)";
    auto c = make(schema, rows);
    auto fresh = [&](int col, bool descending) {
        std::vector<std::vector<Cell>> now;
        for (int r = 0; r < c->recordCount(); ++r)
            now.push_back({c->value(r, 0), c->value(r, 1), c->value(r, 2), c->value(r, 3),
                           c->value(r, 4), c->value(r, 5)});
        auto other = make(schema, now);
        other->addTag("fresh", col, descending);
        return visibleRecords(*other);
    };
    for (int col = 0; col < 6; ++col) {
        SCOPED_TRACE(col);
        c->addTag("sort", col);
        c->addTag("sort", col, true);
        EXPECT_EQ(visibleRecords(*c), fresh(col, true));
        c->addTag("sort", col, false);
        EXPECT_EQ(visibleRecords(*c), fresh(col, false));
        c->addTag("sort", col, true);
        EXPECT_EQ(visibleRecords(*c), fresh(col, true));
        // Edits move rows within the tag; the turn then starts from the order kept up to date.
        c->setValue(7, col, c->value(8, col));
        c->setValue(9, col, Cell());
        c->addTag("sort", col, false);
        EXPECT_EQ(visibleRecords(*c), fresh(col, false));
        c->addTag("sort", col, true);
        EXPECT_EQ(visibleRecords(*c), fresh(col, true));
        c->dropTag("sort");
    }
}

// ---- Exact 64-bit ids --------------------------------------------------------------------

TEST_F(CursorTest, BigIdsStayDistinctThroughLoadTagSeekAndCommit) {
    // A step that went through double would merge a and b, so each stage is checked in turn: the
    // stored value, the tag order, the seek, and the originals after an edit.
    const std::int64_t a = 8718968878589280256LL, b = 8718968878589280257LL;
    // The second arrives as text, as some drivers give numerics.
    auto c = make("dlID N(20,0), bCount I",
                  {{Cell(b), Cell(std::int32_t(1))}, {Cell("8718968878589280256"), Cell(std::int32_t(2))}});
    ASSERT_EQ(c->column(0).type, CellType::Int64);
    EXPECT_EQ(c->value(0, 0).i64(), b);
    EXPECT_EQ(c->value(1, 0).i64(), a);

    c->addTag("id", "dlID");
    // b was loaded first, as record 0, so the smaller a must come before it. Merged keys would tie
    // and stay in load order, 0, 1.
    EXPECT_THAT(visibleRecords(*c), ElementsAre(1, 0));
    ASSERT_TRUE(c->seek(Cell(b)));
    EXPECT_EQ(c->record(), 0);
    ASSERT_TRUE(c->seek(Cell(a)));
    EXPECT_EQ(c->record(), 1);
    // This id rounds to the same double as the other two, so a hit here would mean that keys are
    // compared inexactly.
    EXPECT_FALSE(c->seek(Cell(std::int64_t(8718968878589280258LL))));
    EXPECT_TRUE(c->eof());

    // Only bCount is edited; the originals of the id column must still tell the two pending rows
    // apart.
    c->setValue(0, 1, Cell(std::int32_t(10)));
    c->setValue(1, 1, Cell(std::int32_t(20)));
    ASSERT_THAT(c->pendingRecords(), ElementsAre(0, 1));
    EXPECT_EQ(c->original(0, 0).i64(), b);
    EXPECT_EQ(c->original(1, 0).i64(), a);
    EXPECT_EQ(c->value(0, 0).toString(), "8718968878589280257");
}

// ---- Index tags --------------------------------------------------------------------------

TEST_F(CursorTest, TagsKeepEqualKeysInLoadOrder) {
    auto c = make("k I, t V(10)", {{Cell(2), Cell("a")}, {Cell(1), Cell("b")}, {Cell(2), Cell("c")},
                                   {Cell(1), Cell("d")}, {Cell(2), Cell("e")}, {Cell(), Cell("f")}});
    c->addTag("id", "k");
    // The keys by record are 2, 1, 2, 1, 2, null, so the null (5) is followed by the ones (1, 3)
    // and the twos (0, 2, 4).
    EXPECT_THAT(visibleRecords(*c), ElementsAre(5, 1, 3, 0, 2, 4));  // null first
    c->addTag("down", "k", true);
    // This is not the ascending list reversed, which would be 4, 2, 0, 3, 1, 5: the null goes
    // last, but equal keys stay in load order.
    EXPECT_THAT(visibleRecords(*c), ElementsAre(0, 2, 4, 1, 3, 5));
    // addTag also makes the new tag the current order.
    EXPECT_EQ(c->order(), "down");
    c->setOrder("ID");  // tag names without regard to case
    EXPECT_EQ(c->order(), "id");
    EXPECT_EQ(errorNumber([&] { c->setOrder("nope"); }), errnum::kTagNotFound);
}

// The tags of whole-number, date-time, numeric and logical keys against a plain stable sort
// of the same values: enough rows that the radix sort runs, keys of every sign and width,
// many ties, nulls, and input already in order or in reverse order.
TEST_F(CursorTest, NumericTagsMatchAStableSortOfTheirKeys) {
    struct Case {
        const char *name;
        const char *schema;
        // Gets both the row number and a random word, so a case can give keys already in order as
        // well as scattered ones.
        std::function<Cell(int row, std::uint64_t random)> value;
    };
    const std::int64_t lo = INT64_MIN, hi = INT64_MAX;
    const std::vector<Case> cases = {
        {"int32 of both signs, ties", "k I",
         [](int, std::uint64_t x) { return Cell(static_cast<std::int32_t>(x % 2001) - 1000); }},
        {"int32 extremes", "k I",
         [](int, std::uint64_t x) {
             const std::int32_t v[] = {INT32_MIN, INT32_MAX, -1, 0, 1, INT32_MIN + 1};
             return Cell(v[x % 6]);
         }},
        {"int64 extremes and big ids", "k N(20,0)",
         [&](int, std::uint64_t x) {
             const std::int64_t v[] = {lo, hi, -1, 0, 1, lo + 1, hi - 1,
                                       8718968878589280256LL, 8718968878589280257LL,
                                       -8718968878589280256LL};
             // Remainders 0 to 9 pick one of the ten listed values; remainder 10 takes the whole
             // random word as a signed key.
             return x % 11 == 10 ? Cell(static_cast<std::int64_t>(x)) : Cell(v[x % 11]);
         }},
        {"int64 already in order", "k N(20,0)",
         [](int r, std::uint64_t) { return Cell(static_cast<std::int64_t>(r / 3) - 500); }},
        {"int64 in reverse order", "k N(20,0)",
         [](int r, std::uint64_t) { return Cell(static_cast<std::int64_t>(-r)); }},
        {"date-times before and after 1970, nulls", "k T",
         [](int, std::uint64_t x) {
             if (x % 7 == 0) return Cell();
             // The values run from -2208988800000 to 1791011199999, so the keys lie on both sides
             // of zero.
             return Cell(DateTime{static_cast<std::int64_t>(x % 4000000000000ULL) -
                                  2208988800000LL});
         }},
        {"doubles with zeros of both signs", "k B",
         [](int, std::uint64_t x) {
             // -0.0 and 0.0 compare equal, so they must tie and stay in record order; a sort on
             // their raw bits would separate them.
             const double v[] = {-0.0, 0.0, -1.5, 1.5, 1e300, -1e300, 2.25};
             return Cell(v[x % 7]);
         }},
        {"logical with nulls", "k L",
         [](int, std::uint64_t x) { return x % 3 == 2 ? Cell() : Cell(x % 3 == 1); }},
    };
    for (const Case &tc : cases) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::string(tc.name) + (descending ? ", descending" : ""));
            std::vector<std::vector<Cell>> rows;
            std::uint64_t x = 88172645463325252ULL;
            // With 3000 rows over the 2001 values of the first case, ties are certain there.
            for (int r = 0; r < 3000; ++r) {
                // One xorshift step. The state must not start at zero, which would give zero for
                // ever, and the fixed start gives the same keys in every run, so a failure can be
                // repeated.
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                rows.push_back({tc.value(r, x)});
            }
            auto c = make(tc.schema, rows);
            c->addTag("t", "k", descending);
            // The expected order: nulls first (last when descending), then the keys, equal
            // keys in record order.
            std::vector<int> expected(rows.size());
            std::iota(expected.begin(), expected.end(), 0);
            auto less = [&](int a, int b) {
                const Cell va = c->value(a, 0), vb = c->value(b, 0);
                // Null comes before every value, and two nulls give false both ways, as a strict
                // ordering needs for equal elements.
                if (va.isNull() || vb.isNull()) return va.isNull() && !vb.isNull();
                if (va.type() == CellType::DateTime) return va.dateTime() < vb.dateTime();
                if (va.type() == CellType::Int64) return va.i64() < vb.i64();
                return *va.toDouble() < *vb.toDouble();
            };
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                // Swapping the arguments turns the order round but leaves ties in record order;
                // reversing an ascending result would turn the ties round as well.
                return descending ? less(b, a) : less(a, b);
            });
            EXPECT_EQ(visibleRecords(*c), expected);
        }
    }
}

TEST_F(CursorTest, DropTagsRemovesExtraTagsAndSeekMissesToEof) {
    auto c = make("user_id I, login_id V(50)",
                  {{Cell(3), Cell("zoli")}, {Cell(1), Cell("anna")}, {Cell(2), Cell("bela")}});
    c->addTag("id", "user_id");
    c->addTag("login_id", "login_id");  // a screen's extra tag
    // seek looks in the current tag, which is login_id because it was added last.
    ASSERT_TRUE(c->seek(Cell("bela   ")));  // trailing blanks do not count
    EXPECT_EQ(c->record(), 2);
    EXPECT_FALSE(c->seek(Cell("bel")));  // exact: no nearest row
    EXPECT_TRUE(c->eof());
    // A miss does not keep the row found before: the pointer goes past the end, where record()
    // gives -1.
    EXPECT_EQ(c->record(), -1);

    // What reindex does: drop every tag, build the key tag again.
    c->dropTags();
    EXPECT_TRUE(c->tagNames().empty());
    // With no tag left, positions follow the record numbers again.
    EXPECT_THAT(visibleRecords(*c), ElementsAre(0, 1, 2));
    c->addTag("id", "user_id");
    EXPECT_THAT(c->tagNames(), ElementsAre("id"));
    EXPECT_THAT(visibleRecords(*c), ElementsAre(1, 2, 0));
    EXPECT_FALSE(c->seek(Cell("anna")));  // a text key on an int tag is no key
    EXPECT_TRUE(c->eof());
}

TEST_F(CursorTest, SeekFollowsEditsAndSkipsHiddenRows) {
    auto c = make("k I, v I", {{Cell(1), Cell(10)}, {Cell(2), Cell(20)}, {Cell(2), Cell(30)}});
    c->addTag("id", "k");
    // Changes the key of a row that the tag already holds. The old key must no longer be found and
    // the new one must be, with no second addTag.
    c->setValue(0, 0, Cell(5));
    EXPECT_FALSE(c->seek(Cell(1)));
    ASSERT_TRUE(c->seek(Cell(5)));
    EXPECT_EQ(c->record(), 0);
    const int added = c->appendRow();
    // The new row enters the tag with the default key 0 and comes to 7 by an edit, so it has to be
    // moved within the tag too.
    c->setValue(added, 0, Cell(7));
    ASSERT_TRUE(c->seek(Cell(7)));
    EXPECT_EQ(c->record(), added);

    c->setFilter([](const Cursor &cur, int r) { return cur.intValue(r, 1) != 20; });
    ASSERT_TRUE(c->seek(Cell(2)));  // the first row of key 2 is filtered out
    EXPECT_EQ(c->record(), 2);
    EXPECT_EQ(c->findRecord(Cell(2)), 1);  // a lookup ignores the filter...
    EXPECT_EQ(c->record(), 2);             // ...and leaves the pointer
    // Of the two rows with key 2, record 1 is hidden by the filter and record 2 is now deleted, so
    // the seek has nothing left to land on.
    c->deleteRecord(2);
    EXPECT_FALSE(c->seek(Cell(2)));
    c->deleteRecord(1);
    EXPECT_EQ(c->findRecord(Cell(2), "ID"), -1);  // but not deleted rows
    // An unknown tag name gives -1 here, whereas setOrder throws kTagNotFound for one.
    EXPECT_EQ(c->findRecord(Cell(2), "nope"), -1);
}

// ---- Filters -----------------------------------------------------------------------------

TEST_F(CursorTest, TwoFilterLayersAndDeletedRows) {
    std::vector<std::vector<Cell>> rows;
    // n equals the record number, so the expected record lists below can be read as values of n.
    for (int i = 0; i < 10; ++i) rows.push_back({Cell(i), Cell(i % 2 ? "odd" : "even")});
    auto c = make("n I, kind V(10)", rows);
    const auto odd = [](const Cursor &cur, int r) { return cur.textValue(r, 1) == "odd"; };
    const auto big = [](const Cursor &cur, int r) { return cur.intValue(r, 0) >= 5; };

    c->setFilter(odd);
    EXPECT_THAT(visibleRecords(*c), ElementsAre(1, 3, 5, 7, 9));
    c->setColumnConditions(big);  // ANDed to the screen's filter
    EXPECT_THAT(visibleRecords(*c), ElementsAre(5, 7, 9));
    c->clearColumnConditions();   // back to the screen's filter
    EXPECT_THAT(visibleRecords(*c), ElementsAre(1, 3, 5, 7, 9));
    c->setColumnConditions(big);
    // Passing 0, 1 and 2 shows that the condition n >= 5 went with the old filter; had it stayed,
    // no row would be left.
    c->setFilter([](const Cursor &cur, int r) { return cur.intValue(r, 0) < 3; });  // replaces both
    EXPECT_FALSE(c->hasColumnConditions());
    EXPECT_THAT(visibleRecords(*c), ElementsAre(0, 1, 2));

    c->deleteRecord(1);
    EXPECT_THAT(visibleRecords(*c), ElementsAre(0, 2));
    EXPECT_EQ(c->count(), 2);
    // liveCount leaves out deleted rows but ignores the filter: 10 - 1 = 9, while count() gives
    // the two rows that also pass.
    EXPECT_EQ(c->liveCount(), 9);
    std::vector<int> scanned;
    c->scan([&](int r) { scanned.push_back(r); });  // ignores the filter, not the deletion
    EXPECT_THAT(scanned, ElementsAre(0, 2, 3, 4, 5, 6, 7, 8, 9));
    c->clearFilter();
    EXPECT_EQ(c->count(), 9);
    // No filter is set any more, so it is the deletion alone that makes record 1 fail.
    EXPECT_FALSE(c->passes(1));
}

TEST_F(CursorTest, AFailingFilterLeavesTheOldOne) {
    auto c = make("n I", {{Cell(1)}, {Cell(2)}});
    c->setFilter([](const Cursor &cur, int r) { return cur.intValue(r, 0) == 2; });
    // Asking for the text of a whole-number column throws while setFilter is trying the new
    // filter. The result of the old filter must still stand after that.
    EXPECT_THROW(c->setFilter([](const Cursor &cur, int r) { return cur.textValue(r, 0).empty(); }),
                 AppError);
    EXPECT_THAT(visibleRecords(*c), ElementsAre(1));
}

// A row edited out of the filter stays while the pointer is on it and leaves the list when the
// pointer leaves it; the pointer keeps the row it moved to, as after a delete.
TEST_F(CursorTest, ARowEditedOutOfTheFilterLeavesWhenThePointerLeaves) {
    struct Case {
        const char *what;
        bool columnLayer;   // the filter as the grid's column conditions instead of the screen's
        int newGroup;       // the value written into row 1's group
        bool failWrite;     // the leave-row write fails and reverts the row
        int move;           // 1: next row, -1: previous row, 0: no move
        std::vector<int> visibleAfter;
        int recordAfter;
        int positionAfter;
    };
    const Case cases[] = {
        {"moved on", false, 9, false, 1, {0, 2, 3}, 2, 1},
        {"moved back", false, 9, false, -1, {0, 2, 3}, 0, 0},
        {"column conditions", true, 9, false, 1, {0, 2, 3}, 2, 1},
        {"still meets the filter", false, 1, false, 1, {0, 1, 2, 3}, 2, 2},
        {"write failed, row reverted", false, 9, true, 1, {0, 1, 2, 3}, 2, 2},
        {"pointer still on it", false, 9, false, 0, {0, 1, 2, 3}, 1, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Records 0 to 3 in group 1, record 4 in group 2.
        auto c = make("id I, grp I", {{Cell(1), Cell(1)}, {Cell(2), Cell(1)}, {Cell(3), Cell(1)},
                                      {Cell(4), Cell(1)}, {Cell(5), Cell(2)}});
        const Predicate groupOne = [](const Cursor &cur, int r) { return cur.intValue(r, 1) == 1; };
        if (k.columnLayer)
            c->setColumnConditions(groupOne);
        else
            c->setFilter(groupOne);
        c->setLeaveRowHandler([&](Cursor &cur, int r) {
            if (k.failWrite)
                cur.revertRow(r);
            else
                cur.markCommitted(r);
        });
        int moves = 0;
        QObject::connect(c.get(), &Cursor::currentChanged, [&](int) { ++moves; });
        c->goToPosition(1);
        c->setField("grp", Cell(k.newGroup));
        EXPECT_THAT(visibleRecords(*c), ElementsAre(0, 1, 2, 3));  // not under the operator's hands
        moves = 0;
        if (k.move != 0) c->skip(k.move);
        EXPECT_THAT(visibleRecords(*c), ElementsAreArray(k.visibleAfter));
        EXPECT_EQ(c->record(), k.recordAfter);
        EXPECT_EQ(c->position(), k.positionAfter);
        EXPECT_EQ(c->recordAt(c->position()), c->record());
        if (k.move != 0) {
            EXPECT_GE(moves, 1);
        }
        EXPECT_FALSE(c->bof());
        EXPECT_FALSE(c->eof());
    }
}

// ---- Row states --------------------------------------------------------------------------

TEST_F(CursorTest, RowStateTransitions) {
    // One path through the row states, run on a fresh cursor of three loaded rows. Deleting or
    // reverting a New row ends in Gone with nothing pending, while deleting a loaded row stays
    // pending until it is committed or reverted.
    struct Case {
        const char *name;
        std::function<int(Cursor &)> act;  // gives the record it is about
        RowState state;
        std::vector<int> pending;
        // The expected count(): the three loaded rows, plus one added, less one deleted; a
        // committed insert therefore gives 4.
        int visible;
        Cell original;  // of column v
        Cell value;     // of column v, when the record still shows
    };
    const std::vector<Case> cases = {
        {"change", [](Cursor &c) { c.setValue(0, 1, Cell("x")); return 0; },
         RowState::Changed, {0}, 3, Cell("a"), Cell("x")},
        {"same value is no change", [](Cursor &c) { c.setValue(0, 1, Cell("a")); return 0; },
         RowState::Clean, {}, 3, Cell("a"), Cell("a")},
        {"insert", [](Cursor &c) { return c.appendRow(); },
         RowState::New, {3}, 4, Cell(), Cell("")},
        {"delete", [](Cursor &c) { c.deleteRecord(1); return 1; },
         RowState::Deleted, {1}, 2, Cell("b"), Cell("b")},
        {"change then delete", [](Cursor &c) { c.setValue(1, 1, Cell("y")); c.deleteRecord(1); return 1; },
         RowState::Deleted, {1}, 2, Cell("b"), Cell("y")},
        {"insert then delete", [](Cursor &c) { int r = c.appendRow(); c.deleteRecord(r); return r; },
         RowState::Gone, {}, 3, Cell(), Cell("")},
        {"revert change", [](Cursor &c) { c.setValue(0, 1, Cell("x")); c.revertRow(0); return 0; },
         RowState::Clean, {}, 3, Cell("a"), Cell("a")},
        {"revert insert", [](Cursor &c) { int r = c.appendRow(); c.revertRow(r); return r; },
         RowState::Gone, {}, 3, Cell(), Cell("")},
        {"revert delete", [](Cursor &c) { c.setValue(1, 1, Cell("y")); c.deleteRecord(1); c.revertRow(1); return 1; },
         RowState::Clean, {}, 3, Cell("b"), Cell("b")},
        {"revert all", [](Cursor &c) {
             // Leaves one changed, one deleted and one appended row before reverting. The case
             // looks at record 1, while the empty pending list and the count of 3 cover the other
             // two.
             c.setValue(0, 1, Cell("x")); c.deleteRecord(1); c.appendRow(); c.revertAll(); return 1; },
         RowState::Clean, {}, 3, Cell("b"), Cell("b")},
        {"commit change", [](Cursor &c) { c.setValue(0, 1, Cell("x")); c.markCommitted(0); return 0; },
         RowState::Clean, {}, 3, Cell("x"), Cell("x")},
        {"commit insert", [](Cursor &c) { int r = c.appendRow(); c.setValue(r, 1, Cell("n")); c.markCommitted(r); return r; },
         RowState::Clean, {}, 4, Cell("n"), Cell("n")},
        {"commit delete", [](Cursor &c) { c.deleteRecord(2); c.markCommitted(2); return 2; },
         RowState::Gone, {}, 2, Cell(), Cell("c")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto c = make("id I, v V(10)", {{Cell(1), Cell("a")}, {Cell(2), Cell("b")}, {Cell(3), Cell("c")}});
        // An appended row gets its number only inside the act, so the act returns the record that
        // the checks are about.
        const int r = k.act(*c);
        EXPECT_EQ(c->rowState(r), k.state);
        EXPECT_EQ(c->pendingRecords(), k.pending);
        EXPECT_EQ(c->count(), k.visible);
        // The original is the last loaded or committed value, and null for a row that is New or
        // Gone. value() can still be read on a deleted row: "change then delete" has the original
        // "b" and the value "y".
        EXPECT_TRUE(cellEquals(c->original(r, 1), k.original)) << c->original(r, 1).toString();
        EXPECT_TRUE(cellEquals(c->value(r, 1), k.value)) << c->value(r, 1).toString();
    }
}

// The count of loaded rows holding a key follows the originals, not the edits, and is the
// same through a tag on the column (ascending or descending) and without one.
TEST_F(CursorTest, OriginalCountFollowsTheLoadedValues) {
    struct Case {
        const char *name;
        std::function<void(Cursor &)> act;
        int ofKey7;  // loaded rows holding 7
        int ofKey8;
    };
    // Records 0, 1, 3 hold 7; record 2 holds 8.
    const std::vector<Case> cases = {
        {"as loaded", [](Cursor &) {}, 3, 1},
        {"a key changed away counts where it was loaded",
         [](Cursor &c) { c.setValue(0, 0, Cell(8)); }, 3, 1},
        {"a key changed to it does not count", [](Cursor &c) { c.setValue(2, 0, Cell(7)); }, 3, 1},
        {"a pending deletion counts", [](Cursor &c) { c.deleteRecord(1); }, 3, 1},
        {"a committed deletion does not",
         [](Cursor &c) { c.deleteRecord(1); c.markCommitted(1); }, 2, 1},
        {"a new row does not", [](Cursor &c) { c.setValue(c.appendRow(), 0, Cell(8)); }, 3, 1},
        {"a committed new row does",
         [](Cursor &c) { int r = c.appendRow(); c.setValue(r, 0, Cell(8)); c.markCommitted(r); }, 3, 2},
        {"a committed change moves it",
         [](Cursor &c) { c.setValue(0, 0, Cell(8)); c.markCommitted(0); }, 2, 2},
        {"the filter does not count",
         [](Cursor &c) { c.setFilter([](const Cursor &, int r) { return r == 2; }); }, 3, 1},
    };
    // The empty name means no tag at all, so the same counts must come out of the plain rows, an
    // ascending tag and a descending tag.
    for (const char *tag : {"", "id", "desc"}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.name) + " / tag " + tag);
            auto c = make("k I, v V(10)", {{Cell(7), Cell("a")}, {Cell(7), Cell("b")},
                                           {Cell(8), Cell("c")}, {Cell(7), Cell("d")}});
            if (*tag) c->addTag(tag, "k", std::string(tag) == "desc");
            k.act(*c);
            EXPECT_EQ(c->originalCount(0, Cell(7)), k.ofKey7);
            // The column holds 32-bit numbers and the key is a 64-bit one; the width must not
            // matter, with or without a tag.
            EXPECT_EQ(c->originalCount(0, Cell(std::int64_t(8))), k.ofKey8);
            EXPECT_EQ(c->originalCount(0, Cell(9)), 0);
            // The third argument caps the count: three rows holding 7 give 2 under a limit of 2.
            EXPECT_EQ(c->originalCount(0, Cell(7), 2), std::min(k.ofKey7, 2));
        }
    }
    // Texts equal as the comparison rules say; null counts as a value of its own.
    auto t = make("s V(10)", {{Cell("ab")}, {Cell("ab  ")}, {Cell("AB")}, {Cell()}});
    // "ab" and "ab  " are one value and "AB" is another, which makes 2; the answer must be the
    // same once the column has a tag.
    EXPECT_EQ(t->originalCount(0, Cell("ab")), 2);
    EXPECT_EQ(t->originalCount(0, Cell()), 1);
    t->addTag("id", "s");
    EXPECT_EQ(t->originalCount(0, Cell("ab")), 2);
    EXPECT_EQ(t->originalCount(0, Cell()), 1);
}

TEST_F(CursorTest, RevertedDeletionComesBackInPlace) {
    auto c = make("k I", {{Cell(3)}, {Cell(1)}, {Cell(2)}});
    c->addTag("id", "k");
    // The tag order is records 1, 2, 0, so position 1 is record 2.
    c->goToPosition(1);  // key 2, record 2
    c->deleteRow();
    EXPECT_EQ(c->record(), 2);  // still on it, hidden
    EXPECT_FALSE(c->eof());
    c->revertRow(2);
    EXPECT_THAT(visibleRecords(*c), ElementsAre(1, 2, 0));
    // The pointer never left record 2, and its position is right again now that the row is back
    // between keys 1 and 3.
    EXPECT_EQ(c->position(), 1);
}

TEST_F(CursorTest, AppendsDefaultsAndRefusesBadValues) {
    auto c = make("i I, n N(14,0), f B, t V(5), d T, l L", {});
    const int r = c->appendRow();
    EXPECT_EQ(c->value(r, 0), Cell(std::int32_t(0)));
    EXPECT_EQ(c->value(r, 1), Cell(std::int64_t(0)));
    EXPECT_EQ(c->value(r, 2), Cell(0.0));
    EXPECT_EQ(c->value(r, 3), Cell(""));
    // A date-time column starts as null, where the other types here start as zero, empty or false.
    EXPECT_TRUE(c->value(r, 4).isNull());
    EXPECT_EQ(c->value(r, 5), Cell(false));
    EXPECT_EQ(errorNumber([&] { c->setValue(r, 0, Cell("abc")); }), errnum::kDataTypeMismatch);
    // 2^40 does not fit 32 bits. Cut to its low half it would be 0, the value already there, so
    // only the error number shows that it was refused.
    EXPECT_EQ(errorNumber([&] { c->setValue(r, 0, Cell(std::int64_t(1) << 40)); }), errnum::kDataTypeMismatch);
    EXPECT_EQ(c->value(r, 0), Cell(std::int32_t(0)));
    c->setValue(r, 4, Cell("2024.03.05 14:07"));
    EXPECT_EQ(c->value(r, 4).dateTime(), DateTime::fromParts(2024, 3, 5, 14, 7));
    EXPECT_EQ(errorNumber([&] { c->field("nincs"); }), errnum::kFieldNotFound);
    EXPECT_EQ(c->field("I"), Cell(std::int32_t(0)));  // names without regard to case
}

TEST_F(CursorTest, TextsOfAnyLengthStayWhole) {
    std::vector<std::vector<Cell>> rows;
    std::vector<std::string> texts;
    // The lengths rise and fall, so that short texts are also loaded right after very long ones.
    for (size_t len : {0u, 1u, 50u, 5000u, 10000u, 70000u, 300u, 2000000u, 7u}) {
        std::string t(len, 'x');
        // The letters depend on the length as well as the index, so a text taken from another row
        // or read from a shifted start would not match.
        for (size_t i = 0; i < len; ++i) t[i] = static_cast<char>('a' + (i * 7 + len) % 26);
        texts.push_back(t);
        rows.push_back({Cell(static_cast<std::int32_t>(texts.size())), Cell(t)});
    }
    auto c = make("id I, description M", rows);
    for (size_t r = 0; r < texts.size(); ++r)
        EXPECT_EQ(c->textValue(static_cast<int>(r), 1), texts[r]) << "row " << r;
    // This is a view and not a copy: it points at the 5000 characters of record 3 while the edit
    // below replaces them, so the old text must stay in memory.
    const std::string_view before = c->textValue(3, 1);
    c->setValue(3, 1, Cell(std::string(9000, 'q')));
    EXPECT_EQ(c->value(3, 1).text(), std::string(9000, 'q'));
    EXPECT_EQ(before, texts[3]);  // an earlier view stays valid
    EXPECT_EQ(c->original(3, 1).text(), texts[3]);
    c->revertRow(3);
    EXPECT_EQ(c->textValue(3, 1), texts[3]);
}

TEST_F(CursorTest, ReReadKeepsNameFilterAndTags) {
    auto c = make("k I", {{Cell(3)}, {Cell(1)}, {Cell(2)}});
    c->addTag("id", "k");
    c->setFilter([](const Cursor &cur, int r) { return cur.intValue(r, 0) != 2; });
    // This edit is still pending when the load begins, and the new load must drop it.
    c->setValue(0, 0, Cell(9));
    const std::vector<std::vector<Cell>> again = {{Cell(5)}, {Cell(2)}, {Cell(4)}, {Cell(1)}};
    c->beginLoad();
    for (const auto &row : again) c->loadRow(row.data());
    c->endLoad();
    EXPECT_EQ(c->name(), "c");
    EXPECT_FALSE(c->hasPending());
    // The new keys are 5, 2, 4, 1. The filter kept from before hides record 1, and the tag puts
    // keys 1, 4, 5 in order as records 3, 2, 0.
    EXPECT_THAT(visibleRecords(*c), ElementsAre(3, 2, 0));
    // After a load the pointer is on the first row of the current order, here record 3, and not on
    // the first record loaded.
    EXPECT_EQ(c->position(), 0);
    EXPECT_EQ(c->record(), 3);
}

TEST_F(CursorTest, ARefusedValueLeavesNoHalfRow) {
    auto c = std::make_unique<Cursor>("c", parseSchema("a I, b I"));
    c->beginLoad();
    const Cell good[] = {Cell(1), Cell(2)};
    // Column a would accept its value and column b refuses; the value for a must not stay behind
    // as part of a row.
    const Cell bad[] = {Cell(3), Cell("x")};
    c->loadRow(good);
    EXPECT_EQ(errorNumber([&] { c->loadRow(bad); }), errnum::kDataTypeMismatch);
    c->endLoad();
    EXPECT_EQ(c->recordCount(), 1);
    EXPECT_EQ(c->count(), 1);
}

// ---- The pointer and the owner -----------------------------------------------------------

// The typed load keeps what loadRow keeps: values of the column's type straight in, others
// converted, nulls as nulls; a refused value drops only the row begun, and a row left
// unfinished (a fetch failing half-way) is gone at endLoad, its nulls with it.
TEST_F(CursorTest, TheTypedLoaderKeepsWhatLoadRowKeeps) {
    const char *schema = "i I, n N(20,0), d B, t T, l L, s V(10)";
    const DateTime when = DateTime::fromParts(2024, 3, 4, 5, 6, 7, 890);
    auto c = std::make_unique<Cursor>("c", parseSchema(schema));
    c->beginLoad();
    // The sink takes the values of one row by column number, and endRow completes the row. It is
    // used between beginLoad and endLoad.
    ValueSink &in = c->loader();
    // Row 0: every value in its column's type.
    in.putInt32(0, -7), in.putInt64(1, INT64_MIN), in.putDouble(2, 2.5);
    in.putDateTime(3, when), in.putBool(4, true), in.putText(5, "árvíz");
    in.endRow();
    // Row 1: nulls, and values of other types that convert.
    in.putInt64(0, 42), in.putInt32(1, 5), in.putInt32(2, 3);
    in.putNull(3), in.putInt32(4, 0), in.putNull(5);
    in.endRow();
    // Row 2: refused half-way (a text that is no number), after a null.
    in.putNull(0), in.putInt64(1, 1);
    // Columns 0 and 1 of this row are in already. The refusal drops them, so the next puts begin
    // the row afresh with no endRow between.
    EXPECT_EQ(errorNumber([&] { in.putText(2, "x"); }), errnum::kDataTypeMismatch);
    // Row 2 again, whole.
    in.putInt32(0, 1), in.putInt64(1, INT64_MAX), in.putDouble(2, 0), in.putNull(3);
    in.putBool(4, false), in.putText(5, "");
    in.endRow();
    // A row that never ends.
    in.putNull(0), in.putNull(1);
    c->endLoad();

    const auto reference = make(schema, {
        {Cell(-7), Cell(INT64_MIN), Cell(2.5), Cell(when), Cell(true), Cell("árvíz")},
        {Cell(42), Cell(std::int64_t{5}), Cell(3.0), Cell(), Cell(false), Cell()},
        {Cell(1), Cell(INT64_MAX), Cell(0.0), Cell(), Cell(false), Cell("")},
    });
    ASSERT_EQ(c->recordCount(), reference->recordCount());
    for (int r = 0; r < c->recordCount(); ++r)
        for (int k = 0; k < c->columnCount(); ++k) {
            SCOPED_TRACE("record " + std::to_string(r) + ", column " + std::to_string(k));
            EXPECT_EQ(c->value(r, k), reference->value(r, k));
            EXPECT_EQ(c->isNull(r, k), reference->isNull(r, k));
        }
    // A row appended after the load is not taken for one of the dropped nulls.
    c->appendRow();
    // Record 3 is the number the unfinished row would have had, with nulls in columns 0 and 1; a
    // null mark left over from it would show up here.
    EXPECT_FALSE(c->isNull(3, 0));
    EXPECT_FALSE(c->isNull(3, 1));
}

TEST_F(CursorTest, LeaveRowNoticeOncePerLeave) {
    auto c = make("id I, v V(10)", {{Cell(1), Cell("a")}, {Cell(2), Cell("b")}, {Cell(3), Cell("c")}});
    std::vector<int> left;
    // The handler gets the record that was left, and only when that row has something pending. It
    // runs after the move, so it must use r and not the current record.
    c->setLeaveRowHandler([&](Cursor &cur, int r) {
        left.push_back(r);
        EXPECT_NE(cur.record(), r);  // the pointer has moved already
        // Plays an owner whose commit succeeds; without it the rows would stay pending and the
        // hasPending check at the end would fail.
        cur.markCommitted(r);
    });
    c->goTop();
    c->setField("v", Cell("x"));
    c->goToPosition(0);  // no move
    EXPECT_TRUE(left.empty());
    c->skip();
    EXPECT_THAT(left, ElementsAre(0));
    c->skip();  // row 1 was clean
    EXPECT_THAT(left, ElementsAre(0));
    // The pointer is on record 2 by now, the last row, so the next skip leaves it for the end of
    // the cursor.
    c->setField("v", Cell("y"));
    c->skip();  // past the last row
    EXPECT_TRUE(c->eof());
    EXPECT_THAT(left, ElementsAre(0, 2));
    c->goTop();
    c->setField("v", Cell("z"));
    c->appendRow();  // moves onto the new row
    EXPECT_THAT(left, ElementsAre(0, 2, 0));
    c->deleteRow();  // a New row deleted: nothing pending any more
    c->goTop();
    EXPECT_THAT(left, ElementsAre(0, 2, 0));
    c->deleteRow();  // the pointer stays on the deleted row until it moves
    EXPECT_THAT(left, ElementsAre(0, 2, 0));
    c->skip();
    EXPECT_THAT(left, ElementsAre(0, 2, 0, 0));
    EXPECT_FALSE(c->hasPending());
    // From the deleted record 0 a skip goes to the next live row and does not jump over record 1.
    EXPECT_EQ(c->record(), 1);
}

TEST_F(CursorTest, FailedLeaveCommitRevertsAndTheMoveStands) {
    auto c = make("id I", {{Cell(1)}, {Cell(2)}});
    // Plays an owner whose commit failed: it undoes the row and does not throw, so the move that
    // called it can finish.
    c->setLeaveRowHandler([](Cursor &cur, int r) { cur.revertRow(r); });
    c->goTop();
    c->setField("id", Cell(7));
    // Appending moves the pointer off record 0, so the edit to 7 is reverted inside this call.
    const int added = c->appendRow();
    EXPECT_EQ(c->value(0, 0), Cell(std::int32_t(1)));
    EXPECT_EQ(c->record(), added);
    c->goTop();  // leaving the new row reverts it away
    EXPECT_EQ(c->count(), 2);
    EXPECT_EQ(c->record(), 0);
    EXPECT_FALSE(c->hasPending());
}

TEST_F(CursorTest, PointerBofEof) {
    auto c = make("id I", {{Cell(1)}, {Cell(2)}});
    EXPECT_EQ(c->record(), 0);
    // One step back from the first row leaves no current record: reading a field gives null, and
    // writing one is refused.
    c->skip(-1);
    EXPECT_TRUE(c->bof());
    EXPECT_TRUE(c->field(0).isNull());
    EXPECT_EQ(errorNumber([&] { c->setField(0, Cell(1)); }), errnum::kRecordOutOfRange);
    // From before the first row, one step forward lands on record 0, not on record 1.
    c->skip();
    EXPECT_EQ(c->record(), 0);
    c->goBottom();
    EXPECT_EQ(c->record(), 1);
    c->skip();
    EXPECT_TRUE(c->eof());
    c->setFilter([](const Cursor &, int) { return false; });
    // With no visible row the pointer is at both ends at once.
    EXPECT_TRUE(c->bof());
    EXPECT_TRUE(c->eof());
}

// ---- The registry ------------------------------------------------------------------------

TEST(Registry, NamesCurrentAndClosing) {
    Registry reg;
    Cursor &acc = reg.open("cTACCOUNT", "dwUserID I, szUserID V(50)");
    EXPECT_EQ(reg.current(), &acc);
    EXPECT_EQ(reg.find("ctaccount"), &acc);
    // Names match without regard to case, so another spelling of an open name counts as taken.
    EXPECT_EQ(errorNumber([&] { reg.open("CTACCOUNT", "a I"); }), errnum::kNameInUse);
    EXPECT_EQ(errorNumber([&] { reg.select("nincs"); }), errnum::kCursorNotFound);

    Cursor &pet = reg.open("cTPETTABLE", "dwUserID I");
    EXPECT_EQ(reg.current(), &pet);
    reg.select("ctAccount");
    EXPECT_TRUE(reg.close("CTPETTABLE"));  // another cursor: the current one stays
    // Compares addresses: opening and closing the second cursor must leave the reference to the
    // first one valid.
    EXPECT_EQ(reg.current(), &acc);
    // The result tells whether a cursor of that name was open, so a second close gives false and
    // does not throw.
    EXPECT_FALSE(reg.close("cTPETTABLE"));
    EXPECT_TRUE(reg.close("cTACCOUNT"));  // the current one: none is current
    EXPECT_EQ(reg.current(), nullptr);

    reg.open("a", "x I");
    reg.open("b", "x I");
    reg.closeAll();
    EXPECT_TRUE(reg.cursors().empty());
    EXPECT_EQ(reg.current(), nullptr);
}

TEST(Registry, ClosingWithAPendingRowTellsTheOwner) {
    Registry reg;
    Cursor &c = reg.open("cusers", "user_id I");
    int told = 0;
    // The handler runs inside close while the cursor is still registered, and only for a cursor
    // with pending rows.
    c.setCloseHandler([&](Cursor &cur) {
        ++told;
        EXPECT_TRUE(reg.isOpen("cusers"));  // the owner commits it by name
        EXPECT_THAT(cur.pendingRecords(), ElementsAre(0));
        // Plays a failed commit: close must still remove the cursor, and the error must reach its
        // caller.
        throw AppError(1526, "commit failed");
    });
    // The appended row is record 0; being New is enough to make it pending, with no field set.
    c.appendRow();
    EXPECT_THROW(reg.close("cusers"), AppError);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(reg.isOpen("cusers"));  // closed all the same

    Cursor &d = reg.open("clean", "x I");
    d.setCloseHandler([&](Cursor &) { ++told; });
    reg.close("clean");  // nothing pending: nothing to tell
    EXPECT_EQ(told, 1);
}
