/*
 * Answers questions about a fixed table list compiled into the program: which tables a database
 * has, which columns they have and which of those a commit writes. Lookups hand out pointers or a
 * span into that one array, so they stay valid for the whole run and nobody frees them. Column
 * lists are parsed from the schema text on first use and kept in a cache shared under a lock.
 */
#include "classes/catalog.h"

#include <map>
#include <mutex>

namespace tez::catalog {

namespace {

const TableInfo kTables[] = {
#include "classes/catalog_data.inc"
};

// Blanks around a name and empty entries are dropped, so "Id, Stamp," gives two names and an empty
// list gives none.
std::vector<std::string> splitNames(std::string_view list) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(',', pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view part = list.substr(pos, end - pos);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) out.emplace_back(part);
        pos = end + 1;
    }
    return out;
}

} // namespace

const char *databaseName(Database db) {
    switch (db) {
    case Database::Tool: return "tezdesk";
    case Database::TGlobal: return "TGlobal";
    case Database::TGame: return "TGame";
    }
    return "";
}

bool sameName(std::string_view a, std::string_view b) { return equalsIgnoreCase(a, b); }

std::string lower(std::string_view s) { return lowerAscii(s); }

const std::vector<ColumnDesc> &TableInfo::columns() const {
    static std::mutex m;
    static std::map<const TableInfo *, std::vector<ColumnDesc>> cache;
    // The lock covers the parse too, so concurrent first calls parse a schema once. The returned
    // reference outlives the lock because map entries do not move and none is erased.
    std::lock_guard lock(m);
    auto it = cache.find(this);
    if (it == cache.end()) it = cache.emplace(this, parseSchema(schema)).first;
    return it->second;
}

bool TableInfo::isWritten(std::string_view column) const {
    for (const auto &n : splitNames(notWritten))
        if (sameName(n, column)) return false;
    return true;
}

std::vector<std::string> TableInfo::writtenColumns() const {
    std::vector<std::string> out;
    for (const auto &c : columns())
        if (isWritten(c.name)) out.push_back(c.name);
    return out;
}

std::string TableInfo::handleName() const { return "po" + lower(name); }
std::string TableInfo::flagName() const { return lower(name) + "_opened"; }

std::span<const TableInfo> tables() { return kTables; }

std::vector<const TableInfo *> tablesOf(Database db) {
    std::vector<const TableInfo *> out;
    for (const auto &t : kTables)
        if (t.db == db) out.push_back(&t);
    return out;
}

const TableInfo *find(Database db, std::string_view name) {
    for (const auto &t : kTables)
        if (t.db == db && sameName(t.name, name)) return &t;
    return nullptr;
}

} // namespace tez::catalog
