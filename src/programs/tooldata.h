// What the shell's procedures (menu builder, login scripts) take from the tool database's
// manager. The program passes toolData(), which goes to globals().catables; tests pass their
// own rows.
#pragma once

#include "platform/value/value.h"

#include <QString>
#include <functional>
#include <vector>

namespace tez {

struct ToolData {
    // catables.sql_query_to_cursor: true when a cursor of that name is open afterwards (a
    // failure has shown the routine's own message; the callers close the name first).
    std::function<bool(const QString &sql, const QString &cursorName,
                       const std::vector<Cell> &params)>
        query;
    // catables.close_table.
    std::function<void(const QString &cursorName)> closeTable;
    // Closes every open local table and cursor.
    std::function<void()> closeAll;
};

// The program's: the table managers of globals().
ToolData toolData();

} // namespace tez
