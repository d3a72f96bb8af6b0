// The merchants screen on the embedded default: the merchant options and their filter, the
// item-name column, a new item for each merchant, the deletion and where the pointer goes,
// the lookup through the item catalogue, no rights test, and that every write touches exactly
// the row concerned although all items of a merchant share its key.
#include "common/widgets.h"
#include "gamefixture.h"

#include "classes/screens.h"
#include "controls/cbitemclass.h"
#include "forms/cuccok.h"
#include "forms/kereskedok.h"

using namespace tez;
using gametest::GameScreenTest;

namespace {

TEZ_TEST_QAPPLICATION("test_kereskedok");

// Listed in the order of the screen's options: 1, 2 and 3.
constexpr int kValorian = 22217, kDerion = 20846, kGor = 26012;

// Reads the screen through its cursor and checks the outcome with counts in the table. The tests
// need both, because a row may be filtered out, still buffered or already written.
class KereskedokTest : public GameScreenTest {
protected:
    // The default is the lowest level the tests use, so each test that names no level also shows
    // that the action needs no higher one.
    std::unique_ptr<kereskedok> open(int level = 1) {
        logIn(level);
        auto s = kereskedok::create();
        EXPECT_TRUE(s);
        return s;
    }
    // Valid only while a screen is open; the cursor is looked up anew on each call and its pointer
    // is not checked.
    cursor::Cursor &offers() { return *cursors().find("cTNPCITEMCHART"); }
    // The item numbers the grid lists, in its order.
    std::vector<int> listed() {
        cursor::Cursor &c = offers();
        const int col = c.requireColumn("dwItemID");
        std::vector<int> out;
        for (int p = 0; p < c.count(); ++p) out.push_back(int(c.intValue(c.recordAt(p), col)));
        return out;
    }
    // Collapses the visible rows to their distinct merchants, so a set with one element proves
    // that the filter lets no other merchant through.
    std::set<int> merchantsListed() {
        cursor::Cursor &c = offers();
        const int col = c.requireColumn("wNpcID");
        std::set<int> out;
        for (int p = 0; p < c.count(); ++p) out.insert(int(c.intValue(c.recordAt(p), col)));
        return out;
    }
    // Makes the row of that item the grid's current row, as a click would.
    bool select(kereskedok &s, int item) {
        const std::vector<int> items = listed();
        for (int p = 0; p < int(items.size()); ++p)
            if (items[size_t(p)] == item) {
                s.g->setCurrentIndex(s.g->model()->index(p, 0));
                return offers().position() == p;
            }
        return false;
    }
    // Counts in the table, not in the cursor. An item below 0 means all items of the merchant,
    // which is what the default gives.
    std::int64_t rows(int npc, int item = -1) {
        if (item < 0)
            return count(tgame(), "select count(*) from TNPCITEMCHART where wNpcID = ?", {Cell(npc)});
        return count(tgame(), "select count(*) from TNPCITEMCHART where wNpcID = ? and dwItemID = ?",
                     {Cell(npc), Cell(item)});
    }
    // Covers the fourth merchant as well, so it also reveals a write that hit a row the screen
    // does not load: 5 + 4 + 4 + 2 = 15 rows at the start.
    std::int64_t total() { return count(tgame(), "select count(*) from TNPCITEMCHART"); }
};

TEST_F(KereskedokTest, AtOpeningOnlyValoriansRowsShowWithTheirNames) {
    auto s = open();
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Kereskedők"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Kereskedők"));
    EXPECT_TRUE(s->hasPicture());
    ASSERT_EQ(s->ogNemzet->buttonCount(), 3);
    EXPECT_EQ(s->ogNemzet->button(0)->text(), QStringLiteral("Valorian"));
    EXPECT_EQ(s->ogNemzet->button(1)->text(), QStringLiteral("Derion"));
    EXPECT_EQ(s->ogNemzet->button(2)->text(), QStringLiteral("Gor"));
    // The value counts the options from 1, while button() counts from 0. That is why the tests
    // press button(option - 1).
    EXPECT_EQ(s->ogNemzet->value(), 1);
    EXPECT_EQ(merchantsListed(), std::set<int>({kValorian}));
    EXPECT_EQ(offers().count(), 5);
    // The three merchants are loaded; the fourth merchant's rows are not.
    EXPECT_EQ(offers().liveCount(), 13);
    // The item catalogue is open too, because the name column reads from it, but the merchant rows
    // have to remain the current cursor.
    EXPECT_TRUE(cursors().isOpen("cTITEMCHART"));
    ASSERT_NE(cursors().current(), nullptr);
    EXPECT_EQ(cursors().current()->name(), "cTNPCITEMCHART");
    for (auto [b, caption] : {std::pair{s->cmdUjCucc, "Új cucc"}, {s->cmdCuccKereso, "Cucc ID keresés"},
                              {s->cmdTorles, "Rekord törlése"}, {s->cmdBezaras, "Bezárás"}})
        EXPECT_EQ(b->text(), QString::fromUtf8(caption));
}

