// The TGame table manager (object `catgame_tables`, over poconntgame): the manager of
// catables.h for the 163 TGame tables. Its execute_sql_command takes no time-out. It has login
// and logout as the tool database's manager has them (dbo.LoginTo, here on its own
// connection); nothing calls them.
#pragma once

#include "classes/catables.h"

namespace tez {

class tgame_tables : public GameTableManager {
public:
    tgame_tables();

    Cell login() { return loginTo(true); }
    Cell logout() { return loginTo(false); }

#define TEZ_TGAME_TABLE(T, t) TEZ_TABLE_OPERATIONS(T, t)
#include "classes/catalog_tables.inc"
#undef TEZ_TGAME_TABLE

protected:
    bool hasLogin() const override { return true; }
};

} // namespace tez
