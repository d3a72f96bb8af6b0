// The condition language of stored WHERE texts: what it accepts and how the program writes it
// out again, what it refuses and how the refusal names the place, and its two limits.
#include "classes/catalog.h"
#include "classes/condition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace tez;

namespace {

// All tests parse against this one catalogue table, so a name is known only if it is one of its
// columns: dwCharID, for instance, is refused further down because the table has no such column.
// The pointer is dereferenced unchecked, so the table must stay in the catalogue under this name.
const catalog::TableInfo &chart() {
    return *catalog::find(catalog::Database::TGame, "TITEMCHART");
}

// The parameters as their texts, for comparing.
std::vector<std::string> texts(const std::vector<Cell> &params) {
    std::vector<std::string> out;
    // The text drops the kind of a value: the number 3 and the text '3' both come out as "3".
    // Kinds therefore need a check of their own, which LiteralsKeepTheirKinds makes.
    for (const Cell &c : params) out.push_back(c.toString());
    return out;
}

// Parses a text that must hold a condition and writes it out for one dialect. The checks are
// EXPECTs, since a fatal gtest assertion needs a void function. On a refusal, or when there is no
// condition at all, the caller gets an empty Clause, so its own comparisons fail as well but
// nothing dereferences a missing root.
condition::Clause written(const char *text, ado::DialectKind d = ado::DialectKind::Sqlite) {
    const condition::Parsed p = condition::parse(QString::fromUtf8(text), chart());
    EXPECT_TRUE(p.ok()) << text << ": " << p.error.toStdString();
    EXPECT_TRUE(p.root.has_value()) << text;
    if (!p.ok() || !p.root) return {};
    return condition::write(*p.root, d);
}

} // namespace

