/*
 * Builds the database exception from a single message or from a list of diagnostic records, and
 * cleans driver messages. With a list, one leading record supplies the number and state while the
 * texts of the list are joined into the message.
 */
#include "platform/ado/error.h"

#include "platform/value/errnums.h"

#include <algorithm>

namespace tez::ado {

namespace {

// States beginning with "01" are warnings. When there is nothing else the first warning leads; an
// empty list gives null, and the Error then keeps number 0 and an empty state.
const Diagnostic *leading(const std::vector<Diagnostic> &records) {
    for (const auto &r : records)
        if (r.sqlState.rfind("01", 0) != 0) return &r;
    return records.empty() ? nullptr : &records.front();
}

// Repeated texts are joined only once, though records() still lists them.
std::string joinMessages(const std::vector<Diagnostic> &records) {
    std::vector<std::string> seen;
    std::string out;
    for (const auto &r : records) {
        if (r.message.empty() || std::find(seen.begin(), seen.end(), r.message) != seen.end())
            continue;
        seen.push_back(r.message);
        if (!out.empty()) out += '\n';
        out += r.message;
    }
    return out.empty() ? std::string("Unknown database error") : out;
}

} // namespace

Error::Error(Kind kind, const std::string &message, int nativeNumber, std::string sqlState)
    : AppError(errnum::kClientError, message), kind_(kind), native_(nativeNumber),
      sqlState_(std::move(sqlState)) {
    // Reads the member sqlState_, since the parameter was moved from above.
    records_.push_back({sqlState_, native_, message});
}

Error::Error(Kind kind, std::vector<Diagnostic> records)
    : AppError(errnum::kClientError, joinMessages(records)), kind_(kind), records_(std::move(records)) {
    if (const Diagnostic *d = leading(records_)) {
        native_ = d->nativeNumber;
        sqlState_ = d->sqlState;
    }
}

// An opening "[" without a "]" is left as it stands.
std::string stripVendorPrefixes(std::string_view message) {
    while (!message.empty() && message.front() == '[') {
        const auto close = message.find(']');
        if (close == std::string_view::npos) break;
        message.remove_prefix(close + 1);
    }
    while (!message.empty() && (message.front() == ' ' || message.front() == '\t'))
        message.remove_prefix(1);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' '))
        message.remove_suffix(1);
    return std::string(message);
}

} // namespace tez::ado