TEST_F(KereskedokTest, TheItemNameColumnIsThirdAndOnlyShowsTheNames) {
    auto s = open();
    cursor::CursorModel *m = s->g->cursorModel();
    ASSERT_GE(s->itemid, 0);
    EXPECT_EQ(m->caption(0), QStringLiteral("wNpcID"));
    EXPECT_EQ(m->caption(1), QStringLiteral("dwItemID"));
    EXPECT_EQ(m->caption(s->itemid), QStringLiteral("Cucc"));
    EXPECT_EQ(m->displayPosition(s->itemid), 2);
    EXPECT_EQ(m->width(s->itemid), 250);
    // itemid is a grid column number. The model has its own numbering, so it is translated before
    // it is used in index().
    const int shown = m->modelColumnOf(s->itemid);
    ASSERT_EQ(shown, 2);
    auto *control = s->g->findChild<cbitemclass *>(QStringLiteral("txtcuccid"));
    ASSERT_NE(control, nullptr);
    cursor::Cursor &c = offers();
    const int item = c.requireColumn("dwItemID");
    for (int p = 0; p < c.count(); ++p) {
        const QModelIndex at = s->g->model()->index(p, shown);
        // The expected name is worked out from the row's own item number by the control, so the
        // test does not depend on particular names. The next check rules out that both sides are
        // merely empty.
        EXPECT_EQ(at.data().toString(), control->nameOf(c.value(c.recordAt(p), item)));
        EXPECT_FALSE(at.data().toString().isEmpty());
        // It cannot be used to pick an item; the number column can be typed into.
        EXPECT_FALSE(at.flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(s->g->model()->index(p, 1).flags() & Qt::ItemIsEditable);
    }
}

TEST_F(KereskedokTest, ANewItemGoesToTheSelectedMerchantAndShowsInItsList) {
    struct Case {
        int option;
        int npc;
    };
    // Starts with the third option because the screen opens on the first. In this order each click
    // really changes the merchant.
    const Case cases[] = {{3, kGor}, {2, kDerion}, {1, kValorian}};
    auto s = open();
    s->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.npc);
        s->ogNemzet->button(c.option - 1)->click();
        ASSERT_EQ(s->ogNemzet->value(), c.option);
        EXPECT_EQ(merchantsListed(), std::set<int>({c.npc}));
        const int before = offers().count();
        port.clear();
        // Item 1005 is in none of the three lists at the start, so exactly one new row per
        // merchant is expected.
        port.reply(QStringLiteral("1005"));
        s->cmdUjCucc->click();
        ASSERT_EQ(port.prompts().size(), 1u);
        EXPECT_EQ(port.prompts()[0].text, QStringLiteral("Cucc ID: "));
        EXPECT_EQ(port.prompts()[0].title, QStringLiteral("Tez Tool"));
        EXPECT_TRUE(port.messages().empty());
        EXPECT_EQ(rows(c.npc, 1005), 1);
        EXPECT_EQ(offers().count(), before + 1);
        EXPECT_EQ(merchantsListed(), std::set<int>({c.npc})) << "the merchant's filter stays";
        const std::vector<int> items = listed();
        EXPECT_NE(std::find(items.begin(), items.end(), 1005), items.end());
        // The new row is written straight away and does not wait until the pointer leaves it.
        EXPECT_FALSE(offers().hasPending());
        EXPECT_EQ(s->g->currentIndex().column(), 1) << "the focus on the item number";
    }
    EXPECT_EQ(rows(30000), 2) << "the merchant no option names";
}

