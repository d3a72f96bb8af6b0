/*
 * Owns the program's single set of run-wide values and shared objects, and gives access to it. The
 * connections exist from construction on, while the managers stay null until createTableManagers()
 * runs. Handles look objects up through the managers' records, so they show nothing of their own.
 * resetGlobals() takes all of it down in a fixed order and builds a fresh state in the same place.
 */
#include "classes/globals.h"

#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <set>
#include <stdexcept>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace tez {

namespace {
Globals g_globals;
}

// ---- Handles ---------------------------------------------------------------------------------

TableClass *Handles::get(std::string_view handle) const { return TableManager::objectOf(handle); }

// A handle name shared by tables of two databases is listed once, at its first place in the
// catalogue; the set only detects repeats.
std::vector<std::string> Handles::names() const {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const catalog::TableInfo &t : catalog::tables()) {
        std::string h = t.handleName();
        if (seen.insert(h).second) out.push_back(std::move(h));
    }
    return out;
}

std::vector<std::string> Handles::filled() const {
    std::vector<std::string> out;
    for (const std::string &h : names())
        if (get(h)) out.push_back(h);
    return out;
}

// ---- Globals ---------------------------------------------------------------------------------

Globals::Globals()
    : poconn(std::make_unique<ado::Connection>()),
      poconntgame(std::make_unique<ado::Connection>()),
      poconntglobal(std::make_unique<ado::Connection>()),
      settings(&programSettingsStore()) {}

// Defaulted here and not in the header, where the connection and manager classes are only
// declared: unique_ptr needs the complete type to delete its object.
Globals::~Globals() = default;
Globals::Globals(Globals &&) noexcept = default;
Globals &Globals::operator=(Globals &&) noexcept = default;

Globals &globals() { return g_globals; }

// The pointer is borrowed: resetGlobals() replaces the connections, so one kept across it dangles.
ado::Connection *connectionOf(catalog::Database db) {
    switch (db) {
    case catalog::Database::Tool: return g_globals.poconn.get();
    case catalog::Database::TGlobal: return g_globals.poconntglobal.get();
    case catalog::Database::TGame: return g_globals.poconntgame.get();
    }
    return nullptr;
}

cursor::Registry &cursors() { return cursor::registry(); }

void resetGlobals() {
    // The managers first (the objects of their records detach from their cursors), then the
    // cursors, then the connections.
    g_globals.catables.reset();
    g_globals.catgame_tables.reset();
    g_globals.catglobal_tables.reset();
    cursors().closeAll();
    cursors().setCurrent(nullptr);
    // Member-wise move assignment follows declaration order, connections before managers, so
    // without the resets above the old connections would go first. The object's address stays the
    // same, and references from globals() remain valid.
    g_globals = Globals{};
}

void createTableManagers() {
    g_globals.catables = std::make_unique<::tez::catables>();
    g_globals.catgame_tables = std::make_unique<::tez::tgame_tables>();
    g_globals.catglobal_tables = std::make_unique<::tez::tglobal_tables>();
}

// An empty variable counts as unset and the next one is tried. If no source gives a user, the text
// ends after the " # ".
QString workstationIdentity() {
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
#ifndef _WIN32
    // A session without the usual variables (a service, a bare shell) still has an account.
    if (user.isEmpty())
        if (const passwd *pw = getpwuid(geteuid())) user = QString::fromLocal8Bit(pw->pw_name);
#endif
    return QSysInfo::machineHostName() + QStringLiteral(" # ") + user;
}

QString programFolder() {
    const QByteArray home = qgetenv("TEZDESK_HOME");
    QString dir;
    // applicationDirPath() needs an application object, so before one exists the current directory
    // stands in.
    if (!home.isEmpty())
        dir = QString::fromLocal8Bit(home);
    else if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QDir::currentPath();
    // A relative folder is resolved against the current directory: "data/../conf/" under /srv
    // gives "/srv/conf".
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

} // namespace tez