TEST(Condition, AcceptedTextsAreWrittenOutAgainWithTheirLiteralsBound) {
    struct Case {
        const char *text;
        const char *sql;  // SQLite
        // The values in the order of the "?" marks, left to right, since they are bound by
        // position.
        std::vector<std::string> params;
    };
    // The rows fix when a parenthesis survives: only where the grouping would change without it.
    // In "wItemID - (1 - bType) + (2 * (3 / bKind))" the first stays, because minus groups to the
    // left, the one around the product goes, and the one around 3 / bKind stays. "fPrice + (0.1 +
    // 0.2)" keeps its own, as floating-point sums can round differently when regrouped. A sign
    // before a number becomes part of the bound value, so "- -3" binds 3, while signs before a
    // column stay in the text, with a blank between two of them.
    const Case cases[] = {
        {"where bType = 3", "WHERE \"bType\" = ?", {"3"}},
        {"WHERE szNAME like '%kard%'", "WHERE \"szNAME\" LIKE ?", {"%kard%"}},
        {"where wItemID between 100 and 200", "WHERE \"wItemID\" BETWEEN ? AND ?", {"100", "200"}},
        {"where bKind in (1,2,3)", "WHERE \"bKind\" IN (?, ?, ?)", {"1", "2", "3"}},
        {"where szNAME = 'a;b--c'", "WHERE \"szNAME\" = ?", {"a;b--c"}},
        {"WHERE not (bType = 1 or bType is null)", "WHERE NOT (\"bType\" = ? OR \"bType\" IS NULL)",
         {"1"}},
        {"where szNAME = 'Sárkányölő kard (24-es szett)'", "WHERE \"szNAME\" = ?",
         {"Sárkányölő kard (24-es szett)"}},
        {"where szNAME = N'it''s ''x'''", "WHERE \"szNAME\" = ?", {"it's 'x'"}},
        {"where szNAME = '/* -- ; */'", "WHERE \"szNAME\" = ?", {"/* -- ; */"}},
        {"  wHeRe  [WITEMID]>=-5 AND bType!=2  ", "WHERE \"wItemID\" >= ? AND \"bType\" <> ?",
         {"-5", "2"}},
        {"where bType = 1 and bKind = 2 or bLevel < 3",
         "WHERE \"bType\" = ? AND \"bKind\" = ? OR \"bLevel\" < ?", {"1", "2", "3"}},
        {"where (bType = 1 or bKind = 2) and (bLevel < 3 or bLevel > 5)",
         "WHERE (\"bType\" = ? OR \"bKind\" = ?) AND (\"bLevel\" < ? OR \"bLevel\" > ?)",
         {"1", "2", "3", "5"}},
        {"where bType = 1 or (bKind = 2 or (bLevel < 3 and (bLevel > 1)))",
         "WHERE \"bType\" = ? OR \"bKind\" = ? OR \"bLevel\" < ? AND \"bLevel\" > ?",
         {"1", "2", "3", "1"}},
        {"where bType = 1 and (bKind = 2 or bLevel <= 3)",
         "WHERE \"bType\" = ? AND (\"bKind\" = ? OR \"bLevel\" <= ?)", {"1", "2", "3"}},
        {"where (wItemID + 1) * 2 > 10.5", "WHERE (\"wItemID\" + ?) * ? > ?", {"1", "2", "10.5"}},
        {"where wItemID - 1 > 5 / 2", "WHERE \"wItemID\" - ? > ? / ?", {"1", "5", "2"}},
        {"where wItemID - (1 - bType) + (2 * (3 / bKind)) = ((wItemID - 1) - bType) * -bKind",
         "WHERE \"wItemID\" - (? - \"bType\") + ? * (? / \"bKind\") = "
         "(\"wItemID\" - ? - \"bType\") * -\"bKind\"",
         {"1", "2", "3", "1"}},
        {"where fPrice + (0.1 + 0.2) > 0", "WHERE \"fPrice\" + (? + ?) > ?", {"0.1", "0.2", "0"}},
        {"where -bLevel < - -3", "WHERE -\"bLevel\" < ?", {"3"}},
        {"where - -bLevel < -(bType - 1)", "WHERE - -\"bLevel\" < -(\"bType\" - ?)", {"1"}},
        {"where wItemID - -bLevel > 0", "WHERE \"wItemID\" - -\"bLevel\" > ?", {"0"}},
        // A plus before a column is kept: SQLite reads +bType without the column's type
        // affinity. Before a literal it goes (a bound value has none either way).
        {"where +bType = '1'", "WHERE +\"bType\" = ?", {"1"}},
        {"where + +bType in ('1') and -+bKind between +0 and '1'",
         "WHERE + +\"bType\" IN (?) AND - +\"bKind\" BETWEEN ? AND ?", {"1", "0", "1"}},
        {"where +(bType) * +2 = +(wItemID + 1)", "WHERE +\"bType\" * ? = +(\"wItemID\" + ?)",
         {"2", "1"}},
        {"where dwCode = -9223372036854775808 or dwCode in (-9223372036854775808, 9223372036854775807)",
         "WHERE \"dwCode\" = ? OR \"dwCode\" IN (?, ?)",
         {"-9223372036854775808", "-9223372036854775808", "9223372036854775807"}},
        {"where fPrice <> 0.25 and not bIsSell = 0", "WHERE \"fPrice\" <> ? AND NOT \"bIsSell\" = ?",
         {"0.25", "0"}},
        {"where wItemID in (-1, 'x', null, 3000000000)", "WHERE \"wItemID\" IN (?, ?, NULL, ?)",
         {"-1", "x", "3000000000"}},
        {"where bType is not null", "WHERE \"bType\" IS NOT NULL", {}},
        {"where bType = null", "WHERE \"bType\" = NULL", {}},
        {"where 1=1", "WHERE ? = ?", {"1", "1"}},
        {"where ((bType = 3))", "WHERE \"bType\" = ?", {"3"}},
        {"where (bType) = 3", "WHERE \"bType\" = ?", {"3"}},
        {"where szNAME not like '%kard%'", "WHERE NOT \"szNAME\" LIKE ?", {"%kard%"}},
        {"where bKind NOT in (1, 2) and wItemID not between 1 and 2000",
         "WHERE NOT \"bKind\" IN (?, ?) AND NOT \"wItemID\" BETWEEN ? AND ?",
         {"1", "2", "1", "2000"}},
        // NOT NOT c is c (true, false or null alike).
        {"where szNAME like N'%ő%' and not not bType > 0",
         "WHERE \"szNAME\" LIKE ? AND \"bType\" > ?", {"%ő%", "0"}},
        {"where bType = 1 and not not not (bKind = 2 or bKind is null)",
         "WHERE \"bType\" = ? AND NOT (\"bKind\" = ? OR \"bKind\" IS NULL)", {"1", "2"}},
        {"where bType = 1 and not not (bKind = 2 or not bKind is not null)",
         "WHERE \"bType\" = ? AND (\"bKind\" = ? OR NOT \"bKind\" IS NOT NULL)", {"1", "2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A refused text is reported inside written() and yields an empty clause, so the loop
        // still goes on to the remaining rows.
        const condition::Clause w = written(c.text);
        EXPECT_EQ(w.text, c.sql);
        EXPECT_EQ(texts(w.params), c.params);
    }
}

TEST(Condition, LiteralsKeepTheirKinds) {
    // The values sit on both sides of a border: 7 fits 32 bits, while 3000000000 is above
    // 2147483647 and needs 64.
    const condition::Clause w = written("where wItemID in (7, 3000000000, 2.5, 'x', -7)");
    // Fatal, because the lines below index the list up to 4.
    ASSERT_EQ(w.params.size(), 5u);
    EXPECT_EQ(w.params[0].type(), CellType::Int32);
    EXPECT_EQ(w.params[1].type(), CellType::Int64);
    EXPECT_EQ(w.params[2].type(), CellType::Double);
    EXPECT_EQ(w.params[3].type(), CellType::Text);
    // Comparing whole cells checks kind and value together: the minus is folded into the literal,
    // giving one Int32 of -7 and not a 7 with an operator left in the text.
    EXPECT_EQ(w.params[4], Cell(std::int32_t(-7)));
}

// Only the quoting of names depends on the dialect. The marks stay "?", and the N before a text
// literal is gone in either dialect, since the value is bound instead of written.
TEST(Condition, SqlServerGetsItsOwnNameQuotes) {
    const condition::Clause w =
        written("where bType = 3 and szNAME like N'%kard%'", ado::DialectKind::SqlServer);
    EXPECT_EQ(w.text, "WHERE [bType] = ? AND [szNAME] LIKE ?");
    EXPECT_EQ(texts(w.params), (std::vector<std::string>{"3", "%kard%"}));
}

TEST(Condition, NoTextOrBlanksAreNoCondition) {
    for (const char *t : {"", " ", "     "}) {
        const condition::Parsed p = condition::parse(QString::fromUtf8(t), chart());
        // An empty or blank text is a success without a root, so ok() alone does not allow a
        // caller to write: the root has to be tested too. The word "where" with nothing after it
        // is different, and is refused at character 6.
        EXPECT_TRUE(p.ok()) << t;
        EXPECT_FALSE(p.root.has_value()) << t;
    }
}

TEST(Condition, RefusalsNameWhatWasNotUnderstoodAndWhere) {
    struct Case {
        // A std::string, not a char pointer, because two rows carry a zero character in the middle
        // and give their length explicitly, 20 and 40.
        std::string text;
        // Counted from 1 and in characters: "where " takes six, so whatever follows it stands at
        // 7. When the text ends too early the position is one past its end, as in "where bType
        // between 1", which has 21 characters and is refused at 22.
        int position;      // the character the refusal names
        const char *what;  // a part of the refusal
    };
    // The position is that of the start of the offending part, not of the place where reading
    // stopped. An unclosed literal is named at its opening, which is the N in N'abc''; there the
    // doubled quote stands for one quote inside the text, so the literal never closes. A misplaced
    // NOT is named at the NOT itself, and an operand of the wrong sort at the operand, as with the
    // lone 5 at character 21 of "where bType = 1 and 5".
    const Case cases[] = {
        // The bypasses of a separator check: a quote inside a bracketed, double-quoted or
        // back-quoted name.
        {"where wItemID in (select 1 as [x'y]); delete from TITEMCHART --'", 19, "allekérdezés"},
        {"where wItemID in (select 1 as \"x'y\"); delete from TITEMCHART --'", 19, "allekérdezés"},
        {"where wItemID in (select 1 as `x'y`); delete from TNPCITEMCHART --'", 19, "allekérdezés"},
        {"where [x'y] = 1; delete from TITEMCHART --'", 7, "ismeretlen név: [x'y]"},
        {"where \"x'y\" = 1; delete from TITEMCHART --'", 7, "nem értelmezhető jel: \""},
        {"where `x'y` = 1; delete from TITEMCHART --'", 7, "nem értelmezhető jel: `"},
        // A second statement without a separator, and the clauses that widen a load.
        {"where wItemID = 1 delete from TITEMCHART", 19, "nem megengedett szó: delete"},
        {"where wItemID = 1 union select dwCharID, szNAME from TCHARTABLE", 19,
         "nem megengedett szó: union"},
        {"where bType = 3 order by wItemID", 17, "nem megengedett szó: order"},
        {"where bType = 3 limit 1", 17, "nem megengedett szó: limit"},
        {"where top 1 bType = 3", 7, "nem megengedett szó: top"},
        {"where bType = 3;", 16, "utasításelválasztó (;)"},
        {"where wItemID = (select max(wItemID) from TITEMCHART)", 18, "allekérdezés"},
        {"where len(szNAME) > 3", 7, "függvényhívás nem megengedett: len("},
        {"where wItemID in (select 1)", 19, "allekérdezés"},
        {"where bType = char(65)", 15, "függvényhívás nem megengedett: char("},
        {"where bType = 3 -- x", 17, "megjegyzés (--)"},
        {"where /* x */ bType = 3", 7, "megjegyzés (/*)"},
        {"where szNAME = 'abc", 16, "lezáratlan szöveg"},
        {"where szNAME = N'abc''", 16, "lezáratlan szöveg"},
        {"where [szNAME = 'x'", 7, "lezáratlan [ név"},
        {"where szNAME = \u2019x\u2019", 16, "nem értelmezhető jel: \u2019 (U+2019)"},
        {"where szNAME = \u201cx\u201d", 16, "U+201C"},
        {"where szNAME = \uff07x\uff07", 16, "U+FF07"},
        {std::string("where szNAME = 'a\0b'", 20), 18, "vezérlőkarakter (U+0000)"},
        {std::string("where bType = 3\0; delete from TITEMCHART", 40), 16, "U+0000"},
        {"where bType =\t3", 14, "vezérlőkarakter (U+0009)"},
        {"where szNAME = 'a\nb'", 18, "U+000A"},
        {"where nincsilyen = 1", 7, "ismeretlen név: nincsilyen"},
        {"where TITEMCHART.bType = 1", 7, "ismeretlen név: TITEMCHART"},
        {"where dwCharID = 1", 7, "a(z) TITEMCHART táblának nincs ilyen oszlopa"},
        {"where bType = @x", 15, "nem értelmezhető jel: @"},
        {"where bType = 1e5", 15, "hibás szám"},
        {"where bType = 0x10", 15, "hibás szám"},
        {"where bType = 99999999999999999999", 15, "túl nagy szám"},
        // The lowest 64-bit number is one only with its minus.
        {"where dwCode = 9223372036854775808", 16, "túl nagy szám: 9223372036854775808"},
        {"where dwCode = +9223372036854775808", 17, "túl nagy szám"},
        {"where dwCode = - -9223372036854775808", 16, "túl nagy szám"},
        {"where dwCode in (9223372036854775808)", 18, "túl nagy szám"},
        {"where szNAME + 1 = 2", 7, "itt számnak kell állnia"},
        {"where -szNAME = 2", 8, "itt számnak kell állnia"},
        {"where bType", 7, "itt feltételnek kell állnia"},
        {"where bType = 1 and 5", 21, "itt feltételnek kell állnia"},
        {"where (bType = 1) = 1", 7, "itt értéknek kell állnia"},
        {"where szNAME not = 'x'", 14, "csak BETWEEN, IN vagy LIKE előtt"},
        {"where szNAME not not like 'x'", 14, "csak BETWEEN, IN vagy LIKE előtt"},
        {"where bType not is null", 13, "csak BETWEEN, IN vagy LIKE előtt"},
        {"where szNAME like szNAME", 19, "a LIKE után szöveg"},
        {"where bType in (bKind)", 17, "csak állandó"},
        {"where bType in ()", 17, "nem várt rész: )"},
        {"where bType between 1", 22, "váratlanul véget ér"},
        {"where bType = 3 and", 20, "váratlanul véget ér"},
        {"where bType = = 3", 15, "nem várt rész: ="},
        {"where bType = 1 = 2", 17, "nem várt rész: ="},
        {"bType = 3", 1, "a WHERE szóval"},
        {"and bType = 3", 1, "a WHERE szóval"},
        {"where", 6, "hiányzik a feltétel"},
        {"where where bType = 1", 7, "nem várt rész: where"},
        {"where bType = 1 where bType = 2", 17, "nem várt rész: where"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The size is passed along so that the text is not cut at an embedded zero character. Cut
        // there, "where bType = 3" would be read as a valid condition and the rest would go
        // unseen.
        const condition::Parsed p = condition::parse(QString::fromUtf8(c.text.data(), qsizetype(c.text.size())), chart());
        // Fatal for the whole test, not for this row alone: the first text accepted by mistake
        // ends the loop.
        ASSERT_FALSE(p.ok());
        // A refusal leaves no partial tree behind, so a caller that looks at the root alone has
        // nothing to write either.
        EXPECT_FALSE(p.root.has_value());
        // The number is matched together with its full stop and the words after it, so an error at
        // 17 cannot pass for one at 1.
        EXPECT_TRUE(p.error.startsWith(
            QStringLiteral("A feltétel nem értelmezhető a(z) %1. karakternél: ").arg(c.position)))
            << p.error.toStdString();
        EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.what))) << p.error.toStdString();
    }
}

