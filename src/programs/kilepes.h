// The shutdown routine `kilepes`: what runs, once, however the program ends after start-up has
// installed it (the toolbar's quit, a refused login, a failed connection, a fatal error, the
// main window's close box). It reports the logout, writes the shutdown report tezdesk.shutdown,
// releases every live object (a failing release is skipped), ends the event loop and ends the
// process.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tez {

// The shutdown report's file in the program folder.
inline constexpr const char *kShutdownReportFile = "tezdesk.shutdown";

// One object that is alive at shutdown: its name (an empty name cannot be read and is left
// out of the report) and how it is released.
struct LiveObject {
    QString name;
    std::function<void()> release;
};

struct ShutdownSeams {
    std::function<void()> logout;                          // catables.logout()
    std::function<std::vector<LiveObject>()> liveObjects;  // in the order they are listed
    std::function<std::optional<QString>()> activeWindow;  // the active window's name
    std::function<void()> endEventLoop;
    std::function<void()> closeEverything;                 // windows, files, tables left
    std::function<void()> endProcess;                      // does not return in the program
};

// The seams kilepes works through (the program sets them once; tests set their own).
void setShutdownSeams(ShutdownSeams seams);

// The shared objects of the run, listed after the windows in the order they were made.
// Registering a name again replaces its release; unregister drops it (released elsewhere).
void registerSharedObject(const QString &name, std::function<void()> release);
void unregisterSharedObject(const QString &name);
std::vector<LiveObject> sharedObjects();

// "Objects:", one line "  <name>" per object, and "Active form was: <name>" when a window is
// active, every line ended with CR LF.
QByteArray shutdownReport(const QStringList &objects, const std::optional<QString> &active);

// The shutdown routine. A second call (from a release that ends the program again, or after
// the process end returned in a test) does nothing.
void kilepes();
// Whether kilepes has started; a window's close box lets the window close once it has.
bool kilepesStarted();
// Lets kilepes run again and forgets the shared objects (tests).
void resetKilepes();

} // namespace tez