TEST_F(KereskedokTest, AnAnswerThatIsNoItemNumberAddsNoRow) {
    // nullopt is a cancelled prompt, which differs from an empty answer. Together with 0 and -12
    // the list shows that an item number has to be greater than zero.
    const std::optional<QString> replies[] = {std::nullopt, QString(), QStringLiteral("   "),
                                              QStringLiteral("0"), QStringLiteral("-12"),
                                              QStringLiteral("kard")};
    auto s = open();
    // Five visible rows could hide a row added for another merchant, so the whole table is
    // compared as well.
    const std::int64_t before = total();
    for (const auto &r : replies) {
        SCOPED_TRACE(r ? r->toStdString() : "cancel");
        clickAnswering(s->cmdUjCucc, r);
        EXPECT_EQ(port.prompts().size(), 1u);
        EXPECT_TRUE(port.messages().empty());
        EXPECT_EQ(offers().count(), 5);
        EXPECT_FALSE(offers().hasPending());
        EXPECT_EQ(total(), before);
    }
    // A number with letters after it reads as the number.
    port.reply(QStringLiteral("1003 darab"));
    s->cmdUjCucc->click();
    EXPECT_EQ(rows(kValorian, 1003), 1);
}

TEST_F(KereskedokTest, AFailedWriteOfANewRowIsToldAndAddsNothing) {
    struct Case {
        const char *what;
        const char *trigger;  // nullptr: none
        const char *reply;
        // Two messages mean that the write was tried: the manager reports the database error and
        // the screen adds its own. One message means that the screen turned the number down before
        // writing.
        int messages;         // the manager's and ours, or ours alone
    };
    const Case cases[] = {
        {"the database refuses", "CREATE TRIGGER no_offers BEFORE INSERT ON TNPCITEMCHART "
                                 "BEGIN SELECT RAISE(ABORT, 'tilos'); END", "1003", 2},
        {"too large for the column", nullptr, "4294967296", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = open();
        if (c.trigger) tgame().execute(c.trigger);
        // Taken in each pass before the button is pressed, so the comparison covers this attempt
        // alone.
        const std::int64_t before = total();
        port.clear();
        port.reply(QString::fromLatin1(c.reply));
        s->cmdUjCucc->click();
        const auto m = port.messages();
        ASSERT_EQ(int(m.size()), c.messages);
        if (c.messages == 2) {
            EXPECT_TRUE(m[0].text.startsWith(TableManager::kCommitFailed));
        }
        EXPECT_EQ(m.back().text, c.trigger ? QStringLiteral("Nem sikerült az új cuccot hozzáadni!")
                                           : QStringLiteral("Érvénytelen cucc ID: 4294967296"));
        EXPECT_EQ(m.back().icon, ui::Icon::Exclamation);
        EXPECT_TRUE(m.back().title.isEmpty());
        EXPECT_EQ(total(), before);
        // The row that was appended for the failed write has to be taken out of the cursor again,
        // or the list would show 6.
        EXPECT_EQ(offers().count(), 5);
        // Without this the second case would run into the trigger too, and its refusal could not
        // be told from a database error.
        if (c.trigger) tgame().execute("DROP TRIGGER no_offers");
    }
}

TEST_F(KereskedokTest, DeletingOneOfFiveItemsLeavesTheOtherFourAndTheOtherMerchants) {
    auto s = open();
    ASSERT_TRUE(select(*s, 1004));
    // Queued before the click, because the question is answered while click() is still running.
    port.answer(ui::Answer::Yes);
    s->cmdTorles->click();
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, QStringLiteral("Biztos törölni akarod?"));
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Question);
    EXPECT_EQ(port.messages()[0].buttons, ui::Buttons::YesNo);
    EXPECT_TRUE(port.messages()[0].title.isEmpty());
    EXPECT_EQ(rows(kValorian), 4);
    EXPECT_EQ(rows(kValorian, 1004), 0);
    // All five rows carry the same wNpcID, so a deletion by that key alone would have removed
    // these four too.
    for (int item : {1001, 1002, 2001, 3001}) EXPECT_EQ(rows(kValorian, item), 1) << item;
    EXPECT_EQ(rows(kDerion), 4);
    EXPECT_EQ(rows(kGor), 4);
    EXPECT_EQ(rows(30000), 2);
    EXPECT_EQ(listed(), std::vector<int>({1001, 1002, 2001, 3001}));
    EXPECT_FALSE(offers().hasPending());
    // No re-read after a deletion: the pointer went to the row above the deleted one.
    EXPECT_EQ(offers().position(), 1);
}

