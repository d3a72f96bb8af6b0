/*
 * Runs the text, number, date, file and registry helpers of cutils against tables of inputs and
 * expected results. The helpers are called as static functions, so a test needs no cutils object.
 * Where a helper can speak to the user, the test first installs a FakePort and then checks both
 * the result and what was said, including that nothing was said. The file checks work in a
 * temporary directory.
 */
#include "classes/cutils.h"

#include "fake_port.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace {

using tez::Cell;
using tez::cutils;
using tez::DateTime;

// Takes UTF-16 literals, so the accented letters in the expected texts don't depend on the
// encoding of narrow strings.
QString u(const char16_t *s) { return QString::fromUtf16(s); }

// ---------------------------------------------------------------- ToString

TEST(ToString, ConvertsEachKindOfValue) {
    // pp puts the text in quotes and doubles the quotes inside it, nulltostring turns a null into
    // an empty text, and trimmel cuts the blanks at both ends. Trimming comes before quoting: with
    // pp and trimmel, "  a'b " becomes a'b and then 'a''b'. Fractions are rounded to two decimals
    // behind a comma, and a fraction that rounds to nothing is dropped, so 2.999 gives 3 and not
    // 3,00.
    struct Case {
        Cell value;
        bool pp, nulltostring, trimmel;
        std::optional<QString> expected;
    } cases[] = {
        {Cell(5), false, false, false, QStringLiteral("5")},
        {Cell(-7), false, false, false, QStringLiteral("-7")},
        {Cell(5.0), false, false, false, QStringLiteral("5")},
        {Cell(5.5), false, false, false, QStringLiteral("5,50")},
        {Cell(2.999), false, false, false, QStringLiteral("3")},
        {Cell(-0.25), false, false, false, QStringLiteral("-0,25")},
        {Cell(-0.001), false, false, false, QStringLiteral("0")}, // no negative zero
        {Cell(1234567.891), false, false, false, QStringLiteral("1234567,89")}, // no grouping
        // 64-bit whole numbers exactly: through a double these would lose their last digits
        {Cell(std::int64_t{8718968878589280261}), false, false, false,
         QStringLiteral("8718968878589280261")},
        {Cell(std::numeric_limits<std::int64_t>::min()), false, false, false,
         QStringLiteral("-9223372036854775808")},
        {Cell(true), false, false, false, QStringLiteral("I")},
        {Cell(false), false, false, false, QStringLiteral("H")},
        {Cell(DateTime::fromParts(2024, 3, 1, 14, 5, 59)), false, false, false,
         QStringLiteral("2024.03.01 14:05")},
        {Cell(DateTime::fromParts(1900, 1, 1)), false, false, false,
         QStringLiteral("1900.01.01 00:00")},
        {Cell(), false, false, false, std::nullopt},
        {Cell(), false, true, false, QString()},
        {Cell(), true, true, true, QString()}, // null is no text: not quoted
        {Cell("abc  "), false, false, false, QStringLiteral("abc  ")},
        {Cell("  abc  "), false, false, true, QStringLiteral("abc")},
        {Cell("it's"), true, false, false, QStringLiteral("'it''s'")},
        {Cell("  a'b "), true, false, true, QStringLiteral("'a''b'")},
        {Cell(5), true, false, false, QStringLiteral("'5'")},
        {Cell("Árvíztűrő"), false, false, false, u(u"Árvíztűrő")},
    };
    for (const auto &c : cases) {
        // The result is an optional: without nulltostring a null value gives no text at all, which
        // is not the same as an empty text.
        EXPECT_EQ(cutils::ToString(c.value, c.pp, c.nulltostring, c.trimmel), c.expected)
            << c.value.toString() << " pp=" << c.pp << " nts=" << c.nulltostring
            << " trim=" << c.trimmel;
    }
}

