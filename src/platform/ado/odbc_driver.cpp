// The ODBC driver: the C API directly (unixODBC here, the system's driver manager on
// Windows). The connection string goes through the wide call everywhere, so that accented
// user names and passwords arrive intact. Statement texts, column names and messages go as
// UTF-8 through the narrow calls (as wide calls on Windows): the statements hold only the
// program's own SQL, and FreeTDS is told that its client character set is UTF-8. Data values
// travel as wide characters, which every driver converts itself.
#include "platform/ado/driver.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cctype>
#include <cstring>

namespace tez::ado::detail {

namespace {

// A warning counts as success here, so a caller that must notice one, such as a truncated value,
// has to test for it itself. SQL_NO_DATA does not count as success, which is why the fetch loops
// test for it before they call this.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

#ifdef _WIN32
using Text = std::u16string;
// Text, DChar and TEZ_ODBC change together: on Windows the text is UTF-16 and goes to the wide
// entry points. A call that mixes the macro with a fixed character type would compile on one
// platform only or pass the wrong encoding.
Text toDriverText(std::string_view s) { return utf8ToUtf16(s); }
// The length is in characters, not bytes. ODBC calls that report bytes need a division by
// sizeof(DChar) first, as describe() does for the type name.
std::string fromDriverText(const SQLWCHAR *p, SQLSMALLINT len) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(p), len));
}
using DChar = SQLWCHAR;
// Picks the entry point that matches DChar: TEZ_ODBC(SQLPrepare) is SQLPrepareW here and plain
// SQLPrepare in the other branch.
#define TEZ_ODBC(fn) fn##W
#else
using Text = std::string;
Text toDriverText(std::string_view s) { return std::string(s); }
std::string fromDriverText(const SQLCHAR *p, SQLSMALLINT len) {
    return std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(len));
}
using DChar = SQLCHAR;
#define TEZ_ODBC(fn) fn
#endif

// Reads the records by number, from 1 up, until the driver has no more. The next ODBC call on the
// same handle may discard them, so this has to run right after the failure and before the handle
// is closed or freed. A null handle gives an empty list.
std::vector<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE h, const std::string &password) {
    std::vector<Diagnostic> out;
    if (!h) return out;
    for (SQLSMALLINT i = 1;; ++i) {
        // Five characters of SQLSTATE and the terminator.
        DChar state[6] = {};
        SQLINTEGER native = 0;
        std::vector<DChar> msg(1024);
        SQLSMALLINT len = 0;
        SQLRETURN rc = TEZ_ODBC(SQLGetDiagRec)(type, h, i, state, &native, msg.data(),
                                               static_cast<SQLSMALLINT>(msg.size()), &len);
        // The message did not fit, and len holds its full length. The same record is asked for
        // again with room for the terminator: a message of 1500 characters gets a buffer of 1501.
        if (rc == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(msg.size())) {
            msg.resize(static_cast<size_t>(len) + 1);
            rc = TEZ_ODBC(SQLGetDiagRec)(type, h, i, state, &native, msg.data(),
                                         static_cast<SQLSMALLINT>(msg.size()), &len);
        }
        if (!ok(rc)) break;
        Diagnostic d;
        d.sqlState = fromDriverText(state, 5);
        d.nativeNumber = static_cast<int>(native);
        // The length is capped at the buffer less its terminator, because the driver may report
        // more characters than it wrote. The password is scrubbed before the record is stored, so
        // no Diagnostic made here carries it onward.
        d.message = stripVendorPrefixes(
            scrubPassword(fromDriverText(msg.data(), std::min<SQLSMALLINT>(
                                                         len, static_cast<SQLSMALLINT>(
                                                                  msg.size() - 1))),
                          password));
        out.push_back(std::move(d));
    }
    return out;
}

// Turns the handle's records into an Error. A time-out state in one of the records overrides the
// kind the caller passed, so a connection-level failure with HYT01 is still reported as Timeout.
[[noreturn]] void throwDiag(SQLSMALLINT type, SQLHANDLE h, const std::string &password,
                            Error::Kind kind = Error::Kind::General) {
    auto records = diagnostics(type, h, password);
    for (const auto &r : records)
        if (r.sqlState == "HYT00" || r.sqlState == "HYT01") kind = Error::Kind::Timeout;
    // The Error takes its number, state and text from the records, so an empty list is given one
    // general record.
    if (records.empty())
        records.push_back({"HY000", 0, "The ODBC driver reported a failure without a message."});
    throw Error(kind, std::move(records));
}

