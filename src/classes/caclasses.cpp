#include "classes/caclasses.h"

#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

namespace tez {

struct TableClass::Plan {};

TextArg::TextArg(const Cell &c) {
    if (c.type() == CellType::Text) text_ = QString::fromStdString(c.text());
}

TableClass::TableClass(const catalog::TableInfo &table, ado::Connection &conn,
                       cursor::Registry &cursors)
    : table_(table), conn_(conn), cursors_(cursors) {}

TableClass::~TableClass() = default;

} // namespace tez
