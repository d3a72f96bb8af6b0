// The SQLite driver: the C API directly. A batch runs statement by statement; "EXEC"
// statements and stored-procedure commands call the connection's registered handlers.
#include "platform/ado/driver.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>

namespace tez::ado::detail {

namespace {

using Clock = std::chrono::steady_clock;

const char *const kTimeoutText = "Query timeout expired";

// Bytes from 0x80 up count as identifier characters, so a UTF-8 name is not cut in the middle. The
// casts matter because std::isalnum is undefined for negative char values.
bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A plain identifier, safe to write into a statement unquoted.
bool isPlainIdentifier(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Extended result codes keep the primary code in the low byte, so the mask folds them together:
// SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT, which gives "23000".
std::string sqlStateOf(int code) {
    switch (code & 0xFF) {
    case SQLITE_CONSTRAINT: return "23000";
    case SQLITE_ERROR: return "42000";
    case SQLITE_INTERRUPT: return "HY008";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "HYT00";
    default: return "HY000";
    }
}

// Skips blanks, comments and statement separators.
size_t skipFiller(std::string_view s, size_t i) {
    // Each pass removes one kind of filler and looks again, so mixed runs of blanks and comments
    // vanish. A line comment stops at its newline, which the next pass takes as a blank.
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const auto end = s.find("*/", i + 2);
            // An unclosed block comment swallows the rest of the text, which ends the batch loop
            // in run().
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// The EXEC statement of a batch: "EXEC[UTE] name [arg {, arg}]", where an argument is "?",
// a number, a quoted text (N'' too) or NULL.
struct ExecArg {
    // When set, literal is unused and runExec() takes the value from the command's parameters.
    bool marker = false; // "?": the next parameter of the command
    Cell literal;
};
struct ExecStatement {
    std::string name;
    std::vector<ExecArg> args;
    // Points at the closing ";" or at the end of the text; run() continues from here.
    size_t end = 0; // position after the statement
};

[[noreturn]] void execSyntax(const std::string &what) {
    throw Error(Error::Kind::Usage, "EXEC on SQLite: " + what, 102, "42000");
}

// Parses an EXEC statement at i, or gives false when the statement at i is none.
bool parseExec(std::string_view s, size_t i, ExecStatement &out) {
    // False means "not an EXEC" and leaves the statement to SQLite; once the keyword has matched,
    // malformed text throws instead. Only ";" or the end of the text closes the statement, so
    // "EXEC p" followed by "SELECT 1" on the next line fails, because SELECT is read as an
    // argument.
    size_t w = i;
    while (w < s.size() && std::isalpha(static_cast<unsigned char>(s[w]))) ++w;
    const std::string_view word = s.substr(i, w - i);
    if (!equalsIgnoreCase(word, "exec") && !equalsIgnoreCase(word, "execute")) return false;
    // The word scan stops at the first non-letter, so "exec2" or "exec_log" would look like the
    // keyword without this test.
    if (w < s.size() && isIdentChar(s[w])) return false;
    i = w;
    auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
    };
    skipBlanks();
    // The multi-part name.
    const size_t nameStart = i;
    // Bracketed and quoted parts are jumped over whole, so they may hold blanks, as in [my
    // db].dbo.p. Outside them a blank ends the name.
    while (i < s.size()) {
        if (s[i] == '[') {
            const auto close = s.find(']', i);
            if (close == std::string_view::npos) execSyntax("an unclosed [ in the procedure name");
            i = close + 1;
        } else if (s[i] == '"') {
            const auto close = s.find('"', i + 1);
            if (close == std::string_view::npos) execSyntax("an unclosed \" in the procedure name");
            i = close + 1;
        } else if (isIdentChar(s[i]) || s[i] == '.') {
            ++i;
        } else {
            break;
        }
    }
    // run() passes stored-procedure commands through the same baseName(), so both ways of calling
    // look up the same form of name.
    out.name = ProcedureRegistry::baseName(s.substr(nameStart, i - nameStart));
    if (out.name.empty()) {
        if (i < s.size() && s[i] == '@') execSyntax("a return-value variable is not supported");
        execSyntax("the procedure name is missing");
    }
    skipBlanks();
    out.args.clear();
    // A ";" or the end of the text right after the name means a call without arguments.
    if (i < s.size() && s[i] != ';') {
        while (true) {
            skipBlanks();
            if (i >= s.size()) execSyntax("an argument is missing after \",\"");
            ExecArg a;
            const char c = s[i];
            if (c == '?') {
                a.marker = true;
                ++i;
            } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < s.size() &&
                                     s[i + 1] == '\'')) {
                // Steps over the N prefix first, then over the opening quote, so that readQuoted()
                // starts at the first character of the text.
                if (c != '\'') ++i;
                ++i;
                std::string text;
                if (!readQuoted(s, i, '\'', text)) execSyntax("an unclosed quoted text");
                a.literal = Cell(std::move(text));
            } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' ||
                       c == '.') {
                // Takes letters, dots and signs greedily, so "1e-5" stays one token and "12abc" is
                // judged as a whole rather than split after the digits.
                const size_t st = i++;
                while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) ||
                                        s[i] == '.' || s[i] == '+' || s[i] == '-'))
                    ++i;
                const std::string num(s.substr(st, i - st));
                const Cell text(num);
                // A token with ".", "e" or "E" is never stored as an integer: "10" becomes an
                // int32, "5000000000" an int64 because it exceeds INT32_MAX, and "10.0" a double.
                if (auto v = text.toInt64();
                    v && num.find_first_of(".eE") == std::string::npos)
                    a.literal = *v >= INT32_MIN && *v <= INT32_MAX
                                    ? Cell(static_cast<std::int32_t>(*v))
                                    : Cell(*v);
                else if (auto d = text.toDouble())
                    a.literal = Cell(*d);
                else
                    execSyntax("the argument '" + num + "' is no number");
            } else if (s.substr(i, 4).size() == 4 && equalsIgnoreCase(s.substr(i, 4), "null") &&
                       (i + 4 >= s.size() || !isIdentChar(s[i + 4]))) {
                // The literal stays as default-constructed, which is how NULL is passed on.
                i += 4;
            } else if (c == '@') {
                execSyntax("variables and named arguments are not supported");
            } else {
                execSyntax("an argument must be ?, a number, a quoted text or NULL");
            }
            out.args.push_back(std::move(a));
            skipBlanks();
            // After a comma the loop must find another argument; a comma before ";" or the end of
            // the text is an error.
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
    }
    skipBlanks();
    if (i < s.size() && s[i] != ';') execSyntax("unexpected text after the arguments");
    out.end = i;
    return true;
}

