// The base controls and the item drop-down.
#include "controls/cbitemclass.h"
#include "controls/mycontrols.h"
#include "platform/cursor/registry.h"
#include "support/scriptedport.h"
#include "platform/value/error.h"

#include "app.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QIcon>
#include <QImage>
#include <QPixmap>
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

// A grid cell's editor has the text boxes' right-click edit menu, not the toolkit's own.
TEST(Textbox, AGridCellsEditorHasTheSameEditMenu) {
    testApp();
    auto &c = cursor::registry().open("cMenusCella", "a V(10)");
    c.beginLoad();
    const Cell row[] = {Cell("abc")};
    c.loadRow(row);
    c.endLoad();
    auto itemsOf = [](QMenu *menu) {
        QStringList items;
        for (QAction *a : menu->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return items;
    };
    {
        mygrid grid;
        grid.bind(&c);
        grid.resize(300, 200);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.edit(grid.model()->index(0, 0));
        auto *editor = grid.findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), editor->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(editor, &event);
        auto *menu = editor->findChild<QMenu *>(QStringLiteral("editMenu"));
        ASSERT_NE(menu, nullptr) << "the toolkit's own menu";
        mytextbox box;
        std::unique_ptr<QMenu> own(box.createEditMenu());
        EXPECT_EQ(itemsOf(menu), itemsOf(own.get()));
        menu->close();
    }
    cursor::registry().close("cMenusCella");
}

