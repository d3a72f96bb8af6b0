// The base controls and the item drop-down.
#include "controls/cbitemclass.h"
#include "controls/mycontrols.h"
#include "platform/cursor/registry.h"
#include "support/scriptedport.h"
#include "platform/value/error.h"

#include "app.h"

#include <QComboBox>
#include <QMenu>

#include <gtest/gtest.h>

using namespace tez;

namespace {

// Separators count as entries, so Visszavonás is at index 0 and Törlés at 5. The tests below pick
// items by these positions and break if the order changes.
TEST(Textbox, EditMenuItemsInOrderWithTheirKeys) {
    testApp();
    mytextbox box;
    box.setText("abc");
    box.selectAll();
    // The caller owns the returned menu, hence the unique_ptr here and the reset before the next
    // one is made.
    std::unique_ptr<QMenu> menu(box.createEditMenu());
    QStringList items;
    for (QAction *a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + "=" + a->shortcut().toString(QKeySequence::PortableText));
    EXPECT_EQ(items, QStringList({"Visszavonás=Ctrl+Z", "-", "Kivágás=Ctrl+X", "Másolás=Ctrl+C",
                                  "Beillesztés=Ctrl+V", "Törlés=", "-", "Minden kijelölése=Ctrl+A"}));
    // The items do what their names say.
    menu->actions()[5]->trigger();  // Törlés
    EXPECT_EQ(box.text(), "");
    menu.reset(box.createEditMenu());  // availability is taken when the menu opens
    menu->actions()[0]->trigger();  // Visszavonás
    EXPECT_EQ(box.text(), "abc");
}

// Cutting needs a selection and a writable box, copying needs only a selection, and pasting only a
// writable box, so a read-only box without a selection leaves just Minden kijelölése.
TEST(Textbox, AvailabilityFollowsTheEditCommands) {
    testApp();
    mytextbox box;
    box.setText("abc");
    box.deselect();
    box.setReadOnly(true);
    std::unique_ptr<QMenu> menu(box.createEditMenu());
    const auto a = menu->actions();
    EXPECT_FALSE(a[2]->isEnabled());  // Kivágás: read-only, nothing selected
    EXPECT_FALSE(a[3]->isEnabled());  // Másolás: nothing selected
    EXPECT_FALSE(a[4]->isEnabled());  // Beillesztés: read-only
    EXPECT_TRUE(a[7]->isEnabled());   // Minden kijelölése
}

// A null cell shows as one blank, which keeps it apart from an empty text; numbers are shown as
// plain digits.
TEST(Textbox, NullShowsOneBlank) {
    testApp();
    mytextbox box;
    box.setValue(Cell());
    EXPECT_EQ(box.text(), " ");
    box.setValue(Cell(std::int64_t(12)));
    EXPECT_EQ(box.text(), "12");
}

// The value counts from 1 while button() counts from 0, so clicking button(2) gives 3. The value 0
// means that nothing is chosen; it does not fall back to the first button.
TEST(OptionGroup, TwoButtonsTheFirstChosen) {
    testApp();
    myoptiongroup og;
    EXPECT_EQ(og.buttonCount(), 2);
    EXPECT_EQ(og.value(), 1);
    og.setButtonCount(3);
    og.button(2)->click();
    EXPECT_EQ(og.value(), 3);
    og.setButtonCount(2);  // the chosen button goes
    EXPECT_EQ(og.value(), 0);
}

// Sets up a catalogue of three items and a table of two rows, one holding item 20 and one holding
// 99, which the catalogue lacks. The cursors live in the program's registry and would outlast the
// test, so TearDown closes them; ItemDropDownNoCatalogue needs the catalogue closed.
class ItemDropDown : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        auto &chart = cursor::registry().open("cTITEMCHART", "wItemID I, szNAME V(50)");
        chart.beginLoad();
        for (auto [id, name] : {std::pair{10, "Kard"}, {20, "Pajzs"}, {30, "Sisak"}}) {
            const Cell row[] = {Cell(std::int32_t(id)), Cell(name)};
            chart.loadRow(row);
        }
        chart.endLoad();
        chart.addTag("id", "wItemID");
        // The registry owns the cursor, so this pointer is good only until TearDown closes it.
        items = &cursor::registry().open("cTITEMTABLE", "dlID N(20,0), wItemID I");
        items->beginLoad();
        for (int id : {20, 99}) {
            const Cell row[] = {Cell(std::int64_t(id + 1000)), Cell(std::int32_t(id))};
            items->loadRow(row);
        }
        items->endLoad();
    }
    void TearDown() override {
        cursor::registry().close("cTITEMTABLE");
        cursor::registry().close("cTITEMCHART");
    }
    cursor::Cursor *items = nullptr;
};