[[noreturn]] void tooFewParameters() {
    throw Error(Error::Kind::Usage,
                "The statement has more parameter markers than the command has parameters.", 0,
                "07002");
}

// Finalizes the statement on every way out of the scope, exceptions included. In run() it lives
// inside the loop, so each statement is finalized before the next one is prepared.
struct StmtGuard {
    sqlite3_stmt *stmt = nullptr;
    ~StmtGuard() {
        if (stmt) sqlite3_finalize(stmt);
    }
};

// How the cells of a result column are read.
struct ColumnPlan {
    CellType type;
    // Kept apart from type because type then reflects the first row alone, and later rows may
    // store something else.
    bool undeclared; // no declared type: each cell as it is stored
};

class SqliteDriver final : public Driver {
public:
    SqliteDriver(sqlite3 *db, Connection &owner) : db_(db), owner_(owner) {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_progress_handler(db_, 1000, &SqliteDriver::progress, this);
    }
    ~SqliteDriver() override {
        for (Cached &c : cache_) sqlite3_finalize(c.stmt);
        sqlite3_close_v2(db_);
    }

    DriverKind kind() const override { return DriverKind::Sqlite; }
    const Dialect &dialect() const override { return Dialect::sqlite(); }

    std::int64_t run(const Request &req, ResultSink &sink) override {
        refuseNulInText(req.text);
        Deadline dl(*this, req.timeoutSeconds);
        std::vector<Parameter> &params = *req.params;
        if (req.type == CommandType::StoredProcedure) {
            callProcedure(ProcedureRegistry::baseName(req.text), params, sink);
            return 0;
        }
        if (req.singleQuery) return runSingleQuery(req.text, params, sink);
        const std::string_view text = req.text;
        size_t pos = 0, nextParam = 0;
        if (Cached *c = cached(text)) return runCached(*c, params, sink);
        std::int64_t touched = 0;
        while ((pos = skipFiller(text, pos)) < text.size()) {
            ExecStatement ex;
            if (parseExec(text, pos, ex)) {
                runExec(ex, params, nextParam, sink);
                pos = ex.end;
                continue;
            }
            StmtGuard g;
            const char *tail = nullptr;
            const char *start = text.data() + pos;
            const int rc = sqlite3_prepare_v3(db_, start, static_cast<int>(text.size() - pos), 0,
                                              &g.stmt, &tail);
            if (rc != SQLITE_OK) fail(rc);
            // A statement that took up no text would be prepared again for ever.
            const size_t next = tail ? static_cast<size_t>(tail - text.data()) : text.size();
            if (next <= pos && !g.stmt) break;
            const bool whole = touched == 0 && nextParam == 0 && pos == skipFiller(text, 0) &&
                               skipFiller(text, next) >= text.size();
            pos = std::max(next, pos + 1);
            if (!g.stmt) continue;
            if (whole) {
                // One statement, the whole text: kept prepared for the next command of it.
                Cached &c = remember(text, g.stmt);
                g.stmt = nullptr;
                return runCached(c, params, sink);
            }
            bindAll(g.stmt, params, nextParam);
            touched += step(g.stmt, sink);
        }
        return touched;
    }

