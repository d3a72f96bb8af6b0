/*
 * Loads one machine's stored commands, then those under "*", and runs each set through the command
 * language. A set is copied out of the cursor, the cursor is closed, and only then is the set
 * sorted and run, so its commands execute with the result table already closed. A failed query
 * leaves its set empty, and the other set is still tried.
 */
#include "programs/login_script.h"

#include "platform/cursor/registry.h"

#include <algorithm>
#include <optional>

namespace tez {

// Cuts at the first separator: "PC7 # user" gives "PC7". A text without " # " comes back whole.
QString machineNameOf(const QString &identity) {
    const int sep = identity.indexOf(QLatin1String(" # "));
    return sep < 0 ? identity : identity.left(sep);
}

namespace {

struct Script {
    std::optional<std::int64_t> sorrend;  // null sorts first
    QString parancs;
};

void runSet(const QString &computername, const ToolData &data, const parancs::Targets &targets) {
    const QString result = QStringLiteral("result");
    std::vector<Script> scripts;
    if (data.query(QStringLiteral("SELECT sorrend, parancs FROM login_script WHERE computername = ?"),
                   result, {Cell(computername.toStdString())})) {
        try {
            const cursor::Cursor &c = cursor::registry().get(result.toStdString());
            const int so = c.requireColumn("sorrend");
            const int pa = c.requireColumn("parancs");
            for (int p = 0; p < c.count(); ++p) {
                const int r = c.recordAt(p);
                const Cell text = c.value(r, pa);
                scripts.push_back({c.value(r, so).toInt64(),
                                   text.isNull() ? QString() : QString::fromStdString(text.toString())});
            }
        } catch (const std::exception &) {
            scripts.clear();  // a result without the columns: the set is skipped
        }
    }
    // Reached after a failed query or a caught exception too, so the second set can reuse the same
    // result name.
    data.closeTable(result);
    // Rows with sorrend 20, null, 10 run as null, 10, 20.
    std::stable_sort(scripts.begin(), scripts.end(),
                     [](const Script &a, const Script &b) { return a.sorrend < b.sorrend; });
    for (const Script &s : scripts)
        parancs::run(s.parancs, parancs::OnError::Ignore, targets);
}

} // namespace

void login_script(const QString &machineName, const ToolData &data, const parancs::Targets &targets) {
    runSet(machineName, data, targets);
    runSet(QStringLiteral("*"), data, targets);
}

} // namespace tez
