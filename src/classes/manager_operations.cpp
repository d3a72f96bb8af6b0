/*
 * Maps names to table managers and to the operations they offer, from two constant tables.
 * managerDatabase() turns an object name into a database, managerOf() turns that into the live
 * manager, and findOperation() splits an operation name into its row and, for per-table ones, the
 * table. Only managerOf() and dropManager() touch the globals; the lookups by name work whether or
 * not a manager exists.
 */
#include "classes/manager_operations.h"

#include "classes/catables.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"

namespace tez {

namespace {

const ManagerName kManagers[] = {
    {"catables", catalog::Database::Tool},
    {"catgame_tables", catalog::Database::TGame},
    {"catglobal_tables", catalog::Database::TGlobal},
};

using O = Operation;
// Row order matters, because the search takes the first match: "open_ini" must be met before the
// prefix "open_", which would look for a table "ini". The results point into this array, which
// lasts for the whole run.
const OperationInfo kOperations[] = {
    // op                           name                          perTable stored loginOnly
    {O::Init,                       "init",                       false, false, false},
    {O::Release,                    "release",                    false, false, false},
    {O::CloseTables,                "close_tables",               false, true,  false},
    {O::OpenIni,                    "open_ini",                   false, false, false},
    {O::SaveIni,                    "save_ini",                   false, false, false},
    {O::CloseIni,                   "close_ini",                  false, false, false},
    {O::ExecuteSqlCommand,          "execute_sql_command",        false, false, false},
    {O::ExecuteSqlCommandEx,        "execute_sql_command_ex",     false, false, false},
    {O::ExecuteScalarSqlCommand,    "execute_scalar_sql_command", false, false, false},
    {O::SqlQueryToCursor,           "sql_query_to_cursor",        false, false, false},
    {O::CloseTable,                 "close_table",                false, false, false},
    {O::TableUpdate,                "table_update",               false, false, false},
    {O::Login,                      "login",                      false, false, true},
    {O::Logout,                     "logout",                     false, false, true},
    {O::OpenTable,                  "open_",                      true,  true,  false},
    {O::ReindexTable,               "reindex_",                   true,  true,  false},
    {O::CloseNamedTable,            "close_",                     true,  true,  false},
};

} // namespace

std::span<const ManagerName> managerNames() { return kManagers; }

std::optional<catalog::Database> managerDatabase(std::string_view object) {
    for (const ManagerName &m : kManagers)
        if (catalog::sameName(object, m.object)) return m.db;
    return std::nullopt;
}

// Gives a borrowed pointer, valid until the manager is dropped or replaced; callers must check it
// for null.
TableManager *managerOf(catalog::Database db) {
    Globals &g = globals();
    switch (db) {
    case catalog::Database::Tool: return g.catables.get();
    case catalog::Database::TGame: return g.catgame_tables.get();
    case catalog::Database::TGlobal: return g.catglobal_tables.get();
    }
    return nullptr;
}

void dropManager(catalog::Database db) {
    // release() runs while the globals still hold the manager, so managerOf() can still find it
    // meanwhile. Without a manager the call does nothing, so it may be repeated.
    if (TableManager *m = managerOf(db)) m->release();
    Globals &g = globals();
    switch (db) {
    case catalog::Database::Tool: g.catables.reset(); break;
    case catalog::Database::TGame: g.catgame_tables.reset(); break;
    case catalog::Database::TGlobal: g.catglobal_tables.reset(); break;
    }
}

std::span<const OperationInfo> operations() { return kOperations; }

std::optional<FoundOperation> findOperation(catalog::Database db, std::string_view name,
                                            bool hasLogin) {
    for (const OperationInfo &o : kOperations) {
        // Skipped, not refused at once; no later row matches "login" or "logout", so the search
        // ends in nullopt.
        if (o.loginOnly && !hasLogin) continue;
        if (!o.perTable) {
            if (catalog::sameName(name, o.name)) return FoundOperation{&o, nullptr};
            continue;
        }
        const std::string_view prefix(o.name);
        // The name must be longer than the prefix: a bare "open_" names no table. For
        // "reindex_abc" the first 8 characters match and "abc" is looked up.
        if (name.size() <= prefix.size() || !catalog::sameName(name.substr(0, prefix.size()), prefix))
            continue;
        // A prefix with a name that is no table of this database is no operation.
        const catalog::TableInfo *t = catalog::find(db, name.substr(prefix.size()));
        // Ending the search here loses nothing, since no prefix in the table is the start of
        // another. The table must belong to `db`, even if another database has one of that name.
        return t ? std::optional(FoundOperation{&o, t}) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace tez
