/*
 * Gathers a streamed result set into a Recordset and replays a stored one into another sink.
 * RecordsetSink counts the columns() calls and takes rows only while the count is 1, so columns()
 * must come before row(). Column lookup is a linear scan, and the first match wins when names
 * repeat.
 */
#include "platform/ado/result.h"

#include "platform/ado/driver.h"
#include "platform/ado/error.h"

namespace tez::ado {

Recordset::Recordset(std::vector<ColumnDesc> cols, std::vector<std::vector<Cell>> rows)
    : columns_(std::move(cols)), rows_(std::move(rows)) {}

int Recordset::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (equalsIgnoreCase(columns_[i].name, name)) return static_cast<int>(i);
    return -1;
}

const Cell &Recordset::at(std::size_t r, std::string_view column) const {
    const int c = columnIndex(column);
    if (c < 0) throw Error(Error::Kind::Usage, "No column named '" + std::string(column) + "'.");
    return at(r, static_cast<std::size_t>(c));
}

namespace detail {

RowWriter::RowWriter(ResultSink &sink, std::size_t columns)
    : sink_(sink), typed_(sink.values()), row_(typed_ ? 0 : columns) {}

} // namespace detail

void RecordsetSink::columns(const std::vector<ColumnDesc> &cols) {
    if (++seen_ == 1) rs_ = Recordset(cols);
}

void RecordsetSink::row(std::span<Cell> cells) {
    if (seen_ != 1) return;
    rs_.addRow(std::vector<Cell>(std::make_move_iterator(cells.begin()),
                                 std::make_move_iterator(cells.end())));
}

void RecordsetSink::end() {}

void sendRecordset(const Recordset &rs, ResultSink &sink) {
    sink.columns(rs.columns());
    std::vector<Cell> buf;
    for (const auto &r : rs.rows()) {
        // The sink may move the cells out of its span, so each row goes out as a copy.
        buf = r;
        sink.row(buf);
    }
    sink.end();
}

} // namespace tez::ado
