// Internal: the collator of the sort order in force (nullptr for the machine's byte order).
#pragma once

class QCollator;

namespace tez::cursor::detail {
const QCollator *activeCollator();
} // namespace tez::cursor::detail
