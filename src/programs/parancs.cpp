/*
 * Turns stored text into checked commands and hands them to callbacks. parse() cuts the text into
 * commands, splits each into tokens and matches those against the verbs, the screen registry and
 * the known operations; run() then executes the list in order. The parsing stages share one error
 * string in which empty means success, so a stage that fails must fill it and parsing must stop
 * there. Execution touches the outside only through Targets, which makes the callbacks
 * replaceable.
 */
#include "programs/parancs.h"

#include "classes/catalog.h"
#include "classes/errors.h"
#include "classes/manager_operations.h"
#include "classes/screens.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <optional>

namespace tez::parancs {

namespace {

// ---- Splitting a text into commands --------------------------------------------------------

// The commands of a text: split at ";" and line breaks outside quotes. An unclosed quote is
// reported as the error.
std::vector<QString> splitCommands(const QString &text, QString &error) {
    std::vector<QString> out;
    QString cur;
    // Holds the quote character that opened the current text; null means outside quotes.
    QChar quote;
    for (const QChar c : text) {
        // Inside quotes a separator is ordinary text: "open a 'x;y'; quit" splits into "open a
        // 'x;y'" and "quit". The other kind of quote is kept as a plain character as well.
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();  // a doubled quote closes and opens again: fine here
            else if (c == u'\n' || c == u'\r') {
                // A quoted text cannot span lines. Stopping here keeps a forgotten quote from
                // swallowing the commands on the following lines.
                error = QStringLiteral("Lezáratlan szöveg: %1").arg(cur.trimmed());
                return {};
            }
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            cur += c;
        } else if (c == u';' || c == u'\n' || c == u'\r') {
            out.push_back(cur.trimmed());
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!quote.isNull()) {
        error = QStringLiteral("Lezáratlan szöveg: %1").arg(cur.trimmed());
        return {};
    }
    // The last command needs no separator after it, so it is added here.
    out.push_back(cur.trimmed());
    // Drops what "a;;b" or a trailing ";" leaves behind. A blank text therefore gives an empty
    // list without an error, which counts as valid.
    std::erase_if(out, [](const QString &s) { return s.isEmpty(); });
    return out;
}

// ---- Tokens of one command -----------------------------------------------------------------

struct Token {
    enum class Kind { Word, Literal };
    Kind kind = Kind::Word;
    QString word;  // Word: as written
    Cell value;    // Literal
};

// Letters and digits are limited to ASCII, so an accented letter outside quotes is refused by
// tokenize().
bool isWordStart(QChar c) { return (c.isLetter() && c.unicode() < 128) || c == u'_'; }
bool isWordChar(QChar c) { return isWordStart(c) || (c.isDigit() && c.unicode() < 128); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads the tokens of one command; nullopt (with the error) on anything outside the language.
std::optional<std::vector<Token>> tokenize(const QString &s, QString &error) {
    std::vector<Token> out;
    int i = 0;
    const int n = int(s.size());
    // Sets the error and yields nullopt in one step, so no failing path can return without a
    // reason.
    auto fail = [&](const QString &why) {
        error = why;
        return std::nullopt;
    };
    while (i < n) {
        const QChar c = s[i];
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        const int start = i;
        if (c == u'\'' || c == u'"') {
            QString text;
            ++i;
            for (;;) {
                if (i >= n)
                    return fail(QStringLiteral("Lezáratlan szöveg: %1").arg(s.mid(start)));
                // A doubled quote adds one quote character and the text goes on; a single one ends
                // it. 'it''s' becomes it's, and '' alone is an empty text, still a literal
                // argument.
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            Token t;
            t.kind = Token::Kind::Literal;
            t.value = Cell(text.toStdString());
            out.push_back(std::move(t));
        } else if (c == u'.') {
            // .T. / .F.
            const QString lit = s.mid(i, 3).toUpper();
            // Compared in upper case, so .t. and .f. are accepted too. Near the end of the command
            // mid() returns fewer than three characters, which simply fails to match.
            if (lit != QLatin1String(".T.") && lit != QLatin1String(".F."))
                return fail(QStringLiteral("Értelmezhetetlen rész: %1").arg(s.mid(i)));
            i += 3;
            if (i < n && s[i] != u' ' && s[i] != u'\t')
                return fail(QStringLiteral("Értelmezhetetlen rész: %1").arg(s.mid(start)));
            Token t;
            t.kind = Token::Kind::Literal;
            t.value = Cell(lit == QLatin1String(".T."));
            out.push_back(std::move(t));
        } else if (isAsciiDigit(c) || ((c == u'-' || c == u'+') && i + 1 < n && isAsciiDigit(s[i + 1]))) {
            // Steps over the first digit or the sign; the condition above made sure that a digit
            // follows a sign.
            ++i;
            while (i < n && isAsciiDigit(s[i]))
                ++i;
            bool decimal = false;
            // The point belongs to the number only with a digit behind it. In "12." the point
            // stays unread and the check below refuses it; "1.2.3" fails there at its second
            // point.
            if (i + 1 < n && s[i] == u'.' && isAsciiDigit(s[i + 1])) {
                decimal = true;
                ++i;
                while (i < n && isAsciiDigit(s[i]))
                    ++i;
            }
            // Without this "12abc" would fall apart into the number 12 and the word abc.
            if (i < n && (isWordChar(s[i]) || s[i] == u'.'))
                return fail(QStringLiteral("Hibás szám: %1").arg(s.mid(start)));
            const QString num = s.mid(start, i - start);
            Token t;
            t.kind = Token::Kind::Literal;
            bool ok = false;
            if (decimal) {
                t.value = Cell(num.toDouble(&ok));
            } else {
                // A whole number beyond 64 bits, such as 9223372036854775808, clears ok and is
                // refused below instead of being stored as a wrong value.
                const qlonglong v = num.toLongLong(&ok);
                t.value = Cell(std::int64_t(v));
            }
            if (!ok)
                return fail(QStringLiteral("Hibás szám: %1").arg(num));
            out.push_back(std::move(t));
        } else if (isWordStart(c)) {
            // A name, or object.operation: words joined by single dots.
            while (i < n && (isWordChar(s[i]) || (s[i] == u'.' && i + 1 < n && isWordStart(s[i + 1]))))
                ++i;
            Token t;
            t.word = s.mid(start, i - start);
            // A word must end at a blank or at the end of the command. "a..b" stops before its
            // first point and "a.1" before its only one, so both are refused here.
            if (i < n && s[i] != u' ' && s[i] != u'\t')
                return fail(QStringLiteral("Értelmezhetetlen rész: %1").arg(s.mid(start)));
            const QString lower = t.word.toLower();
            // These two words become literals wherever they stand, so neither can serve as the
            // name after open or call.
            if (lower == QLatin1String("true") || lower == QLatin1String("false")) {
                t.kind = Token::Kind::Literal;
                t.value = Cell(lower == QLatin1String("true"));
            }
            out.push_back(std::move(t));
        } else {
            return fail(QStringLiteral("Értelmezhetetlen rész: %1").arg(s.mid(i)));
        }
    }
    return out;
}

// ---- The objects and their operations ------------------------------------------------------

} // namespace

// checkCall() uses this to decide whether a utils operation exists. The operation keeps the case
// it was written in, hence the comparison without case: "Hide_Toolbar" finds Hide.
std::optional<ToolbarRoutine> toolbarRoutine(const QString &name) {
    static const std::pair<const char *, ToolbarRoutine> routines[] = {
        {"create_toolbar", ToolbarRoutine::Create},
        {"hide_toolbar", ToolbarRoutine::Hide},
        {"show_toolbar", ToolbarRoutine::Show},
        {"dispose_toolbar", ToolbarRoutine::Dispose},
    };
    for (const auto &[text, routine] : routines)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return routine;
    return std::nullopt;
}

namespace {

// Empty when the object has the operation and the arguments suit it, else the reason.
QString checkCall(const QString &object, const QString &operation, const std::vector<Cell> &args) {
    const QString noArgs = QStringLiteral("A(z) %1 nem vár paramétert.").arg(operation);
    const QString unknown = QStringLiteral("Ismeretlen művelet: %1.%2").arg(object, operation);
    // Compared exactly, which works because toCommand() has already put the object name in lower
    // case.
    if (object == QLatin1String("utils")) {
        if (!toolbarRoutine(operation)) return unknown;
        return args.empty() ? QString() : noArgs;
    }
    const auto db = managerDatabase(object.toStdString());
    if (!db)
        return QStringLiteral("Ismeretlen objektum: %1").arg(object);
    // Stored commands reach only the operations that take no stored text into a statement;
    // login and logout are none of them, so whether the manager has them does not matter.
    const auto found = findOperation(*db, operation.toStdString(), false);
    // An operation that exists but is not marked as stored gets the same answer as an unknown one.
    if (!found || !found->info->stored) return unknown;
    return args.empty() ? QString() : noArgs;
}

// One command from its tokens; the error when it is not one.
std::optional<Command> toCommand(const QString &source, const std::vector<Token> &tokens, QString &error) {
    if (tokens.empty() || tokens[0].kind != Token::Kind::Word) {
        error = QStringLiteral("Ismeretlen parancs: %1").arg(source);
        return std::nullopt;
    }
    Command cmd;
    cmd.source = source;
    const QString verb = tokens[0].word.toLower();
    // Arguments begin after the verb and the name; quit has no name, so its arguments begin at
    // token 1.
    size_t argStart = 2;
    if (verb == QLatin1String("quit")) {
        cmd.kind = Command::Kind::Quit;
        argStart = 1;
    } else if (verb == QLatin1String("open") || verb == QLatin1String("call")) {
        if (tokens.size() < 2 || tokens[1].kind != Token::Kind::Word) {
            error = QStringLiteral("Hiányzó név: %1").arg(source);
            return std::nullopt;
        }
        const QString name = tokens[1].word;
        if (verb == QLatin1String("open")) {
            cmd.kind = Command::Kind::Open;
            cmd.target = name.toLower();
        } else {
            cmd.kind = Command::Kind::Call;
            const QStringList parts = name.split(u'.');
            // Exactly one point is required: "call utils" gives one part and "call a.b.c" three,
            // and both are refused.
            if (parts.size() != 2) {
                error = QStringLiteral("Hibás hívás, objektum.művelet kell: %1").arg(source);
                return std::nullopt;
            }
            cmd.target = parts[0].toLower();
            cmd.operation = parts[1];
        }
    } else {
        error = QStringLiteral("Ismeretlen parancs: %1").arg(source);
        return std::nullopt;
    }
    // A bare word among the arguments is an error, so text must be quoted: in "open x abc" the
    // word abc is refused, while 'abc' passes.
    for (size_t i = argStart; i < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Kind::Literal) {
            error = QStringLiteral("Csak állandó paraméter adható meg: %1").arg(tokens[i].word);
            return std::nullopt;
        }
        cmd.args.push_back(tokens[i].value);
    }
    switch (cmd.kind) {
    case Command::Kind::Quit:
        if (!cmd.args.empty())
            error = QStringLiteral("A quit nem vár paramétert.");
        break;
    case Command::Kind::Open:
        // The check returns its reason as text and an empty text when the arguments fit, which the
        // test after the switch relies on.
        error = screens().checkArgs(cmd.target, cmd.args);
        break;
    case Command::Kind::Call:
        error = checkCall(cmd.target, cmd.operation, cmd.args);
        break;
    }
    // A quit without arguments writes nothing to error, so the caller must pass it in empty.
    // parse() does, since it returns at the first failure.
    if (!error.isEmpty())
        return std::nullopt;
    return cmd;
}

} // namespace

Parsed parse(const QString &text) {
    Parsed p;
    const std::vector<QString> parts = splitCommands(text, p.error);
    if (!p.ok())
        return p;
    for (const QString &source : parts) {
        auto tokens = tokenize(source, p.error);
        std::optional<Command> cmd;
        if (tokens)
            cmd = toCommand(source, *tokens, p.error);
        if (!cmd) {
            // Commands already accepted are dropped too, so a caller never sees half a text next
            // to an error.
            p.commands.clear();
            return p;
        }
        p.commands.push_back(std::move(*cmd));
    }
    return p;
}

namespace {

// Catches nothing itself: an exception from a target travels up to run(), which treats it
// according to OnError.
void execute(const Command &c, const Targets &t) {
    switch (c.kind) {
    case Command::Kind::Open:
        t.openScreen(c.target, c.args);
        break;
    case Command::Kind::Call:
        t.call(c.target, c.operation, c.args);
        break;
    case Command::Kind::Quit:
        t.quit();
        break;
    }
}

} // namespace

// The text is parsed in full first, even the part after a quit, so "quit; opne x" does not quit
// but fails as a whole.
bool run(const QString &text, OnError onError, const Targets &targets) {
    const Parsed p = parse(text);
    if (!p.ok()) {
        if (onError == OnError::Handler) {
            ErrorInfo e;
            e.number = errnum::kOther;
            e.text = p.error;
            e.statement = text.trimmed();
            e.program = QStringLiteral("PARANCS");
            handleError(e);
        }
        return false;
    }
    bool all = true;
    for (const Command &c : p.commands) {
        if (onError == OnError::Handler) {
            // A false result from guard() marks the run as failed, but the loop carries on with
            // the next command.
            if (!guard(QStringLiteral("PARANCS"), [&] { execute(c, targets); }))
                all = false;
        } else {
            // Catches every exception type, so under Ignore a throwing command neither stops the
            // later ones nor reaches the caller; only the return value shows it.
            try {
                execute(c, targets);
            } catch (...) {
                all = false;
            }
        }
        // Nothing runs after quit, should the quit return (it does in tests).
        if (c.kind == Command::Kind::Quit)
            break;
    }
    // Also true for a text without commands, and for one where quit cut off the rest.
    return all;
}

} // namespace tez::parancs