    // A transaction statement waits for a lock another connection holds no longer than a
    // command would, so a blocked commit ends with an error instead of hanging. A unit of
    // work takes the write lock at its start: a unit that had read first could not wait for
    // it later (SQLite refuses to upgrade a reader at once, whatever the busy time-out).
    void begin() override {
        Deadline d(*this, Command::kDefaultTimeoutSeconds);
        exec("BEGIN IMMEDIATE");
        // Set only after exec() returns, since a failed BEGIN throws and leaves no transaction
        // open.
        inTransaction_ = true;
    }
    void commit() override {
        Deadline d(*this, Command::kDefaultTimeoutSeconds);
        exec("COMMIT");
        // A failed COMMIT throws before this line, so the flag stays set and the caller can still
        // retry or roll back; SQLite keeps the transaction open when COMMIT fails as busy.
        inTransaction_ = false;
    }
    void rollback() override {
        // Cleared first, so the unit of work counts as over even if the ROLLBACK below throws.
        inTransaction_ = false;
        Deadline d(*this, Command::kDefaultTimeoutSeconds);
        // SQLite rolls back by itself on some errors, such as a full disk. Autocommit is then on
        // again, and a ROLLBACK would fail for lack of a transaction.
        if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
    }

    void attach(const std::string &name, const std::string &file) {
        // The name is joined into the SQL text below, so it must pass this check first; the file
        // path goes in as a bound value.
        if (!isPlainIdentifier(name))
            throw Error(Error::Kind::Usage,
                        "The catalog name '" + name + "' to attach is not a plain name.");
        StmtGuard g;
        const std::string sql = "ATTACH DATABASE ? AS " + name;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &g.stmt, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(g.stmt, 1, file.c_str(), -1, SQLITE_TRANSIENT);
        if (rc == SQLITE_OK) rc = sqlite3_step(g.stmt);
        // A failure in prepare, bind or step skips the remaining stages and arrives here with its
        // own code, because a successful ATTACH ends in SQLITE_DONE.
        if (rc != SQLITE_DONE)
            throw Error(Error::Kind::Connect,
                        "Cannot attach '" + file + "' as " + name + ": " + sqlite3_errmsg(db_),
                        rc, "08001");
    }

private:
    // Arms the command time-out for the duration of one command (nested commands of a
    // procedure handler arm their own and restore the outer one).
    class Deadline {
    public:
        // A nested command can shorten the time left but not extend it: with 10 seconds left
        // outside, asking for 30 keeps the 10, and asking for 5 gives 5. With zero or fewer
        // seconds the current state stays: no limit at the outermost level, the outer limit inside
        // a handler.
        Deadline(SqliteDriver &d, int seconds)
            : d_(d), saved_(d.deadline_), savedArmed_(d.armed_) {
            d_.timedOut_ = false;
            if (seconds > 0) {
                const auto mine = Clock::now() + std::chrono::seconds(seconds);
                if (!d_.armed_ || mine < d_.deadline_) d_.deadline_ = mine;
                d_.armed_ = true;
            }
            d_.applyBusyTimeout();
        }
        // Puts back the outer command's limit and computes the busy time-out again, because time
        // has passed since it was last set. Objects of this class must therefore end in reverse
        // order of creation, as locals do.
        ~Deadline() {
            d_.deadline_ = saved_;
            d_.armed_ = savedArmed_;
            d_.applyBusyTimeout();
        }