// Cut, copy and paste carry the standard edit pictures: the icon theme's where the desktop
// has one, else the program's own (the offscreen platform has no theme).
TEST(Textbox, CutCopyAndPasteCarryTheirPictures) {
    testApp();
    qputenv("TEZDESK_HOME", TEZ_SOURCE_DIR);
    mytextbox box;
    std::unique_ptr<QMenu> menu(box.createEditMenu());
    const auto a = menu->actions();
    const struct {
        int item;
        const char *theme;
        const char *own;
    } cases[] = {{2, "edit-cut", "images/editcut16.png"},
                 {3, "edit-copy", "images/editcopy16.png"},
                 {4, "edit-paste", "images/editpaste16.png"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const QIcon icon = a[c.item]->icon();
        ASSERT_FALSE(icon.isNull());
        if (!QIcon::hasThemeIcon(QLatin1String(c.theme))) {
            const QIcon own(QStringLiteral(TEZ_SOURCE_DIR "/") + QLatin1String(c.own));
            ASSERT_FALSE(own.pixmap(16, 16).isNull());
            EXPECT_EQ(icon.pixmap(16, 16).toImage(), own.pixmap(16, 16).toImage());
        }
    }
    // The other items have no standard picture.
    for (int item : {0, 5, 7}) EXPECT_TRUE(a[item]->icon().isNull()) << item;
    qunsetenv("TEZDESK_HOME");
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

// Tab walks an editable grid's cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the next
// and the previous control, from the grid and from a cell being edited alike (its edit kept).
TEST(Grid, CtrlTabLeavesAnEditableGridForTheNextAndThePreviousControl) {
    testApp();
    auto &rows = cursor::registry().open("cRacs", "id I, nev V(20)");
    rows.beginLoad();
    for (int i = 1; i <= 3; ++i) {
        const Cell row[] = {Cell(std::int32_t(i)), Cell("sor")};
        rows.loadRow(row);
    }
    rows.endLoad();
    const struct {
        const char *what;
        bool editing;
        bool readOnly;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *focusAfter;  // objectName of the control with the focus afterwards
    } cases[] = {
        {"Tab walks the cells", false, false, Qt::Key_Tab, Qt::NoModifier, "grid"},
        {"Ctrl+Tab", false, false, Qt::Key_Tab, Qt::ControlModifier, "after"},
        {"Ctrl+Shift+Tab", false, false, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
         "before"},
        {"Ctrl+Tab while editing", true, false, Qt::Key_Tab, Qt::ControlModifier, "after"},
        {"Ctrl+Shift+Tab while editing", true, false, Qt::Key_Backtab,
         Qt::ControlModifier | Qt::ShiftModifier, "before"},
        {"Ctrl+Tab on a read-only grid", false, true, Qt::Key_Tab, Qt::ControlModifier, "after"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDialog window;
        auto *before = new mytextbox(&window);
        before->setObjectName("before");
        auto *grid = new mygrid(&window);
        grid->setObjectName("grid");
        auto *after = new mycommandbutton("Bezárás", &window);
        after->setObjectName("after");
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *w : {static_cast<QWidget *>(before), static_cast<QWidget *>(grid),
                           static_cast<QWidget *>(after)})
            layout->addWidget(w);
        cursor::CursorModel *m = grid->bind(&rows);
        grid->setReadOnly(c.readOnly);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        grid->setCurrentIndex(m->index(0, 1));
        QWidget *target = grid;
        if (c.editing) {
            grid->edit(m->index(0, 1));
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            ASSERT_NE(editor, nullptr);
            editor->setText("új");
            target = editor;
        }
        QTest::keyClick(target, c.key, c.modifiers);
        QApplication::processEvents();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focusAfter);
        if (c.editing) {
            EXPECT_EQ(rows.value(0, 1), Cell("új"));
        }
        rows.revertAll();
    }
    cursor::registry().close("cRacs");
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

// Which grid has the keyboard shows: its current cell in the focus colour, the current cell of
// a grid without the focus in the inactive selection. A cell that takes no edits (a read-only
// grid or column) has the window's background, an editable one the base colour.
TEST(GridLook, TheCurrentCellByFocusAndCellsThatTakeNoEdits) {
    testApp();
    std::vector<cursor::Cursor *> cs;
    for (const char *name : {"cSzinEgy", "cSzinKetto"}) {
        auto &c = cursor::registry().open(name, "a V(10), b V(10)");
        c.beginLoad();
        for (int i = 0; i < 3; ++i) {
            const Cell row[] = {Cell(""), Cell("")};  // nothing drawn over the background
            c.loadRow(row);
        }
        c.endLoad();
        cs.push_back(&c);
    }
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *focused = new mygrid;
        auto *other = new mygrid;
        layout->addWidget(focused);
        layout->addWidget(other);
        focused->bind(cs[0])->setColumnReadOnly(1, true);
        other->bind(cs[1]);
        window.resize(400, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        focused->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(focused->hasFocus());
        auto colourAt = [](mygrid *g, int row, int column) {
            const QRect cell = g->visualRect(g->model()->index(row, column));
            return g->viewport()->grab().toImage().pixelColor(cell.center());
        };
        // The style may shade a fill by a step or two of a colour.
        auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        const QPalette p = focused->palette();
        const QColor highlight = p.color(QPalette::Active, QPalette::Highlight);
        EXPECT_TRUE(near(colourAt(focused, 0, 0), highlight)) << "the focused grid's current cell";
        const QColor inactive = colourAt(other, 0, 0);
        EXPECT_FALSE(near(inactive, highlight)) << "the current cell of a grid without the focus";
        EXPECT_FALSE(near(inactive, p.color(QPalette::Base)));
        EXPECT_FALSE(near(inactive, p.color(QPalette::Window)));
        EXPECT_TRUE(near(colourAt(other, 1, 0), p.color(QPalette::Base))) << "editable";
        EXPECT_TRUE(near(colourAt(focused, 1, 1), p.color(QPalette::Window))) << "read-only column";
        other->setReadOnly(true);
        EXPECT_TRUE(near(colourAt(other, 1, 0), p.color(QPalette::Window))) << "read-only grid";
        // Ctrl+Tab hands the focus on, and the looks with it.
        other->setReadOnly(false);
        other->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(near(colourAt(other, 0, 0), highlight));
        EXPECT_TRUE(near(colourAt(focused, 0, 0), inactive));
    }
    cursor::registry().close("cSzinEgy");
    cursor::registry().close("cSzinKetto");
}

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
    // A catalogue of 60 items, more than the dropped list shows at once.
    static cursor::Cursor &bigCatalogue() {
        auto &big = cursor::registry().open("cNagyKatalogus", "wItemID I, szNAME V(50)");
        big.beginLoad();
        for (int id = 1; id <= 60; ++id) {
            const Cell row[] = {Cell(std::int32_t(id)), Cell("Tárgy " + std::to_string(id))};
            big.loadRow(row);
        }
        big.endLoad();
        return big;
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

// Dropped, the list shows six rows, whatever style the program runs with (Fusion drops a
// list-only box as a menu as tall as the screen allows unless told otherwise).
TEST_F(ItemDropDown, TheDroppedListShowsSixRowsUnderEveryStyle) {
    cursor::Cursor &big = bigCatalogue();
    const QString before = QApplication::style()->name();
    for (const QString &key : QStyleFactory::keys()) {
        SCOPED_TRACE(key.toStdString());
        QApplication::setStyle(key);
        mygrid grid;
        cursor::CursorModel *m = grid.bind(items);
        const int itemCol = items->columnIndex("wItemID");
        cbitemclass *cb = cbitemclass::attach(grid, itemCol, &big);
        grid.resize(400, 300);
        grid.show();
        const QModelIndex at = m->index(0, m->modelColumnOf(itemCol));
        QStyleOptionViewItem option;
        option.rect = grid.visualRect(at);
        std::unique_ptr<QWidget> editor(cb->createEditor(grid.viewport(), option, at));
        auto *box = qobject_cast<QComboBox *>(editor.get());
        ASSERT_NE(box, nullptr);
        box->setGeometry(option.rect);
        box->show();
        box->showPopup();
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(list->isVisible());
        const int rowHeight = list->visualRect(list->model()->index(0, 0)).height();
        ASSERT_GT(rowHeight, 0);
        int whole = 0;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            whole += list->viewport()->rect().contains(list->visualRect(list->model()->index(r, 0)));
        EXPECT_EQ(whole, cbitemclass::kVisibleRows) << "popup height " << list->window()->height();
        EXPECT_LT(list->window()->height(), rowHeight * (cbitemclass::kVisibleRows + 2));
        box->hidePopup();
    }
    QApplication::setStyle(before);
    cursor::registry().close("cNagyKatalogus");
}

// One click on a painted row's arrow drops the list, six rows of it, as the keys Alt+Down, F4
// and Space do on the current cell; a column that takes no choice ignores the click and keys.
TEST_F(ItemDropDown, OneClickOrItsKeyDropsTheList) {
    cursor::Cursor &big = bigCatalogue();
    enum class Way { ClickArrow, ClickText, F4, AltDown, Space };
    const struct {
        const char *what;
        Way way;
        bool readOnly;
        bool drops;
    } cases[] = {
        {"click on the arrow", Way::ClickArrow, false, true},
        {"click on the text", Way::ClickText, false, true},
        {"F4", Way::F4, false, true},
        {"Alt+Down", Way::AltDown, false, true},
        {"Space", Way::Space, false, true},
        {"click, read-only column", Way::ClickArrow, true, false},
        {"F4, read-only column", Way::F4, true, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        mygrid grid;
        cursor::CursorModel *m = grid.bind(items);
        const int itemCol = items->columnIndex("wItemID");
        cbitemclass::attach(grid, itemCol, &big);
        m->setColumnReadOnly(itemCol, k.readOnly);
        grid.resize(400, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        const QModelIndex at = m->index(1, m->modelColumnOf(itemCol));
        const QRect cell = grid.visualRect(at);
        // A click as a hand makes it: the events between the press and the release are
        // handled before the release comes, and a popup open by then takes the release, as
        // the window system gives it every mouse event.
        auto click = [&](QPoint at) {
            QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
            QWidget *target = QApplication::activePopupWidget();
            if (!target)
                target = grid.viewport();
            QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(grid.viewport()->mapToGlobal(at)), 50);
        };
        switch (k.way) {
        case Way::ClickArrow:
            click(QPoint(cell.right() - 4, cell.center().y()));
            break;
        case Way::ClickText:
            click(QPoint(cell.left() + 8, cell.center().y()));
            break;
        default:
            grid.setFocus();
            grid.setCurrentIndex(at);
            QTest::keyClick(&grid, k.way == Way::F4 ? Qt::Key_F4 : k.way == Way::AltDown ? Qt::Key_Down : Qt::Key_Space,
                            k.way == Way::AltDown ? Qt::AltModifier : Qt::NoModifier);
        }
        QApplication::processEvents();
        auto *box = grid.findChild<QComboBox *>(QStringLiteral("cbitemclass"));
        if (!k.drops) {
            EXPECT_TRUE(box == nullptr || !box->view()->isVisible());
            continue;
        }
        ASSERT_NE(box, nullptr) << "no editor";
        EXPECT_EQ(grid.currentIndex(), at);
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(list->isVisible());
        int whole = 0;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            whole += list->viewport()->rect().contains(list->visualRect(list->model()->index(r, 0)));
        EXPECT_EQ(whole, cbitemclass::kVisibleRows);
        box->hidePopup();
    }
    cursor::registry().close("cNagyKatalogus");
}

// Counts the drop-downs a grid draws, and how many of them in the enabled look.
class DrawnDropDowns : public QProxyStyle {
public:
    DrawnDropDowns() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override {
        if (control == CC_ComboBox) {
            ++drawn;
            enabled += bool(option->state & State_Enabled);
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    mutable int drawn = 0;
    mutable int enabled = 0;
};

// The item-name column shows the drop-down on every row the grid paints, not only in the cell
// being edited, and only on those: a list of 100,000 rows draws what the screen shows. A
// column that takes no choice (the merchants' names, a read-only grid) shows it disabled.
TEST_F(ItemDropDown, EveryPaintedRowShowsTheDropDownAndOnlyThose) {
    auto &many = cursor::registry().open("cSokTargy", "dlID N(20,0), wItemID I");
    many.beginLoad(100000);
    for (int i = 0; i < 100000; ++i) {
        const Cell row[] = {Cell(std::int64_t(i)), Cell(std::int32_t(10 * (1 + i % 3)))};
        many.loadRow(row);
    }
    many.endLoad();
    const struct {
        const char *what;
        bool columnReadOnly;
        bool gridReadOnly;
        bool enabledLook;
    } cases[] = {
        {"choosable", false, false, true},
        {"read-only column", true, false, false},
        {"read-only grid", false, true, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        DrawnDropDowns style;
        {
            mygrid grid;
            grid.setStyle(&style);
            cursor::CursorModel *m = grid.bind(&many);
            const int itemCol = many.columnIndex("wItemID");
            cbitemclass::attach(grid, itemCol);
            m->setColumnReadOnly(itemCol, k.columnReadOnly);
            grid.setReadOnly(k.gridReadOnly);
            grid.resize(400, 300);
            grid.show();
            QApplication::processEvents();
            style.drawn = style.enabled = 0;
            grid.viewport()->repaint();
            const int rowsShown = grid.rowAt(grid.viewport()->height() - 1) - grid.rowAt(0) + 1;
            EXPECT_GE(style.drawn, rowsShown - 1) << "every painted row shows the drop-down";
            EXPECT_LE(style.drawn, rowsShown + 1) << "rows that are not painted were drawn";
            EXPECT_EQ(style.enabled, k.enabledLook ? style.drawn : 0);
        }
    }
    cursor::registry().close("cSokTargy");
}

// Runs without the fixture, so cTITEMCHART is not open, and the constructor refuses at once
// instead of giving an empty list.
TEST(ItemDropDownNoCatalogue, RefusedWithoutTheCursor) {
    EXPECT_THROW(cbitemclass cb, AppError);
}

} // namespace
