// The table managers by their object names, and the operations a manager has by name: one
// table that the managers' by-name dispatch (TableManager::call), the stored-command checker
// and its runner all read. A new manager operation is a row here and a case in
// TableManager::call; whether stored commands may call it is the row's `stored`.
#pragma once

#include "classes/catalog.h"

#include <optional>
#include <span>
#include <string_view>

namespace tez {

class TableManager;

// ---- The managers -------------------------------------------------------------------------------

struct ManagerName {
    const char *object;     // the object's name: "catables", "catgame_tables", "catglobal_tables"
    catalog::Database db;   // the database whose tables it manages
};
// The three managers in the order start-up creates them and shutdown releases them.
std::span<const ManagerName> managerNames();
// The database of the manager with that object name (without regard to case), or nullopt.
std::optional<catalog::Database> managerDatabase(std::string_view object);
// The manager of a database from the globals; nullptr before start-up made it or after it
// was released.
TableManager *managerOf(catalog::Database db);
// Releases the manager of a database (its settings record and its cursors) and drops it.
void dropManager(catalog::Database db);

// ---- Their operations ---------------------------------------------------------------------------

enum class Operation {
    Init, Release, CloseTables, OpenIni, SaveIni, CloseIni,
    ExecuteSqlCommand, ExecuteSqlCommandEx, ExecuteScalarSqlCommand, SqlQueryToCursor,
    CloseTable, TableUpdate, Login, Logout,
    OpenTable, ReindexTable, CloseNamedTable,  // open_<T>, reindex_<T>, close_<T>
};

struct OperationInfo {
    Operation op;
    const char *name;   // the operation's name; for a per-table one its prefix ("open_")
    bool perTable;      // the name is the prefix followed by a table of the manager's database
    bool stored;        // stored commands may call it, without arguments: nothing it does
                        // takes stored text into a statement
    bool loginOnly;     // only the managers with a login report (catables, catgame_tables)
};

// Every operation; the named ones before the per-table prefixes, so that "close_tables" is
// itself and not the table "tables".
std::span<const OperationInfo> operations();

struct FoundOperation {
    const OperationInfo *info = nullptr;
    const catalog::TableInfo *table = nullptr;  // per-table operations: the table
};
// The operation of that name (without regard to case) that a manager of `db` has; nullopt
// when it has none. `hasLogin`: whether the manager has login and logout.
std::optional<FoundOperation> findOperation(catalog::Database db, std::string_view name,
                                            bool hasLogin);

} // namespace tez