    private:
        SqliteDriver &d_;
        Clock::time_point saved_;
        bool savedArmed_;
    };

    // A locked database is waited for up to the command's time-out.
    void applyBusyTimeout() {
        // No time limit: INT_MAX milliseconds is close to 25 days.
        if (!armed_) {
            sqlite3_busy_timeout(db_, INT_MAX);
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline_ - Clock::now())
                              .count();
        // SQLite turns waiting off altogether for a value of zero or less, so an expired deadline,
        // or less than a millisecond left, becomes 1.
        sqlite3_busy_timeout(db_, left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX))
                                           : 1);
    }

    // Runs as a C callback inside sqlite3_step(). A nonzero result makes SQLite stop with
    // SQLITE_INTERRUPT, and timedOut_ records that the deadline was the reason.
    static int progress(void *self) {
        auto *d = static_cast<SqliteDriver *>(self);
        if (d->armed_ && Clock::now() >= d->deadline_) {
            d->timedOut_ = true;
            return 1;
        }
        return 0;
    }

    bool pastDeadline() const { return armed_ && Clock::now() >= deadline_; }

    // A load: the text is one statement that only reads. Whatever stands after that
    // statement but blanks is refused, and so is a statement that would write, before it
    // runs; no EXEC stand-in either.
    std::int64_t runSingleQuery(std::string_view text, std::vector<Parameter> &params,
                                ResultSink &sink) {
        StmtGuard g;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()), 0,
                                          &g.stmt, &tail);
        if (rc != SQLITE_OK) fail(rc);
        for (const char *p = tail; p < text.data() + text.size(); ++p)
            if (!std::isspace(static_cast<unsigned char>(*p)))
                throw Error(Error::Kind::Usage,
                            "A query must be one statement; text follows it: " +
                                std::string(p, text.data() + text.size()),
                            0, "42000");
        if (!g.stmt) throw Error(Error::Kind::Usage, "A query holds no statement.", 0, "42000");
        if (!sqlite3_stmt_readonly(g.stmt))
            throw Error(Error::Kind::Usage, "A query must only read: " + std::string(text), 0,
                        "42000");
        size_t nextParam = 0;
        bindAll(g.stmt, params, nextParam);
        return step(g.stmt, sink);
    }

    // Statements kept prepared, by their whole text: a commit runs the same few texts once
    // per row, and preparing them again each time would cost more than running them.
    // Statements are reset and their parameters cleared after each run, so a kept one holds
    // no lock and no value; one in use (a procedure handler's command running inside its
    // caller's) is not handed out twice.
    struct Cached {
        std::string text;
        sqlite3_stmt *stmt = nullptr;
        bool busy = false;
    };
    static constexpr std::size_t kCachedStatements = 16;

    Cached *cached(std::string_view text) {
        for (std::size_t i = cache_.size(); i-- > 0;) {
            if (cache_[i].busy || cache_[i].text != text) continue;
            if (i + 1 != cache_.size()) std::rotate(cache_.begin() + static_cast<std::ptrdiff_t>(i),
                                                    cache_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                    cache_.end());
            return &cache_.back();
        }
        return nullptr;
    }

    Cached &remember(std::string_view text, sqlite3_stmt *stmt) {
        if (cache_.size() >= kCachedStatements) {
            const auto idle = std::find_if(cache_.begin(), cache_.end(),
                                           [](const Cached &c) { return !c.busy; });
            if (idle != cache_.end()) {
                sqlite3_finalize(idle->stmt);
                cache_.erase(idle);
            }
        }
        cache_.push_back(Cached{std::string(text), stmt, false});
        return cache_.back();
    }

    std::int64_t runCached(Cached &entry, std::vector<Parameter> &params, ResultSink &sink) {
        // The entry's place in the list may change while it runs (a nested command adds
        // one): the statement is held by itself.
        sqlite3_stmt *stmt = entry.stmt;
        setBusy(stmt, true);
        struct Done {
            SqliteDriver &d;
            sqlite3_stmt *stmt;
            ~Done() {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                d.setBusy(stmt, false);
            }
        } done{*this, stmt};
        size_t nextParam = 0;
        bindAll(stmt, params, nextParam);
        return step(stmt, sink);
    }

    void setBusy(sqlite3_stmt *stmt, bool busy) {
        for (Cached &c : cache_)
            if (c.stmt == stmt) c.busy = busy;
    }

    // An interrupt counts as a time-out only if progress() caused it, and a busy or locked result
    // only once the deadline has passed. Otherwise the caller gets SQLite's own message with the
    // mapped state, so a lock refused early is a General error.
    [[noreturn]] void fail(int rc) {
        const int primary = rc & 0xFF;
        if ((primary == SQLITE_INTERRUPT && timedOut_) ||
            ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && pastDeadline()))
            throw Error(Error::Kind::Timeout, kTimeoutText, rc, "HYT00");
        throw Error(Error::Kind::General, sqlite3_errmsg(db_), rc, sqlStateOf(rc));
    }

    void exec(const char *sql) {
        char *msg = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
        // The message is freed unread, since fail() fetches the text from the connection.
        if (msg) sqlite3_free(msg);
        if (rc != SQLITE_OK) fail(rc);
    }

    // next belongs to the whole batch and moves forward by one for each marker bound.
    void bindAll(sqlite3_stmt *stmt, std::vector<Parameter> &params, size_t &next) {
        const int n = sqlite3_bind_parameter_count(stmt);
        for (int k = 1; k <= n; ++k) {
            const char *pname = sqlite3_bind_parameter_name(stmt, k);
            // A bare "?" has no name in SQLite. ":id", "@id" and numbered forms such as "?2" do,
            // and are refused because values are assigned strictly in order.
            if (pname && !(pname[0] == '?' && pname[1] == '\0'))
                throw Error(Error::Kind::Usage,
                            std::string("Only ? parameter markers are supported, not ") + pname +
                                ".",
                            0, "07002");
            if (next >= params.size())
                tooFewParameters();
            bind(stmt, k, params[next++].value);
        }
    }

    void bind(sqlite3_stmt *stmt, int k, const Cell &v) {
        int rc = SQLITE_OK;
        switch (v.type()) {
        case CellType::Null: rc = sqlite3_bind_null(stmt, k); break;
        case CellType::Int32: rc = sqlite3_bind_int(stmt, k, v.i32()); break;
        case CellType::Int64: rc = sqlite3_bind_int64(stmt, k, v.i64()); break;
        case CellType::Double: rc = sqlite3_bind_double(stmt, k, v.dbl()); break;
        case CellType::Bool: rc = sqlite3_bind_int(stmt, k, v.boolean() ? 1 : 0); break;
        case CellType::Text:
            // The command keeps its parameters until the statement is finalized.
            rc = sqlite3_bind_text64(stmt, k, v.text().data(), v.text().size(), SQLITE_STATIC,
                                     SQLITE_UTF8);
            break;
        case CellType::DateTime: {
            // The string is local to this case, so SQLITE_TRANSIENT makes SQLite take its own copy
            // before it goes away.
            const std::string iso = v.dateTime().toIso(true);
            rc = sqlite3_bind_text64(stmt, k, iso.data(), iso.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK) fail(rc);
    }

    // Steps a prepared statement to its end, streaming its rows; gives the rows touched.
    std::int64_t step(sqlite3_stmt *stmt, ResultSink &sink) {
        const sqlite3_int64 before = sqlite3_total_changes64(db_);
        int rc = sqlite3_step(stmt);
        const int n = sqlite3_column_count(stmt);
        if (n > 0 && (rc == SQLITE_ROW || rc == SQLITE_DONE)) {
            std::vector<ColumnDesc> cols;
            std::vector<ColumnPlan> plan;
            cols.reserve(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const char *decl = sqlite3_column_decltype(stmt, i);
                const char *name = sqlite3_column_name(stmt, i);
                ColumnDesc d = describeDeclaredType(name ? name : "", decl ? decl : "");
                const bool undeclared = d.letter == 0;
                if (undeclared) d = describeStored(std::move(d), stmt, i, rc == SQLITE_ROW);
                plan.push_back({d.type, undeclared});
                cols.push_back(std::move(d));
            }
            sink.columns(cols);
            RowWriter writer(sink, static_cast<size_t>(n));
            ValueSink &out = writer.out();
            while (rc == SQLITE_ROW) {
                for (int i = 0; i < n; ++i)
                    readValue(sqlite3_column_value(stmt, i), static_cast<size_t>(i),
                              plan[static_cast<size_t>(i)], out);
                out.endRow();
                rc = sqlite3_step(stmt);
            }
            if (rc == SQLITE_DONE) sink.end();
        } else {
            while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
        }
        if (rc != SQLITE_DONE) fail(rc);
        // sqlite3_changes64 keeps the count of the last insert, update or delete; it is
        // this statement's only if the statement changed the total.
        return sqlite3_total_changes64(db_) != before ? sqlite3_changes64(db_) : 0;
    }

    // A column of no declared type (an expression) takes the type of its first value.
    static ColumnDesc describeStored(ColumnDesc d, sqlite3_stmt *stmt, int i, bool hasRow) {
        // Without a row the column counts as NULL, and the description comes back unchanged with
        // letter 0.
        const int t = hasRow ? sqlite3_column_type(stmt, i) : SQLITE_NULL;
        switch (t) {
        case SQLITE_INTEGER:
            d.type = CellType::Int64;
            d.letter = 'N';
            d.width = 19;
            break;
        case SQLITE_FLOAT:
            d.type = CellType::Double;
            d.letter = 'B';
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            d.type = CellType::Text;
            d.letter = 'M';
            break;
        default: break;
        }
        return d;
    }

    // Converts only when nothing is lost: 3000000000 for an Int32 column stays an int64. Bool is
    // the exception in that any nonzero value becomes true.
    static Cell fromInteger(sqlite3_int64 v, CellType want) {
        switch (want) {
        case CellType::Int32:
            if (v >= INT32_MIN && v <= INT32_MAX) return Cell(static_cast<std::int32_t>(v));
            return Cell(static_cast<std::int64_t>(v));
        case CellType::Bool: return Cell(v != 0);
        case CellType::Double:
            // A double holds every integer up to 2^53 = 9007199254740992 in either direction;
            // beyond that neighbouring integers start to merge, so the int64 is kept.
            if (v >= -(1LL << 53) && v <= (1LL << 53)) return Cell(static_cast<double>(v));
            return Cell(static_cast<std::int64_t>(v));
        case CellType::Text: return Cell(std::to_string(v));
        default: return Cell(static_cast<std::int64_t>(v));
        }
    }

    // A double for an integer column goes through toInt64() and then fromInteger(), so the int32
    // range is checked there. If toInt64() gives nothing, the double is kept.
    static Cell fromDouble(double v, CellType want) {
        switch (want) {
        case CellType::Int32:
        case CellType::Int64: {
            const Cell c(v);
            if (auto i = c.toInt64()) return fromInteger(*i, want);
            return c;
        }
        case CellType::Bool: return Cell(v != 0.0);
        case CellType::Text: return Cell(Cell(v).toString());
        default: return Cell(v);
        }
    }

    // Text that cannot be read as the wanted type is returned as text; the invalid_argument from
    // convertedTo() is an expected outcome here, not an error.
    static Cell fromText(std::string text, CellType want) {
        Cell c(std::move(text));
        switch (want) {
        case CellType::DateTime:
            if (auto d = DateTime::parse(c.text())) return Cell(*d);
            return c;
        case CellType::Int32:
        case CellType::Int64:
        case CellType::Double:
        case CellType::Bool:
            try {
                return c.convertedTo(want);
            } catch (const std::invalid_argument &) {
                return c;
            }
        default: return c;
        }
    }

    // One value into the sink: the statement's column looked up once (sqlite3_column_value),
    // then its type and one typed read of that value; a type query and a typed read of the
    // column would look the column up twice. The value is read on the connection's one
    // thread before the statement steps on, as the value_* reads of a column value require.
    // The common cases go straight in; a value stored in another type than its column's is
    // converted as far as it converts exactly, else it goes in the type it has.
    static void readValue(sqlite3_value *v, size_t k, const ColumnPlan &p, ValueSink &out) {
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL: out.putNull(k); return;
        case SQLITE_INTEGER: {
            const sqlite3_int64 x = sqlite3_value_int64(v);
            if (p.type == CellType::Int32 && x >= INT32_MIN && x <= INT32_MAX)
                out.putInt32(k, static_cast<std::int32_t>(x));
            else if (p.type == CellType::Int64 || p.undeclared)
                out.putInt64(k, static_cast<std::int64_t>(x));
            else
                out.put(k, fromInteger(x, p.type));
            return;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            if (p.type == CellType::Double || p.undeclared)
                out.putDouble(k, d);
            else
                out.put(k, fromDouble(d, p.type));
            return;
        }
        default: { // text, blob
            const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
            const std::string_view text(t ? t : "",
                                        static_cast<size_t>(sqlite3_value_bytes(v)));
            if (p.type == CellType::Text || p.undeclared) {
                out.putText(k, text);
            } else if (p.type == CellType::DateTime) {
                if (const auto d = DateTime::parse(text))
                    out.putDateTime(k, *d);
                else
                    out.putText(k, text);
            } else {
                out.put(k, fromText(std::string(text), p.type));
            }
            return;
        }
        }
    }

    // Builds a parameter list for the handler from markers and literals, then copies results back.
    // For "EXEC p 5, ?" as the first statement, origin is {SIZE_MAX, 0}: the literal has no home,
    // and the second value returns to command parameter 0 if its direction is not Input. When the
    // handler throws, nothing is copied back.
    void runExec(const ExecStatement &ex, std::vector<Parameter> &params, size_t &next,
                 ResultSink &sink) {
        std::vector<Parameter> callParams;
        std::vector<size_t> origin; // command parameter index of each "?" argument
        for (const ExecArg &a : ex.args) {
            if (a.marker) {
                if (next >= params.size())
                    tooFewParameters();
                origin.push_back(next);
                callParams.push_back(params[next++]);
            } else {
                origin.push_back(SIZE_MAX);
                callParams.push_back(Parameter{{}, paramTypeFor(a.literal), 0, a.literal,
                                               ParamDirection::Input});
            }
        }
        callProcedure(ex.name, callParams, sink);
        for (size_t k = 0; k < callParams.size(); ++k)
            if (origin[k] != SIZE_MAX && params[origin[k]].direction != ParamDirection::Input)
                params[origin[k]].value = callParams[k].value;
    }

    void callProcedure(const std::string &name, std::vector<Parameter> &params,
                       ResultSink &sink) {
        const ProcedureHandler *h = owner_.procedures().find(name);
        if (!h)
            throw Error(Error::Kind::General,
                        "Could not find stored procedure '" + name + "'.", 2812, "42000");
        ProcedureCall call(owner_, name, params, sink);
        // Errors of the driver's own type pass through with their kind and codes; other standard
        // exceptions are wrapped, so callers need to catch only one type. The Error clause must
        // stay first, or the general one could take its place.
        try {
            (*h)(call);
        } catch (const Error &) {
            throw;
        } catch (const std::exception &e) {
            throw Error(Error::Kind::General, e.what(), 50000, "42000");
        }
    }

    sqlite3 *db_;
    std::vector<Cached> cache_;
    Connection &owner_;
    Clock::time_point deadline_{};
    bool armed_ = false;
    bool timedOut_ = false;
};