TEST(Condition, AtMost4000CharactersAnd64Levels) {
    const auto parse = [](const QString &t) { return condition::parse(t, chart()); };
    // Length, counted in characters (an accented letter is one).
    const QString head = QStringLiteral("where szNAME = '");
    // The head has 16 characters and the closing quote is one more, which leaves 4000 - 16 - 1 =
    // 3983 letters. Each ő takes two bytes in UTF-8, so a limit counted in bytes would refuse this
    // text.
    const QString fits = head + QString(condition::kMaxLength - int(head.size()) - 1, u'ő') + u'\'';
    // Pins the constant itself to 4000. The texts are built from kMaxLength and would otherwise
    // follow it silently to a new value.
    ASSERT_EQ(fits.size(), 4000);
    EXPECT_TRUE(parse(fits).ok()) << parse(fits).error.toStdString();
    const QString longer = head + QString(condition::kMaxLength - int(head.size()), u'ő') + u'\'';
    // The whole message is compared: unlike the other refusals, the one for length names no
    // character, only the length found and the limit.
    EXPECT_EQ(parse(longer).error,
              QStringLiteral("A feltétel túl hosszú: 4001 karakter (legfeljebb 4000)."));

    // Nesting: parentheses, NOT and signs each open a level.
    struct Case {
        QString open, close;
        // Used only in the trace, to tell the rows apart; what is checked is ok.
        int levels;
        bool ok;
    };
    const auto rep = [](const char *s, int n) { return QString::fromLatin1(s).repeated(n); };
    // Each kind is tried at the limit and just beyond it. "not (" opens two levels at a time, so
    // 32 of them make exactly 64 and 33 make 66; 65 cannot be reached that way.
    const Case cases[] = {
        {rep("(", 64), rep(")", 64), 64, true},
        {rep("(", 65), rep(")", 65), 65, false},
        {rep("not ", 64), {}, 64, true},
        {rep("not ", 65), {}, 65, false},
        {rep("not (", 32), rep(")", 32), 64, true},
        {rep("not (", 33), rep(")", 33), 66, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.levels);
        const condition::Parsed p = parse(QStringLiteral("where ") + c.open + QStringLiteral("bType = 1") + c.close);
        EXPECT_EQ(p.ok(), c.ok) << p.error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(p.error.contains(QStringLiteral("legfeljebb 64 szint"))) << p.error.toStdString();
        }
    }
    // Signs count while the text is being read, even though those before a number end up inside
    // its value: 65 of them are refused, although only a single literal would remain.
    const condition::Parsed signs = parse(QStringLiteral("where bType = ") + rep("- ", 65) + QStringLiteral("1"));
    EXPECT_TRUE(signs.error.contains(QStringLiteral("legfeljebb 64 szint"))) << signs.error.toStdString();
    EXPECT_TRUE(parse(QStringLiteral("where bType = ") + rep("- ", 64) + QStringLiteral("1")).ok());
    // A long chain of AND or + is no nesting.
    EXPECT_TRUE(parse(QStringLiteral("where bType = 1") + rep(" or bType = 1", 200)).ok());
    // Both chains must also stay below the length limit, or they would be refused for the wrong
    // reason: this one has 15 + 900 * 4 = 3615 characters, the one above 15 + 200 * 13 = 2615.
    EXPECT_TRUE(parse(QStringLiteral("where bType = 1") + rep(" + 1", 900)).ok());
}