// Frees the statement when it goes out of scope, also when an Error passes through. Setting h to
// SQL_NULL_HSTMT hands the statement to someone else, as run() does for kept ones.
struct StmtHandle {
    SQLHSTMT h = SQL_NULL_HSTMT;
    ~StmtHandle() {
        if (h) SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// A parameter's bound buffer.
struct ParamBuf {
    // The driver keeps the addresses of both fields from SQLBindParameter until the statement has
    // run, and writes output values through them. Neither the struct may move nor data be resized
    // in between.
    std::vector<char> data;
    // The length in bytes, or SQL_NULL_DATA for null.
    SQLLEN ind = 0;
};

// How a result column is bound and read.
struct ColPlan {
    CellType type = CellType::Text;
    SQLSMALLINT cType = SQL_C_WCHAR;
    // It is also the distance between two rows' values in a block fetch. It stays 0 for long
    // columns, which are never bound.
    size_t elemSize = 0;      // bytes of one value's buffer
    bool longData = false;    // read with SQLGetData in pieces
    bool numericText = false; // a numeric reported as double: read as text, typed per value
};

// Counted in UTF-16 units. A longer column is read in pieces instead of bound, and a parameter
// declared longer is sent as the long text type.
constexpr size_t kMaxBoundChars = 4000;

// The fraction is in nanoseconds and is cut, not rounded, to milliseconds: 123456789 becomes 123.
// toTimestamp() goes the other way, 123 becoming 123000000.
DateTime fromTimestamp(const SQL_TIMESTAMP_STRUCT &ts) {
    return DateTime::fromParts(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                               static_cast<int>(ts.fraction / 1000000));
}

SQL_TIMESTAMP_STRUCT toTimestamp(DateTime d) {
    const auto p = d.parts();
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(p.year);
    ts.month = static_cast<SQLUSMALLINT>(p.month);
    ts.day = static_cast<SQLUSMALLINT>(p.day);
    ts.hour = static_cast<SQLUSMALLINT>(p.hour);
    ts.minute = static_cast<SQLUSMALLINT>(p.minute);
    ts.second = static_cast<SQLUSMALLINT>(p.second);
    ts.fraction = static_cast<SQLUINTEGER>(p.msec) * 1000000u;
    return ts;
}

// The length is in bytes. The bytes are copied into a u16string because a char buffer need not be
// aligned for 16-bit reads.
std::string wideToUtf8(const char *bytes, size_t byteLen) {
    std::u16string u(byteLen / 2, u'\0');
    std::memcpy(u.data(), bytes, u.size() * 2);
    return utf16ToUtf8(u);
}

// A whole number stays an exact int64; anything else becomes a double or stays text.
Cell numberFromText(std::string_view text) {
    // The whole text must be consumed for this path: "42" gives 42, while "12.50" stops at the
    // point and falls through to the conversions below.
    std::int64_t whole = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (ec == std::errc() && end == text.data() + text.size()) return Cell(whole);
    Cell c(text);
    // A text with a point or an exponent is kept from turning into a whole number, so "12.00" goes
    // on to the double conversion.
    const bool plain = text.find_first_of(".eE") == std::string_view::npos;
    if (auto v = c.toInt64(); v && plain) return Cell(*v);
    if (auto d = c.toDouble()) return Cell(*d);
    return c;
}

// A whole number in its column's width where it fits, else as 64 bits.
void putWhole(ValueSink &out, std::size_t c, const ColPlan &p, std::int64_t v) {
    // The column type is a promise of the driver, not a limit on the value: 3000000000 in a column
    // described as Int32 is put as 64 bits rather than cut.
    if (p.type == CellType::Int32 && v >= INT32_MIN && v <= INT32_MAX)
        out.putInt32(c, static_cast<std::int32_t>(v));
    else
        out.putInt64(c, v);
}

// A numeric's text that is only decimal digits, perhaps after a minus, read as a whole
// number; false for any other text, and for one beyond 64 bits.
bool wholeFromDigits(std::u16string_view s, std::int64_t &out) {
    const bool negative = !s.empty() && s[0] == u'-';
    if (negative) s.remove_prefix(1);
    // Nineteen digits are at most 9999999999999999999, which fits an unsigned 64-bit number, so
    // the loop below cannot overflow. An empty text and a lone minus end here too.
    if (s.empty() || s.size() > 19) return false;
    std::uint64_t v = 0;
    for (char16_t ch : s) {
        if (ch < u'0' || ch > u'9') return false;
        v = v * 10 + static_cast<std::uint64_t>(ch - u'0');
    }
    // The negative range reaches one further than the positive: "-9223372036854775808" is accepted
    // and the same digits without the minus are refused. The negation is done unsigned because
    // that value has no positive int64 counterpart.
    if (v > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return false;
    out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

// Builds one cell from a value fetched with SQLGetData or returned in an output parameter. The
// null test comes first because the buffer holds nothing meaningful then. For text, ind is the
// byte count to read, so the caller must have cut it to what the buffer holds.
Cell cellFrom(const ColPlan &p, const char *buf, SQLLEN ind) {
    if (ind == SQL_NULL_DATA) return Cell();
    switch (p.cType) {
    case SQL_C_SLONG: {
        std::int32_t v;
        std::memcpy(&v, buf, sizeof v);
        return Cell(v);
    }
    case SQL_C_SBIGINT: {
        std::int64_t v;
        std::memcpy(&v, buf, sizeof v);
        // Whole columns are fetched as 64 bits whatever their type, so the value is narrowed here
        // when the column is Int32 and the value fits, the same rule as putWhole().
        if (p.type == CellType::Int32 && v >= INT32_MIN && v <= INT32_MAX)
            return Cell(static_cast<std::int32_t>(v));
        return Cell(v);
    }
    case SQL_C_DOUBLE: {
        double v;
        std::memcpy(&v, buf, sizeof v);
        return Cell(v);
    }
    case SQL_C_BIT: return Cell(buf[0] != 0);
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, buf, sizeof ts);
        return Cell(fromTimestamp(ts));
    }
    default: break;
    }
    std::string text = wideToUtf8(buf, static_cast<size_t>(ind));
    return p.numericText ? numberFromText(text) : Cell(std::move(text));
}

class OdbcDriver final : public Driver {
public:
    // Takes over both handles and frees them in the destructor. The connection must already be
    // open, because the dialect and the life of prepared statements are asked of the driver while
    // the members are initialised.
    OdbcDriver(SQLHENV env, SQLHDBC dbc, std::string password)
        : env_(env), dbc_(dbc), password_(std::move(password)), dialect_(&dialectOfServer(dbc)),
          preparedOutliveUnits_(preparedOutliveUnits(dbc)) {}
    ~OdbcDriver() override {
        // Children go before parents: the kept statements belong to the connection, and the
        // connection to the environment.
        forgetKept();
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    DriverKind kind() const override { return DriverKind::Odbc; }
    const Dialect &dialect() const override { return *dialect_; }

    // Takes one of two paths. A single parameterised statement is prepared and kept for the next
    // run with the same text; everything else is executed directly, and only that path reads
    // output parameters back. Both end in results(), which drains all result sets into the sink.
    std::int64_t run(const Request &req, ResultSink &sink) override {
        refuseNulInText(req.text);
        std::vector<Parameter> &params = *req.params;
        const bool keep = keepsPrepared(req);
        StmtHandle st;
        Cached *hit = keep ? cached(req.text) : nullptr;
        if (hit) {
            st.h = hit->h;
            // While the handle is lent its cache entry stays, with a null handle. If the sink runs
            // the same text on this connection meanwhile, cached() skips the entry and that run
            // prepares a statement of its own instead of disturbing the open cursor.
            hit->h = SQL_NULL_HSTMT;  // lent to this run; given back below
        } else if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st.h))) {
            throwDiag(SQL_HANDLE_DBC, dbc_, password_, Error::Kind::Connect);
        }
        // A driver that cannot time out a query says so with a warning; it still runs.
        SQLSetStmtAttr(st.h, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(req.timeoutSeconds)),
                       SQL_IS_UINTEGER);
        if (keep) {
            // Ownership moves from st to the Return guard below. With both holding the handle, it
            // would be freed although the cache still keeps it.
            SQLHSTMT h = st.h;
            st.h = SQL_NULL_HSTMT;
            bool prepared = hit != nullptr;
            // The statement goes back to the cache (its cursor closed, no buffer of this run
            // bound to it) whether the run succeeds or not; one never prepared is freed.
            struct Return {
                OdbcDriver &d;
                SQLHSTMT h;
                std::string_view text;
                bool &prepared;
                ~Return() {
                    // A cursor left open would make the next execution of a kept statement fail.
                    // Dropping the parameter bindings matters as well, since they point into bufs,
                    // which ends with this run. An Error has already copied its diagnostics by the
                    // time this runs, so these calls cannot wipe them.
                    SQLFreeStmt(h, SQL_CLOSE);
                    SQLFreeStmt(h, SQL_RESET_PARAMS);
                    if (prepared)
                        d.giveBack(text, h);
                    else
                        SQLFreeHandle(SQL_HANDLE_STMT, h);
                }
            } back{*this, h, req.text, prepared};
            // Sized once before binding, so the elements stay at the addresses the driver is
            // given.
            std::vector<ParamBuf> bufs(params.size());
            for (size_t i = 0; i < params.size(); ++i) bindParam(h, i, params[i], bufs[i]);
            // A handle from the cache skips the prepare and only gets fresh parameter values.
            if (!prepared) {
                Text dtext = toDriverText(req.text);
                if (!ok(TEZ_ODBC(SQLPrepare)(h, reinterpret_cast<DChar *>(dtext.data()),
                                             static_cast<SQLINTEGER>(dtext.size()))))
                    throwDiag(SQL_HANDLE_STMT, h, password_);
                // Set only after the prepare succeeded. From here on a failed execution still
                // returns the statement to the cache, while a failed prepare lets the guard free
                // it.
                prepared = true;
            }
            return results(h, SQLExecute(h), sink);
        }
        std::string text(req.text);
        // Builds the ODBC call escape with one marker per parameter: a procedure P with two
        // parameters becomes "{call P(?,?)}", and with none "{call P}".
        if (req.type == CommandType::StoredProcedure) {
            std::string call = "{call " + text;
            for (size_t i = 0; i < params.size(); ++i) call += i ? ",?" : "(?";
            text = call + (params.empty() ? "}" : ")}");
        }
        std::vector<ParamBuf> bufs(params.size());
        for (size_t i = 0; i < params.size(); ++i) bindParam(st.h, i, params[i], bufs[i]);

