/*
 * Turns a stored WHERE text into a tree of nodes checked against one table's columns, and writes
 * such a tree out again as SQL with its literals as bound parameters. In parse the text becomes
 * tokens, Reader descends over them by precedence and gives the tree, and a trial run of Writer
 * measures how deep the written form is. The text sent on comes from write, which walks the tree,
 * so none of the input's own characters reach it except as parameter values. Trouble inside
 * travels as a thrown Refusal, which parse turns into an error message with a character position.
 */
#include "classes/condition.h"

#include <QList>

#include <cstdint>
#include <limits>
#include <utility>

namespace tez::condition {

namespace {

// ---- Refusals ----------------------------------------------------------------------------------

// Carries a refusal out of the reader: what was not understood and where.
struct Refusal {
    // Counted from 1 in whole Unicode characters, so it can point one past the last character when
    // the text ends too early.
    int position;
    QString what;
};

// Being noreturn, it lets a function that must give a value end in a refusal without a return
// statement after it.
[[noreturn]] void refuse(int position, const QString &what) { throw Refusal{position, what}; }

// The reason goes in last: a "%1" typed by the user inside it is then no longer looked at as a
// marker.
QString refusalText(const Refusal &r) {
    return QStringLiteral("A feltétel nem értelmezhető a(z) %1. karakternél: %2")
        .arg(r.position)
        .arg(r.what);
}

// A character as a refusal shows it: itself when it can be seen, with its code when it is
// not plain ASCII.
QString shown(char32_t c) {
    // At least four hex digits in capitals: a line feed gives U+000A, and é is shown as "é
    // (U+00E9)".
    const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    // A control character would be invisible or break the message, so its code stands alone.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return code;
    const QString ch = QString::fromUcs4(&c, 1);
    return c < 0x80 ? ch : ch + QStringLiteral(" (") + code + QLatin1Char(')');
}

// ---- Tokens ------------------------------------------------------------------------------------

struct Token {
    // Error: the text is not understood from here on; `text` says why.
    enum class Kind { Word, Bracketed, Number, Text, Symbol, End, Error };
    // A default token is an End, which is how tokenize makes the closing one by setting nothing
    // but its position.
    Kind kind = Kind::End;
    QString text;  // as written (Text: the value; Bracketed: the name inside)
    Cell value;    // Number, Text
    int position = 0;
    // A Number of 9223372036854775808 digits: a number only with a minus before it (the
    // lowest 64-bit number), so `value` is null.
    bool lowestMagnitude = false;
};

// One more than the largest signed 64-bit number, so it has to be recognised by its digits;
// written with leading zeros it does not match and is refused as too large.
constexpr const char *kLowestMagnitude = "9223372036854775808";

// Covers tab and line breaks too, so a condition has to stand on one line with plain spaces
// between its parts.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
// ASCII letters only: a column name with an accented letter or a space can be written only in
// brackets.
bool isWordStart(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_'; }
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isWordChar(char32_t c) { return isWordStart(c) || isDigit(c); }

QString toQString(const std::u32string &s, std::size_t from, std::size_t n) {
    return QString::fromUcs4(s.data() + from, qsizetype(n));
}

// The tokens of a text up to its end, or up to the first thing that is no token: there an
// Error token stands, so that the reader reports whatever comes first in the text.
std::vector<Token> tokenize(const std::u32string &s) {
    std::vector<Token> out;
    const std::size_t n = s.size();
    std::size_t i = 0;
    // Reading past the end gives 0, which equals no character looked for, so the look-ahead tests
    // below need no bounds check of their own.
    auto at = [&](std::size_t k) { return k < n ? s[k] : char32_t(0); };
    // A control character counts wherever it stands, inside a text or a name too.
    auto plain = [&](std::size_t k) {
        if (isControl(s[k]))
            refuse(int(k) + 1, QStringLiteral("vezérlőkarakter (%1)").arg(shown(s[k])));
        return s[k];
    };
    // Refusals raised while cutting tokens are caught below and kept as a token; none of them
    // leaves this function.
    try {
        while (i < n) {
            const char32_t c = plain(i);
            const int pos = int(i) + 1;
            // The space is the one separator; tabs and line breaks were refused just above.
            if (c == U' ') {
                ++i;
                continue;
            }
            Token t;
            t.position = pos;
            // Has to be tested before the word branch, which would otherwise take the N of N'text'
            // as a name of its own.
            if (c == U'\'' || ((c == U'N' || c == U'n') && at(i + 1) == U'\'')) {
                // 'text' or N'text'; a doubled quote stands for one.
                std::size_t k = i + (c == U'\'' ? 1 : 2);
                std::u32string text;
                for (;;) {
                    // Reported at the opening quote, since the end of the text would say nothing
                    // about which quote was left open.
                    if (k >= n) refuse(pos, QStringLiteral("lezáratlan szöveg"));
                    if (s[k] == U'\'') {
                        // A doubled quote adds one and goes on: 'it''s' gives it's, and '''' gives
                        // a single quote.
                        if (at(k + 1) == U'\'') {
                            text += U'\'';
                            k += 2;
                            continue;
                        }
                        ++k;
                        break;
                    }
                    text += plain(k++);
                }
                t.kind = Token::Kind::Text;
                t.text = QString::fromUcs4(text.data(), qsizetype(text.size()));
                // The parameter value is the UTF-8 form of the text with its quotes removed and
                // its doubled quotes made single.
                t.value = Cell(t.text.toStdString());
                i = k;
            } else if (isWordStart(c)) {
                std::size_t k = i;
                while (k < n && isWordChar(s[k])) ++k;
                t.kind = Token::Kind::Word;
                t.text = toQString(s, i, k - i);
                i = k;
            } else if (c == U'[') {
                // The first ] ends the name; a doubled ]] has no special meaning here.
                std::size_t k = i + 1;
                while (k < n && plain(k) != U']') ++k;
                if (k >= n) refuse(pos, QStringLiteral("lezáratlan [ név"));
                t.kind = Token::Kind::Bracketed;
                t.text = toQString(s, i + 1, k - i - 1);
                i = k + 1;
            } else if (isDigit(c)) {
                std::size_t k = i;
                while (k < n && isDigit(s[k])) ++k;
                bool decimal = false;
                // The point belongs to the number only when a digit follows. In "1." the number
                // stops at 1 and the check below refuses it because a point comes next.
                if (at(k) == U'.' && isDigit(at(k + 1))) {
                    decimal = true;
                    ++k;
                    while (k < n && isDigit(s[k])) ++k;
                }
                const QString digits = toQString(s, i, k - i);
                // A number must not run into a name, a second point or a bracket: 12abc, 1.2.3 and
                // also 1e5 are refused instead of being split into two tokens.
                if (k < n && (isWordChar(s[k]) || s[k] == U'.' || s[k] == U'['))
                    refuse(pos, QStringLiteral("hibás szám: %1").arg(digits + shown(s[k])));
                t.kind = Token::Kind::Number;
                t.text = digits;
                bool ok = false;
                if (decimal) {
                    t.value = Cell(digits.toDouble(&ok));
                } else {
                    const qlonglong v = digits.toLongLong(&ok);
                    // The smallest fitting type is chosen: 2147483647 becomes a 32-bit cell,
                    // 2147483648 a 64-bit one. When the conversion failed the value set here is a
                    // placeholder, which the two checks below replace or refuse.
                    if (ok && v <= std::numeric_limits<std::int32_t>::max())
                        t.value = Cell(std::int32_t(v));
                    else
                        t.value = Cell(std::int64_t(v));
                }
                // The sign is a separate token, so whether this magnitude is allowed cannot be
                // known yet; the flag leaves that to the reader.
                if (!ok && !decimal && digits == QLatin1String(kLowestMagnitude)) {
                    ok = true;
                    t.lowestMagnitude = true;
                    t.value = Cell();
                }
                if (!ok) refuse(pos, QStringLiteral("túl nagy szám: %1").arg(digits));
                i = k;
            } else if (c == U';') {
                // The separator and the comment openers would be refused anyway or read as
                // operators; these branches come before the symbols so that "--" is not taken for
                // two minus signs and the message names what was met.
                refuse(pos, QStringLiteral("utasításelválasztó (;)"));
            } else if (c == U'-' && at(i + 1) == U'-') {
                refuse(pos, QStringLiteral("megjegyzés (--)"));
            } else if (c == U'/' && at(i + 1) == U'*') {
                refuse(pos, QStringLiteral("megjegyzés (/*)"));
            } else {
                static const char *const two[] = {"<>", "!=", "<=", ">="};
                static const char32_t one[] = {U'=', U'<', U'>', U'+', U'-', U'*', U'/', U'(', U')', U','};
                t.kind = Token::Kind::Symbol;
                // Two-character operators are tried first, or "<=" would come out as "<" followed
                // by "=".
                for (const char *op : two)
                    if (c == char32_t(op[0]) && at(i + 1) == char32_t(op[1])) t.text = QString::fromLatin1(op);
                if (t.text.isEmpty())
                    for (const char32_t op : one)
                        if (c == op) t.text = QString::fromUcs4(&c, 1);
                if (t.text.isEmpty()) refuse(pos, QStringLiteral("nem értelmezhető jel: %1").arg(shown(c)));
                // Operators are plain ASCII, so the length of the text equals the number of
                // characters to step over.
                i += std::size_t(t.text.size());
            }
            out.push_back(std::move(t));
        }
    } catch (const Refusal &r) {
        // The tokens before the trouble are kept and still read. In "WHERE foo ;" an unknown foo
        // at character 7 is therefore reported, not the semicolon at 11.
        Token bad;
        bad.kind = Token::Kind::Error;
        bad.position = r.position;
        bad.text = r.what;
        out.push_back(std::move(bad));
        return out;
    }
    Token end;
    // One past the last character, the place a message gives when something is missing at the end.
    end.position = int(n) + 1;
    out.push_back(end);
    return out;
}

// Words of SQL that the language leaves out on purpose: named as such when met.
bool isForeignKeyword(const QString &w) {
    // Listing a word here changes which message a refusal carries, not what is accepted: the
    // table's columns are looked up first, so a column that bears one of these names can still be
    // used.
    static const char *const words[] = {
        "select", "union", "intersect", "except", "order", "group", "having", "top", "limit",
        "offset", "fetch", "from", "into", "delete", "insert", "update", "merge", "truncate",
        "drop", "alter", "create", "exec", "execute", "declare", "set", "waitfor", "begin",
        "commit", "rollback", "grant", "shutdown", "go", "with", "join", "values", "case",
        "when", "then", "else", "end", "exists", "all", "any", "some", "escape", "collate",
        "pragma", "attach", "replace", "by"};
    for (const char *k : words)
        if (w.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// ---- The reader --------------------------------------------------------------------------------

enum class Type { Number, Text, DateTime, Logical, Null, Condition };

// Each reading method returns this pair so that its caller can tell a value from a condition; the
// type is dropped once the node is put into a parent.
struct Typed {
    Node node;
    Type type;
};

// Unlisted cell types count as text. The type decides where arithmetic is allowed; comparisons
// accept values of different types.
Type typeOf(const ColumnDesc &c) {
    switch (c.type) {
    case CellType::Int32:
    case CellType::Int64:
    case CellType::Double: return Type::Number;
    case CellType::DateTime: return Type::DateTime;
    case CellType::Bool: return Type::Logical;
    default: return Type::Text;
    }
}

// Recursive descent, loosest binding first: OR, AND, NOT, predicate, sum, product, sign, primary.
// Each level asks the next tighter one for its parts and returns a lone part unchanged, so a value
// can rise through the condition levels; whoever needs a condition or a value checks that itself.
class Reader {
public:
    Reader(std::vector<Token> tokens, const catalog::TableInfo &table)
        : t_(std::move(tokens)), table_(table) {}

    // A text of spaces gives nullopt, meaning no condition at all, which is not an error; anything
    // else must begin with WHERE.
    std::optional<Node> read() {
        if (peek().kind == Token::Kind::End) return std::nullopt;  // blanks only
        if (!isWord(peek(), "where"))
            refuse(peek().position, QStringLiteral("a feltételnek a WHERE szóval kell kezdődnie"));
        next();
        if (peek().kind == Token::Kind::End)
            refuse(peek().position, QStringLiteral("a WHERE után hiányzik a feltétel"));
        Typed c = readOr();
        // "WHERE bType" reads without trouble as a value up to here, and is refused because a
        // value alone is no condition.
        requireCondition(c);
        // The descent stops at the first token it cannot use, so leftovers such as the 2 in "WHERE
        // 1 = 1 2" have to be refused here.
        if (peek().kind != Token::Kind::End) unexpected(peek());
        return std::move(c.node);
    }

private:
    // The current token; reaching the place where the text stops being tokens refuses it.
    const Token &peek() const {
        // The index is always valid: the list ends with an End or Error token and next() does not
        // move past the last one.
        const Token &t = t_[i_];
        if (t.kind == Token::Kind::Error) refuse(t.position, t.text);
        return t;
    }
    // The token after the current one, to look at only.
    const Token &after() const { return t_[std::min(i_ + 1, t_.size() - 1)]; }
    // The reference stays good after the step, because the token list is not changed once the
    // reader holds it; callers rely on that when they use a token's position later.
    const Token &next() {
        const Token &t = peek();
        if (i_ + 1 < t_.size()) ++i_;
        return t;
    }
    // Bracketed names are a different kind, so [and] is a column name and not the operator.
    static bool isWord(const Token &t, const char *w) {
        return t.kind == Token::Kind::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    static bool isSymbol(const Token &t, const char *s) {
        return t.kind == Token::Kind::Symbol && t.text == QLatin1String(s);
    }
    // These words shape the grammar, so a column that has one of them as its name must be written
    // in brackets.
    static bool isKeyword(const Token &t) {
        for (const char *k : {"where", "and", "or", "not", "in", "between", "like", "is", "null"})
            if (isWord(t, k)) return true;
        return false;
    }

    // Picks the message by the kind of token. Ordinary words, numbers and symbols leave the switch
    // and share the last message.
    [[noreturn]] void unexpected(const Token &t) const {
        switch (t.kind) {
        case Token::Kind::End:
            refuse(t.position, QStringLiteral("a feltétel váratlanul véget ér"));
        case Token::Kind::Word:
            if (isForeignKeyword(t.text))
                refuse(t.position, QStringLiteral("nem megengedett szó: %1").arg(t.text));
            break;
        case Token::Kind::Bracketed:
            refuse(t.position, QStringLiteral("nem várt rész: [%1]").arg(t.text));
        case Token::Kind::Text:
            refuse(t.position, QStringLiteral("nem várt szöveg"));
        case Token::Kind::Error:
            refuse(t.position, t.text);
        default: break;
        }
        refuse(t.position, QStringLiteral("nem várt rész: %1").arg(t.text));
    }
    void expectSymbol(const char *s) {
        if (!isSymbol(peek(), s)) unexpected(peek());
        next();
    }

    // Nesting: a parenthesis, a NOT and a sign each open a level.
    struct Level {
        // Counts first and then compares, so exactly kMaxDepth levels are accepted and the next is
        // refused. The limit bounds the recursion of the reader and, through the tree it builds,
        // that of the writer.
        Level(Reader &r, int position) : r_(r) {
            if (++r_.depth_ > kMaxDepth)
                refuse(position, QStringLiteral("túl mély egymásba ágyazás (legfeljebb %1 szint)")
                                     .arg(kMaxDepth));
        }
        // Leaving the construct gives the level back, so parentheses side by side do not add up;
        // only those inside one another do.
        ~Level() { --r_.depth_; }
        Reader &r_;
    };

    static void requireCondition(const Typed &v) {
        if (v.type != Type::Condition)
            refuse(v.node.position, QStringLiteral("itt feltételnek kell állnia, nem értéknek"));
    }
    static void requireValue(const Typed &v) {
        if (v.type == Type::Condition)
            refuse(v.node.position, QStringLiteral("itt értéknek kell állnia, nem feltételnek"));
    }
    // NULL, texts and date-times are refused too, so "a + NULL" does not pass although a
    // comparison with NULL does.
    static void requireNumber(const Typed &v) {
        requireValue(v);
        if (v.type != Type::Number)
            refuse(v.node.position, QStringLiteral("itt számnak kell állnia"));
    }

    Typed readOr() { return readChain("or", Node::Kind::Or, &Reader::readAnd); }
    Typed readAnd() { return readChain("and", Node::Kind::And, &Reader::readNot); }

    // Collects a run of one operator into a single flat node: a OR b OR c becomes one Or with
    // three children. The loop takes no nesting level, so the length of a chain does not count
    // against kMaxDepth.
    Typed readChain(const char *word, Node::Kind kind, Typed (Reader::*part)()) {
        Typed first = (this->*part)();
        // Without the word, the part goes back unchecked: it may be a value, as in the parenthesis
        // of "(a + 1) * 2 > 3", which also comes through here.
        if (!isWord(peek(), word)) return first;
        requireCondition(first);
        Node chain;
        chain.kind = kind;
        chain.position = first.node.position;
        chain.children.push_back(std::move(first.node));
        while (isWord(peek(), word)) {
            next();
            Typed more = (this->*part)();
            requireCondition(more);
            chain.children.push_back(std::move(more.node));
        }
        return {std::move(chain), Type::Condition};
    }

    Typed readNot() {
        if (!isWord(peek(), "not")) return readPredicate();
        const Token &t = next();
        Level level(*this, t.position);
        // Calling itself allows NOT NOT, and reading a whole predicate below makes "NOT a = 1"
        // mean NOT (a = 1).
        Typed inner = readNot();
        requireCondition(inner);
        return wrap(Node::Kind::Not, t.position, std::move(inner.node), Type::Condition);
    }

    // A node of one child.
    static Typed wrap(Node::Kind kind, int position, Node child, Type type) {
        Node n;
        n.kind = kind;
        n.position = position;
        n.children.push_back(std::move(child));
        return {std::move(n), type};
    }

    // Reads the left value before it is known what follows; that also covers a parenthesised
    // condition, which comes back from readValue as a Condition.
    Typed readPredicate() {
        Typed left = readValue();
        // x NOT BETWEEN / NOT IN / NOT LIKE: the negation of the predicate, as SQL reads it.
        const Token &maybeNot = peek();
        // After a condition a NOT is left alone here and is refused as unexpected further up. IS
        // NOT NULL does not pass this way, because there the word after the value is IS.
        if (isWord(maybeNot, "not") && left.type != Type::Condition) {
            if (!isWord(after(), "between") && !isWord(after(), "in") && !isWord(after(), "like"))
                refuse(maybeNot.position,
                       QStringLiteral("a NOT egy érték után csak BETWEEN, IN vagy LIKE előtt állhat"));
            const int at = next().position;
            Level level(*this, at);
            // The NOT has been consumed, so the predicate is read as if it were positive: x NOT
            // LIKE 'a%' becomes Not over Like, written as NOT x LIKE ?.
            Typed inner = readComparison(std::move(left));
            return wrap(Node::Kind::Not, at, std::move(inner.node), Type::Condition);
        }
        return readComparison(std::move(left));
    }

    // What follows a predicate's left value: a comparison, BETWEEN, IN, LIKE or IS [NOT] NULL;
    // else the value itself (a parenthesised condition, or a value its caller checks).
    Typed readComparison(Typed left) {
        const Token &op = peek();
        Node n;
        n.position = left.node.position;
        static const char *const comparisons[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
        for (const char *c : comparisons) {
            // Compares the whole token, so "<" does not match "<=" and the order of the list does
            // not matter.
            if (!isSymbol(op, c)) continue;
            requireValue(left);
            next();
            Typed right = readValue();
            requireValue(right);
            n.kind = Node::Kind::Compare;
            // Both spellings become one, so the writer and other users of the tree meet only <>.
            n.ops.push_back(std::string(c) == "!=" ? "<>" : c);
            n.children.push_back(std::move(left.node));
            n.children.push_back(std::move(right.node));
            return {std::move(n), Type::Condition};
        }
        if (isWord(op, "between")) {
            requireValue(left);
            next();
            Typed low = readValue();
            requireValue(low);
            // This AND belongs to BETWEEN. The bounds are read as values, which stop before an
            // AND, so in "a BETWEEN 1 AND 2 AND b = 3" the first is taken here and the second is
            // left for the chain.
            if (!isWord(peek(), "and")) unexpected(peek());
            next();
            Typed high = readValue();
            requireValue(high);
            n.kind = Node::Kind::Between;
            n.children.push_back(std::move(left.node));
            n.children.push_back(std::move(low.node));
            n.children.push_back(std::move(high.node));
            return {std::move(n), Type::Condition};
        }
        if (isWord(op, "in")) {
            requireValue(left);
            next();
            expectSymbol("(");
            if (isWord(peek(), "select"))
                refuse(peek().position, QStringLiteral("allekérdezés nem megengedett"));
            // The first child is the value tested, the rest are the list. An empty list cannot
            // occur, since readListLiteral refuses the closing parenthesis.
            n.kind = Node::Kind::In;
            n.children.push_back(std::move(left.node));
            for (;;) {
                n.children.push_back(readListLiteral());
                if (!isSymbol(peek(), ",")) break;
                next();
            }
            expectSymbol(")");
            return {std::move(n), Type::Condition};
        }
        if (isWord(op, "like")) {
            requireValue(left);
            next();
            // The pattern must be one literal; a column, NULL or any expression is refused, and an
            // ESCAPE after it is left over and refused later.
            if (peek().kind != Token::Kind::Text)
                refuse(peek().position, QStringLiteral("a LIKE után szöveg ('...') kell álljon"));
            Node pattern;
            pattern.kind = Node::Kind::Text;
            pattern.position = peek().position;
            pattern.value = next().value;
            n.kind = Node::Kind::Like;
            n.children.push_back(std::move(left.node));
            n.children.push_back(std::move(pattern));
            return {std::move(n), Type::Condition};
        }
        if (isWord(op, "is")) {
            requireValue(left);
            next();
            if (isWord(peek(), "not")) {
                next();
                // Kept as a flag on the node, unlike NOT LIKE and its kind, which get a Not node
                // around them.
                n.negated = true;
            }
            if (!isWord(peek(), "null")) unexpected(peek());
            next();
            n.kind = Node::Kind::IsNull;
            n.children.push_back(std::move(left.node));
            return {std::move(n), Type::Condition};
        }
        return left;
    }

    // One literal of an IN list: a number (with a sign), a text or NULL.
    Node readListLiteral() {
        const Token &t = peek();
        Node n;
        n.position = t.position;
        if (isSymbol(t, "-") || isSymbol(t, "+")) {
            const bool minus = t.text == QLatin1String("-");
            next();
            if (peek().kind != Token::Kind::Number)
                refuse(peek().position, QStringLiteral("az IN listájában csak állandó állhat"));
            n.kind = Node::Kind::Number;
            // Tested before number() is called, because that refuses this magnitude.
            if (minus && peek().lowestMagnitude) {
                next();
                n.value = Cell(std::numeric_limits<std::int64_t>::min());
                return n;
            }
            n.value = number(next());
            if (minus) n.value = negated(n.value, n.position);
            return n;
        }
        if (t.kind == Token::Kind::Number || t.kind == Token::Kind::Text) {
            n.kind = t.kind == Token::Kind::Number ? Node::Kind::Number : Node::Kind::Text;
            n.value = t.kind == Token::Kind::Number ? number(next()) : next().value;
            return n;
        }
        if (isWord(t, "null")) {
            next();
            n.kind = Node::Kind::Null;
            return n;
        }
        // The order of these checks chooses the message: a call first, then a plain or bracketed
        // name as something that is not a constant, and everything else as unexpected.
        if (t.kind == Token::Kind::Word && !isKeyword(t) && isSymbol(after(), "("))
            refuse(t.position, QStringLiteral("függvényhívás nem megengedett: %1(").arg(t.text));
        if ((t.kind == Token::Kind::Word && !isKeyword(t) && !isForeignKeyword(t.text)) ||
            t.kind == Token::Kind::Bracketed)
            refuse(t.position, QStringLiteral("az IN listájában csak állandó állhat"));
        unexpected(t);
    }

    // A number token's value; 9223372036854775808 is one only after a minus.
    static Cell number(const Token &t) {
        if (t.lowestMagnitude) refuse(t.position, QStringLiteral("túl nagy szám: %1").arg(t.text));
        return t.value;
    }

    static Cell negated(const Cell &v, int position) {
        if (v.type() == CellType::Double) return Cell(-v.toDouble().value_or(0));
        // The lowest 64-bit number has no positive counterpart and negating it would overflow. It
        // gets here from "- -9223372036854775808", where the inner sign has already produced it.
        const std::int64_t x = v.toInt64().value_or(0);
        // Whole numbers up to the 64-bit range; a negated one fits as well.
        if (x == std::numeric_limits<std::int64_t>::min())
            refuse(position, QStringLiteral("túl nagy szám"));
        const std::int64_t y = -x;
        // The type is chosen afresh after the sign: 2147483648 was read as a 64-bit cell, but
        // -2147483648 fits and becomes a 32-bit one.
        if (y >= std::numeric_limits<std::int32_t>::min() && y <= std::numeric_limits<std::int32_t>::max())
            return Cell(std::int32_t(y));
        return Cell(y);
    }

    // value := term { (+|-) term }; term := unary { (*|/) unary }
    Typed readValue() { return readArithmetic("+", "-", &Reader::readTerm); }
    // Products are read below sums, so in a + b * c the product is complete before the sum takes
    // it as one part.
    Typed readTerm() { return readArithmetic("*", "/", &Reader::readUnary); }

    // Builds one flat node per run, read from left to right. ops[i - 1] stands between children i
    // - 1 and i: a - 1 + 2 has the children a, 1, 2 and the ops "-", "+".
    Typed readArithmetic(const char *a, const char *b, Typed (Reader::*part)()) {
        Typed first = (this->*part)();
        if (!isSymbol(peek(), a) && !isSymbol(peek(), b)) return first;
        // Checked only once an operator has been seen; a lone part may be of any type, even a
        // condition from a parenthesis.
        requireNumber(first);
        Node n;
        n.kind = Node::Kind::Arithmetic;
        n.position = first.node.position;
        n.children.push_back(std::move(first.node));
        while (isSymbol(peek(), a) || isSymbol(peek(), b)) {
            n.ops.push_back(next().text.toStdString());
            Typed more = (this->*part)();
            requireNumber(more);
            n.children.push_back(std::move(more.node));
        }
        return {std::move(n), Type::Number};
    }

    Typed readUnary() {
        if (!isSymbol(peek(), "-") && !isSymbol(peek(), "+")) return readPrimary();
        const Token &t = next();
        const bool minus = t.text == QLatin1String("-");
        Level level(*this, t.position);
        // Has to come before the descent, since readPrimary would refuse the number without
        // knowing of the minus.
        if (minus && peek().kind == Token::Kind::Number && peek().lowestMagnitude) {
            next();
            Node lowest;
            lowest.kind = Node::Kind::Number;
            lowest.value = Cell(std::numeric_limits<std::int64_t>::min());
            lowest.position = t.position;
            return {std::move(lowest), Type::Number};
        }
        // Signs may repeat: "- - 5" folds to -5 inside and back to 5 outside. The nesting level
        // taken above limits such runs.
        Typed inner = readUnary();
        requireNumber(inner);
        // A sign before a literal is folded into it (a bound value has no type affinity
        // either way); before anything else it is written back: SQLite reads +bType without
        // the column's affinity, so '1' no longer converts to the column's number.
        if (inner.node.kind == Node::Kind::Number) {
            if (minus) inner.node.value = negated(inner.node.value, t.position);
            // The literal now begins at its sign, so messages about it point there.
            inner.node.position = t.position;
            return inner;
        }
        return wrap(minus ? Node::Kind::Negate : Node::Kind::Plus, t.position,
                    std::move(inner.node), Type::Number);
    }

    Typed readPrimary() {
        const Token &t = peek();
        Node n;
        n.position = t.position;
        switch (t.kind) {
        case Token::Kind::Number:
            n.kind = Node::Kind::Number;
            n.value = number(next());
            return {std::move(n), Type::Number};
        case Token::Kind::Text:
            n.kind = Node::Kind::Text;
            n.value = next().value;
            return {std::move(n), Type::Text};
        case Token::Kind::Bracketed:
            return column(next());
        case Token::Kind::Word:
            // NULL is tested before the keyword check, which would refuse it with the others.
            if (isWord(t, "null")) {
                next();
                n.kind = Node::Kind::Null;
                return {std::move(n), Type::Null};
            }
            if (isKeyword(t)) unexpected(t);
            // The column lookup comes before the call and foreign word checks, so a real column
            // wins even when its name is an SQL word.
            if (findColumn(t.text)) return column(next());
            if (isSymbol(after(), "("))
                refuse(t.position, QStringLiteral("függvényhívás nem megengedett: %1(").arg(t.text));
            if (isForeignKeyword(t.text)) unexpected(t);
            // The name is already known to be no column, so this call ends in the refusal that
            // names the table.
            return column(next());
        case Token::Kind::Symbol:
            if (t.text == QLatin1String("(")) {
                next();
                Level level(*this, t.position);
                if (isWord(peek(), "select"))
                    refuse(peek().position, QStringLiteral("allekérdezés nem megengedett"));
                // Starts again at the loosest level, so the parenthesis may hold a condition or a
                // value. No node is kept for it: grouping lives in the shape of the tree, and the
                // writer puts parentheses back where they are needed.
                Typed inner = readOr();
                expectSymbol(")");
                inner.node.position = t.position;
                return inner;
            }
            break;
        default: break;
        }
        unexpected(t);
    }

    // The pointer leads into the catalogue's own column list; null means the table has no such
    // column.
    const ColumnDesc *findColumn(const QString &name) const {
        const std::string n = name.toStdString();
        for (const ColumnDesc &c : table_.columns())
            if (catalog::sameName(c.name, n)) return &c;
        return nullptr;
    }

    Typed column(const Token &t) {
        const ColumnDesc *c = findColumn(t.text);
        if (!c)
            refuse(t.position, QStringLiteral("ismeretlen név: %1 (a(z) %2 táblának nincs ilyen oszlopa)")
                                   .arg(t.kind == Token::Kind::Bracketed
                                            ? QLatin1Char('[') + t.text + QLatin1Char(']')
                                            : t.text,
                                        QString::fromUtf8(table_.name)));
        Node n;
        n.kind = Node::Kind::Column;
        // The catalogue's spelling is stored, not the typed one, so the writer puts out names that
        // come from the schema.
        n.name = c->name;
        n.position = t.position;
        return {std::move(n), typeOf(*c)};
    }

    // Never empty and always closed by an End or Error token; peek, after and next depend on that.
    std::vector<Token> t_;
    std::size_t i_ = 0;
    int depth_ = 0;
    // Held by reference, so the catalogue entry has to outlive the reader.
    const catalog::TableInfo &table_;
};

// ---- The writer --------------------------------------------------------------------------------

// How tightly each kind of node binds, as both servers read SQL: a child is parenthesised
// only where it binds more loosely than its place needs.
enum Binding { kOr = 1, kAnd, kNot, kPredicate, kAdditive, kMultiplicative, kUnary, kPrimary };

int bindingOf(const Node &n) {
    switch (n.kind) {
    case Node::Kind::Or: return kOr;
    case Node::Kind::And: return kAnd;
    case Node::Kind::Not: return kNot;
    case Node::Kind::Compare:
    case Node::Kind::Between:
    case Node::Kind::In:
    case Node::Kind::Like:
    case Node::Kind::IsNull: return kPredicate;
    case Node::Kind::Arithmetic:
        // The reader never mixes the two levels in one node, so the first operator tells for all
        // of them.
        return n.ops.front() == "*" || n.ops.front() == "/" ? kMultiplicative : kAdditive;
    case Node::Kind::Negate:
    case Node::Kind::Plus: return kUnary;
    // Columns, literals and NULL need no parentheses anywhere.
    default: return kPrimary;
    }
}

// Writes a condition with the parentheses its meaning needs and no more, and measures how
// deep a server's parser has to go to read it (see kMaxWrittenDepth): each parenthesis,
// NOT and sign one, each operator whose right-hand side is being read two.
class Writer {
public:
    explicit Writer(ado::DialectKind d) : dialect_(d) {}

    // "place" is the loosest binding that may stand here bare. The root begins at kOr, so it is
    // never parenthesised.
    void write(const Node &n, int place = kOr, int depth = 0) {
        if (n.kind == Node::Kind::Not && n.children[0].kind == Node::Kind::Not) {
            // NOT NOT c is c: a condition is true, false or null, and NOT null is null. So a
            // run of NOTs is written as one or none, and costs the servers' parsers nothing.
            write(n.children[0].children[0], place, depth);
            return;
        }
        // In (a OR b) AND c the Or binds at 1 where 2 is needed, so it gets its parentheses and
        // one level of depth; in (a AND b) OR c they are dropped.
        if (bindingOf(n) < place) {
            out_.text += "(";
            body(n, depth + 1);
            out_.text += ")";
            return;
        }
        body(n, depth);
    }

    // Moves the clause out, so it is to be called once, when the writing is finished; the measured
    // depth stays readable.
    Clause take() { return std::move(out_); }
    // The deepest point of the text written, and the node at which it was first reached.
    int depth() const { return deepest_; }
    int deepestPosition() const { return deepestAt_; }

private:
    static constexpr int kOperand = 2;  // the left operand and the operator, pending

    void reach(const Node &n, int depth) {
        if (depth > deepest_) {
            deepest_ = depth;
            deepestAt_ = n.position;
        }
    }

    // Writes the node itself, its parentheses already settled by write. Children go back through
    // write, never directly to body, so that each is checked against its own place.
    void body(const Node &n, int depth) {
        reach(n, depth);
        switch (n.kind) {
        case Node::Kind::Column:
            // The quoting of names is the one difference between the dialects, which is why a
            // depth measured for one holds for the other.
            if (dialect_ == ado::DialectKind::SqlServer)
                out_.text += "[" + n.name + "]";
            else
                out_.text += "\"" + n.name + "\"";
            return;
        case Node::Kind::Number:
        case Node::Kind::Text:
            out_.text += "?";
            // Pushed at the moment its marker is written, so the order of the parameters is the
            // order of the markers in the text.
            out_.params.push_back(n.value);
            return;
        case Node::Kind::Null: out_.text += "NULL"; return;
        case Node::Kind::Negate:
        case Node::Kind::Plus: {
            out_.text += n.kind == Node::Kind::Negate ? "-" : "+";
            // Two signs in a row stay apart: "--" would begin a comment.
            const Node &c = n.children[0];
            if (c.kind == Node::Kind::Negate || c.kind == Node::Kind::Plus) out_.text += " ";
            write(c, kUnary, depth + 1);
            return;
        }
        case Node::Kind::Arithmetic: {
            // Left to right: a later operand of the same binding keeps its parentheses
            // (a - (b - c); with decimals even a + (b + c) is not (a + b) + c).
            const int binding = bindingOf(n);
            // The left operand may bind equally: (a - b) - c is written without parentheses. On
            // the right one step more is asked, so in a - (b - c) the inner 5 is below 6 and they
            // stay.
            write(n.children[0], binding, depth);
            for (std::size_t i = 1; i < n.children.size(); ++i) {
                out_.text += " " + n.ops[i - 1] + " ";
                write(n.children[i], binding + 1, depth + kOperand);
            }
            return;
        }
        case Node::Kind::Compare:
            write(n.children[0], kAdditive, depth);
            out_.text += " " + n.ops[0] + " ";
            // For a = 1 + 2 * 3 at depth 0 the sum lies at 2, the product at 4 and the final 3 at
            // 6, so the measured depth is 6.
            write(n.children[1], kAdditive, depth + kOperand);
            return;
        case Node::Kind::Between:
            write(n.children[0], kAdditive, depth);
            out_.text += " BETWEEN ";
            write(n.children[1], kAdditive, depth + kOperand);
            out_.text += " AND ";
            // When the upper bound is read, both the BETWEEN and the AND are pending, each with
            // the operand before it, hence twice the cost.
            write(n.children[2], kAdditive, depth + 2 * kOperand);
            return;
        case Node::Kind::In:
            write(n.children[0], kAdditive, depth);
            out_.text += " IN (";
            // From depth 0 the first item lies at 3 and each later one at 5, so a longer list adds
            // no further depth.
            for (std::size_t i = 1; i < n.children.size(); ++i) {
                if (i > 1) out_.text += ", ";
                // The list's parenthesis, and a list item with its comma, pending.
                write(n.children[i], kPrimary, depth + kOperand + 1 + (i > 1 ? kOperand : 0));
            }
            out_.text += ")";
            return;
        case Node::Kind::Like:
            write(n.children[0], kAdditive, depth);
            out_.text += " LIKE ";
            write(n.children[1], kPrimary, depth + kOperand);
            return;
        case Node::Kind::IsNull:
            write(n.children[0], kAdditive, depth);
            out_.text += n.negated ? " IS NOT NULL" : " IS NULL";
            return;
        case Node::Kind::Not:
            out_.text += "NOT ";
            // A NOT takes predicates bare but not chains: NOT (a AND b) keeps its parentheses, NOT
            // a = 1 has none.
            write(n.children[0], kNot, depth + 1);
            return;
        case Node::Kind::And:
        case Node::Kind::Or: {
            // AND binds more tightly than OR; a chain of one kind is read the same in any
            // grouping, so only an OR inside an AND keeps its parentheses.
            const char *joint = n.kind == Node::Kind::And ? " AND " : " OR ";
            const int binding = bindingOf(n);
            // The first part stays at the chain's own depth and each later one lies two deeper,
            // however many there are, because the parts before it have been joined by then.
            for (std::size_t i = 0; i < n.children.size(); ++i) {
                if (i > 0) out_.text += joint;
                write(n.children[i], binding, depth + (i > 0 ? kOperand : 0));
            }
            return;
        }
        }
    }

    ado::DialectKind dialect_;
    Clause out_;
    int deepest_ = 0;
    int deepestAt_ = 0;
};

} // namespace

Parsed parse(const QString &where, const catalog::TableInfo &table) {
    Parsed p;
    // Whole characters are counted, not UTF-16 units, so the length limit and the reported
    // positions agree with what a reader of the text counts, even past a character outside the
    // basic plane.
    const QList<uint> ucs = where.toUcs4();
    const std::u32string text(ucs.begin(), ucs.end());
    // Checked before any token is made; a text of exactly kMaxLength characters still passes. This
    // message carries no position.
    if (text.size() > std::size_t(kMaxLength)) {
        p.error = QStringLiteral("A feltétel túl hosszú: %1 karakter (legfeljebb %2).")
                      .arg(text.size())
                      .arg(kMaxLength);
        return p;
    }
    try {
        // Blank text leaves both root and error empty, so a caller has to treat "no root" and
        // "refused" as different results.
        p.root = Reader(tokenize(text), table).read();
        if (p.root) {
            // What the servers must read is the text the program writes (both dialects
            // write the same shape).
            Writer w(ado::DialectKind::SqlServer);
            // A trial run: the text produced is thrown away and only the depth is used. It can
            // exceed what the reader counted, because operators and chains cost depth here but not
            // there.
            w.write(*p.root);
            if (w.depth() > kMaxWrittenDepth)
                refuse(w.deepestPosition(),
                       QStringLiteral("túl mély egymásba ágyazás: a kiírt feltétel legfeljebb "
                                      "%1 mélységű lehet, ez %2")
                           .arg(kMaxWrittenDepth)
                           .arg(w.depth()));
        }
    } catch (const Refusal &r) {
        // The depth refusal comes after the root has been set, so it is cleared here; a result
        // with an error never carries a tree.
        p.root.reset();
        p.error = refusalText(r);
    }
    return p;
}

// Expects a tree that parse accepted. For a column bType, "where btype in (1, -2)" comes out for
// SQL Server as WHERE [bType] IN (?, ?) with the parameters 1 and -2.
Clause write(const Node &root, ado::DialectKind dialect) {
    Writer w(dialect);
    w.write(root);
    Clause body = w.take();
    body.text = "WHERE " + body.text;
    return body;
}

} // namespace tez::condition
