// How values show and are typed in the system's locale: decimal comma, thousands point,
// dates yyyy.mm.dd, 24-hour time without seconds, whole numbers exact, null empty.
#pragma once

#include "platform/value/value.h"

#include <QString>
#include <optional>

namespace tez::cursor {

// The display text of a value. Whole numbers show all their digits without grouping (they
// are mostly ids that operators read and type back); other numbers with a decimal comma and
// thousands points ("1.234.567,5"); date-times "yyyy.mm.dd hh:mm"; logicals "1"/"0" (grids
// show them as check boxes); null "".
QString displayText(const Cell &v);

// The editable text of a value: as displayText but without thousands points, so that it
// reads back unchanged through parseEditText.
QString editText(const Cell &v);

// Reads a typed text into a value of the given type. Numbers take a decimal comma (a point
// also serves when there is no comma; points are thousands points beside a comma), and
// surrounding blanks are ignored; an empty text is 0 for numbers, null for date-times,
// false for logicals. Date-times take "yyyy.mm.dd" with an optional " hh:mm[:ss]" and the
// ISO forms. nullopt when the text is no value of that type.
std::optional<Cell> parseEditText(const QString &text, CellType type);

} // namespace tez::cursor