        Text dtext = toDriverText(text);
        const std::int64_t touched = results(
            st.h,
            TEZ_ODBC(SQLExecDirect)(st.h, reinterpret_cast<DChar *>(dtext.data()),
                                    static_cast<SQLINTEGER>(dtext.size())),
            sink);
        // Output values can be relied on only once all results have been consumed, so this has to
        // follow results(). Reading them earlier could give the buffer's initial content.
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].direction != ParamDirection::Input)
                params[i].value = readOutput(params[i], bufs[i]);
        return touched;
    }

    // ODBC has no explicit begin: with autocommit off, the next statement opens the transaction.
    // The flag is set only after the driver has accepted the change.
    void begin() override {
        if (!ok(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                  SQL_IS_UINTEGER)))
            throwDiag(SQL_HANDLE_DBC, dbc_, password_);
        inTransaction_ = true;
    }
    void commit() override { endTransaction(SQL_COMMIT); }
    void rollback() override { endTransaction(SQL_ROLLBACK); }

private:
    // Every result of an executed statement: rows into the sink, the rows touched summed.
    std::int64_t results(SQLHSTMT st, SQLRETURN rc, ResultSink &sink) {
        std::int64_t touched = 0;
        while (true) {
            // No parameter is bound to be supplied during execution, so SQL_NEED_DATA is a failure
            // here too. An error from SQLMoreResults() comes back to this test on the next turn,
            // so a batch whose second statement fails is reported even after its first gave rows.
            if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE || rc == SQL_NEED_DATA)
                throwDiag(SQL_HANDLE_STMT, st, password_);
            // An update or delete that touched no row may answer SQL_NO_DATA. That is no failure
            // and has no columns or count to read, but later results of the batch can still
            // follow.
            if (rc != SQL_NO_DATA) {
                SQLSMALLINT nc = 0;
                if (!ok(SQLNumResultCols(st, &nc))) throwDiag(SQL_HANDLE_STMT, st, password_);
                if (nc > 0) {
                    fetchResult(st, nc, sink);
                } else {
                    // The count is -1 when the driver does not know it, for instance under "set
                    // nocount on". Such results add nothing to the sum.
                    SQLLEN n = -1;
                    if (ok(SQLRowCount(st, &n)) && n > 0) touched += n;
                }
            }
            rc = SQLMoreResults(st);
            if (rc == SQL_NO_DATA) break;
        }
        return touched;
    }

    // Statements kept prepared, by their text: a commit runs the same few statements once
    // per row. Kept are texts of one statement with input parameters (what a commit runs);
    // batches, procedure calls and texts without parameters run directly as before.
    struct Cached {
        std::string text;
        // Null while the statement is lent to a run.
        SQLHSTMT h = SQL_NULL_HSTMT;
    };
    static constexpr std::size_t kCachedStatements = 16;

    // Decides from the shape of the text alone. An output parameter rules a statement out because
    // the prepared path never reads values back.
    static bool keepsPrepared(const Request &req) {
        if (req.type != CommandType::Text || req.params->empty()) return false;
        for (const Parameter &p : *req.params)
            if (p.direction != ParamDirection::Input) return false;
        std::string_view t = req.text;
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
        // Refuses the call escape and texts whose first four letters are EXEC in either case,
        // which covers EXECUTE as well.
        if (t.empty() || t.front() == '{' ||
            (t.size() >= 4 && std::toupper(static_cast<unsigned char>(t[0])) == 'E' &&
             std::toupper(static_cast<unsigned char>(t[1])) == 'X' &&
             std::toupper(static_cast<unsigned char>(t[2])) == 'E' &&
             std::toupper(static_cast<unsigned char>(t[3])) == 'C'))
            return false;
        // A semicolon anywhere counts as a batch, even inside a quoted literal or at the very end.
        // Such a statement merely runs directly.
        return t.find(';') == std::string_view::npos;
    }

    // A kept statement of the text not lent to another run, or nullptr.
    Cached *cached(std::string_view text) {
        for (Cached &c : cache_)
            if (c.h != SQL_NULL_HSTMT && c.text == text) return &c;
        return nullptr;
    }

    // First looks for the entry the handle was lent from. When two runs of one text overlapped,
    // the first to finish fills that entry and the other is added as a second entry with the same
    // text.
    void giveBack(std::string_view text, SQLHSTMT h) {
        for (Cached &c : cache_)
            if (c.h == SQL_NULL_HSTMT && c.text == text) {
                c.h = h;
                return;
            }
        // When the cache is full, the idle entry added longest ago makes room; reuse does not move
        // an entry back, so this is not by last use. With all 16 lent out, the returned statement
        // is freed instead.
        if (cache_.size() >= kCachedStatements) {
            const auto idle = std::find_if(cache_.begin(), cache_.end(),
                                           [](const Cached &c) { return c.h != SQL_NULL_HSTMT; });
            if (idle == cache_.end()) {
                SQLFreeHandle(SQL_HANDLE_STMT, h);
                return;
            }
            SQLFreeHandle(SQL_HANDLE_STMT, idle->h);
            cache_.erase(idle);
        }
        cache_.push_back(Cached{std::string(text), h});
    }

    // Whether prepared statements stay prepared past the end of a unit of work: a driver
    // that deletes them then (SQL_CB_DELETE) has its kept ones freed at each end.
    static bool preparedOutliveUnits(SQLHDBC dbc) {
        for (const SQLUSMALLINT what : {SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CURSOR_ROLLBACK_BEHAVIOR}) {
            SQLUSMALLINT behaviour = SQL_CB_PRESERVE;
            if (!ok(SQLGetInfo(dbc, what, &behaviour, sizeof behaviour, nullptr)) ||
                behaviour == SQL_CB_DELETE)
                return false;
        }
        return true;
    }

    void forgetKept() {
        for (Cached &c : cache_)
            if (c.h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, c.h);
        cache_.clear();
    }

    void endTransaction(SQLSMALLINT how) {
        // Comes before the end of the transaction, so that no handle stays in the cache whose
        // prepared state the driver is about to delete.
        if (!preparedOutliveUnits_) forgetKept();
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, how);
        // A failed commit leaves inTransaction_ true and autocommit off, so the caller can still
        // roll back. A failed rollback goes on, resets both, and is reported at the end.
        if (!ok(rc) && how == SQL_COMMIT) throwDiag(SQL_HANDLE_DBC, dbc_, password_);
        inTransaction_ = false;
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
        if (!ok(rc)) throwDiag(SQL_HANDLE_DBC, dbc_, password_);
    }

    // Binds parameter i, counted from 0, as marker i + 1. The value must already have the
    // parameter's declared type, because the typed accessors below are used without converting.
    // The driver reads b only at execution, so b must outlive that call.
    void bindParam(SQLHSTMT st, size_t i, const Parameter &p, ParamBuf &b) {
        const SQLSMALLINT io = p.direction == ParamDirection::Input    ? SQL_PARAM_INPUT
                               : p.direction == ParamDirection::Output ? SQL_PARAM_OUTPUT
                                                                       : SQL_PARAM_INPUT_OUTPUT;
        const bool in = p.direction != ParamDirection::Output;
        const Cell &v = p.value;
        // An output parameter counts as null for filling the buffer, so whatever value it held
        // before is not sent.
        const bool isNull = !in || v.isNull();
        SQLSMALLINT cType = 0, sqlType = 0, digits = 0;
        SQLULEN colSize = 0;
        auto fixed = [&](const void *src, size_t n) {
            b.data.assign(n, 0);
            if (!isNull) std::memcpy(b.data.data(), src, n);
            // Null is signalled for parameters that send a value. A pure output one gets the
            // buffer's size, and the driver replaces it with the length or null it returns.
            b.ind = isNull && in ? SQL_NULL_DATA : static_cast<SQLLEN>(n);
        };
        switch (p.type) {
        case ParamType::Integer: {
            const std::int32_t x = isNull ? 0 : v.i32();
            cType = SQL_C_SLONG, sqlType = SQL_INTEGER, colSize = 10;
            fixed(&x, sizeof x);
            break;
        }
        case ParamType::BigInt: {
            const std::int64_t x = isNull ? 0 : v.i64();
            cType = SQL_C_SBIGINT, sqlType = SQL_BIGINT, colSize = 19;
            fixed(&x, sizeof x);
            break;
        }
        case ParamType::Double: {
            const double x = isNull ? 0.0 : v.dbl();
            cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, colSize = 15;
            fixed(&x, sizeof x);
            break;
        }
        case ParamType::Boolean: {
            const unsigned char x = !isNull && v.boolean() ? 1 : 0;
            cType = SQL_C_BIT, sqlType = SQL_BIT, colSize = 1;
            fixed(&x, sizeof x);
            break;
        }
        case ParamType::Date: {
            const SQL_TIMESTAMP_STRUCT x = isNull ? SQL_TIMESTAMP_STRUCT{} : toTimestamp(v.dateTime());
            cType = SQL_C_TYPE_TIMESTAMP, sqlType = SQL_TYPE_TIMESTAMP, colSize = 23, digits = 3;
            fixed(&x, sizeof x);
            break;
        }
        case ParamType::VarChar: {
            const std::u16string u = isNull ? std::u16string() : utf8ToUtf16(v.text());
            // The declared size in characters, widened when the value is longer and at least 1, so
            // that an empty text does not declare a column of size 0.
            const size_t declared =
                p.size > 0 ? std::max(static_cast<size_t>(p.size), u.size())
                           : std::max<size_t>(u.size(), 1);
            // A value coming back (output, input-output) gets room for the declared size,
            // not just for the length of the value sent.
            const bool back = p.direction != ParamDirection::Input;
            // Counted in UTF-16 units with one for the terminator. With a declared size of 50 and
            // the value "abc", an input parameter gets 4 units, 8 bytes, while an output or
            // input-output one gets 51 units, 102 bytes.
            const size_t capacity = back ? (p.size > 0 ? declared : 8000) + 1 : u.size() + 1;
            b.data.assign(std::max(capacity, u.size() + 1) * 2, 0);
            std::memcpy(b.data.data(), u.data(), u.size() * 2);
            // The length is in bytes and leaves out the terminator: "abc" gives 6.
            b.ind = isNull && in ? SQL_NULL_DATA : static_cast<SQLLEN>(u.size() * 2);
            cType = SQL_C_WCHAR;
            sqlType = declared > kMaxBoundChars ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            colSize = declared;
            break;
        }
        }
        const SQLRETURN rc = SQLBindParameter(st, static_cast<SQLUSMALLINT>(i + 1), io, cType,
                                              sqlType, colSize, digits, b.data.data(),
                                              static_cast<SQLLEN>(b.data.size()), &b.ind);
        if (!ok(rc)) throwDiag(SQL_HANDLE_STMT, st, password_);
    }

    // Reads a buffer filled through bindParam(), so the C type chosen for each parameter type must
    // be the same in both methods. Otherwise the bytes would be taken for another type.
    Cell readOutput(const Parameter &p, const ParamBuf &b) {
        if (b.ind == SQL_NULL_DATA) return Cell();
        ColPlan plan;
        plan.type = cellTypeOf(p.type);
        switch (p.type) {
        case ParamType::Integer: plan.cType = SQL_C_SLONG; break;
        case ParamType::BigInt: plan.cType = SQL_C_SBIGINT; break;
        case ParamType::Double: plan.cType = SQL_C_DOUBLE; break;
        case ParamType::Boolean: plan.cType = SQL_C_BIT; break;
        case ParamType::Date: plan.cType = SQL_C_TYPE_TIMESTAMP; break;
        case ParamType::VarChar: {
            plan.cType = SQL_C_WCHAR;
            // The driver may report the full length of a value it had to cut. The read is
            // therefore limited to the buffer less its terminator: 100 of 102 bytes for a declared
            // size of 50.
            const SQLLEN n = std::min<SQLLEN>(b.ind < 0 ? 0 : b.ind,
                                              static_cast<SQLLEN>(b.data.size()) - 2);
            return cellFrom(plan, b.data.data(), n);
        }
        }
        return cellFrom(plan, b.data.data(), b.ind);
    }

    // Gives the description for the sink and fills the plan by which the fetch methods read the
    // column. Columns are numbered from 1.
    ColumnDesc describe(SQLHSTMT st, SQLUSMALLINT i, ColPlan &plan) {
        DChar name[512];
        SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!ok(TEZ_ODBC(SQLDescribeCol)(st, i, name, 512, &nameLen, &sqlType, &size, &digits,
                                         &nullable)))
            throwDiag(SQL_HANDLE_STMT, st, password_);
        ColumnDesc d;
        d.name = fromDriverText(name, std::min<SQLSMALLINT>(nameLen, 511));
        // Sets the description and the plan in one step, so the type announced to the sink and the
        // way the value is read cannot drift apart.
        auto as = [&](CellType t, char letter, SQLSMALLINT cType, size_t elem, int width = 0,
                      int scale = 0) {
            d.type = t;
            d.letter = letter;
            d.width = width;
            d.scale = scale;
            plan.type = t;
            plan.cType = cType;
            plan.elemSize = elem;
        };
        // Keeps the size within an int, since drivers may report very large sizes for unbounded
        // columns.
        const int isize = static_cast<int>(std::min<SQLULEN>(size, 1u << 30));
        switch (sqlType) {
        // Fetched as 64 bits whatever the driver says (the SQLite one reports any integer
        // expression as SQL_INTEGER); a value that does not fit 32 bits stays 64-bit.
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT: as(CellType::Int32, 'I', SQL_C_SBIGINT, 8); break;
        case SQL_BIGINT: as(CellType::Int64, 'N', SQL_C_SBIGINT, 8, 19); break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            // Without decimals, up to nine digits fit 32 bits (999999999) while ten may not, so
            // numeric(9,0) is Int32 and numeric(10,0) is Int64. With decimals the value is read as
            // a double.
            if (digits == 0)
                as(isize <= 9 ? CellType::Int32 : CellType::Int64, 'N', SQL_C_SBIGINT, 8, isize);
            else
                as(CellType::Double, 'N', SQL_C_DOUBLE, 8, isize, digits);
            break;
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_REAL: {
            as(CellType::Double, 'B', SQL_C_DOUBLE, 8);
            // Some drivers (the SQLite one) report numeric columns as double and lose their
            // scale: read those as text so that whole numbers stay exact.
            DChar tn[128] = {};
            SQLSMALLINT tl = 0;
            if (ok(TEZ_ODBC(SQLColAttribute)(st, i, SQL_DESC_TYPE_NAME, tn, sizeof tn, &tl,
                                             nullptr))) {
                // The length comes back in bytes, hence the division, and is capped to leave out
                // the terminator.
                const std::string t = upperAscii(fromDriverText(
                    tn, std::min<SQLSMALLINT>(static_cast<SQLSMALLINT>(tl / sizeof(DChar)), 127)));
                // Compares the beginning only, so a type name with its size, such as
                // "NUMERIC(12,2)", matches too.
                if (t.rfind("NUMERIC", 0) == 0 || t.rfind("DECIMAL", 0) == 0) {
                    // Replaces the plan set above. The buffer holds 80 UTF-16 units, that is 79
                    // characters and the terminator.
                    as(digits == 0 && isize > 9 ? CellType::Int64
                       : digits == 0           ? CellType::Int32
                                               : CellType::Double,
                       'N', SQL_C_WCHAR, 2 * 80, isize, digits);
                    plan.numericText = true;
                }
            }
            break;
        }
        case SQL_BIT: as(CellType::Bool, 'L', SQL_C_BIT, 1); break;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TIMESTAMP:
        case SQL_DATE:
        case -155: // SQL Server datetimeoffset
            as(CellType::DateTime, 'T', SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
            break;
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            // The buffer gets one unit more than the size for the terminator, so a column of 50
            // characters takes 102 bytes. Size 0 means the driver gives no usable limit, and such
            // a column is read in pieces like one that is too long to bind.
            if (size > 0 && size <= kMaxBoundChars) {
                as(CellType::Text, 'V', SQL_C_WCHAR, (size + 1) * 2, isize);
            } else {
                as(CellType::Text, 'M', SQL_C_WCHAR, 0);
                plan.longData = true;
            }
            break;
        // The text form of a GUID has 36 characters, plus the terminator.
        case SQL_GUID: as(CellType::Text, 'V', SQL_C_WCHAR, 37 * 2, 36); break;
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
            as(CellType::Text, 'M', SQL_C_WCHAR, 0);
            plan.longData = true;
            break;
        default: // binary, xml, sql_variant, time...: their text form
            as(CellType::Text, 0, SQL_C_WCHAR, 0);
            plan.longData = true;
            break;
        }
        return d;
    }

    // The sink sees the columns first, then the rows, then the end, also when there are no rows.
    // An Error during the fetch skips end(), so a sink must not count on it.
    void fetchResult(SQLHSTMT st, SQLSMALLINT nc, ResultSink &sink) {
        std::vector<ColumnDesc> cols;
        std::vector<ColPlan> plans(static_cast<size_t>(nc));
        bool anyLong = false;
        for (SQLSMALLINT i = 0; i < nc; ++i) {
            cols.push_back(describe(st, static_cast<SQLUSMALLINT>(i + 1), plans[static_cast<size_t>(i)]));
            anyLong = anyLong || plans[static_cast<size_t>(i)].longData;
        }
        sink.columns(cols);
        // One long column sends the whole result down the row-by-row path, because it has no fixed
        // buffer size to bind.
        if (anyLong) fetchRows(st, plans, sink);
        else fetchBlocks(st, plans, sink);
        sink.end();
    }

    // Several rows per fetch into column-wise bound arrays.
    void fetchBlocks(SQLHSTMT st, const std::vector<ColPlan> &plans, ResultSink &sink) {
        size_t rowBytes = 0;
        for (const ColPlan &p : plans) rowBytes += p.elemSize + sizeof(SQLLEN);
        // Aims at about 4 MB of buffers, between 1 and 1024 rows. With 8-byte lengths, a single
        // 64-bit column takes 16 bytes a row and hits the limit of 1024; a single text column of
        // 4000 characters takes 8010 bytes and gets 523 rows.
        SQLULEN rows = std::clamp<SQLULEN>((4u << 20) / std::max<size_t>(rowBytes, 1), 1, 1024);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN),
                       SQL_IS_UINTEGER);
        if (!ok(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows),
                               SQL_IS_UINTEGER)))
            rows = 1;
        // A driver may accept the call and quietly settle on another number of rows. The value is
        // read back before the arrays are sized, because the driver writes as many rows as it
        // believes in.
        SQLULEN actual = rows;
        if (ok(SQLGetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, &actual, SQL_IS_UINTEGER, nullptr)) &&
            actual > 0)
            rows = actual;
        SQLULEN fetched = 0;
        std::vector<SQLUSMALLINT> status(rows);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);

        const size_t n = plans.size();
        std::vector<std::vector<char>> data(n);
        std::vector<std::vector<SQLLEN>> ind(n);
        for (size_t c = 0; c < n; ++c) {
            // Column-wise binding: the value of row r starts at r * elemSize, and its length or
            // null mark stands at ind[c][r].
            data[c].assign(plans[c].elemSize * rows, 0);
            ind[c].assign(rows, 0);
            if (!ok(SQLBindCol(st, static_cast<SQLUSMALLINT>(c + 1), plans[c].cType,
                               data[c].data(), static_cast<SQLLEN>(plans[c].elemSize),
                               ind[c].data())))
                throwDiag(SQL_HANDLE_STMT, st, password_);
        }
        // Declared after the buffers and therefore destroyed before them. The statement may go on
        // to another result or back to the cache, so it must not keep these addresses or the block
        // size, which would upset a following fetchRows().
        struct Unbind {
            SQLHSTMT st;
            ~Unbind() {
                SQLFreeStmt(st, SQL_UNBIND);
                SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1),
                               SQL_IS_UINTEGER);
                SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
                SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
            }
        } unbind{st};

        RowWriter writer(sink, n);
        ValueSink &out = writer.out();
        std::u16string wide;
        std::string text;
        while (true) {
            const SQLRETURN rc = SQLFetch(st);
            if (rc == SQL_NO_DATA) break;
            if (!ok(rc)) throwDiag(SQL_HANDLE_STMT, st, password_);
            // The driver sets fetched at each SQLFetch(), and the last block is usually short:
            // 2500 rows in blocks of 1024 come as 1024, 1024 and 452. Slots beyond that count
            // still hold the previous block.
            for (SQLULEN r = 0; r < fetched; ++r) {
                // A bad row inside a block need not fail the fetch itself, so each row's status is
                // checked. The result is abandoned at the first one.
                if (status[r] == SQL_ROW_ERROR) throwDiag(SQL_HANDLE_STMT, st, password_);
                if (status[r] == SQL_ROW_NOROW) continue;
                for (size_t c = 0; c < n; ++c) {
                    const ColPlan &p = plans[c];
                    const SQLLEN len = ind[c][r];
                    const char *buf = data[c].data() + r * p.elemSize;
                    // Tested before the buffer is looked at, since a null leaves no value there.
                    if (len == SQL_NULL_DATA) {
                        out.putNull(c);
                        continue;
                    }
                    switch (p.cType) {
                    case SQL_C_SLONG: {
                        std::int32_t v;
                        std::memcpy(&v, buf, sizeof v);
                        out.putInt32(c, v);
                        continue;
                    }
                    case SQL_C_SBIGINT: {
                        std::int64_t v;
                        std::memcpy(&v, buf, sizeof v);
                        putWhole(out, c, p, v);
                        continue;
                    }
                    case SQL_C_DOUBLE: {
                        double v;
                        std::memcpy(&v, buf, sizeof v);
                        out.putDouble(c, v);
                        continue;
                    }
                    case SQL_C_BIT: out.putBool(c, buf[0] != 0); continue;
                    case SQL_C_TYPE_TIMESTAMP: {
                        SQL_TIMESTAMP_STRUCT ts;
                        std::memcpy(&ts, buf, sizeof ts);
                        out.putDateTime(c, fromTimestamp(ts));
                        continue;
                    }
                    default: break;
                    }
                    // A cut text makes SQLFetch() return a warning, which ok() accepts, so it is
                    // caught here instead of being passed on shortened. For a column of 50
                    // characters the buffer has 102 bytes, and a length above 100 means the text
                    // was cut.
                    if (len == SQL_NO_TOTAL || len > static_cast<SQLLEN>(p.elemSize) - 2)
                        throw Error(Error::Kind::General,
                                    "A text in the column '" + std::to_string(c + 1) +
                                        "' is longer than the column's declared size.",
                                    0, "01004");
                    // wide and text live outside the loops so that their memory is reused from
                    // cell to cell.
                    wide.resize(static_cast<size_t>(len) / 2);
                    std::memcpy(wide.data(), buf, wide.size() * 2);
                    // The usual whole number is read straight from the UTF-16 digits, without
                    // building a UTF-8 text. "12.50", or a number too long for 64 bits, falls
                    // through to numberFromText().
                    if (std::int64_t v; p.numericText && wholeFromDigits(wide, v)) {
                        putWhole(out, c, p, v);
                        continue;
                    }
                    text.clear();
                    appendUtf8(wide, text);
                    if (p.numericText)
                        out.put(c, numberFromText(text));
                    else
                        out.putText(c, text);
                }
                out.endRow();
            }
        }
    }

    // One row per fetch, every column read with SQLGetData (long texts in pieces).
    void fetchRows(SQLHSTMT st, const std::vector<ColPlan> &plans, ResultSink &sink) {
        const size_t n = plans.size();
        RowWriter writer(sink, n);
        ValueSink &out = writer.out();
        // Holds one piece of a text: 16382 bytes and the two of the terminator.
        std::vector<char> chunk(16384);
        std::string wide;
        while (true) {
            const SQLRETURN rc = SQLFetch(st);
            if (rc == SQL_NO_DATA) break;
            if (!ok(rc)) throwDiag(SQL_HANDLE_STMT, st, password_);
            // Columns are read from left to right because many drivers allow SQLGetData() only in
            // ascending order.
            for (size_t c = 0; c < n; ++c) {
                const ColPlan &p = plans[c];
                const auto col = static_cast<SQLUSMALLINT>(c + 1);
                SQLLEN len = 0;
                if (p.cType != SQL_C_WCHAR) {
                    char buf[sizeof(SQL_TIMESTAMP_STRUCT) + 8];
                    if (!ok(SQLGetData(st, col, p.cType, buf, sizeof buf, &len)))
                        throwDiag(SQL_HANDLE_STMT, st, password_);
                    out.put(c, cellFrom(p, buf, len));
                    continue;
                }
                // Collects the raw UTF-16 bytes of all pieces. Converting at the end keeps a
                // surrogate pair whole when it falls across two pieces.
                wide.clear();
                bool isNull = false;
                while (true) {
                    const SQLRETURN g = SQLGetData(st, col, SQL_C_WCHAR, chunk.data(),
                                                   static_cast<SQLLEN>(chunk.size()), &len);
                    // Nothing is left of this value; what was collected so far is the complete
                    // text.
                    if (g == SQL_NO_DATA) break;
                    if (!ok(g)) throwDiag(SQL_HANDLE_STMT, st, password_);
                    if (len == SQL_NULL_DATA) {
                        isNull = true;
                        break;
                    }
                    const size_t room = chunk.size() - 2; // less the terminator
                    // The length reported is what remained before this call, or SQL_NO_TOTAL, so
                    // it may exceed what was written. A text of 40000 bytes arrives as 16382,
                    // 16382 and 7236 bytes.
                    const size_t got = (len == SQL_NO_TOTAL || static_cast<size_t>(len) > room)
                                           ? room
                                           : static_cast<size_t>(len);
                    wide.append(chunk.data(), got);
                    // Plain success marks the last piece, while success with a warning means that
                    // more follows. An empty text ends here with nothing appended and so stays
                    // distinct from null.
                    if (g == SQL_SUCCESS) break;
                }
                if (isNull) {
                    out.putNull(c);
                } else {
                    std::string text = wideToUtf8(wide.data(), wide.size());
                    if (p.numericText)
                        out.put(c, numberFromText(text));
                    else
                        out.putText(c, text);
                }
            }
            out.endRow();
        }
    }

    // The shapes of the server the driver reached: the SQLite ones when the driver says it
    // speaks to SQLite (the SQLite ODBC driver), else SQL Server's.
    static const Dialect &dialectOfServer(SQLHDBC dbc) {
        SQLWCHAR name[128] = {};
        SQLSMALLINT bytes = 0;
        if (!ok(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof name, &bytes)))
            return Dialect::sqlServer();
        // SQLGetInfoW() reports the length in bytes, so it is turned into characters and kept
        // within the buffer less its terminator.
        const std::size_t chars =
            std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) /
                                      sizeof(SQLWCHAR),
                                  127);
        const std::string dbms =
            utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(name), chars));
        return equalsIgnoreCase(dbms, "SQLite") ? Dialect::sqlite() : Dialect::sqlServer();
    }

    SQLHENV env_;
    SQLHDBC dbc_;
    std::string password_;
    // Points to one of the shared Dialect objects and is not owned.
    const Dialect *dialect_;
    bool preparedOutliveUnits_;
    std::vector<Cached> cache_;
};

} // namespace