TEST(ToString, WritesDates) {
    // A QDate is written without a time, while a DateTime cell at midnight still gets its 00:00.
    EXPECT_EQ(cutils::ToString(QDate(2024, 3, 1)), QStringLiteral("2024.03.01"));
    EXPECT_EQ(cutils::ToString(QDate(2024, 3, 1), true), QStringLiteral("'2024.03.01'"));
    EXPECT_EQ(cutils::ToString(QDate()), std::nullopt);
    EXPECT_EQ(cutils::ToString(QDate(), false, true), QString());
}

// ---------------------------------------------------------------- version numbers

TEST(AzElsoVerzioszamKisebb, ComparesThePartsFromTheLeft) {
    // Stands in for the user interface, so that the check after the loop can prove that comparable
    // versions raise no message.
    FakePort port;
    struct Case {
        const char *p1, *p2;
        bool smaller;
    } cases[] = {
        {"1.0.35", "1.0.36", true},
        {"1.0.36", "1.0.36", false},
        {"1.0.36", "1.0.35", false},
        {"2.0.0", "1.9.9", false}, // a newer major version is never the smaller one
        {"1.9.9", "2.0.0", true},
        {"1.10.0", "1.9.0", false}, // numbers, not texts
        {"1.2.0", "1.10.0", true},
        {"1.0.", "1.0.1", true},    // an empty part counts 0
        {"1.0.x", "1.0.1", true},   // a part without digits counts 0
        {"1.0.12b", "1.0.12", false},
        {"1.0.99999999999999999999", "1.1.0", true},
        {"1.0.99999999999999999999", "1.0.5", false}, // overlong part: no overflow
    };
    // The comparison is strict, so equal versions give false. The first part that differs decides:
    // in 1.2.0 against 1.10.0 the 2 is below the 10, and the last parts don't matter.
    for (const auto &c : cases)
        EXPECT_EQ(cutils::AzElsoVerzioszamKisebb(QString::fromLatin1(c.p1), QString::fromLatin1(c.p2)),
                  c.smaller)
            << c.p1 << " vs " << c.p2;
    EXPECT_TRUE(port.messages().empty());
}

// Versions that can't be compared give false, the same as "not smaller"; just the warning tells
// the two cases apart. The wrong number of parts may be on either side.
TEST(AzElsoVerzioszamKisebb, WarnsWhenAVersionHasNotThreeParts) {
    const char *bad[][2] = {{"1.0", "1.0.36"}, {"1.0.36", "1.0.36.1"}, {"", "1.0.0"}};
    for (const auto &b : bad) {
        // A new port for each pair starts with no messages, so the count of 1 belongs to this
        // call.
        FakePort port;
        EXPECT_FALSE(cutils::AzElsoVerzioszamKisebb(QString::fromLatin1(b[0]), QString::fromLatin1(b[1])));
        ASSERT_EQ(port.messages().size(), 1u) << b[0] << " vs " << b[1];
        EXPECT_EQ(port.messages()[0].text, QStringLiteral("A verzio szam nem osszehasonlithato!"));
        EXPECT_EQ(port.messages()[0].icon, tez::ui::Icon::Exclamation);
        EXPECT_TRUE(port.messages()[0].title.isEmpty());
    }
}

// ---------------------------------------------------------------- numbers in words

