// Results of a command: streamed into a sink, or gathered into a Recordset.
#pragma once

#include "platform/value/value.h"
#include "platform/value/valuesink.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace tez::ado {

// Receives the result sets of a command as they are fetched: for each result set the
// columns once, then its rows, then end(). Statements that return no columns (inserts,
// updates, "set nocount on") produce no result set.
//
// Column descriptions carry the schema letter the server's type maps to: I (int, smallint,
// tinyint: int32), N(p,0) (numeric without scale: int32 up to 9 digits, exact int64 above;
// bigint is N(19,0)), N(p,s) and B (numeric with a scale, float, real: double), T (datetime,
// date), L (bit), V(n) (char/varchar(n)), M (text, varchar(max)). A column of no declared
// type (an expression) takes the type of its first value; letter 0 when that tells nothing.
//
// A cell arrives in its column's type when the stored value converts exactly; otherwise
// in the type it has (an int64 in an int column, a text in a datetime column), so that
// no value is lost on the way. A NULL is a null cell.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    // A result set begins.
    virtual void columns(const std::vector<ColumnDesc> &cols) = 0;
    // One row, its cells in column order. The span is valid during the call only; the
    // sink may move the cells out of it (a table load keeps them without a copy).
    virtual void row(std::span<Cell> cells) = 0;
    // The current result set has ended.
    virtual void end() {}
    // The typed path, asked after columns(): a sink that stores the values itself (a cursor
    // being loaded) gives where they go, and the rows of that result set then arrive there,
    // value by value, instead of through row(). nullptr (the default): rows come as cells.
    virtual ValueSink *values() { return nullptr; }
};

// A sink that drops everything.
class DiscardSink final : public ResultSink {
public:
    void columns(const std::vector<ColumnDesc> &) override {}
    void row(std::span<Cell>) override {}
};

// A materialized result set: columns and rows, fields by position or by name.
class Recordset {
public:
    Recordset() = default;
    Recordset(std::vector<ColumnDesc> cols, std::vector<std::vector<Cell>> rows = {});

    const std::vector<ColumnDesc> &columns() const { return columns_; }
    std::size_t columnCount() const { return columns_.size(); }
    std::size_t rowCount() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // Index of a column by name, without regard to case; -1 when there is none.
    int columnIndex(std::string_view name) const;

    const std::vector<Cell> &row(std::size_t r) const { return rows_.at(r); }
    const Cell &at(std::size_t r, std::size_t c) const { return rows_.at(r).at(c); }
    // Throws ado::Error (Usage) on an unknown column name.
    const Cell &at(std::size_t r, std::string_view column) const;

    std::vector<std::vector<Cell>> &rows() { return rows_; }
    const std::vector<std::vector<Cell>> &rows() const { return rows_; }
    void addRow(std::vector<Cell> cells) { rows_.push_back(std::move(cells)); }

private:
    std::vector<ColumnDesc> columns_;
    std::vector<std::vector<Cell>> rows_;
};

// A sink that keeps the first result set as a Recordset and drops the later ones.
class RecordsetSink final : public ResultSink {
public:
    void columns(const std::vector<ColumnDesc> &cols) override;
    void row(std::span<Cell> cells) override;
    void end() override;

    Recordset take() { return std::move(rs_); }

private:
    Recordset rs_;
    int seen_ = 0;   // result sets begun
};

// Streams a materialized recordset into a sink (columns, rows, end).
void sendRecordset(const Recordset &rs, ResultSink &sink);

} // namespace tez::ado