// The drop-down takes its rows through the catalogue's current filter and order. Item 20 is
// filtered out, and the descending names put Sisak before Kard. Names are looked up in the same
// reduced set, so 20 has no name although the catalogue contains it.
TEST_F(ItemDropDown, RowsAsTheCataloguesFilterAndOrderStand) {
    auto &chart = cursor::registry().get("cTITEMCHART");
    chart.addTag("nev", "szNAME", true);  // descending by name
    const int idCol = chart.columnIndex("wItemID");
    chart.setFilter([idCol](const cursor::Cursor &c, int rec) { return c.intValue(rec, idCol) != 20; });
    cbitemclass cb;
    ASSERT_EQ(cb.rows().size(), 2u);
    EXPECT_EQ(cb.rows()[0].name, "Sisak");
    EXPECT_EQ(cb.rows()[1].name, "Kard");
    EXPECT_EQ(cb.nameOf(Cell(std::int32_t(30))), "Sisak");
    EXPECT_EQ(cb.nameOf(Cell(std::int32_t(20))), "");  // filtered out
    EXPECT_EQ(cb.nameOf(Cell()), "");
}

TEST_F(ItemDropDown, GridShowsNamesAndAChoiceWritesTheNumber) {
    mygrid grid;
    cursor::CursorModel *m = grid.bind(items);
    const int itemCol = items->columnIndex("wItemID");
    cbitemclass *cb = cbitemclass::attach(grid, itemCol);
    // The model numbers its visible columns, the cursor its fields, so the field number has to be
    // translated before it is used with the grid.
    const int mc = m->modelColumnOf(itemCol);
    EXPECT_EQ(m->index(0, mc).data().toString(), "Pajzs");
    EXPECT_EQ(m->index(1, mc).data().toString(), "");  // 99 is no catalogue item
    EXPECT_EQ(grid.itemDelegateForColumn(mc), cb);

    // The delegate's editor steps are called by hand, in the order a view would call them: create,
    // fill from the model, write back.
    std::unique_ptr<QWidget> editor(cb->createEditor(&grid, QStyleOptionViewItem(), m->index(0, mc)));
    auto *box = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->maxVisibleItems(), 6);
    EXPECT_EQ(box->count(), 3);
    cb->setEditorData(box, m->index(0, mc));
    EXPECT_EQ(box->currentText(), "Pajzs");
    cb->setEditorData(box, m->index(1, mc));
    // 99 is not in the list, so nothing is selected; showing the first item would suggest a wrong
    // one.
    EXPECT_EQ(box->currentIndex(), -1);
    // The list follows the id order 10, 20, 30, so index 2 is Sisak with the number 30.
    box->setCurrentIndex(2);  // Sisak
    cb->setModelData(box, m, m->index(1, mc));
    // The cell gets the item's number, not the name shown, and the row is marked as changed.
    EXPECT_EQ(items->value(items->recordAt(1), itemCol), Cell(std::int32_t(30)));
    EXPECT_EQ(items->rowState(items->recordAt(1)), cursor::RowState::Changed);
}

TEST_F(ItemDropDown, TheDropDownFollowsItsColumnWhenColumnsMoveOrHide) {
    mygrid grid;
    cursor::CursorModel *m = grid.bind(items);
    const int itemCol = items->columnIndex("wItemID");
    cbitemclass *cb = cbitemclass::attach(grid, itemCol);
    // Looks through all visible columns, so a delegate left behind on an old column would show up
    // as a second entry.
    auto delegateColumns = [&] {
        std::vector<int> at;
        for (int c = 0; c < m->columnCount(); ++c)
            if (grid.itemDelegateForColumn(c) == cb) at.push_back(c);
        return at;
    };
    EXPECT_EQ(delegateColumns(), std::vector<int>{1});
    // Moving the item column first shifts dlID to position 1, so the delegate has to move from 1
    // to 0.
    m->setDisplayPosition(itemCol, 0);
    EXPECT_EQ(delegateColumns(), std::vector<int>{0});
    m->setHidden(0, true);  // dlID, now after it
    EXPECT_EQ(delegateColumns(), std::vector<int>{0});
    // With its column hidden, the delegate must sit on no column at all, otherwise dlID or another
    // neighbour would show item names.
    m->setHidden(itemCol, true);
    EXPECT_TRUE(delegateColumns().empty());
}

