/*
 * Opens a database by connection string, picks the SQLite or the ODBC driver for it and passes
 * later calls on to that driver. The driver pointer is the whole open state: null means closed,
 * and running a command or a transaction call then throws. execute(), query() and scalar() build a
 * Command, which comes back through run() to reach the driver. Transaction ties begin(), commit()
 * and rollback() to a scope, so the connection must outlive it.
 */
#include "platform/ado/connection.h"

#include "platform/ado/driver.h"

#include <charconv>

namespace tez::ado {

namespace {

[[noreturn]] void notOpen() {
    throw Error(Error::Kind::Connect, "The connection is not open.");
}

int loginTimeout(const ConnectionString &cs, int fallback) {
    if (auto v = cs.getAny({"Connect Timeout", "Connection Timeout"})) {
        int n = 0;
        auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
        // Only a whole number from 0 up counts: "20" gives 20, while "20s" or "-1" leaves the
        // fallback.
        if (ec == std::errc() && p == v->data() + v->size() && n >= 0) return n;
    }
    return fallback;
}

std::string tdsVersionOf(const OpenOptions &options) {
    return options.tdsVersion.empty() ? std::string(kDefaultTdsVersion) : options.tdsVersion;
}

} // namespace

// Defined here rather than in the header, which only forward-declares the driver class; the
// unique_ptr needs the complete type to delete it.
Connection::Connection() = default;
Connection::~Connection() = default;

void Connection::open(std::string_view connectionString, const OpenOptions &options) {
    // The old connection goes first, so a string that fails to parse or to connect leaves this
    // object closed.
    close();
    const ConnectionString cs = ConnectionString::parse(connectionString);
    const std::string provider = cs.get("Provider").value_or("");
    if (isSqliteProvider(provider)) {
        driver_ = detail::openSqlite(cs, options, *this);
        return;
    }
    const std::string password = cs.password();
    const int timeout = loginTimeout(cs, options.loginTimeoutSeconds);
    // Driver or DSN outranks a provider other than SQLite: the string is then passed on as written
    // instead of being composed from its keys.
    if (cs.has("Driver") || cs.has("DSN")) {
        std::string odbcString(connectionString);
        // A FreeTDS string of its own still names the protocol version, so that its
        // connect keeps to the login time-out.
        if (cs.has("Driver") && isFreeTdsDriver(*cs.get("Driver")) && !cs.has("TDS_Version")) {
            // Trailing separators are dropped so that a single ';' stands before the added key.
            while (!odbcString.empty() && (odbcString.back() == ';' || odbcString.back() == ' '))
                odbcString.pop_back();
            odbcString += ";TDS_Version=" + tdsVersionOf(options);
        }
        driver_ = detail::openOdbc(odbcString, password, timeout);
        return;
    }
    if (!provider.empty() && !isSqlServerProvider(provider))
        throw Error(Error::Kind::Usage, "The provider '" + provider + "' is not supported.");
    driver_ = detail::openOdbc(composeOdbcString(cs, options.odbcDriver, tdsVersionOf(options)),
                               password, timeout);
}

void Connection::close() {
    if (driver_ && driver_->inTransaction()) {
        try {
            driver_->rollback();
        } catch (const Error &) {
            // Closing ends the unit of work either way.
        }
    }
    driver_.reset();
}

bool Connection::isOpen() const { return driver_ != nullptr; }

DriverKind Connection::driverKind() const { return driver_ ? driver_->kind() : DriverKind::None; }

const Dialect &Connection::dialect() const {
    return driver_ ? driver_->dialect() : Dialect::sqlServer();
}

void Connection::begin() {
    if (!driver_) notOpen();
    if (driver_->inTransaction())
        throw Error(Error::Kind::Usage, "A transaction is already running on this connection.");
    driver_->begin();
}

void Connection::commit() {
    if (!driver_) notOpen();
    if (!driver_->inTransaction())
        throw Error(Error::Kind::Usage, "No transaction is running on this connection.");
    driver_->commit();
}

void Connection::rollback() {
    if (!driver_) notOpen();
    if (!driver_->inTransaction())
        throw Error(Error::Kind::Usage, "No transaction is running on this connection.");
    driver_->rollback();
}

bool Connection::inTransaction() const { return driver_ && driver_->inTransaction(); }

std::int64_t Connection::execute(std::string_view sql, const std::vector<Cell> &args) {
    Command cmd(*this, std::string(sql));
    cmd.bindAll(args);
    return cmd.execute();
}

Recordset Connection::query(std::string_view sql, const std::vector<Cell> &args) {
    Command cmd(*this, std::string(sql));
    cmd.bindAll(args);
    return cmd.query();
}

Cell Connection::scalar(std::string_view sql, const std::vector<Cell> &args) {
    Command cmd(*this, std::string(sql));
    cmd.bindAll(args);
    return cmd.scalar();
}

// On a closed connection dialect() still answers with SQL Server's, so the error comes only from
// run().
Cell Connection::insertIdentity(std::string_view insertSql, const std::vector<Cell> &args) {
    return scalar(dialect().withIdentity(insertSql), args);
}

std::int64_t Connection::run(const detail::Request &req, ResultSink &sink) {
    if (!driver_) notOpen();
    return driver_->run(req, sink);
}

// If begin() throws, for example because a transaction is already running, this object never
// exists and its destructor cannot roll that other one back.
Transaction::Transaction(Connection &conn) : conn_(conn) { conn_.begin(); }

Transaction::~Transaction() {
    // Nothing is left to undo after commit() or rollback(), or once close() has ended the
    // transaction.
    if (!open_ || !conn_.inTransaction()) return;
    try {
        conn_.rollback();
    } catch (...) {
        // A destructor must not throw; the connection ends the unit of work when it closes.
    }
}

void Transaction::commit() {
    conn_.commit(); // a failed commit leaves the unit of work to the destructor's rollback
    open_ = false;
}

void Transaction::rollback() {
    // Cleared first, so that a rollback that throws is not tried again by the destructor.
    open_ = false;
    conn_.rollback();
}

} // namespace tez::ado