TEST(Num2Word, WordsTheWholePartInHungarian) {
    // The expected words fix some details that are easy to lose. Zero ends in a blank, the hyphen
    // stands between the thousands and a remainder (2001) but not after the millions (1001000),
    // and 1000 has no hyphen because nothing follows it. The fraction is cut and not rounded, so
    // 12.9 is worded as 12.
    FakePort port;
    struct Case {
        double n;
        const char16_t *words;
    } cases[] = {
        {1000, u"egyezer"},
        {2001, u"kettőezer-egy"},
        {123, u"egyszázhuszonhárom"},
        {0, u"nulla "},
        {-5, u"mínusz öt"},
        {10, u"tíz"},
        {11, u"tizenegy"},
        {20, u"húsz"},
        {29, u"huszonkilenc"},
        {30, u"harminc"},
        {99, u"kilencvenkilenc"},
        {100, u"egyszáz"},
        {12.9, u"tizenkettő"}, // the fraction is not worded
        {1001000, u"egymillióegyezer"},
        {1000000000, u"egybillió"},
        {999999999999.0,
         u"kilencszázkilencvenkilencbilliókilencszázkilencvenkilencmillió"
         u"kilencszázkilencvenkilencezer-kilencszázkilencvenkilenc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cutils::Num2Word(c.n), u(c.words)) << c.n;
    EXPECT_TRUE(port.waits().empty());
}

// The limit goes by size without the sign: 999999999999 is still worded above, while 1e12 and
// -1e12 are refused. The refusal is a wait notice and an empty text, not an error.
TEST(Num2Word, RefusesTooLargeNumbersWithANotice) {
    for (double n : {1e12, -1e12, 5e15}) {
        FakePort port;
        EXPECT_EQ(cutils::Num2Word(n), QString()) << n;
        ASSERT_EQ(port.waits().size(), 1u);
        EXPECT_EQ(port.waits()[0], u(u"Túl nagy a kiírandó szám!"));
    }
}

// Zero has no word here, although Num2Word words a whole number of 0. The accepted range is
// therefore 1 to 99, and values outside it give an empty text without an error.
TEST(MakeWord, OutsideZeroToNinetyNineGivesNothing) {
    EXPECT_EQ(cutils::MakeWord(0), QString());
    EXPECT_EQ(cutils::MakeWord(100), QString());
    EXPECT_EQ(cutils::MakeWord(-1), QString());
    EXPECT_EQ(cutils::MakeWord(45), u(u"negyvenöt"));
}

// ---------------------------------------------------------------- working days

TEST(Munkanap, FollowsTheWeekdaysAndThe2012Calendar) {
    // Monday to Friday count as working days unless the exceptions for 2012 say otherwise, in both
    // directions: a Saturday can be worked and a Friday can be off. An invalid date is not a
    // working day.
    struct Case {
        QDate date;
        bool working;
    } cases[] = {
        {QDate(2012, 3, 24), true},  // Saturday worked
        {QDate(2012, 12, 15), true}, // Saturday worked
        {QDate(2012, 3, 16), false}, // Friday off
        {QDate(2012, 12, 24), false},
        {QDate(2012, 3, 25), false}, // Sunday
        {QDate(2012, 3, 19), true},  // Monday
        {QDate(2013, 3, 15), true},  // another year: the weekday rule alone
        {QDate(2013, 3, 23), false},
        {QDate(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cutils::Munkanap(c.date), c.working) << c.date.toString().toStdString();
}

TEST(Munkanap, FindsTheNearestWorkingDayStrictlyBeforeAndAfter) {
    // The starting day itself is never the answer. From Wednesday 2012-03-14 the next working day
    // is Monday the 19th, since the 15th and 16th are off and a weekend follows. Going back from
    // Monday 2012-03-26 skips Sunday and stops at the 24th, a worked Saturday. The last row
    // crosses into the previous year.
    struct Case {
        QDate from, before, after;
    } cases[] = {
        {QDate(2012, 3, 14), QDate(2012, 3, 13), QDate(2012, 3, 19)},
        {QDate(2012, 3, 26), QDate(2012, 3, 24), QDate(2012, 3, 27)},
        {QDate(2012, 12, 21), QDate(2012, 12, 20), QDate(2012, 12, 27)},
        {QDate(2012, 1, 2), QDate(2011, 12, 30), QDate(2012, 1, 3)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cutils::ElozoMunkanap(c.from), c.before) << c.from.toString().toStdString();
        EXPECT_EQ(cutils::KovetkezoMunkanap(c.from), c.after) << c.from.toString().toStdString();
    }
    // No day counted on from an invalid date would ever be a working day, so the search has to
    // give up and return an invalid date.
    EXPECT_FALSE(cutils::KovetkezoMunkanap(QDate()).isValid());
}

// ---------------------------------------------------------------- texts

TEST(TextHelpers, CleanAndReshapeTexts) {
    EXPECT_EQ(cutils::SafeString(QStringLiteral("it's")), QStringLiteral("it`s"));
    // Control characters below the blank are removed, line ends included, while 0x7f stays. The
    // blank after \x1f also ends the hex escape, which would otherwise take in the letter d.
    EXPECT_EQ(cutils::SafeString(QStringLiteral("a\tb\r\nc\x01\x1f d\x7f")), QStringLiteral("abc d\x7f"));
    // Each blank becomes one plus sign, so two blanks give two. RemoveDupSpaces shortens runs of
    // blanks to one and also drops those at both ends.
    EXPECT_EQ(cutils::ReplaceSpaces(QStringLiteral(" a b  c")), QStringLiteral("+a+b++c"));
    EXPECT_EQ(cutils::RemoveDupSpaces(QStringLiteral("  a   b c  ")), QStringLiteral("a b c"));
    EXPECT_EQ(cutils::RemoveDupSpaces(QStringLiteral("   ")), QString());
    EXPECT_EQ(cutils::ToASCII(u(u"Árvíztűrő tükörfúrógép ÁÉÍÓÖŐÚÜŰ")),
              QStringLiteral("Arvizturo tukorfurogep AEIOOOUUU"));
}

TEST(FileNames, ValidBareNamesOnly) {
    // Besides path separators and wildcards, the device names aux, con and lpt1 are refused, in
    // either case and also with an extension. The last row fixes that com5 is accepted.
    struct Case {
        const char *name;
        bool valid;
    } cases[] = {
        {"report.txt", true},  {"noext", true},        {"a.b.c", true},
        {"", false},           {"dir\\file.txt", false}, {"c:file", false},
        {"a/b", false},        {"what?.txt", false},   {"aux.txt", false},
        {"Con", false},        {"LPT1.log", false},    {"com5", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cutils::ValidFileName(QString::fromLatin1(c.name)), c.valid) << c.name;
    // Each of the nine forbidden characters turns into a dot, so the length of the name doesn't
    // change.
    EXPECT_EQ(cutils::ConvertFileNameToValid(QStringLiteral(R"(a\b/c:d*e?f"g<h>i|j)")),
              QStringLiteral("a.b.c.d.e.f.g.h.i.j"));
}

TEST(Files, SizeOfTheFirstMatchAndTheFullPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &[name, size] : {std::pair{"b.tmp", 3}, std::pair{"a.tmp", 5}}) {
        // The file object ends with each round, which closes the file and writes it out before its
        // size is asked for.
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    // A pattern gives the size of one file and not the sum of 8: here a.tmp with 5 bytes, although
    // b.tmp was made first. A pattern without a match gives -1, which can't be mistaken for an
    // empty file.
    EXPECT_EQ(cutils::FileSize(dir.filePath(QStringLiteral("*.tmp"))), 5);
    EXPECT_EQ(cutils::FileSize(dir.filePath(QStringLiteral("b.tmp"))), 3);
    EXPECT_EQ(cutils::FileSize(dir.filePath(QStringLiteral("*.zip"))), -1);

    const QString full = cutils::GetFullPath(QStringLiteral("x/../y.txt"));
    // The directory x need not exist, as the ".." is resolved in the text. The result may have
    // native separators, so they are converted before comparing.
    EXPECT_EQ(QDir::fromNativeSeparators(full), QDir::current().filePath(QStringLiteral("y.txt")));
}

// Digits above 9 are capital letters, which is why 36 is the highest base: 10 digits and 26
// letters. Zero must give "0" and not an empty text, because empty is the answer to a negative
// number or a base outside 2 to 36.
TEST(Dectobasx, WritesWholeNumbersInBases2To36) {
    EXPECT_EQ(cutils::dectobasx(0, 2), QStringLiteral("0"));
    EXPECT_EQ(cutils::dectobasx(10, 2), QStringLiteral("1010"));
    EXPECT_EQ(cutils::dectobasx(255, 16), QStringLiteral("FF"));
    EXPECT_EQ(cutils::dectobasx(35, 36), QStringLiteral("Z"));
    EXPECT_EQ(cutils::dectobasx(std::numeric_limits<qint64>::max(), 16),
              QStringLiteral("7FFFFFFFFFFFFFFF"));
    EXPECT_EQ(cutils::dectobasx(-1, 10), QString());
    EXPECT_EQ(cutils::dectobasx(5, 1), QString());
    EXPECT_EQ(cutils::dectobasx(5, 37), QString());
}

// ---------------------------------------------------------------- conversions

TEST(Conversions, ToDateToDateTimeToInt) {
    const Cell day(DateTime::fromParts(2024, 3, 1));
    const Cell moment(DateTime::fromParts(2024, 3, 1, 14, 5));
    // The three converters share one signature, so one table can drive them. Text that is no date
    // gives null, but text that is no number gives 0. ToInt reads the leading number and cuts its
    // fraction ("  -12.7abc" gives -12), and a number that is too long stops at the 64-bit
    // maximum. Values that a converter doesn't handle come back unchanged, as 5.7 does from ToInt,
    // while a moment loses its time.
    struct Case {
        Cell (*fn)(const Cell &);
        Cell in, out;
    } cases[] = {
        {cutils::ToDate, Cell(), Cell()},
        {cutils::ToDate, Cell("2024.03.01"), day},
        {cutils::ToDate, Cell(" 2024.3.1. "), day},
        {cutils::ToDate, Cell("2024.02.30"), Cell()},
        {cutils::ToDate, Cell("hello"), Cell()},
        {cutils::ToDate, moment, day},
        {cutils::ToDate, Cell(5), Cell(5)},
        {cutils::ToDateTime, Cell("2024.03.01 14:05"), moment},
        {cutils::ToDateTime, Cell("2024.03.01"), day},
        {cutils::ToDateTime, Cell("2024.03.01 25:00"), Cell()},
        {cutils::ToDateTime, moment, moment},
        {cutils::ToInt, Cell("  -12.7abc"), Cell(std::int64_t{-12})},
        {cutils::ToInt, Cell("abc"), Cell(std::int64_t{0})},
        {cutils::ToInt, Cell("8718968878589280261"), Cell(std::int64_t{8718968878589280261})},
        {cutils::ToInt, Cell("99999999999999999999"), Cell(std::numeric_limits<std::int64_t>::max())},
        {cutils::ToInt, moment, day},
        {cutils::ToInt, Cell(5.7), Cell(5.7)},
        {cutils::ToInt, Cell(), Cell()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.fn(c.in), c.out) << c.in.toString();
}

// ---------------------------------------------------------------- registry

TEST(Registry, AValueThatCannotBeReadRaisesAnError) {
    // Caught by hand, since the test also needs the number that the error carries.
    try {
        cutils::readregistrystring(QStringLiteral(R"(HKCU\Software\tezdesk-no-such-key\Value)"));
        FAIL() << "no error raised";
    } catch (const tez::AppError &e) {
        EXPECT_EQ(e.number(), tez::errnum::kClientError);
    }
#ifndef _WIN32
    // Without a Windows registry, writing reports failure by returning false, whereas a failed
    // read raises an error.
    EXPECT_FALSE(cutils::writeregistrystring(QStringLiteral(R"(HKCU\Software\tezdesk\Value)"),
                                             QStringLiteral("v")));
#endif
}

} // namespace