// The new column is bound to the same field as the number column, so one field is shown twice,
// once as a name and once as a number.
TEST_F(ItemDropDown, AddColumnToGridPlacesANamedNameColumnBesideTheNumber) {
    mygrid grid;
    cursor::CursorModel *m = grid.bind(items);
    const int before = m->gridColumnCount();
    // Added at the end (display position 3 of 3), as the cabinet screen does.
    const int col = addcolumntogrid(grid, 3, "itemid", "Cucc", "txtcuccid", "cbitemclass",
                                    "cTITEMTABLE.wItemID");
    EXPECT_EQ(col, before);
    EXPECT_EQ(m->gridColumnCount(), before + 1);
    EXPECT_EQ(m->boundColumn(col), items->columnIndex("wItemID"));
    EXPECT_EQ(m->caption(col), "Cucc");
    // The position passed in counts from 1 and displayPosition counts from 0, so 3 becomes 2.
    EXPECT_EQ(m->displayPosition(col), 2);
    EXPECT_FALSE(m->isHidden(col));
    // The name given to addcolumntogrid becomes the delegate's object name, and the grid is its
    // ancestor, which is how it can be found here.
    auto *cb = grid.findChild<cbitemclass *>("txtcuccid");
    ASSERT_NE(cb, nullptr);
    const int mc = m->modelColumnOf(col);
    EXPECT_EQ(grid.itemDelegateForColumn(mc), cb);
    // Every row shows its name, not only the current one; the number column keeps the number.
    EXPECT_EQ(m->index(0, mc).data().toString(), "Pajzs");
    EXPECT_EQ(m->index(1, mc).data().toString(), "");
    EXPECT_EQ(m->index(0, m->modelColumnOf(items->columnIndex("wItemID"))).data().toString(), "20");

    // Moved to where the number stood, the number hidden at the end: the backpack's layout.
    const int numberCol = items->columnIndex("wItemID");
    m->setDisplayPosition(col, 1);
    m->setDisplayPosition(numberCol, m->gridColumnCount() - 1);
    m->setHidden(numberCol, true);
    // Of three columns the number is hidden, leaving dlID and the name column, with the delegate
    // now at position 1.
    EXPECT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Cucc");
    EXPECT_EQ(grid.itemDelegateForColumn(1), cb);
}

// The field must belong to the cursor bound to the grid. A field of another open cursor and an
// unknown field of the right one are both refused with an AppError.
TEST_F(ItemDropDown, AddColumnToGridRefusesAFieldOfAnotherCursor) {
    mygrid grid;
    grid.bind(items);
    EXPECT_THROW(addcolumntogrid(grid, 1, "itemid", "Cucc", "txtcuccid", "cbitemclass",
                                 "cTITEMCHART.wItemID"),
                 AppError);
    EXPECT_THROW(addcolumntogrid(grid, 1, "itemid", "Cucc", "txtcuccid", "cbitemclass",
                                 "cTITEMTABLE.nincsilyen"),
                 AppError);
    // A class the program does not have: the column shows the number itself.
    cursor::CursorModel *m = grid.cursorModel();
    // An unknown class is no error: the column is added without a delegate, and no object of the
    // given name is created.
    const int col = addcolumntogrid(grid, 1, "x", "X", "txtx", "nincsilyen", "cTITEMTABLE.wItemID");
    EXPECT_EQ(m->index(0, m->modelColumnOf(col)).data().toString(), "20");
    EXPECT_EQ(grid.findChild<QObject *>("txtx"), nullptr);
}

// Runs without the fixture, so cTITEMCHART is not open, and the constructor refuses at once
// instead of giving an empty list.
TEST(ItemDropDownNoCatalogue, RefusedWithoutTheCursor) {
    EXPECT_THROW(cbitemclass cb, AppError);
}

} // namespace
