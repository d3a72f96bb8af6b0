// The TGlobal table manager (object `catglobal_tables`, over poconntglobal): the manager of
// catables.h for the 59 TGlobal tables. Its execute_sql_command takes no time-out; it has no
// login and no logout. Its TITEMCHART and TMONSTERCHART operations work on the one cursor and
// handle of those names, which hold the TGame tables (the class names denote the TGame
// classes); its close_ clears only its own flag.
//
// Also here: the game server part of the main window's caption, which start-up adds.
#pragma once

#include "classes/catables.h"

namespace tez {

class tglobal_tables : public GameTableManager {
public:
    tglobal_tables();

#define TEZ_TGLOBAL_TABLE(T, t) TEZ_TABLE_OPERATIONS(T, t)
#include "classes/catalog_tables.inc"
#undef TEZ_TGLOBAL_TABLE
};

// The game server for the caption: asks TGlobal through `manager`'s
// execute_scalar_sql_command for the active server address and the name of machine 1 (the
// statement pair of the connection's dialect: "select top(1) szIPAddr from TIPADDR where
// bActive = 1" and "select top(1) szNAME from TMACHINE where bMachineID = 1" on SQL Server).
// When both give a value: ", IP: " + address + " (" + name + ")"; otherwise nullopt (a
// failing query has shown its routine's message). Never throws.
std::optional<QString> gameServerCaption(tglobal_tables &manager);
// Appends gameServerCaption(globals().catglobal_tables) to the caption when there is one;
// the caption stays as it was otherwise (also without the manager).
QString captionWithGameServer(const QString &caption);

} // namespace tez