TEST(Condition, WhatTheProgramWritesNestsNoDeeperThanTheServersRead) {
    const auto parse = [](const QString &t) { return condition::parse(t, chart()); };
    // A parenthesis to the right of an operator keeps the operator and its left side open
    // while the server reads inside: 1 - (1 - (...)) costs three a level.
    const auto nested = [](int levels, const char *leaf) {
        // Builds "where wItemID = 1 - (1 - (leaf))" for two levels, with all the closing
        // parentheses at the very end. The position check below relies on that layout.
        return QStringLiteral("where wItemID = ") + QStringLiteral("1 - (").repeated(levels) +
               QString::fromLatin1(leaf) + QStringLiteral(")").repeated(levels);
    };
    // The innermost parenthesis holds a sign alone and is not written: 2 + 28 * 3 + 2 + 2.
    const condition::Parsed at = parse(nested(29, "- -bType"));
    EXPECT_TRUE(at.ok()) << at.error.toStdString();
    // One more sign than the accepted text, which brings the written depth to exactly one over the
    // limit. In the text itself this is just 29 parentheses and 3 signs, 32 levels of the 64
    // allowed, so the refusal can come only from the limit on the written form.
    const condition::Parsed over = parse(nested(29, "- - -bType"));
    EXPECT_FALSE(over.ok());
    EXPECT_FALSE(over.root.has_value());
    EXPECT_TRUE(over.error.contains(QStringLiteral("legfeljebb %1 mélységű lehet, ez %2")
                                        .arg(condition::kMaxWrittenDepth)
                                        .arg(condition::kMaxWrittenDepth + 1)))
        << over.error.toStdString();
    // The expected position is worked out from the same builder: 16 characters of head, 29 * 5 for
    // the "1 - (" parts and 5 for the signs make 166, so the refusal names character 167, the
    // first letter of bType and the deepest point of the condition. Subtracting 29 takes off the
    // closing parentheses that nested() appends.
    EXPECT_TRUE(over.error.startsWith(QStringLiteral("A feltétel nem értelmezhető a(z) %1. karakternél")
                                          .arg(nested(29, "- - -").size() - 29 + 1)))
        << over.error.toStdString();
    // Within the 64 levels of the text, NOTs, signs and parentheses that the meaning does
    // not need cost next to nothing as written.
    for (const QString &t :
         {QStringLiteral("where ") + QStringLiteral("not ").repeated(64) + QStringLiteral("bType = 1"),
          QStringLiteral("where ") + QStringLiteral("not (").repeated(32) + QStringLiteral("bType = 1") +
              QStringLiteral(")").repeated(32),
          QStringLiteral("where ") + QStringLiteral("- ").repeated(64) + QStringLiteral("bType = 1"),
          QStringLiteral("where bType = ") + QStringLiteral("+ ").repeated(64) + QStringLiteral("bKind"),
          QStringLiteral("where ") + QStringLiteral("-(").repeated(32) + QStringLiteral("bType") +
              QStringLiteral(")").repeated(32) + QStringLiteral(" = 1"),
          QStringLiteral("where ") + QStringLiteral("(").repeated(64) + QStringLiteral("bType = 1") +
              QStringLiteral(")").repeated(64)}) {
        SCOPED_TRACE(t.toStdString());
        // Each text stands at exactly 64 levels, for example 32 times "-(" at two levels each, so
        // it passes only if neither the limit on the text nor the one on the written form is
        // exceeded.
        EXPECT_TRUE(parse(t).ok()) << parse(t).error.toStdString();
    }
}

