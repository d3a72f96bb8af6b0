// The TGlobal table manager (object `catglobal_tables`, over poconntglobal): the manager of
// catables.h for the 59 TGlobal tables. Its execute_sql_command takes no time-out; it has no
// login and no logout. Its TITEMCHART and TMONSTERCHART operations work on the one cursor and
// handle of those names, which hold the TGame tables (the class names denote the TGame
// classes); its close_ clears only its own flag.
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

} // namespace tez
