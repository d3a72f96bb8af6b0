// The managers' operations: the by-name dispatch and the stored-command checker read one
// table, so what a manager has and what a stored command may call cannot drift apart.
#include "classes/catables.h"
#include "classes/manager_operations.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "programs/parancs.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tez;

namespace {

std::unique_ptr<TableManager> make(catalog::Database db) {
    switch (db) {
    case catalog::Database::Tool: return std::make_unique<catables>();
    case catalog::Database::TGame: return std::make_unique<tgame_tables>();
    case catalog::Database::TGlobal: break;
    }
    // The return for TGlobal stands after the switch so that every path returns a manager, while
    // the switch itself needs no default.
    return std::make_unique<tglobal_tables>();
}

} // namespace

TEST(ManagerOperations, TheDispatchAndTheCheckerReadOneTable) {
    ASSERT_EQ(managerNames().size(), 3u);
    for (const ManagerName &n : managerNames()) {
        const std::unique_ptr<TableManager> m = make(n.db);
        EXPECT_EQ(m->database(), n.db) << n.object;
        EXPECT_EQ(m->objectName(), QString::fromLatin1(n.object).toUpper());
        // One table stands for them all: a per-table operation is only a prefix such as open_, and
        // it becomes a callable name once the last table of the manager's database is appended.
        const std::string table = catalog::tablesOf(n.db).back()->name;
        for (const OperationInfo &o : operations()) {
            const std::string name = o.perTable ? o.name + table : std::string(o.name);
            // Login-only operations exist on the managers of Tool and TGame, so the same name must
            // be unknown to the TGlobal manager.
            const bool has = !o.loginOnly || n.db != catalog::Database::TGlobal;
            EXPECT_EQ(m->hasOperation(name), has) << n.object << "." << name;
            const QString upper = QString::fromStdString(name).toUpper();
            EXPECT_EQ(m->hasOperation(upper.toStdString()), has) << n.object << "." << name;
            const parancs::Parsed p =
                parancs::parse(QStringLiteral("call %1.%2").arg(QLatin1String(n.object), upper));
            // What parses depends on o.stored alone and not on has, so a manager can own an
            // operation that a stored command may not call.
            EXPECT_EQ(p.ok(), o.stored) << n.object << "." << name << ": " << p.error.toStdString();
        }
        // A prefix without a table of the manager's own database is no operation.
        for (const char *name : {"open_", "open_nincs_ilyen", "reindex_", "close_x"}) {
            EXPECT_FALSE(m->hasOperation(name)) << n.object << "." << name;
            EXPECT_FALSE(parancs::parse(QStringLiteral("call %1.%2").arg(QLatin1String(n.object),
                                                                         QLatin1String(name)))
                             .ok());
        }
    }
    EXPECT_EQ(managerDatabase("CATGAME_TABLES"), catalog::Database::TGame);
    // The word utils is a valid target of call, as the toolbar commands show, but it has no
    // database and so no table manager.
    EXPECT_EQ(managerDatabase("utils"), std::nullopt);
}
