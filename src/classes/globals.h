// The run-wide values and shared objects of the program. Nothing else is global.
// resetGlobals() puts every value back to its start-up state (tests use it).
#pragma once

#include "classes/catalog.h"
#include "classes/settings.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tez {

namespace ado {
class Connection;
}
namespace cursor {
class Registry;
}
class TableClass;
class SettingsStore;
class catables;
class tglobal_tables;
class tgame_tables;

// The handles po<table>: one per table name of the three databases ("po" + the table name in
// lower case), 227 in all, since TITEMCHART and TMONSTERCHART have one handle for both game
// databases. A handle shows the table-class object from open_<TABLE> to close_<TABLE> and is
// empty otherwise. Names are matched without regard to case ("poTACCOUNT" is potaccount).
// The handles hold nothing themselves: they are a view of the managers' open-table records
// (TableManager::objectOf), which own the objects.
class Handles {
public:
    // The object in the handle, or nullptr (also for an undeclared name).
    TableClass *get(std::string_view handle) const;
    TableClass *operator[](std::string_view handle) const { return get(handle); }
    // The declared handle names, in catalogue order.
    std::vector<std::string> names() const;
    // The handles that hold an object.
    std::vector<std::string> filled() const;
};

struct Globals {
    Globals();
    ~Globals();
    Globals(Globals &&) noexcept;
    Globals &operator=(Globals &&) noexcept;

    int alk_kod = 0;              // user id of the logged-in staff member, 0 before login
    int alk_jog = 0;              // access level of the logged-in staff member, 0 before login
    bool kulcs_rendben = false;   // the login dialog accepted a password
    QString verzioszam;           // product version of the program
    QString supdateurl;           // update server's root address
    QString verziofajlurl;        // version list's download address
    QString verziofajlhelyi;      // version list's local file
    IniRecord ini;                // the settings record, one whichever manager opened it

    // The three database connections, made (not opened) with the globals and kept for the
    // whole run: the tool database, TGame, TGlobal.
    std::unique_ptr<ado::Connection> poconn;
    std::unique_ptr<ado::Connection> poconntgame;
    std::unique_ptr<ado::Connection> poconntglobal;

    // The handles po<table>, a view of the managers' records.
    Handles po;

    // The table managers, created by start-up (createTableManagers) and released at shutdown.
    std::unique_ptr<::tez::catables> catables;
    std::unique_ptr<::tez::tglobal_tables> catglobal_tables;
    std::unique_ptr<::tez::tgame_tables> catgame_tables;

    // The settings record's store (not owned): the program's own (programSettingsStore()),
    // unless a test installs another. Set to null, open_ini raises a run-time error.
    SettingsStore *settings = nullptr;
};

Globals &globals();
// Drops the managers (with them the objects of their open tables), closes every cursor and makes new, unopened
// connections; every value goes back to its start-up state. The settings store is the
// program's own again (one a test installed is not destroyed).
void resetGlobals();

// The connection of a database: poconn, poconntglobal or poconntgame (null only when a test
// dropped it).
ado::Connection *connectionOf(catalog::Database db);

// The one cursor registry of the program (cursor::registry()).
cursor::Registry &cursors();

// Start-up's creation of the shared table managers, in the order catables, catgame_tables,
// catglobal_tables. Opens nothing. Managers already made are replaced.
void createTableManagers();

// The workstation identity: the machine name and the user name joined by " # ".
QString workstationIdentity();

// The program folder: the folder of the executable, unless the environment variable
// TEZDESK_HOME names another. Always an absolute path without a trailing separator.
QString programFolder();

} // namespace tez
