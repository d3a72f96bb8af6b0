// A connection to one database, opened by connection string:
//   "Provider=SQLite;Data Source=<file>[;Attach TLOG0=<file>...]"  the embedded SQLite
//       driver; every "Attach <NAME>=<file>" key attaches a further file as catalog NAME
//       (so "TLOG0.<table>" names its tables);
//   "Provider=SQLNCLI|SQLNCLI11|MSOLEDBSQL|SQLOLEDB;Data Source=host[,port];..."  SQL Server
//       through ODBC, the keys mapped for the ODBC driver the options name (see
//       composeOdbcString); a string without Provider counts as SQLNCLI;
//   a string that names "Driver=" (or "DSN=") goes to ODBC as it is, but that one naming
//       FreeTDS without "TDS_Version" gets the options' version.
// A connection belongs to one thread at a time (the program has one).
#pragma once

#include "platform/ado/command.h"
#include "platform/ado/connstring.h"
#include "platform/ado/dialect.h"
#include "platform/ado/error.h"
#include "platform/ado/procedures.h"
#include "platform/ado/result.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tez::ado {

namespace detail {
class Driver;
struct Request;
} // namespace detail

enum class DriverKind { None, Sqlite, Odbc };

struct OpenOptions {
    // The ODBC driver that serves the SQL Server providers (a setting of the program).
    std::string odbcDriver = defaultOdbcDriver();
    // The protocol version a FreeTDS string names unless it names one itself (a setting of
    // the program); empty: kDefaultTdsVersion.
    std::string tdsVersion = kDefaultTdsVersion;
    // Seconds an ODBC connect may take; a "Connect Timeout" key of the string overrides.
    int loginTimeoutSeconds = 15;
    // SQLite: create the database file when it does not exist (the demo builder). Without
    // it a missing file is an open failure, not a silently empty database.
    bool createSqliteFile = false;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the connection (closing an open one first). Throws Error of kind Connect with
    // the driver's number (Error::nativeNumber) and text, never the password, or of kind
    // Usage for a malformed string or an unknown provider.
    void open(std::string_view connectionString, const OpenOptions &options = {});
    void close();
    bool isOpen() const;
    DriverKind driverKind() const;
    // The dialect of the server behind the connection (SQL Server before it is opened).
    const Dialect &dialect() const;

    // Transactions: between begin() and commit() every statement of this connection is
    // one unit of work; rollback() undoes it. Nesting is an Error (Usage).
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Shorthands over Command with "?" parameters typed after their values and the
    // default time-out.
    std::int64_t execute(std::string_view sql, const std::vector<Cell> &args = {});
    Recordset query(std::string_view sql, const std::vector<Cell> &args = {});
    Cell scalar(std::string_view sql, const std::vector<Cell> &args = {});

    // Runs an insert and gives the identity it created (the batch of
    // Dialect::withIdentity as a scalar): SQLite's rowid, SQL Server's scope_identity().
    Cell insertIdentity(std::string_view insertSql, const std::vector<Cell> &args = {});

    // The stored-procedure handlers of a SQLite connection. They stay registered across
    // open() and close(). An ODBC connection calls the server's procedures instead.
    ProcedureRegistry &procedures() { return procedures_; }

private:
    friend class Command;
    std::int64_t run(const detail::Request &req, ResultSink &sink);

    std::unique_ptr<detail::Driver> driver_;
    ProcedureRegistry procedures_;
};

// Rolls back on destruction unless committed: the all-or-nothing write of a cursor.
class Transaction {
public:
    explicit Transaction(Connection &conn);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();

private:
    Connection &conn_;
    bool open_ = true;
};

} // namespace tez::ado
