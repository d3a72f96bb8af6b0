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

Handles::Handles() {
    for (const catalog::TableInfo &t : catalog::tables()) {
        const std::string h = t.handleName();
        if (slots_.emplace(h, nullptr).second) order_.push_back(h);
    }
}

Handles::~Handles() = default;
Handles::Handles(Handles &&) noexcept = default;
Handles &Handles::operator=(Handles &&) noexcept = default;

TableClass *Handles::get(std::string_view handle) const {
    const auto it = slots_.find(catalog::lower(handle));
    return it == slots_.end() ? nullptr : it->second.get();
}

void Handles::set(std::string_view handle, std::unique_ptr<TableClass> object) {
    const auto it = slots_.find(catalog::lower(handle));
    if (it == slots_.end())
        throw std::out_of_range("no handle " + std::string(handle) + " is declared");
    // The old object goes only after the new one is in place, so that nothing sees a
    // half-replaced handle while the old one is disposed of.
    std::unique_ptr<TableClass> old = std::move(it->second);
    it->second = std::move(object);
    old.reset();
}

void Handles::clear(std::string_view handle) {
    const auto it = slots_.find(catalog::lower(handle));
    if (it == slots_.end()) return;
    std::unique_ptr<TableClass> old = std::move(it->second);
    old.reset();
}

void Handles::clearAll() {
    for (auto &slot : slots_) {
        std::unique_ptr<TableClass> old = std::move(slot.second);
        old.reset();
    }
}

std::vector<std::string> Handles::names() const { return order_; }

std::vector<std::string> Handles::filled() const {
    std::vector<std::string> out;
    for (const std::string &h : order_)
        if (slots_.at(h)) out.push_back(h);
    return out;
}

// ---- Globals ---------------------------------------------------------------------------------

Globals::Globals()
    : poconn(std::make_unique<ado::Connection>()),
      poconntgame(std::make_unique<ado::Connection>()),
      poconntglobal(std::make_unique<ado::Connection>()),
      settings(&programSettingsStore()) {}

Globals::~Globals() = default;
Globals::Globals(Globals &&) noexcept = default;
Globals &Globals::operator=(Globals &&) noexcept = default;

Globals &globals() { return g_globals; }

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
    // Objects first (they detach from their cursors), then the cursors, then the managers and
    // connections.
    g_globals.po.clearAll();
    cursors().closeAll();
    cursors().setCurrent(nullptr);
    g_globals = Globals{};
}

void createTableManagers() {
    g_globals.catables = std::make_unique<::tez::catables>();
    g_globals.catgame_tables = std::make_unique<::tez::tgame_tables>();
    g_globals.catglobal_tables = std::make_unique<::tez::tglobal_tables>();
}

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
    if (!home.isEmpty())
        dir = QString::fromLocal8Bit(home);
    else if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QDir::currentPath();
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

} // namespace tez
