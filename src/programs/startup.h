// The start-up program: the fixed order in which the program comes up, from the error handlers
// to the event loop. Everything it reaches outside its own steps goes through StartupSeams, so
// that the whole order runs in a test with the files of a temporary program folder, a scripted
// ui port and answered dialogs; main() fills the seams with the real program.
#pragma once

#include <QString>

#include <functional>

namespace tez {

class IniRecord;

// The three database connections.
enum class Db { Tool, TGame, TGlobal };

// The update root file of the program folder.
inline constexpr const char *kUpdateRootFile = "tezdesk.update";

// The update root: reads tezdesk.update of `folder`, writing `defaultRoot` into it (without a
// line end) when it is missing or when its text holds ".dbf". An unreadable or blank file
// gives the default for this run and is left as it is. Never throws.
QString readUpdateRoot(const QString &folder, const QString &defaultRoot);

// The tool database's connection string: the trimmed `sqlcs` + ";Encrypt=yes;Application
// Name=" + caption + ";Workstation ID=" + workstation identity, the caption and the identity
// quoted as connection-string values where they need it.
QString toolConnectionString(const QString &sqlcs, const QString &caption,
                             const QString &workstation);

struct StartupSeams {
    // The program version (the build's) and the default update root (a setting).
    QString version;
    QString defaultUpdateRoot;

    // The main window: shown maximised with its background picture; its caption; its menu
    // bar emptied and hidden until the menu builder runs.
    std::function<void()> showMainWindow;
    std::function<void(const QString &)> setCaption;
    std::function<QString()> caption;
    std::function<void()> clearMenuBar;

    // How a quit ends the program before the shutdown routine is installed (at once), and
    // the shutdown routine itself. Neither returns in the program; tests record them.
    std::function<void()> endAtOnce;
    std::function<void()> shutdown;

    // Downloads a URL into a file: throws on failure and never leaves an error page in the
    // file. Only the settings schema is fetched at start-up.
    std::function<void(const QString &url, const QString &file)> download;

    // The environment, the shared objects, the local database.
    std::function<void()> sets;
    std::function<void()> createSharedObjects;
    std::function<void()> openLocalDb;

    // The settings record held by the tool database's manager.
    std::function<void()> openIni;
    std::function<void()> closeIni;
    std::function<IniRecord &()> ini;
    // The connection settings dialog, the caller holding the record open, no rights test.
    std::function<void()> sqlConnectionDialog;

    // The connections: whether the object exists, and opening it with a string (throws).
    std::function<bool(Db)> hasConnection;
    std::function<void(Db, const QString &cs)> openConnection;
    std::function<QString()> workstation;

    // The steps after the connections.
    std::function<void()> bugUpload;
    std::function<void()> tableCheck;
    std::function<void()> login;        // the login dialog: sets kulcs_rendben
    std::function<void()> discardKeys;
    std::function<void()> buildMenu;
    std::function<void()> openUpdateCheck;
    std::function<void()> runLoginScripts;
    std::function<void()> createToolbar;
    // The caption's game-server part (", IP: " + address + " (" + machine + ")"), or "".
    std::function<QString()> serverCaption;
};

enum class StartupResult {
    EventLoop,  // every step ran: the caller runs the event loop
    Quit,       // a step ended the program (only returns where the quit returns: tests)
};

// Runs the steps in their order. Installs the error handlers and the quit seam on its way.
StartupResult runStartup(const StartupSeams &s);

} // namespace tez
