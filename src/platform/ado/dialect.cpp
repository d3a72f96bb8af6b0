/*
 * Holds the SQL texts that differ between SQL Server and SQLite, and builds two query forms whose
 * syntax differs. A caller works with one of two shared Dialect objects, whose kind_ decides which
 * side of a Pair text() returns and how selectTop() and withIdentity() arrange their words. The
 * table is built on first use and not changed afterwards, so references into it stay valid while
 * the program runs.
 */
#include "platform/ado/dialect.h"

#include <array>

namespace tez::ado {

namespace {

struct Pair {
    Statement id;
    std::string sqlServer; // the system's own text
    std::string sqlite;    // the same effect in SQLite
};

// Every statement that differs between the servers. Dates are stored in SQLite as ISO
// texts ("yyyy-mm-dd hh:mm:ss.zzz"), which its date functions read.
const std::array<Pair, 10> &pairs() {
    // A new Statement needs a row here and a larger array size in both places; text() answers an
    // empty string for a statement without a row.
    static const std::array<Pair, 10> p = {{
        {Statement::ActiveServerAddress,
         "select top(1) szIPAddr from TIPADDR where bActive = 1",
         "select szIPAddr from TIPADDR where bActive = 1 limit 1"},
        {Statement::MachineOneName,
         "select top(1) szNAME from TMACHINE where bMachineID = 1",
         "select szNAME from TMACHINE where bMachineID = 1 limit 1"},
        {Statement::TruncateBug, "truncate table bug", "delete from bug"},
        // datediff(dd, ...) counts day boundaries: the difference of the two dates.
        {Statement::DeleteOldLogins,
         "delete from login_to where datediff(dd,datum,getdate())>30",
         "delete from login_to where julianday(date('now','localtime')) - "
         "julianday(date(datum)) > 30"},
        {Statement::StartServices, "EXEC StartServices", "EXEC StartServices"},
        {Statement::StopServices, "EXEC StopServices", "EXEC StopServices"},
        {Statement::NewItemId,
         "set nocount on;DECLARE @dlInit BIGINT;exec dbo.TGenerateDBItemID @dlInit OUTPUT;"
         "select @dlInit;",
         "EXEC dbo.TGenerateDBItemID"},
        {Statement::ChatLogTables,
         "select TABLE_NAME from TLOG0.INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE='BASE TABLE' "
         "ORDER BY TABLE_NAME",
         "select name as TABLE_NAME from TLOG0.sqlite_master where type='table' and "
         "name not like 'sqlite!_%' escape '!' ORDER BY name COLLATE NOCASE"},
        {Statement::ChatLogToday, "exec TLOG0..GetChatLogToday", "exec TLOG0..GetChatLogToday"},
        {Statement::ChatLogOfDay, "TLOG0..GetChatLog", "TLOG0..GetChatLog"},
    }};
    return p;
}

} // namespace

const Dialect &Dialect::sqlServer() {
    static const Dialect d(DialectKind::SqlServer);
    return d;
}

const Dialect &Dialect::sqlite() {
    static const Dialect d(DialectKind::Sqlite);
    return d;
}

const std::string &Dialect::text(Statement s) const {
    for (const Pair &p : pairs())
        if (p.id == s) return kind_ == DialectKind::SqlServer ? p.sqlServer : p.sqlite;
    static const std::string none;
    return none;
}

// `rest` must not end in ";" or bring its own LIMIT, because SQLite's limit is put after it: 5 and
// "a from t" give "SELECT a from t LIMIT 5".
std::string Dialect::selectTop(long long n, std::string_view rest) const {
    if (kind_ == DialectKind::SqlServer)
        return "SELECT TOP (" + std::to_string(n) + ") " + std::string(rest);
    return "SELECT " + std::string(rest) + " LIMIT " + std::to_string(n);
}

// Insert and select must go as one batch: scope_identity() sees only the current scope, and
// last_insert_rowid() belongs to the connection. "set nocount on" keeps the insert's row count
// from arriving ahead of the id.
std::string Dialect::withIdentity(std::string_view insertSql) const {
    if (kind_ == DialectKind::SqlServer)
        return "set nocount on;" + std::string(insertSql) + "; select scope_identity() as id;";
    return std::string(insertSql) + "; select last_insert_rowid() as id;";
}

} // namespace tez::ado
