// The shell's procedures as the program runs them: over the table managers of globals()
// and the main window.
#include "classes/catables.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "controls/mainwindow.h"
#include "platform/cursor/registry.h"
#include "programs/login_script.h"
#include "programs/menu_epites.h"
#include "programs/tooldata.h"

#include <QMainWindow>
#include <QMenuBar>

namespace tez {

ToolData toolData() {
    ToolData d;
    d.query = [](const QString &sql, const QString &cursorName, const std::vector<Cell> &params) {
        catables *m = globals().catables.get();
        if (!m)
            return false;
        // The shell's queries take at most one parameter (the machine name).
        return params.empty() ? m->sql_query_to_cursor(sql, cursorName)
                              : m->sql_query_to_cursor(sql, cursorName, params[0]);
    };
    d.closeTable = [](const QString &cursorName) {
        if (catables *m = globals().catables.get())
            m->close_table(cursorName);
    };
    d.closeAll = [] {
        Globals &g = globals();
        if (g.catables)
            g.catables->close_tables();
        if (g.catglobal_tables)
            g.catglobal_tables->close_tables();
        if (g.catgame_tables)
            g.catgame_tables->close_tables();
        cursors().closeAll();
    };
    return d;
}

void menu_epites() {
    if (QMainWindow *w = mainWindow())
        menu_epites(*w->menuBar(), toolData(), parancs::defaultTargets());
}

void login_script() {
    login_script(machineNameOf(workstationIdentity()), toolData(), parancs::defaultTargets());
}

} // namespace tez
