/*
 * Keeps the hooks, the list of shared objects and the started flag in file-level state, and runs
 * the hooks in a fixed order from logout to process end. The live objects and the active window
 * are asked for before anything is released, because the report needs their names. Each part is
 * shielded from the others' exceptions.
 */
#include "programs/kilepes.h"

#include "classes/globals.h"

#include <QDir>
#include <QSaveFile>

#include <exception>

namespace tez {

namespace {

ShutdownSeams g_seams;
std::vector<LiveObject> g_shared;
bool g_started = false;

// An empty hook is skipped, so a caller may set just some of the seams.
template <class F>
void ignoringFailure(const F &f) {
    try {
        if (f)
            f();
    } catch (...) {
        // Shutdown goes on whatever one part of it does.
    }
}

} // namespace

void setShutdownSeams(ShutdownSeams seams) { g_seams = std::move(seams); }

void registerSharedObject(const QString &name, std::function<void()> release) {
    // A name registered again keeps its old place in the list, so the release order does not
    // change.
    for (LiveObject &o : g_shared) {
        if (o.name == name) {
            o.release = std::move(release);
            return;
        }
    }
    g_shared.push_back({name, std::move(release)});
}

void unregisterSharedObject(const QString &name) {
    std::erase_if(g_shared, [&](const LiveObject &o) { return o.name == name; });
}

// A copy: a release that unregisters its own object does not disturb a caller walking the result.
std::vector<LiveObject> sharedObjects() { return g_shared; }

QByteArray shutdownReport(const QStringList &objects, const std::optional<QString> &active) {
    QByteArray out = "Objects:\r\n";
    for (const QString &name : objects)
        if (!name.isEmpty())
            out += "  " + name.toUtf8() + "\r\n";
    if (active && !active->isEmpty())
        out += "Active form was: " + active->toUtf8() + "\r\n";
    return out;
}

void kilepes() {
    if (g_started)
        return;
    // Set before the first hook runs, so a hook that calls kilepes again returns at once instead
    // of starting over.
    g_started = true;

    // 1. The logout (it sends nothing while nobody has logged in).
    ignoringFailure(g_seams.logout);

    // 2, 3. The shutdown report, written afresh.
    std::vector<LiveObject> live;
    // If this hook throws, the list stays empty: the report has no object lines and step 4
    // releases nothing.
    try {
        if (g_seams.liveObjects)
            live = g_seams.liveObjects();
    } catch (...) {
    }
    std::optional<QString> active;
    try {
        if (g_seams.activeWindow)
            active = g_seams.activeWindow();
    } catch (...) {
    }
    try {
        QStringList names;
        for (const LiveObject &o : live)
            names << o.name;
        // Until commit() the previous report stays in place, and a failure here does not hold up
        // the releases.
        QSaveFile f(QDir(programFolder()).filePath(QString::fromLatin1(kShutdownReportFile)));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(shutdownReport(names, active));
            f.commit();
        }
    } catch (...) {
    }

    // 4. Every object released, one failure not stopping the next.
    for (const LiveObject &o : live)
        ignoringFailure(o.release);

    // 5-7. The event loop, whatever is left, the process.
    ignoringFailure(g_seams.endEventLoop);
    ignoringFailure(g_seams.closeEverything);
    ignoringFailure(g_seams.endProcess);
}

bool kilepesStarted() { return g_started; }

void resetKilepes() {
    g_started = false;
    g_shared.clear();
}

} // namespace tez
