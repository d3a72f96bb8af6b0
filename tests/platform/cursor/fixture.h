// A cursor loaded with a few rows, for the cursor and grid tests.
#pragma once

#include "platform/cursor/cursor.h"

#include <memory>
#include <string_view>
#include <vector>

namespace tez::cursor::test {

// A cursor with the given rows loaded (row-major cells).
inline std::unique_ptr<Cursor> make(std::string_view schema,
                                    const std::vector<std::vector<Cell>> &rows) {
    auto c = std::make_unique<Cursor>("c", parseSchema(schema));
    c->beginLoad(rows.size());
    for (const auto &r : rows) c->loadRow(r.data());
    c->endLoad();
    return c;
}

} // namespace tez::cursor::test