TEST_F(KereskedokTest, WhereThePointerGoesAfterADeletion) {
    struct Case {
        int item;       // deleted
        int position;   // of the pointer afterwards
        int itemThere;  // the row it stands on
    };
    // The cases share one screen, so each starts from the list the one before left. Deleting 1001
    // leaves 1002, 1004, 2001, 3001; deleting 3001 from position 3 moves the pointer to 2;
    // deleting 1004 from position 1 moves it to 0.
    const Case cases[] = {
        {1001, 0, 1002},  // the first row: the pointer stays at the top
        {3001, 2, 2001},  // the last row: the row above it
        {1004, 0, 1002},
    };
    auto s = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_TRUE(select(*s, c.item));
        port.answer(ui::Answer::Yes);
        s->cmdTorles->click();
        EXPECT_EQ(rows(kValorian, c.item), 0);
        EXPECT_EQ(offers().position(), c.position);
        EXPECT_EQ(offers().field("dwItemID").toInt64().value_or(0), c.itemThere);
    }
    EXPECT_EQ(listed(), std::vector<int>({1002, 2001}));
}

TEST_F(KereskedokTest, NoToTheQuestionOrNoRowDeletesNothing) {
    auto s = open();
    const std::int64_t before = total();
    ASSERT_TRUE(select(*s, 1002));
    port.answer(ui::Answer::No);
    s->cmdTorles->click();
    EXPECT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(total(), before);
    EXPECT_EQ(offers().count(), 5);
    // A merchant without rows: nothing to delete, nothing asked.
    port.clear();
    // A filter that rejects each row empties the list while the rows stay loaded. The deletion has
    // to go by what is visible, and so it stops before the question.
    offers().setFilter([](const cursor::Cursor &, int) { return false; });
    s->cmdTorles->click();
    EXPECT_TRUE(port.messages().empty());
    EXPECT_EQ(total(), before);
}

TEST_F(KereskedokTest, ADeletionTheDatabaseRefusesStaysUndone) {
    auto s = open();
    tgame().execute("CREATE TRIGGER keep_offers BEFORE DELETE ON TNPCITEMCHART "
                    "BEGIN SELECT RAISE(ABORT, 'tilos'); END");
    // Item 1002 is not the first row, so the pointer moves up after the deletion, and that move is
    // what makes the cursor write.
    ASSERT_TRUE(select(*s, 1002));
    port.answer(ui::Answer::Yes);
    s->cmdTorles->click();
    // The report is posted and not shown at once, so the event loop has to run before the errors
    // are looked at.
    QApplication::processEvents();  // the failed write of the move is told afterwards
    EXPECT_EQ(rows(kValorian, 1002), 1);
    EXPECT_EQ(errors.size(), 1u) << "the write the move made went to the error handler";
    // Once the database has refused, the deletion mark must be undone in the cursor too. Otherwise
    // the list would lack a row that the table still holds.
    EXPECT_EQ(offers().count(), 5) << "the row came back";
    EXPECT_FALSE(offers().hasPending());
}