TEST(Condition, WhatTheProgramWritesIsReadBackTheSame) {
    // The program's own text, given back to the reader with its values in place, reads as
    // the same condition: nothing of the stored text survives but the tree.
    for (const char *t : {"where not (bType = 1 or bType is null)", "where (wItemID + 1) * 2 > 10",
                          "where bKind in (1,2,3) and szNAME like '%a%'"}) {
        SCOPED_TRACE(t);
        // SQL Server's form is used because the reader understands names in square brackets but
        // refuses a double quote, which is how SQLite's form quotes names.
        const condition::Clause first = written(t, ado::DialectKind::SqlServer);
        std::string again = first.text;
        for (const Cell &v : first.params) {
            // Searching from the start each time finds the next open mark, because the marks
            // before it are already replaced and none of these values contains a "?". So "IN (?,
            // ?, ?)" becomes "IN (1, ?, ?)", then "IN (1, 2, ?)".
            const auto at = again.find('?');
            ASSERT_NE(at, std::string::npos);
            // A text is put between quotes as it is, without doubling quotes inside it, so the
            // conditions listed above must not hold a literal with a quote. NULL needs no handling
            // here, as it is written as a keyword and never becomes a parameter.
            const std::string lit = v.type() == CellType::Text ? "'" + v.toString() + "'" : v.toString();
            again.replace(at, 1, lit);
        }
        const condition::Clause second = written(again.c_str(), ado::DialectKind::SqlServer);
        EXPECT_EQ(second.text, first.text);
        // The first comparison cannot see a changed value, since the text holds only marks; this
        // one can.
        EXPECT_EQ(texts(second.params), texts(first.params));
    }
}

