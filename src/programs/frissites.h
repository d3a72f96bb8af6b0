// The table check `frissites` of start-up: every open local table and cursor is closed (the
// local database with the error log stays open), under the wait notice "Táblák ellenőrzése...".
#pragma once

namespace tez {

void frissites();

} // namespace tez