TEST_F(KereskedokTest, ChangingOneItemLeavesTheMerchantsOtherItems) {
    auto s = open();
    s->show();
    s->ogNemzet->button(1)->click();  // Derion: 1006, 1007, 3003, 3004
    ASSERT_TRUE(select(*s, 1007));
    QAbstractItemModel *m = s->g->model();
    // Goes through the grid's model, as typing into the cell would. The change stays buffered
    // until the pointer moves to another row.
    ASSERT_TRUE(m->setData(m->index(offers().position(), 1), 1009));
    ASSERT_TRUE(select(*s, 3003));  // leaving the row writes it
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(rows(kDerion, 1009), 1);
    EXPECT_EQ(rows(kDerion, 1007), 0);
    for (int item : {1006, 3003, 3004}) EXPECT_EQ(rows(kDerion, item), 1) << item;
    EXPECT_EQ(rows(kDerion), 4);
    // The name column follows the number.
    const int p = offers().position() - 1;
    EXPECT_EQ(m->index(p, 2).data().toString(),
              s->g->findChild<cbitemclass *>()->nameOf(Cell(1009)));
}

TEST_F(KereskedokTest, AMerchantChangedInARowLeavesTheList) {
    auto s = open();
    s->show();
    ASSERT_TRUE(select(*s, 2001));
    QAbstractItemModel *m = s->g->model();
    // Column 0 is the merchant's number. After this the buffered row no longer belongs to the
    // merchant whose list is on view.
    ASSERT_TRUE(m->setData(m->index(offers().position(), 0), kGor));
    // Taken after the change but before the row is left. The target 1001 lies above the changed
    // row, so its position does not shift when that row drops out.
    const std::vector<int> before = listed();
    ASSERT_TRUE(select(*s, 1001));
    EXPECT_EQ(rows(kGor, 2001), 1);
    EXPECT_EQ(rows(kValorian, 2001), 0);
    // Leaving the row took it out of Valorian's list at once, without choosing an option
    // again; the grid and the pointer stay on the row moved to.
    std::vector<int> expected = before;
    std::erase(expected, 2001);
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(s->g->model()->rowCount(), int(expected.size()));
    EXPECT_EQ(offers().field("dwItemID"), Cell(1001));
    // The grid and the cursor each keep a current row. They have to agree after the removal, or
    // the next action would hit a different row from the one highlighted.
    EXPECT_EQ(s->g->currentIndex().row(), offers().position());
    s->ogNemzet->button(0)->click();
    EXPECT_EQ(listed(), std::vector<int>({1001, 1002, 1004, 3001}));
}

