// The condition language of a stored WHERE text: what a menu row may say to narrow the rows
// a screen loads (the item catalogue's "open cuccok" argument). The text is read into the
// program's own condition tree, checked against the loaded table's columns, and written out
// again by the program; the stored text itself never reaches a statement. So whatever a menu
// row says, the statement sent stays one SELECT of the one table.
//
//   where <condition>           the keyword in any letter case; an empty text (or blanks
//                               only) is no condition: every row
//   condition  := or
//   or         := and { OR and }
//   and        := not { AND not }
//   not        := NOT not | predicate
//   predicate  := value [ cmp value | BETWEEN value AND value | IN ( literal {, literal} )
//                       | LIKE text | IS [NOT] NULL ]      (without an operator only a
//                                                          parenthesised condition)
//   cmp        := = | <> | != | < | > | <= | >=
//   value      := term { (+ | -) term }      term := unary { (* | /) unary }
//   unary      := (- | +) unary | primary    primary := column | literal | ( condition )
//   column     := a column of the table, plain (bType) or in brackets ([bType]), any case
//   literal    := whole number | decimal number (12.5) | 'text' | N'text' | NULL
//                 (a doubled quote inside a text stands for one)
//
// + - * / and the signs take numbers only (numeric columns, number literals). Nothing else
// is understood: no other name, function, subquery, second statement, comment, quoted or
// back-quoted name, UNION / ORDER BY / TOP / LIMIT, control character or NUL. At most
// kMaxLength characters and kMaxDepth levels of nesting (a parenthesis, a NOT and a sign
// each open one). A refusal is a Hungarian text naming what was not understood and at which
// character (counted from 1, the keyword included).
//
// The servers read a statement with a parser of bounded depth (SQLite: "parser stack
// overflow"), so the depth of the text as the program writes it is bounded too: every
// parenthesis it writes (only those the meaning needs), every NOT and sign counts one, and an
// operator (AND, OR, a comparison, + - * /, BETWEEN ... AND, IN, LIKE) whose right-hand side
// is open counts two; a condition that would reach more than kMaxWrittenDepth is refused.
// SQLite reads 93 (measured, its native driver and its ODBC driver alike).
#pragma once

#include "classes/catalog.h"
#include "platform/ado/dialect.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tez::condition {

inline constexpr int kMaxLength = 4000;
inline constexpr int kMaxDepth = 64;
inline constexpr int kMaxWrittenDepth = 90;

struct Node {
    enum class Kind {
        Column,      // name
        Number,      // value: Int32, Int64 or Double
        Text,        // value
        Null,
        Negate,      // -children[0]
        Plus,        // +children[0]: kept, since SQLite reads +x without x's type affinity
        Arithmetic,  // children[0] ops[0] children[1] ops[1] children[2] ...
        Compare,     // children[0] ops[0] children[1]; ops[0] one of = <> < > <= >=
        Between,     // children[0] BETWEEN children[1] AND children[2]
        In,          // children[0] IN (children[1], ...), literals only
        Like,        // children[0] LIKE children[1], a Text
        IsNull,      // children[0] IS [NOT] NULL
        Not,
        And,         // two or more children
        Or,          // two or more children
    };
    Kind kind = Kind::Null;
    std::string name;              // Column: as the catalogue spells it
    Cell value;                    // Number, Text
    std::vector<std::string> ops;  // Arithmetic, Compare
    bool negated = false;          // IsNull: IS NOT NULL
    std::vector<Node> children;
    int position = 0;              // where it starts in the text, from 1
};

struct Parsed {
    std::optional<Node> root;  // none: the text holds no condition
    QString error;             // why the text was refused; empty when it was accepted
    bool ok() const { return error.isEmpty(); }
};

// Reads a stored WHERE text over the columns of `table`.
Parsed parse(const QString &where, const catalog::TableInfo &table);

// A condition as the program writes it for a connection: "WHERE ..." with a "?" for every
// literal (NULL is written as itself) and the literals' values in order. Column names are
// quoted in the dialect's way.
struct Clause {
    std::string text;
    std::vector<Cell> params;
};
Clause write(const Node &root, ado::DialectKind dialect);

} // namespace tez::condition
