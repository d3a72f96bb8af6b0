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

// Flattens the menu into one string list, so captions, shortcuts and separators are compared
// together and in order; an item without a shortcut ends in a bare "=".
TEST(Textbox, EditMenuItemsInOrderWithTheirKeys) {
    testApp();
    mytextbox box;
    box.setText("abc");
    box.selectAll();
    std::unique_ptr<QMenu> menu(box.createEditMenu());
    QStringList items;
    // Separators are actions too and take an index: 0 is Visszavonás, 1 a separator, 2 Kivágás, so
    // index 5 below is Törlés.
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

// Read-only and an empty selection are set together, yet Másolás depends on the selection alone.
// The indexes are the menu slots with separators counted.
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

TEST(Textbox, NullShowsOneBlank) {
    testApp();
    mytextbox box;
    // A null cell gives a single space, not an empty string; the number set next replaces it
    // without padding.
    box.setValue(Cell());
    EXPECT_EQ(box.text(), " ");
    box.setValue(Cell(std::int64_t(12)));
    EXPECT_EQ(box.text(), "12");
}

TEST(OptionGroup, TwoButtonsTheFirstChosen) {
    testApp();
    myoptiongroup og;
    EXPECT_EQ(og.buttonCount(), 2);
    EXPECT_EQ(og.value(), 1);
    og.setButtonCount(3);
    // button() counts from 0 while value() counts from 1, so clicking button(2) gives 3. Once only
    // two buttons are left, 3 has no button and the value drops to 0, meaning no choice.
    og.button(2)->click();
    EXPECT_EQ(og.value(), 3);
    og.setButtonCount(2);  // the chosen button goes
    EXPECT_EQ(og.value(), 0);
}

// Puts a three-item catalogue and a two-row item table into the shared registry for each test. The
// drop-down finds the catalogue there by cursor name, so the catalogue has to be open before a
// cbitemclass is built.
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
        items = &cursor::registry().open("cTITEMTABLE", "dlID N(20,0), wItemID I");
        items->beginLoad();
        // Gives rows (1020, 20) and (1099, 99); 20 is Pajzs in the catalogue, while 99 is left
        // without an entry to exercise the unknown item.
        for (int id : {20, 99}) {
            const Cell row[] = {Cell(std::int64_t(id + 1000)), Cell(std::int32_t(id))};
            items->loadRow(row);
        }
        items->endLoad();
    }
    void TearDown() override {
        // The registry outlives the fixture, so both names are closed here; the last test relies
        // on cTITEMCHART being absent.
        cursor::registry().close("cTITEMTABLE");
        cursor::registry().close("cTITEMCHART");
    }
    cursor::Cursor *items = nullptr;
};

TEST_F(ItemDropDown, RowsAsTheCataloguesFilterAndOrderStand) {
    auto &chart = cursor::registry().get("cTITEMCHART");
    // Descending names run Sisak, Pajzs, Kard; the filter then drops 20 (Pajzs), leaving Sisak and
    // Kard. Both are set before the drop-down is built.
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
    // The model has its own column numbering, so the cursor's column is translated before any
    // index is made.
    const int mc = m->modelColumnOf(itemCol);
    EXPECT_EQ(m->index(0, mc).data().toString(), "Pajzs");
    EXPECT_EQ(m->index(1, mc).data().toString(), "");  // 99 is no catalogue item
    EXPECT_EQ(grid.itemDelegateForColumn(mc), cb);

    // The editor is a child of the grid but is declared later, so it is destroyed first and the
    // grid does not delete it again.
    std::unique_ptr<QWidget> editor(cb->createEditor(&grid, QStyleOptionViewItem(), m->index(0, mc)));
    auto *box = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->maxVisibleItems(), 6);
    EXPECT_EQ(box->count(), 3);
    cb->setEditorData(box, m->index(0, mc));
    EXPECT_EQ(box->currentText(), "Pajzs");
    // Loading 99 must clear the Pajzs left from the previous row, hence index -1.
    cb->setEditorData(box, m->index(1, mc));
    EXPECT_EQ(box->currentIndex(), -1);
    box->setCurrentIndex(2);  // Sisak
    // In id order the list is 10, 20, 30, so index 2 stores the number 30, not the name, and marks
    // the record as changed.
    cb->setModelData(box, m, m->index(1, mc));
    EXPECT_EQ(items->value(items->recordAt(1), itemCol), Cell(std::int32_t(30)));
    EXPECT_EQ(items->rowState(items->recordAt(1)), cursor::RowState::Changed);
}

TEST(ItemDropDownNoCatalogue, RefusedWithoutTheCursor) {
    EXPECT_THROW(cbitemclass cb, AppError);
}

} // namespace