// Two rows alike in every column: a change or a deletion still touches only one of them.
TEST_F(KereskedokTest, OfTwoIdenticalRowsOnlyTheOneEditedChanges) {
    struct Case {
        const char *what;
        // Chooses the action: true deletes the selected row, false gives it item 1010.
        bool remove;
        int left;     // rows (Derion, 1006)
        int changed;  // rows (Derion, 1010)
    };
    const Case cases[] = {{"delete", true, 1, 0}, {"change", false, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Adds a second row with the same values, so Derion has 5 rows. No combination of column
        // values can tell these two apart.
        tgame().execute("INSERT INTO TNPCITEMCHART (wNpcID, dwItemID) VALUES (20846, 1006)");
        auto s = open();
        s->ogNemzet->button(1)->click();
        EXPECT_EQ(offers().count(), 5);
        ASSERT_TRUE(select(*s, 1006));
        if (c.remove) {
            port.answer(ui::Answer::Yes);
            s->cmdTorles->click();
        } else {
            // Sets the value in the cursor and not through the grid; the select() that follows
            // leaves the row and so triggers the write.
            offers().setField("dwItemID", Cell(1010));
            ASSERT_TRUE(select(*s, 3004));
        }
        EXPECT_FALSE(offers().hasPending());
        EXPECT_EQ(rows(kDerion, 1006), c.left);
        EXPECT_EQ(rows(kDerion, 1010), c.changed);
        // The deletion leaves 4 rows, the change still 5. A write that matched by values would
        // have hit both twins and given different counts.
        EXPECT_EQ(rows(kDerion), 5 - (c.remove ? 1 : 0));
        // The screen is closed before the table is put back, so that no open cursor holds rows
        // that are about to be replaced.
        s.reset();
        tgame().execute("DELETE FROM TNPCITEMCHART WHERE wNpcID = 20846 AND dwItemID IN (1006, 1010)");
        // The statement before removed all rows with 1006 or 1010, so one 1006 is added again and
        // the next case starts from the original four.
        tgame().execute("INSERT INTO TNPCITEMCHART (wNpcID, dwItemID) VALUES (20846, 1006)");
    }
}

// A merchant's list holds an item once, checked against the table at the write: a new row
// or a row changed to an item the merchant sells already (also one another workstation added
// after the load) is refused, with the item named; another merchant may sell the item.
TEST_F(KereskedokTest, AMerchantsListHoldsAnItemOnce) {
    struct Case {
        const char *what;
        int option;        // the merchant chosen
        int item;          // the item added with "Új cucc", or...
        // A number other than 0 selects the path through the grid; 0 selects the path through the
        // button for a new item.
        int changedFrom;   // ...the row whose number is changed to it in the grid (0: none)
        bool refused;
    };
    const Case cases[] = {
        {"a new row of an item listed", 1, 1001, 0, true},
        {"a new row of an item another workstation listed meanwhile", 1, 4003, 0, true},
        {"a row changed to an item listed", 1, 1004, 1002, true},
        {"a row changed to an item another workstation listed meanwhile", 1, 4003, 1002, true},
        {"another merchant's item", 2, 1001, 0, false},
    };
    QApplication::processEvents();  // what earlier tests left posted is said before this one
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        auto s = open();
        s->show();
        s->ogNemzet->button(k.option - 1)->click();
        // kMerchants is indexed from 0 and the options count from 1.
        const int npc = kereskedok::kMerchants[k.option - 1].wNpcID;
        // Runs in each case after the screen has loaded, so item 4003 is in the table but not in
        // the cursor. A check against the loaded list would let it through.
        workstation(embedded::Catalog::TGame)
            ->execute("insert into TNPCITEMCHART (wNpcID, dwItemID) values (22217, 4003)");
        // Counted after the other workstation's insert, so for item 4003 the starting value is 1
        // and a refusal has to keep it there.
        const std::int64_t before = rows(npc, k.item);
        const std::int64_t all = count(tgame(), "select count(*) from TNPCITEMCHART");
        port.clear();
        errors.clear();
        if (k.changedFrom) {
            ASSERT_TRUE(select(*s, k.changedFrom));
            offers().setField("dwItemID", Cell(k.item));
            // Item 1002 is not the first row, so going to the top really leaves it.
            offers().goTop();  // leaving the row writes it
            EXPECT_EQ(errors.size(), k.refused ? 1u : 0u);
            // For a changed row the message is posted, so the event loop has to run before the
            // texts are collected.
            QApplication::processEvents();
        } else {
            port.reply(QString::number(k.item));
            s->cmdUjCucc->click();
        }
        const QString name = s->g->findChild<cbitemclass *>()->nameOf(Cell(k.item));
        ASSERT_FALSE(name.isEmpty());
        const QStringList texts = messageTexts();
        if (k.refused) {
            // A refused change in the grid gives the manager's message alone. For a new row the
            // screen adds a second one saying that the item was not added.
            ASSERT_EQ(texts.size(), k.changedFrom ? 1 : 2) << texts.join('|').toStdString();
            EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Hiba tortent a rekord mentesekor.")));
            // Checks the beginning and the end separately: first the manager's fixed opening, last
            // the reason with the item's name and number.
            EXPECT_TRUE(texts[0].endsWith(QStringLiteral("Ez a cucc már szerepel a kereskedő listáján: ") +
                                          name + QStringLiteral(" (%1)").arg(k.item)))
                << texts[0].toStdString();
            if (!k.changedFrom) {
                EXPECT_EQ(texts[1], QStringLiteral("Nem sikerült az új cuccot hozzáadni!"));
            }
            EXPECT_EQ(rows(npc, k.item), before);
            EXPECT_EQ(count(tgame(), "select count(*) from TNPCITEMCHART"), all);
            if (k.changedFrom) {
                EXPECT_EQ(rows(npc, k.changedFrom), 1) << "the row stays as it was";
            }
        } else {
            EXPECT_TRUE(texts.isEmpty()) << texts.join('|').toStdString();
            EXPECT_EQ(rows(npc, k.item), before + 1);
        }
        // A refused value must not stay in the buffer, or the next move of the pointer would try
        // to write it again.
        EXPECT_FALSE(offers().hasPending());
        s.reset();
        tgame().execute("delete from TNPCITEMCHART where wNpcID = 22217 and dwItemID = 4003");
    }
}