TEST(Condition, WhateverItAcceptsItWritesAsNamesKeywordsMarksAndOperatorsOnly) {
    // Conditions made at random, half of them with a fragment that fooled a separator check
    // put in somewhere: every text the reader accepts comes out as the program's own words,
    // the table's columns, "?" marks and operators, never a quote, separator or comment.
    std::uint32_t seed = 20240105;
    // A linear congruential generator that relies on unsigned 32-bit wrap-around. The lowest eight
    // bits are dropped because the low bits of such a generator repeat after a short period. The
    // result runs from 0 to below - 1, so below must be positive.
    auto random = [&seed](int below) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(below));
    };
    const char *values[] = {"bType", "[szNAME]", "wItemID", "1", "2.5", "'a'", "N'b''c'", "null",
                            "-bLevel"};
    // Comparisons and arithmetic are mixed on purpose: "bType + 1" is a value and no condition, so
    // some texts are refused even without a fragment put in.
    const char *ops[] = {" = ", " <> ", " != ", " < ", " >= ", " + ", " * ", " - ", " / "};
    // A std::function, because the lambda has to call itself by name.
    std::function<std::string(int)> condition = [&](int depth) -> std::string {
        const auto value = [&] { return std::string(values[random(int(std::size(values)))]); };
        // Cases 0 to 3 are complete conditions and 4 to 7 wrap or join further ones. From depth 4
        // on only the first four can be drawn, which ends the recursion and keeps the texts far
        // from the nesting limit.
        switch (depth > 3 ? random(4) : random(8)) {
        case 0: return value() + ops[random(int(std::size(ops)))] + value();
        case 1: return value() + " in (" + value() + ", " + value() + ")";
        // When the value brings its own quotes, as 'a' does, the pattern becomes '%'a'%' and falls
        // apart: another source of refused texts.
        case 2: return value() + " like " + "'%" + value() + "%'";
        case 3: return value() + (random(2) ? " is null" : " between 1 and " + value());
        case 4: return "not " + condition(depth + 1);
        case 5: return "(" + condition(depth + 1) + ")";
        case 6: return condition(depth + 1) + " and " + condition(depth + 1);
        default: return condition(depth + 1) + " or " + condition(depth + 1);
        }
    };
    const char *hostile[] = {"[x'y]", "\"x'y\"", "`x'y`", "'", "\"", ";", "--", "/*", "*/",
                             " select ", " union ", " delete from TITEMCHART ", ")", "(", "'')"};
    int accepted = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = "where " + condition(0);
        if (random(2)) {
            // The offset runs from 0 to size - 6, so the fragment lands anywhere from just after
            // "where " to the very end of the text, but never within the leading word.
            const std::size_t at = 6 + std::size_t(random(int(text.size()) - 5));
            text.insert(at, hostile[random(int(std::size(hostile)))]);
        }
        const condition::Parsed p = condition::parse(QString::fromUtf8(text.c_str()), chart());
        // A refusal is a fine outcome in this test and is merely counted; the promise concerns
        // accepted texts alone.
        if (!p.ok() || !p.root) {
            ++refused;
            continue;
        }
        ++accepted;
        for (const ado::DialectKind d : {ado::DialectKind::Sqlite, ado::DialectKind::SqlServer}) {
            const condition::Clause w = condition::write(*p.root, d);
            SCOPED_TRACE(text + "  ->  " + w.text);
            // The double quote is left out of this list because SQLite's form puts it around
            // names. One that belongs to no column name is still caught at the end, where it would
            // be left over in rest.
            EXPECT_EQ(w.text.find_first_of(";'`"), std::string::npos);
            // Two minus signs may follow each other, as in "1 - -bLevel", but are written with a
            // blank between them; side by side they would start a comment.
            EXPECT_EQ(w.text.find("--"), std::string::npos);
            EXPECT_EQ(w.text.find("/*"), std::string::npos);
            // Parameters are bound by position, so one mark too many or too few would shift values
            // or leave one unbound.
            EXPECT_EQ(std::size_t(std::count(w.text.begin(), w.text.end(), '?')), w.params.size());
            // Every word is a column (quoted in the dialect's way) or one of the writer's own.
            std::string rest = w.text;
            // Each quoted name is replaced by a blank and not just removed, so that its neighbours
            // cannot join into something that looks like a keyword. Going through the table's own
            // columns means that any other name stays in rest.
            for (const ColumnDesc &c : chart().columns())
                for (const std::string &q : {"\"" + c.name + "\"", "[" + c.name + "]"})
                    for (auto at = rest.find(q); at != std::string::npos; at = rest.find(q))
                        rest.replace(at, q.size(), " ");
            // Only the writer's capitals are taken out, so a word copied from the source text in
            // small letters, such as "select", would remain and be found below.
            for (const char *k : {"WHERE", "BETWEEN", "AND", "OR", "NOT", "IN", "LIKE", "IS", "NULL"})
                for (auto at = rest.find(k); at != std::string::npos; at = rest.find(k))
                    rest.replace(at, std::strlen(k), " ");
            // Letters, digits and quotes are not in this set, so a number written into the text
            // instead of being bound fails here as well.
            EXPECT_EQ(rest.find_first_not_of(" ?=<>+-*/(),"), std::string::npos) << rest;
        }
    }
    // The two counts keep the loop from passing without testing anything, as it would if nearly
    // every text were refused or nearly every one accepted. They are loose bounds because C++ does
    // not fix the order in which the operands of + draw their random numbers, so one seed can make
    // different texts under different compilers.
    EXPECT_GT(accepted, 500) << "the made conditions are conditions";
    EXPECT_GT(refused, 500) << "and the fragments put in spoil them";
}
