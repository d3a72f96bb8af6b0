// The run-wide values and shared objects of the program. Nothing else is global.
// resetGlobals() puts every value back to its start-up state (tests use it).
#pragma once

#include "classes/settings.h"

#include <QString>

namespace tez {

struct Globals {
    int alk_kod = 0;              // user id of the logged-in staff member, 0 before login
    int alk_jog = 0;              // access level of the logged-in staff member, 0 before login
    bool kulcs_rendben = false;   // the login dialog accepted a password
    QString verzioszam;           // product version of the program
    QString supdateurl;           // update server's root address
    QString verziofajlurl;        // version list's download address
    QString verziofajlhelyi;      // version list's local file
    IniRecord ini;                // the settings record, one whichever manager opened it
};

Globals &globals();
void resetGlobals();

// The program folder: the folder of the executable, unless the environment variable
// TEZDESK_HOME names another. Always an absolute path without a trailing separator.
QString programFolder();

} // namespace tez