TEST_F(KereskedokTest, EveryLevelAddsChangesAndDeletes) {
    // Each level runs the full cycle: 4003 is added, changed to 4004 and deleted. The list is back
    // at five rows afterwards, so the next level starts from the same state.
    for (int level : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(level);
        port.clear();
        auto s = open(level);
        EXPECT_FALSE(s->g->isReadOnly());
        for (mycommandbutton *b : {s->cmdUjCucc, s->cmdCuccKereso, s->cmdTorles, s->cmdBezaras})
            EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        EXPECT_TRUE(port.messages().empty()) << "no refusal";
        port.reply(QStringLiteral("4003"));
        s->cmdUjCucc->click();
        EXPECT_EQ(rows(kValorian, 4003), 1);
        ASSERT_TRUE(select(*s, 4003));
        offers().setField("dwItemID", Cell(4004));
        // Moving to another row writes the change to 4004; the row is then selected again for the
        // deletion.
        ASSERT_TRUE(select(*s, 1001));
        EXPECT_EQ(rows(kValorian, 4004), 1);
        ASSERT_TRUE(select(*s, 4004));
        port.answer(ui::Answer::Yes);
        s->cmdTorles->click();
        EXPECT_EQ(rows(kValorian, 4004), 0);
        EXPECT_EQ(rows(kValorian), 5);
    }
}

TEST_F(KereskedokTest, AnOptionReplacesTheGridsColumnConditions) {
    auto s = open();
    // Takes the place of a column filter set by the user and lets just item 1001 through, which
    // leaves one of Valorian's five rows.
    offers().setColumnConditions([](const cursor::Cursor &c, int r) {
        return c.intValue(r, 1) == 1001;
    });
    EXPECT_EQ(offers().count(), 1);
    s->ogNemzet->button(2)->click();
    EXPECT_FALSE(offers().hasColumnConditions());
    EXPECT_EQ(merchantsListed(), std::set<int>({kGor}));
    // All 4 rows of Gor show. Had the condition on item 1001 survived the change of merchant, it
    // would still be narrowing this list.
    EXPECT_EQ(offers().count(), 4);
}

