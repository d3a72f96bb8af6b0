// The SQL that differs between the database servers, in one place. Every statement that
// the program sends in SQL Server's own text and that SQLite cannot run has its SQLite
// twin here, doing the same thing; callers take the text from their connection's dialect.
#pragma once

#include <string>
#include <string_view>

namespace tez::ado {

enum class DialectKind { SqlServer, Sqlite };

// Statements whose text differs between the servers. The SQL Server text is the system's
// own, letter for letter.
enum class Statement {
    ActiveServerAddress,  // "select top(1) szIPAddr from TIPADDR where bActive = 1"
    MachineOneName,       // "select top(1) szNAME from TMACHINE where bMachineID = 1"
    TruncateBug,          // "truncate table bug"
    DeleteOldLogins,      // "delete from login_to where datediff(dd,datum,getdate())>30"
    StartServices,        // "EXEC StartServices"
    StopServices,         // "EXEC StopServices"
    // "set nocount on;DECLARE @dlInit BIGINT;exec dbo.TGenerateDBItemID @dlInit OUTPUT;
    // select @dlInit;" : a new item id as the scalar result. On SQLite the text is
    // "EXEC dbo.TGenerateDBItemID": the handler registered under that name answers a
    // one-row, one-column result with the id (and sets an output parameter when given one).
    NewItemId,
    // "select TABLE_NAME from TLOG0.INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE='BASE TABLE'
    // ORDER BY TABLE_NAME": the chat log's daily tables, one column TABLE_NAME.
    ChatLogTables,
    ChatLogToday,         // "exec TLOG0..GetChatLogToday"
    // "TLOG0..GetChatLog": the stored procedure, called with the day (yyyymmdd, varchar(8))
    // as its one parameter; on SQLite the handler registered under its name answers.
    ChatLogOfDay,
};

class Dialect {
public:
    static const Dialect &sqlServer();
    static const Dialect &sqlite();

    DialectKind kind() const { return kind_; }

    // The text of a statement in this dialect.
    const std::string &text(Statement s) const;

    // A select of at most n rows: `rest` is everything after the word SELECT ("a, b from t
    // where x=1"). SQL Server: "SELECT TOP (n) " + rest; SQLite: "SELECT " + rest + " LIMIT n".
    std::string selectTop(long long n, std::string_view rest) const;

    // A batch that runs the insert and answers the identity it created as column "id":
    // SQL Server "set nocount on;" + insert + "; select scope_identity() as id;",
    // SQLite insert + "; select last_insert_rowid() as id;".
    std::string withIdentity(std::string_view insertSql) const;

private:
    explicit Dialect(DialectKind k) : kind_(k) {}
    DialectKind kind_;
};

} // namespace tez::ado
