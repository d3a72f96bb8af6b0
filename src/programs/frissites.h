// The table check `frissites` of start-up: every open local table and cursor is closed (the
// local database with the error log stays open), under the wait notice "Táblák ellenőrzése...".
#pragma once

#include <functional>

namespace tez {

// `closeAll` closes the tables (the program passes the managers' close_tables); without one
// every cursor of the cursor registry is closed.
void frissites(const std::function<void()> &closeAll = {});

} // namespace tez
