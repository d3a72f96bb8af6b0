// The game's statements whose text differs between the database servers, in one place as
// pairs: the SQL Server text is the system's own, letter for letter; its SQLite twin does the
// same thing on the embedded databases. Callers take the text for their connection.
#pragma once

#include "platform/ado/dialect.h"

#include <string>

namespace tez {

namespace ado {
class Connection;
}

enum class GameStatement {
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
    // "select user_id, login_id, access_level from users with (updlock, holdlock)": the
    // staff rows as a save of the staff windows checks them, held until its unit of work ends
    // so that no other workstation changes them between the check and the write.
    StaffRowsForWrite,
    // "select COUNT(*) from TCHARTABLE where bDelete = 0 and dwCharID <> ? and
    // LTRIM(RTRIM(szNAME)) = ?": the live characters but one (its dwCharID) that bear a name,
    // given trimmed; names compared trimmed, as the game master's gift finds its character.
    OtherLiveCharactersNamed,
    // "select COUNT(*) from TNPCITEMCHART with (updlock, holdlock) where wNpcID = ? and
    // dwItemID = ?": a merchant's rows of an item, as a write of such a row checks them,
    // held until its unit of work ends so that no other workstation adds one in between.
    MerchantItemRowsForWrite,
};

// The text of a statement for a server.
const std::string &gameStatement(ado::DialectKind kind, GameStatement s);
// The text of a statement for the server behind a connection (its dialect's).
const std::string &gameStatement(const ado::Connection &conn, GameStatement s);

} // namespace tez
