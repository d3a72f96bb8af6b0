// The table catalogue: every table of the tool database, TGlobal and TGame with its key,
// the columns a commit never writes and its column schema. The table classes, the
// per-table operations and the embedded default's DDL all come from it.
#pragma once

#include "platform/value/value.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tez::catalog {

enum class Database { Tool, TGlobal, TGame };

const char *databaseName(Database db); // "tezdesk", "TGlobal", "TGame"

struct TableInfo {
    Database db;
    const char *name;       // as the database spells it
    const char *key;        // always the first column
    const char *notWritten; // comma-separated; empty when every column is written back
    const char *schema;     // "name TYPE, ..." in select-list order

    // Parsed once and cached.
    const std::vector<ColumnDesc> &columns() const;
    // Columns that a commit writes, in catalogue order.
    std::vector<std::string> writtenColumns() const;
    bool isWritten(std::string_view column) const;
    // "c" + name, "po" + lower-case name, "ca" + name.
    std::string cursorName() const { return std::string("c") + name; }
    std::string handleName() const;
    std::string className() const { return std::string("ca") + name; }
    // "<lower-case name>_opened"
    std::string flagName() const;
};

// All 229 tables in catalogue order (tool, TGlobal, TGame; alphabetical within each).
std::span<const TableInfo> tables();
// The tables of one database in catalogue order.
std::vector<const TableInfo *> tablesOf(Database db);
// The table of that database, names matched without regard to case; nullptr if none.
const TableInfo *find(Database db, std::string_view name);

// Case-insensitive ASCII comparison, the rule for every name of the data layer.
bool sameName(std::string_view a, std::string_view b);
std::string lower(std::string_view s);

} // namespace tez::catalog
