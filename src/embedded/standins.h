// The stand-ins of the server's stored procedures for the embedded SQLite databases: short
// handlers on a SQLite connection's procedure registry, reached through the same
// stored-procedure commands and EXEC texts as the procedures on SQL Server. A handler fails
// the call (ado::Error) on arguments the procedure would refuse, and changes nothing then.
//
//   tool database  LoginTo (login_to), StartServices, StopServices, and the chat log's
//                  GetChatLogToday, GetChatLog (the chat log TLOG0 is attached to the
//                  tool connection)
//   TGlobal        OPTool_GameCharBlock (TUSERPROTECTED), OPTool_ManagerLog (TMANAGERLOG)
//   TGame          TTESTGmItemGive (TCHARTABLE, TITEMTABLE), TGenerateDBItemID
#pragma once

#include "classes/catalog.h"
#include "platform/value/value.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tez::ado {
class Connection;
}

namespace tez::embedded {

// The first item id TGenerateDBItemID hands out on an empty TITEMTABLE: 2^53 + 1, the
// first whole number a double cannot hold, so an id that went through one shows.
inline constexpr std::int64_t kFirstGeneratedItemId = (std::int64_t{1} << 53) + 1;

// What TTESTGmItemGive makes of a character.
inline constexpr int kGmLevel = 95;
inline constexpr int kGmGold = 200;

struct StandInOptions {
    // The local date and time the handlers take as "now" (block and log times, the day of
    // GetChatLogToday); the workstation's clock when empty.
    std::function<DateTime()> now;
};

// Registers the stand-ins of one database on a connection (they stay registered across
// open and close). Registering twice replaces the handlers.
void registerStandIns(ado::Connection &conn, catalog::Database db,
                      const StandInOptions &options = {});

// The local date and time now, to the millisecond.
DateTime localNow();
// yyyymmdd of a date-time.
std::string dayText(const DateTime &t);

} // namespace tez::embedded
