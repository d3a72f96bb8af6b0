// Where stored commands go in the running program.
#include "programs/parancs.h"

#include "classes/catables.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "classes/screens.h"
#include "controls/mytoolbar.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

namespace tez::parancs {

namespace {

void callUtils(const QString &operation) {
    const QString op = operation.toLower();
    if (op == QLatin1String("create_toolbar"))
        create_toolbar();
    else if (op == QLatin1String("hide_toolbar"))
        hide_toolbar();
    else if (op == QLatin1String("show_toolbar"))
        show_toolbar();
    else if (op == QLatin1String("dispose_toolbar"))
        dispose_toolbar();
    else
        throw AppError(errnum::kOther, ("Ismeretlen művelet: utils." + operation).toStdString());
}

void callManager(const QString &object, const QString &operation, const std::vector<Cell> &args);

} // namespace

Targets defaultTargets() {
    Targets t;
    t.openScreen = [](const QString &screen, const std::vector<Cell> &args) {
        screens().open(screen, args);
    };
    t.call = [](const QString &object, const QString &operation, const std::vector<Cell> &args) {
        if (object == QLatin1String("utils"))
            callUtils(operation);
        else
            callManager(object, operation, args);
    };
    t.quit = [] { quitProgram(); };
    return t;
}

namespace {

TableManager *manager(const QString &object) {
    Globals &g = globals();
    if (object == QLatin1String("catables"))
        return g.catables.get();
    if (object == QLatin1String("catglobal_tables"))
        return g.catglobal_tables.get();
    if (object == QLatin1String("catgame_tables"))
        return g.catgame_tables.get();
    return nullptr;
}

void callManager(const QString &object, const QString &operation, const std::vector<Cell> &args) {
    TableManager *m = manager(object);
    if (!m)
        throw AppError(errnum::kOther, ("Nem létező objektum: " + object).toStdString());
    if (!m->call(operation.toStdString(), args))
        throw AppError(errnum::kOther,
                       ("Ismeretlen művelet: " + object + "." + operation).toStdString());
}

} // namespace

} // namespace tez::parancs
