// Where stored commands go in the running program.
#include "programs/parancs.h"

#include "classes/catables.h"
#include "classes/errors.h"
#include "classes/manager_operations.h"
#include "classes/screens.h"
#include "controls/mytoolbar.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

namespace tez::parancs {

namespace {

// Handles the "utils" object alone. An operation that toolbarRoutine does not recognise ends in an
// AppError naming it, so the dereference in the switch is reached only with a value.
void callUtils(const QString &operation) {
    const auto routine = toolbarRoutine(operation);
    if (!routine)
        throw AppError(errnum::kOther, ("Ismeretlen művelet: utils." + operation).toStdString());
    switch (*routine) {
    case ToolbarRoutine::Create: create_toolbar(); break;
    case ToolbarRoutine::Hide: hide_toolbar(); break;
    case ToolbarRoutine::Show: show_toolbar(); break;
    case ToolbarRoutine::Dispose: dispose_toolbar(); break;
    }
}

// Declared here because defaultTargets calls it before its definition; both unnamed namespace
// blocks in a source file are the same namespace.
void callManager(const QString &object, const QString &operation, const std::vector<Cell> &args);

} // namespace

// The lambdas capture nothing and look up screens and managers when a command runs, so building
// the Targets touches neither.
Targets defaultTargets() {
    Targets t;
    t.openScreen = [](const QString &screen, const std::vector<Cell> &args) {
        screens().open(screen, args);
    };
    // The name "utils" is taken before any manager lookup, and its arguments are dropped.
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

// Null has two causes, a name without a database or a database without a manager; callManager
// reports both as a nonexistent object.
TableManager *manager(const QString &object) {
    const auto db = managerDatabase(object.toStdString());
    return db ? managerOf(*db) : nullptr;
}

void callManager(const QString &object, const QString &operation, const std::vector<Cell> &args) {
    TableManager *m = manager(object);
    if (!m)
        throw AppError(errnum::kOther, ("Nem létező objektum: " + object).toStdString());
    // A false result is reported as an unknown operation; an exception from the call itself passes
    // through unchanged.
    if (!m->call(operation.toStdString(), args))
        throw AppError(errnum::kOther,
                       ("Ismeretlen művelet: " + object + "." + operation).toStdString());
}

} // namespace

} // namespace tez::parancs
