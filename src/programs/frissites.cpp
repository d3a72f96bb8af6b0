/*
 * Closes the tables under a wait notice, which is cleared on failure too before the exception goes
 * on to the caller.
 */
#include "programs/frissites.h"

#include "platform/cursor/registry.h"
#include "platform/ui/ui.h"

namespace tez {

void frissites(const std::function<void()> &closeAll) {
    ui::Port &ui = ui::port();
    ui.showWait(QStringLiteral("Táblák ellenőrzése..."));
    try {
        if (closeAll)
            closeAll();
        else
            cursor::registry().closeAll();
    } catch (...) {
        ui.clearWait();
        throw;
    }
    ui.clearWait();
}

} // namespace tez