bool startsWithNoCase(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && equalsIgnoreCase(s.substr(0, p.size()), p);
}

// Neither name stands for a file on disk that could be checked: SQLite opens a private temporary
// database for an empty one.
bool isMemoryName(const std::string &f) { return f == ":memory:" || f.empty(); }

} // namespace

std::unique_ptr<Driver> openSqlite(const ConnectionString &cs, const OpenOptions &options,
                                   Connection &owner) {
    // The main file is checked and opened first, then each "Attach" item in turn. A failure at any
    // point throws, and no half-attached connection is returned.
    const auto file = cs.getAny({"Data Source", "Database"});
    if (!file || file->empty())
        throw Error(Error::Kind::Usage, "The connection string names no Data Source.");
    auto missing = [&](const std::string &f) {
        // The error_code overload reports failure as false instead of throwing, so a path that
        // cannot be examined counts as missing.
        std::error_code ec;
        return !isMemoryName(f) && !options.createSqliteFile && !std::filesystem::exists(f, ec);
    };
    if (missing(*file))
        throw Error(Error::Kind::Connect, "The database file '" + *file + "' does not exist.",
                    SQLITE_CANTOPEN, "08001");
    sqlite3 *db = nullptr;
    // A connection is used by one thread at a time: no mutex around every call.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                      (options.createSqliteFile ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(file->c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message has to be copied
        // from it before the close, and the close is needed to release it.
        const std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw Error(Error::Kind::Connect, "Cannot open the database file '" + *file + "': " + msg,
                    rc, "08001");
    }
    // From here the driver owns db, so an exception from the attach loop closes it through the
    // destructor.
    auto driver = std::make_unique<SqliteDriver>(db, owner);
    for (const auto &[key, value] : cs.items()) {
        if (!startsWithNoCase(key, "Attach ")) continue;
        // "Attach " is 7 characters long, so the key "Attach hist" gives the catalog name "hist";
        // extra blanks are dropped below.
        std::string name = key.substr(7);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        if (missing(value))
            throw Error(Error::Kind::Connect,
                        "The database file '" + value + "' to attach as " + name +
                            " does not exist.",
                        SQLITE_CANTOPEN, "08001");
        driver->attach(name, value);
    }
    return driver;
}

} // namespace tez::ado::detail
