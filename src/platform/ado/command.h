// Commands: a statement text (possibly a batch) or a stored procedure, with typed
// parameters and a time-out, run on a Connection.
#pragma once

#include "platform/ado/result.h"
#include "platform/value/value.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tez::ado {

class Connection;

enum class CommandType {
    Text,             // a statement or a batch; "?" marks the parameters in order
    StoredProcedure,  // the text is the procedure's name ("dbo.LoginTo", "TLOG0..GetChatLog")
};

// Parameter types, as the ADO type names them.
enum class ParamType {
    VarChar,   // adVarChar: text; size = the declared number of characters, 0 = no limit
    Integer,   // adInteger: 32-bit whole number
    BigInt,    // adBigInt: 64-bit whole number, exact
    Double,    // adDouble: float
    Date,      // adDate / adDBTimeStamp: date-time with milliseconds
    Boolean,   // adBoolean: bit
};

enum class ParamDirection { Input, Output, InputOutput };

// The parameter type a cell's value binds as when no type is given:
// int32 -> Integer, int64 -> BigInt, double -> Double, text and null -> VarChar,
// date-time -> Date, bool -> Boolean.
ParamType paramTypeFor(const Cell &value);

struct Parameter {
    std::string name;   // "@gep_nev"; informative for "?" texts, matched for procedures
    ParamType type = ParamType::VarChar;
    int size = 0;       // VarChar: declared characters (0 = any length); else informative
    Cell value;         // input value; after the command, an output parameter's value
    ParamDirection direction = ParamDirection::Input;
};

class Command {
public:
    // The time-out of a command unless set: 30 seconds.
    static constexpr int kDefaultTimeoutSeconds = 30;

    explicit Command(Connection &conn, std::string text = {},
                     CommandType type = CommandType::Text);

    Command &setText(std::string text);
    const std::string &text() const { return text_; }
    CommandType type() const { return type_; }

    // Seconds after which the running command is ended with an Error of kind Timeout;
    // 0 waits without limit.
    Command &setTimeout(int seconds);
    int timeout() const { return timeoutSeconds_; }

    // Marks a text command as a query of one statement that only reads (a table's load). A
    // driver that can tell refuses anything else before a row is touched: on SQLite a text
    // left over after the first statement, or a statement that would write. Off by default.
    Command &setSingleQuery(bool on);
    bool singleQuery() const { return singleQuery_; }

    // Appends a typed parameter: addParameter("@gep_nev", ParamType::VarChar, 64, name).
    // Before the command runs, an input value is converted to the parameter's type; a
    // value that does not convert, or a text longer than a VarChar's size, is an Error
    // (Usage) and nothing runs.
    Command &addParameter(std::string name, ParamType type, int size, Cell value,
                          ParamDirection direction = ParamDirection::Input);
    Command &addParameter(Parameter p);
    // Appends an input parameter typed after its value (for "?" markers in order).
    Command &bind(Cell value);
    Command &bindAll(const std::vector<Cell> &values);

    std::vector<Parameter> &parameters() { return params_; }
    const std::vector<Parameter> &parameters() const { return params_; }
    // By position; by name without regard to case (a leading "@" optional); the name form
    // throws Error (Usage) when there is none.
    Parameter &parameter(std::size_t index) { return params_.at(index); }
    Parameter &parameter(std::string_view name);

    // Runs the command; every result set is fetched and dropped. Gives the number of rows
    // that its insert, update and delete statements touched, summed over the batch.
    // Any failing statement of a batch fails the command (Error). Output parameters hold
    // their values afterwards.
    std::int64_t execute();
    // The same, streaming every result set into the sink as it is fetched.
    std::int64_t execute(ResultSink &sink);
    // The first result set, materialized; later result sets are fetched and dropped.
    // A command that returns no result set gives an empty Recordset without columns.
    Recordset query();
    // The first column of the first row of the first result set, in that column's type;
    // a NULL gives a null cell. No row (or no result set) is an Error of kind NoRow.
    Cell scalar();

private:
    Connection &conn_;
    std::string text_;
    CommandType type_;
    int timeoutSeconds_ = kDefaultTimeoutSeconds;
    bool singleQuery_ = false;
    std::vector<Parameter> params_;
};

} // namespace tez::ado
