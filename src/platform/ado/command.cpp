/*
 * Collects a statement's text, settings and parameters and runs it on a connection. The setters
 * and bind return the command, so calls can be chained. Both query and scalar go through execute,
 * which converts the parameter values, builds a request and lets the connection feed the result to
 * a sink; the sink decides what the caller gets, from a whole recordset to a single value. The
 * parameters stay in the command between runs.
 */
#include "platform/ado/command.h"

#include "platform/ado/connection.h"
#include "platform/ado/driver.h"

#include <stdexcept>

namespace tez::ado {

ParamType paramTypeFor(const Cell &value) {
    switch (value.type()) {
    case CellType::Int32: return ParamType::Integer;
    case CellType::Int64: return ParamType::BigInt;
    case CellType::Double: return ParamType::Double;
    case CellType::DateTime: return ParamType::Date;
    case CellType::Bool: return ParamType::Boolean;
    // Null carries no type of its own, so it is bound as VarChar like a text.
    case CellType::Null:
    case CellType::Text: break;
    }
    return ParamType::VarChar;
}

namespace detail {

CellType cellTypeOf(ParamType t) {
    switch (t) {
    case ParamType::VarChar: return CellType::Text;
    case ParamType::Integer: return CellType::Int32;
    case ParamType::BigInt: return CellType::Int64;
    case ParamType::Double: return CellType::Double;
    case ParamType::Date: return CellType::DateTime;
    case ParamType::Boolean: return CellType::Bool;
    }
    return CellType::Text;
}

// Null passes through whatever the parameter's type. For a VarChar of size 50, a text of 50
// characters passes and one of 51 throws a Usage error; a size of 0 or less sets no limit.
Cell convertParamValue(const Parameter &p, const Cell &value) {
    const CellType target = cellTypeOf(p.type);
    // Made only for a message: a command runs once per row of a commit.
    auto label = [&] {
        return p.name.empty() ? std::string("a parameter") : "the parameter '" + p.name + "'";
    };
    // A value of the right type needs no work, except that a sized VarChar must go on to the
    // length check.
    if (value.type() == target || value.isNull()) {
        if (p.type != ParamType::VarChar || p.size <= 0 || value.isNull()) return value;
    }
    Cell out;
    try {
        out = value.convertedTo(target);
    } catch (const std::invalid_argument &) {
        // The value itself stays out of the message: it may be a password digest.
        throw Error(Error::Kind::Usage, "The value of " + label() + " (" +
                                            cellTypeName(value.type()) +
                                            ") cannot be converted to " + cellTypeName(target) +
                                            ".");
    }
    if (p.type == ParamType::VarChar && p.size > 0 && !out.isNull()) {
        const std::size_t len = utf8Length(out.text());
        if (len > static_cast<std::size_t>(p.size))
            throw Error(Error::Kind::Usage, "The value of " + label() + " is " +
                                                std::to_string(len) +
                                                " characters long; it takes at most " +
                                                std::to_string(p.size) + ".");
    }
    return out;
}

} // namespace detail

Command::Command(Connection &conn, std::string text, CommandType type)
    : conn_(conn), text_(std::move(text)), type_(type) {}

Command &Command::setText(std::string text) {
    text_ = std::move(text);
    return *this;
}

Command &Command::setSingleQuery(bool on) {
    singleQuery_ = on;
    return *this;
}

Command &Command::setTimeout(int seconds) {
    timeoutSeconds_ = seconds < 0 ? 0 : seconds;
    return *this;
}

Command &Command::addParameter(std::string name, ParamType type, int size, Cell value,
                               ParamDirection direction) {
    params_.push_back(Parameter{std::move(name), type, size, std::move(value), direction});
    return *this;
}

Command &Command::addParameter(Parameter p) {
    params_.push_back(std::move(p));
    return *this;
}

Command &Command::bind(Cell value) {
    // The type is read before the value is moved away; the size 0 below leaves a bound text
    // without a length limit.
    const ParamType t = paramTypeFor(value);
    params_.push_back(Parameter{{}, t, 0, std::move(value), ParamDirection::Input});
    return *this;
}

Command &Command::bindAll(const std::vector<Cell> &values) {
    for (const Cell &v : values) bind(v);
    return *this;
}

// One leading '@' and the case of ASCII letters are ignored, so "@UserId" finds "userid". Of two
// equal names the one added first is returned.
Parameter &Command::parameter(std::string_view name) {
    auto norm = [](std::string_view s) {
        if (!s.empty() && s.front() == '@') s.remove_prefix(1);
        return lowerAscii(s);
    };
    const std::string want = norm(name);
    for (Parameter &p : params_)
        if (norm(p.name) == want) return p;
    throw Error(Error::Kind::Usage, "The command has no parameter '" + std::string(name) + "'.");
}

std::int64_t Command::execute() {
    DiscardSink sink;
    return execute(sink);
}

std::int64_t Command::execute(ResultSink &sink) {
    // Every value is converted before the request is sent, so a bad one stops the run here. The
    // converted values replace the given ones in params_, and a pure output parameter is reset to
    // null, dropping what an earlier run left.
    for (Parameter &p : params_)
        if (p.direction != ParamDirection::Output) p.value = detail::convertParamValue(p, p.value);
        else p.value = Cell();
    detail::Request req;
    req.text = text_;
    req.type = type_;
    req.timeoutSeconds = timeoutSeconds_;
    req.params = &params_;
    req.singleQuery = singleQuery_;
    return conn_.run(req, sink);
}

Recordset Command::query() {
    RecordsetSink sink;
    execute(sink);
    return sink.take();
}

namespace {

class ScalarSink final : public ResultSink {
public:
    void columns(const std::vector<ColumnDesc> &cols) override {
        ++sets_;
        // Resetting the count makes the next set the first: a set without columns followed by one
        // with a column takes sets_ through 1, 0 and 1.
        if (sets_ == 1 && cols.empty()) sets_ = 0;  // a set without columns holds no value
    }
    void row(std::span<Cell> cells) override {
        // Later rows and later sets are ignored. A null in the first cell still counts as found,
        // so scalar returns it as null and throws NoRow only when no value was reached.
        if (sets_ == 1 && !found_ && !cells.empty()) {
            value_ = std::move(cells[0]);
            found_ = true;
        }
    }
    bool found() const { return found_; }
    Cell take() { return std::move(value_); }

private:
    int sets_ = 0;
    bool found_ = false;
    Cell value_;
};

} // namespace

Cell Command::scalar() {
    ScalarSink sink;
    execute(sink);
    if (!sink.found())
        throw Error(Error::Kind::NoRow,
                    "The query returned no row: there is no current record to read.");
    return sink.take();
}

} // namespace tez::ado