// Opens the environment, then the connection, and hands both to the driver, which frees them from
// then on. Until that point each failure path has to free what was allocated so far.
std::unique_ptr<Driver> openOdbc(const std::string &odbcString, const std::string &password,
                                 int loginTimeoutSeconds) {
    SQLHENV env = SQL_NULL_HENV;
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw Error(Error::Kind::Connect, "The ODBC driver manager cannot be used.", 0, "IM004");
    // The version has to be declared before a connection can be allocated on the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        // The connection does not exist yet, so its parent holds the records. They are read before
        // the environment is freed.
        auto records = diagnostics(SQL_HANDLE_ENV, env, password);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw Error(Error::Kind::Connect, std::move(records));
    }
    // Has to be set before connecting, since it limits the login itself.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)),
                      SQL_IS_UINTEGER);
    // Wide on every platform: through the narrow call a driver reads the string in a code
    // page of its own choosing before any client character set applies, so a password or
    // user name holding "é" reached the server altered.
    std::u16string cs = utf8ToUtf16(odbcString);
    // The length is given in UTF-16 units, and SQL_DRIVER_NOPROMPT keeps the driver from opening a
    // dialog when the string is incomplete.
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR *>(cs.data()),
                                           static_cast<SQLSMALLINT>(cs.size()), nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT);
    // The connection string holds the password: clear our copy at once.
    std::fill(cs.begin(), cs.end(), 0);
    // The copy of the string is cleared before this test, so the failure path has it wiped too.
    if (!ok(rc)) {
        // The records are lost with the handle, so they are collected before it is freed. There is
        // nothing to disconnect, as the connection was never made.
        auto records = diagnostics(SQL_HANDLE_DBC, dbc, password);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        if (records.empty())
            records.push_back({"08001", 0, "The ODBC driver could not connect."});
        throw Error(Error::Kind::Connect, std::move(records));
    }
    return std::make_unique<OdbcDriver>(env, dbc, password);
}

} // namespace tez::ado::detail
