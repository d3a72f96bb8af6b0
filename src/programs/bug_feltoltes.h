// The upload `bug_feltoltes` of the local error log into the tool database's table `bug`, run
// once at start-up after the connections are open. Each row not yet sent is counted against
// the server's rows of its message key, then inserted or added to them; only a row whose
// statement succeeded is marked uploaded, and the first failure stops the upload, leaving
// that row and the rest for the next start. Every value is a typed parameter.
#pragma once

#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tez {

class LocalDb;

// The widths of the server table's text columns: a longer value is cut to them, the same way
// for the count and the statement, so that a key finds its own server row again.
struct BugColumnWidths {
    static constexpr int muvelet = 254;
    static constexpr int megjegyzes = 254;
    static constexpr int verzio = 50;
    static constexpr int gepnev = 32;
};
// The text cut to `width` characters (never inside a surrogate pair).
QString cutToWidth(const QString &text, int width);

// The count of the server rows with a key: the first value of the query, or nullopt after the
// routine's own message.
using BugCounter = std::function<std::optional<qint64>(const QString &sql,
                                                       const std::vector<Cell> &params)>;

// Uploads `log` (opened here when it is not open, closed again at the end) over the tool
// database's connection poconn, the count through catables.execute_scalar_sql_command unless
// `count` is given. `workstation` is the workstation identity; its machine name goes into
// `gepnev`.
void bug_feltoltes(LocalDb &log, const QString &workstation, const BugCounter &count = {});

} // namespace tez