TEST_F(KereskedokTest, AfterTheLookupTheItemNamesFindEveryItemAgain) {
    auto s = open();
    cursor::Cursor *catalogue = cursors().find("cTITEMCHART");
    ASSERT_NE(catalogue, nullptr);
    const int all = catalogue->count();
    std::string currentInLookup;
    int lookups = 0;
    // The catalogue screen as the lookup: the operator searches and closes it.
    screens().setOpener(QStringLiteral("cuccok"), [&](const std::vector<Cell> &args) {
        ++lookups;
        EXPECT_TRUE(args.empty()) << "the lookup opens it without a parameter";
        currentInLookup = cursors().current() ? cursors().current()->name() : "";
        cursor::Cursor &cat = *cursors().find("cTITEMCHART");
        cat.setFilter([](const cursor::Cursor &c, int r) { return c.intValue(r, 0) == 1001; });
        // This condition lets each row through, so the row count alone would not show that it was
        // left behind. The hasColumnConditions() check below is what catches it.
        cat.setColumnConditions([](const cursor::Cursor &, int) { return true; });
    });
    s->cmdCuccKereso->click();
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(currentInLookup, "cTITEMCHART");
    ASSERT_TRUE(cursors().isOpen("cTITEMCHART")) << "the lookup leaves the catalogue open";
    EXPECT_FALSE(catalogue->hasFilter());
    EXPECT_FALSE(catalogue->hasColumnConditions());
    EXPECT_EQ(catalogue->count(), all);
    ASSERT_NE(cursors().current(), nullptr);
    EXPECT_EQ(cursors().current()->name(), "cTNPCITEMCHART");
    // Names still show for every row, also of items the search did not find.
    auto *control = s->g->findChild<cbitemclass *>();
    for (int p = 0; p < offers().count(); ++p)
        EXPECT_FALSE(s->g->model()->index(p, 2).data().toString().isEmpty());
    // The control's own list has to hold the whole catalogue again, not just the one row that the
    // search left visible.
    EXPECT_EQ(int(control->rows().size()), all);
}

TEST_F(KereskedokTest, TheRealCatalogueAsTheLookupLeavesTheCatalogueOpenAndUnfiltered) {
    auto s = open();
    const int all = cursors().find("cTITEMCHART")->count();
    int shownInLookup = -1;
    port.onModal([&](QDialog &d) {
        // Casting to a reference throws if some other dialog comes up, so the callback cannot
        // carry on with the wrong screen.
        auto &lookup = dynamic_cast<cuccok &>(d);
        d.show();
        lookup.txtKereses->setText(QStringLiteral("kard"));
        // The return key starts the search and Escape, further down, closes the lookup, so the
        // real screen is driven by keys alone.
        key(lookup.txtKereses, Qt::Key_Return);
        shownInLookup = lookup.g->model()->rowCount();
        key(lookup.g, Qt::Key_Escape);
        return d.result();
    });
    s->cmdCuccKereso->click();
    // The search has to narrow the list without emptying it. Otherwise the full count checked
    // afterwards would not prove that a filter had been removed.
    EXPECT_GT(shownInLookup, 0);
    EXPECT_LT(shownInLookup, all);
    cursor::Cursor *catalogue = cursors().find("cTITEMCHART");
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->count(), all);
    EXPECT_EQ(cursors().current()->name(), "cTNPCITEMCHART");
    // The merchants screen is still up: closing the lookup leaves the toolbar off.
    EXPECT_FALSE(tbar()->buttons_enabled());
}

TEST_F(KereskedokTest, OpenedByItsStoredCommandWithOrWithoutAParameterAndClosedWithBothCursors) {
    // No parameter, a number and a text: the screen takes none, so all three have to open it in
    // the same way.
    const std::vector<std::vector<Cell>> args = {{}, {Cell(5)}, {Cell("x")}};
    for (const auto &a : args) {
        SCOPED_TRACE(a.size());
        logIn(1);
        // Starts at -1 so that a callback that did not run cannot be mistaken for an empty list.
        int rowsSeen = -1;
        port.onModal([&](QDialog &d) {
            d.show();
            rowsSeen = static_cast<kereskedok &>(d).g->model()->rowCount();
            key(static_cast<kereskedok &>(d).g, Qt::Key_Escape);
            return d.result();
        });
        EXPECT_TRUE(screens().open(QStringLiteral("kereskedok"), a));
        // The same five rows of the first merchant whatever was passed, so the parameter did not
        // act as a filter.
        EXPECT_EQ(rowsSeen, 5);
        // Both the merchant rows and the catalogue that was opened for the names have to be closed
        // with the screen.
        EXPECT_TRUE(openCursors().empty());
        EXPECT_TRUE(tbar()->buttons_enabled());
    }
}

} // namespace
