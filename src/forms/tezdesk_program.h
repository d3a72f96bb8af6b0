// The program as main() runs it: the main window and the seams of start-up and shutdown filled
// with the real parts (table managers, settings record, login dialog, menu builder, login
// scripts, toolbar, error-log upload, the error list's opener). main() adds the application,
// the ui port and the end of the process; a test may replace any seam before run().
#pragma once

#include "forms/main_window.h"
#include "programs/kilepes.h"
#include "programs/startup.h"

#include <QPointer>

#include <memory>

namespace tez {

class LocalDb;
class SettingsStore;

class TezdeskProgram {
public:
    // `version`: the build's version.
    explicit TezdeskProgram(const QString &version);
    ~TezdeskProgram();
    TezdeskProgram(const TezdeskProgram &) = delete;
    TezdeskProgram &operator=(const TezdeskProgram &) = delete;

    MainWindow &window() { return *window_; }

    // Ends the process: by default std::exit after the shutdown routine, and at once before it.
    StartupSeams startup;
    ShutdownSeams shutdown;

    // Installs `shutdown` for kilepes and runs the start-up order.
    StartupResult run();

private:
    QPointer<MainWindow> window_;
    std::unique_ptr<LocalDb> localDb_;
};

} // namespace tez
