/*
 * Keeps handlers in a map keyed by lower-cased base name, and gives a running handler access to
 * its call's parameters and result sink. Registration, removal and lookup all reduce names the
 * same way, so differently qualified spellings meet at one entry. Output values are written into
 * the caller's own parameter vector, which must outlive the call object.
 */
#include "platform/ado/procedures.h"

#include "platform/ado/connection.h"
#include "platform/ado/driver.h"

#include <cctype>

namespace tez::ado {

const Cell &ProcedureCall::arg(std::size_t i) const {
    // Indexes start at 0 but the message counts from 1: arg(0) on an empty call reports parameter
    // number 1.
    if (i >= params_.size())
        throw Error(Error::Kind::Usage, "Procedure or function '" + name_ +
                                            "' expects parameter number " +
                                            std::to_string(i + 1) + ", which was not supplied.");
    return params_[i].value;
}

void ProcedureCall::setOutput(std::size_t i, Cell value) {
    if (i >= params_.size() || params_[i].direction == ParamDirection::Input) return;
    params_[i].value = detail::convertParamValue(params_[i], value);
}

void ProcedureCall::send(const Recordset &rs) { sendRecordset(rs, sink_); }

void ProcedureCall::select(std::string_view sql, const std::vector<Cell> &args) {
    Command cmd(conn_, std::string(sql));
    cmd.bindAll(args);
    cmd.execute(sink_);
}

std::string ProcedureRegistry::baseName(std::string_view name) {
    // The last part of "db.schema.name", brackets or double quotes around parts removed.
    std::string part, last;
    bool inBracket = false, inQuote = false;
    for (char c : name) {
        if (inBracket) {
            if (c == ']') inBracket = false;
            else part += c;
        } else if (inQuote) {
            if (c == '"') inQuote = false;
            else part += c;
        } else if (c == '[') {
            inBracket = true;
        } else if (c == '"') {
            inQuote = true;
        } else if (c == '.') {
            // An empty part leaves last alone, so "DB..x" passes through "DB" and ends with "x".
            if (!part.empty()) last = part;
            part.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            part += c;
        }
    }
    // A trailing dot leaves part empty, so "dbo.x." still yields "x".
    return part.empty() ? last : part;
}

namespace {
std::string key(std::string_view name) {
    return lowerAscii(ProcedureRegistry::baseName(name));
}
} // namespace

void ProcedureRegistry::add(std::string_view name, ProcedureHandler handler) {
    handlers_[key(name)] = std::move(handler);
}

void ProcedureRegistry::remove(std::string_view name) { handlers_.erase(key(name)); }

const ProcedureHandler *ProcedureRegistry::find(std::string_view name) const {
    auto it = handlers_.find(key(name));
    // The pointer refers into the map, so removing that entry invalidates it, while adding other
    // names does not.
    return it == handlers_.end() ? nullptr : &it->second;
}

} // namespace tez::ado
