/*
 * Checks the table catalogue by counts and samples. The first test holds the totals (7 + 59 + 163
 * = 229) and asks each table for its columns; the second looks single tables up by database and
 * lower-case name.
 */
#include "classes/catalog.h"

#include <gtest/gtest.h>

using namespace tez;
using namespace tez::catalog;

TEST(Catalog, HoldsEveryTableOfTheThreeDatabases) {
    EXPECT_EQ(tables().size(), 229u);
    EXPECT_EQ(tablesOf(Database::Tool).size(), 7u);
    EXPECT_EQ(tablesOf(Database::TGlobal).size(), 59u);
    EXPECT_EQ(tablesOf(Database::TGame).size(), 163u);
    for (const auto &t : tables()) {
        ASSERT_NO_THROW(t.columns()) << t.name;
        // The key must come first among the columns, because code that builds a table from the
        // catalogue may treat column 0 as the key.
        EXPECT_EQ(t.columns().front().name, t.key) << t.name;
    }
}

TEST(Catalog, KnowsKeysTypesAndColumnsNotWritten) {
    // A count of 0 leaves the number of columns unchecked, and an empty notWritten means that the
    // table writes its whole row.
    struct Case { Database db; const char *name; size_t columns; const char *notWritten; };
    const Case cases[] = {
        {Database::Tool, "users", 5, "user_id"},
        {Database::TGlobal, "TACCOUNT", 6, "dwUserID"},
        {Database::TGame, "TITEMCHART", 52, ""},
        {Database::TGlobal, "TITEMCHART", 44, ""},
        {Database::TGame, "TMONSTERCHART", 33, ""},
        {Database::TGlobal, "TMONSTERCHART", 32, ""},
        {Database::TGame, "TPOSTTABLE", 0, "dwPostID"},
        {Database::TGame, "TLASTMONTHPOINTTABLE", 0, "dwRank"},
    };
    for (const auto &c : cases) {
        const TableInfo *t = find(c.db, lower(c.name));
        ASSERT_NE(t, nullptr) << c.name;
        if (c.columns) {
            EXPECT_EQ(t->columns().size(), c.columns) << c.name;
        }
        EXPECT_EQ(t->isWritten(c.notWritten), !*c.notWritten) << c.name;
        // For users, 4 written columns plus user_id make 5.
        EXPECT_EQ(t->writtenColumns().size() + (*c.notWritten ? 1 : 0), t->columns().size());
    }
    const TableInfo *items = find(Database::TGame, "TITEMTABLE");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->columns()[0].type, CellType::Int64);
    EXPECT_EQ(items->handleName(), "potitemtable");
    EXPECT_EQ(items->flagName(), "titemtable_opened");
    EXPECT_EQ(find(Database::TGlobal, "TITEMTABLE"), nullptr);
}
