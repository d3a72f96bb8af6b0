// Stored procedures of a SQLite connection: SQLite has none, so the program registers
// C++ handlers under the procedures' names. A stored-procedure command and the texts
// "EXEC name ...", "exec dbo.name ...", "exec DB..name ..." reach them; names are matched
// without regard to case and without their database and schema parts.
#pragma once

#include "platform/ado/command.h"
#include "platform/ado/result.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tez::ado {

class Connection;

// What a handler gets: the connection it runs on, the call's parameters in order (typed
// as the command declared them, or after their values for "?" and literal arguments), and
// the sink its result sets go to.
class ProcedureCall {
public:
    ProcedureCall(Connection &conn, std::string name, std::vector<Parameter> &params,
                  ResultSink &sink)
        : conn_(conn), name_(std::move(name)), params_(params), sink_(sink) {}

    Connection &connection() { return conn_; }
    // The name as the call wrote it, database and schema parts removed.
    const std::string &name() const { return name_; }
    std::vector<Parameter> &parameters() { return params_; }
    std::size_t argCount() const { return params_.size(); }
    // The value of the i-th parameter; throws Error (Usage) when the call has fewer.
    const Cell &arg(std::size_t i) const;
    // Sets an output parameter's value (by position), converted to its declared type.
    // Ignored when the call has no such parameter or it is input only.
    void setOutput(std::size_t i, Cell value);

    // Sends a result set to the caller.
    void send(const Recordset &rs);
    // Runs a query on the connection and sends its result sets to the caller as they come.
    void select(std::string_view sql, const std::vector<Cell> &args = {});
    ResultSink &sink() { return sink_; }

private:
    Connection &conn_;
    std::string name_;
    std::vector<Parameter> &params_;
    ResultSink &sink_;
};

// A handler throws ado::Error (or any exception, which becomes one) to fail the call.
using ProcedureHandler = std::function<void(ProcedureCall &)>;

class ProcedureRegistry {
public:
    // Registers (or replaces) a handler; the name may carry database and schema parts,
    // which are dropped ("dbo.LoginTo" registers "LoginTo").
    void add(std::string_view name, ProcedureHandler handler);
    void remove(std::string_view name);
    // The handler for a name as a call writes it ("dbo.x", "TLOG0..x", "[dbo].[x]"),
    // or nullptr.
    const ProcedureHandler *find(std::string_view name) const;
    bool empty() const { return handlers_.empty(); }

    // The last part of a multi-part name, brackets removed: "TLOG0..GetChatLog" ->
    // "GetChatLog", "[dbo].[x]" -> "x".
    static std::string baseName(std::string_view name);

private:
    std::map<std::string, ProcedureHandler> handlers_; // key: lower-case base name
};

} // namespace tez::ado
