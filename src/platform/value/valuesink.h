// The typed path of a load: a source hands the values of a row one at a time, in column
// order, each in the type it has, then ends the row. Nothing is wrapped in a Cell on the
// way, so a million-row load costs what reading and storing its values cost.
#pragma once

#include "platform/value/value.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#ifndef Q_MOC_RUN

namespace tez {

class ValueSink {
public:
    virtual ~ValueSink() = default;
    virtual void putNull(std::size_t column) = 0;
    virtual void putInt32(std::size_t column, std::int32_t v) = 0;
    virtual void putInt64(std::size_t column, std::int64_t v) = 0;
    virtual void putDouble(std::size_t column, double v) = 0;
    virtual void putBool(std::size_t column, bool v) = 0;
    virtual void putDateTime(std::size_t column, DateTime v) = 0;
    // The bytes are valid during the call only.
    virtual void putText(std::size_t column, std::string_view v) = 0;
    // Every column of the row has had its value.
    virtual void endRow() = 0;

    // A cell by the type it holds.
    void put(std::size_t column, const Cell &v) {
        switch (v.type()) {
        case CellType::Null: putNull(column); break;
        case CellType::Int32: putInt32(column, v.i32()); break;
        case CellType::Int64: putInt64(column, v.i64()); break;
        case CellType::Double: putDouble(column, v.dbl()); break;
        case CellType::Bool: putBool(column, v.boolean()); break;
        case CellType::DateTime: putDateTime(column, v.dateTime()); break;
        case CellType::Text: putText(column, v.text()); break;
        }
    }
};

} // namespace tez

#endif // Q_MOC_RUN
