// The TGame table manager (object `catgame_tables`, over poconntgame): the manager of
// catables.h for the 163 TGame tables. Its execute_sql_command takes no time-out. It has login
// and logout as the tool database's manager has them (dbo.LoginTo, here on its own
// connection); nothing calls them.
#pragma once

#include "classes/catables.h"

namespace tez {

class tgame_tables : public TableManager {
public:
    tgame_tables();

    // Runs the command with the client's default time-out; the values after it are the
    // statement's parameters.
    template <class... P>
    bool execute_sql_command(const QString &pcommand, const P &...params) {
        return execute(pcommand, Cell(), toParams(params...));
    }

    Cell login() { return loginTo(true); }
    Cell logout() { return loginTo(false); }

#define TEZ_TGAME_TABLE(T, t)                                                                 \
    void open_##T(const TextArg &swhere = {}, const TextArg &stop = {}) {                     \
        openTable(#T, swhere, stop);                                                          \
    }                                                                                         \
    void reindex_##T() { reindexTable(#T); }                                                  \
    void close_##T() { closeTable(#T); }                                                      \
    bool t##_opened() const { return opened(#T); }
#include "classes/catalog_tables.inc"
#undef TEZ_TGAME_TABLE

protected:
    bool hasLogin() const override { return true; }
};

} // namespace tez
