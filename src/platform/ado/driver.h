// The inside of the client: what a driver does for a Connection. Not for callers.
#pragma once

#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/connstring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tez::ado::detail {

// A command as the driver runs it: parameters already converted to their declared types.
struct Request {
    std::string_view text;
    CommandType type = CommandType::Text;
    int timeoutSeconds = Command::kDefaultTimeoutSeconds;
    std::vector<Parameter> *params = nullptr;
    bool singleQuery = false;  // Command::setSingleQuery
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual DriverKind kind() const = 0;
    virtual const Dialect &dialect() const = 0;
    // Runs the command, streaming every result set into the sink; gives the rows touched.
    virtual std::int64_t run(const Request &req, ResultSink &sink) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    bool inTransaction() const { return inTransaction_; }

protected:
    bool inTransaction_ = false;
};

// The SQLite driver. `owner` is the connection whose procedure handlers it calls.
std::unique_ptr<Driver> openSqlite(const ConnectionString &cs, const OpenOptions &options,
                                   Connection &owner);
// The ODBC driver, connecting with a complete ODBC string. `password` is scrubbed from
// any message.
std::unique_ptr<Driver> openOdbc(const std::string &odbcString, const std::string &password,
                                 int loginTimeoutSeconds);

// Where a driver puts the values of a result set's rows: the sink's typed path, or, for a
// sink that takes cells, a row of cells handed to row() at each row's end.
class RowWriter final : public ValueSink {
public:
    RowWriter(ResultSink &sink, std::size_t columns);
    ValueSink &out() { return typed_ ? *typed_ : *this; }

    void putNull(std::size_t c) override { row_[c] = Cell(); }
    void putInt32(std::size_t c, std::int32_t v) override { row_[c] = Cell(v); }
    void putInt64(std::size_t c, std::int64_t v) override { row_[c] = Cell(v); }
    void putDouble(std::size_t c, double v) override { row_[c] = Cell(v); }
    void putBool(std::size_t c, bool v) override { row_[c] = Cell(v); }
    void putDateTime(std::size_t c, DateTime v) override { row_[c] = Cell(v); }
    void putText(std::size_t c, std::string_view v) override { row_[c] = Cell(v); }
    void endRow() override { sink_.row(row_); }

private:
    ResultSink &sink_;
    ValueSink *typed_;
    std::vector<Cell> row_;
};

// The cell type a parameter type holds, and a value converted to it (null stays null).
// Throws Error (Usage) when the value does not convert.
CellType cellTypeOf(ParamType t);
Cell convertParamValue(const Parameter &p, const Cell &value);

// Refuses a statement text holding a NUL character (Error, Usage) before a driver runs any
// of it: the drivers' C interfaces would end the text at the NUL and run only what precedes
// it, or, taking the length as given, never get past it.
void refuseNulInText(std::string_view text);

// Replaces a password (and any "pwd=..." part) in a message by "***".
std::string scrubPassword(std::string message, const std::string &password);

// Schema description of a declared type name ("VARCHAR(50)", "numeric(20,0)", "bit").
// Types that name no known family come back as Text with letter 0.
ColumnDesc describeDeclaredType(std::string name, std::string_view declType);

// Reads a quoted text of s from i (just past the opening quote) to the closing `close`,
// a doubled `close` standing for one; i ends past the closing quote. False when the text
// is not closed.
bool readQuoted(std::string_view s, std::size_t &i, char close, std::string &out);

// UTF-8 <-> UTF-16 (ODBC's wide characters); invalid UTF-8 bytes become U+FFFD.
std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);
void appendUtf8(std::u16string_view s, std::string &out);

} // namespace tez::ado::detail
