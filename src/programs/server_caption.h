// The game server part of the main window's caption, which start-up adds after the
// connections are made.
#pragma once

#include <QString>

#include <optional>

namespace tez {

class tglobal_tables;

// The game server for the caption: asks TGlobal through `manager`'s
// execute_scalar_sql_command for the active server address and the name of machine 1 (the
// game statement pair for the connection: "select top(1) szIPAddr from TIPADDR where
// bActive = 1" and "select top(1) szNAME from TMACHINE where bMachineID = 1" on SQL Server).
// When both give a value: ", IP: " + address + " (" + name + ")"; otherwise nullopt (a
// failing query has shown its routine's message). Never throws.
std::optional<QString> gameServerCaption(tglobal_tables &manager);
// Appends gameServerCaption(globals().catglobal_tables) to the caption when there is one;
// the caption stays as it was otherwise (also without the manager).
QString captionWithGameServer(const QString &caption);

} // namespace tez
