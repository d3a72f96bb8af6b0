/*
 * Finds a statement's text by its identifier and the dialect of the server. The overload for a
 * connection only takes the dialect kind from it and hands over to the other, which searches one
 * table built at first use. The references returned point to static storage, so they outlive the
 * connection and stay valid while the program runs.
 */
#include "classes/game_statements.h"

#include "platform/ado/connection.h"

#include <array>

namespace tez {

namespace {

// A caller does not learn which text it received, so both must take the same "?" parameters in the
// same order, such as the character's id and then the name in OtherLiveCharactersNamed.
struct Pair {
    GameStatement id;
    std::string sqlServer; // the system's own text
    // The match goes down to how days are counted: a login of 1 March 23:59 counts as 30 days old
    // all through 31 March and stays, and is deleted from 1 April on, at 31.
    std::string sqlite;    // the same effect in SQLite
};

// Dates are stored in SQLite as ISO texts ("yyyy-mm-dd hh:mm:ss.zzz"), which its date
// functions read.
const std::array<Pair, 13> &pairs() {
    // Rows are found by id, so their order need not follow the enum. The size is fixed: a new
    // statement needs its row and a higher count together, since one row too many does not
    // compile. In the ChatLogTables text for SQLite the "!" makes the underscore literal; as a
    // wildcard it would also hide a table named, say, "sqlitelog".
    static const std::array<Pair, 13> p = {{
        {GameStatement::ActiveServerAddress,
         "select top(1) szIPAddr from TIPADDR where bActive = 1",
         "select szIPAddr from TIPADDR where bActive = 1 limit 1"},
        {GameStatement::MachineOneName,
         "select top(1) szNAME from TMACHINE where bMachineID = 1",
         "select szNAME from TMACHINE where bMachineID = 1 limit 1"},
        {GameStatement::TruncateBug, "truncate table bug", "delete from bug"},
        // datediff(dd, ...) counts day boundaries: the difference of the two dates.
        {GameStatement::DeleteOldLogins,
         "delete from login_to where datediff(dd,datum,getdate())>30",
         "delete from login_to where julianday(date('now','localtime')) - "
         "julianday(date(datum)) > 30"},
        {GameStatement::StaffRowsForWrite,
         "select user_id, login_id, access_level from users with (updlock, holdlock)",
         // SQLite's write transaction (BEGIN IMMEDIATE) holds the whole database already.
         "select user_id, login_id, access_level from users"},
        {GameStatement::StartServices, "EXEC StartServices", "EXEC StartServices"},
        {GameStatement::StopServices, "EXEC StopServices", "EXEC StopServices"},
        {GameStatement::NewItemId,
         "set nocount on;DECLARE @dlInit BIGINT;exec dbo.TGenerateDBItemID @dlInit OUTPUT;"
         "select @dlInit;",
         "EXEC dbo.TGenerateDBItemID"},
        {GameStatement::ChatLogTables,
         "select TABLE_NAME from TLOG0.INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE='BASE TABLE' "
         "ORDER BY TABLE_NAME",
         "select name as TABLE_NAME from TLOG0.sqlite_master where type='table' and "
         "name not like 'sqlite!_%' escape '!' ORDER BY name COLLATE NOCASE"},
        {GameStatement::ChatLogToday, "exec TLOG0..GetChatLogToday",
         "exec TLOG0..GetChatLogToday"},
        {GameStatement::ChatLogOfDay, "TLOG0..GetChatLog", "TLOG0..GetChatLog"},
        {GameStatement::OtherLiveCharactersNamed,
         "select COUNT(*) from TCHARTABLE where bDelete = 0 and dwCharID <> ? and "
         "LTRIM(RTRIM(szNAME)) = ?",
         "select COUNT(*) from TCHARTABLE where bDelete = 0 and dwCharID <> ? and "
         "trim(szNAME) = ?"},
        {GameStatement::MerchantItemRowsForWrite,
         "select COUNT(*) from TNPCITEMCHART with (updlock, holdlock) where wNpcID = ? and "
         "dwItemID = ?",
         // SQLite's write transaction (BEGIN IMMEDIATE) holds the whole database already.
         "select COUNT(*) from TNPCITEMCHART where wNpcID = ? and dwItemID = ?"},
    }};
    return p;
}

} // namespace

const std::string &gameStatement(ado::DialectKind kind, GameStatement s) {
    // Every kind other than SqlServer gets the SQLite text, so a further dialect would need its
    // own field in Pair and its own case here.
    for (const Pair &p : pairs())
        if (p.id == s) return kind == ado::DialectKind::SqlServer ? p.sqlServer : p.sqlite;
    // An identifier without a row yields an empty text, not an exception. It is static because the
    // function returns a reference.
    static const std::string none;
    return none;
}

const std::string &gameStatement(const ado::Connection &conn, GameStatement s) {
    return gameStatement(conn.dialect().kind(), s);
}

} // namespace tez
