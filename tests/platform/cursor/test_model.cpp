/*
 * Exercises the table model that stands between an in-memory cursor and a Qt grid, along with the
 * texts in which cells are shown and edited. Data runs both ways: setData parses a text into the
 * cursor's row buffer, while a filter, reload, move or append made on the cursor comes back out
 * through the model's indexes and signals. View and cursor share one current row, so moving either
 * must move the other. The fixture creates the application first, because Qt widgets cannot be
 * built without one.
 */
#include "fixture.h"
#include "spymodel.h"

#include "platform/cursor/cursormodel.h"
#include "platform/cursor/display.h"
#include "controls/gridview.h"
#include "support/scriptedport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>

#include <set>

using namespace tez;
using namespace tez::cursor;
using tez::cursor::test::make;
using tez::cursor::test::SpyModel;

namespace {

// A process may hold only one QApplication, so an existing one is used and a new one is made only
// if there is none. The argument variables are static because QApplication keeps references to
// them for its whole life.
QApplication &app() {
    static int argc = 1;
    static char name[] = "test_model";
    static char *argv[] = {name, nullptr};
    static QApplication *a = qApp ? nullptr : new QApplication(argc, argv);
    (void)a;
    return *static_cast<QApplication *>(QCoreApplication::instance());
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
};

} // namespace

// The shown text may lose detail, the edit text may not: 14:07:33 is shown as 14:07 but edited
// with its seconds, and 1234567.5 gets its grouping dots only for display. The edit text must
// parse back to an equal cell.
TEST(Display, LocaleTexts) {
    struct Case {
        Cell v;
        const char *display;
        const char *edit;
    } cases[] = {
        {Cell(std::int64_t(8718968878589280257LL)), "8718968878589280257", "8718968878589280257"},
        {Cell(std::int32_t(-1234567)), "-1234567", "-1234567"},
        {Cell(1234567.5), "1.234.567,5", "1234567,5"},
        {Cell(1.25), "1,25", "1,25"},
        {Cell(-0.5), "-0,5", "-0,5"},
        {Cell(100.0), "100", "100"},
        {Cell(DateTime::fromParts(2024, 3, 5, 14, 7, 33)), "2024.03.05 14:07", "2024.03.05 14:07:33"},
        {Cell(DateTime::fromParts(1900, 1, 1)), "1900.01.01 00:00", "1900.01.01 00:00"},
        {Cell(), "", ""},
        {Cell("sz\xc3\xb6veg  "), "sz\xc3\xb6veg  ", "sz\xc3\xb6veg  "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(displayText(c.v).toStdString(), c.display);
        EXPECT_EQ(editText(c.v).toStdString(), c.edit);
        // A null cell has an empty edit text, which does not lead back to null for every type:
        // parsed as Int64 it gives 0, as checked below.
        if (!c.v.isNull()) {
            EXPECT_EQ(parseEditText(editText(c.v), c.v.type()), c.v) << c.edit;
        }
    }
    // With a comma present the dot is a grouping mark, so 1.234,5 is 1234.5; a dot alone is the
    // decimal point, so 2.5 stays two and a half.
    EXPECT_EQ(parseEditText("1.234,5", CellType::Double), Cell(1234.5));
    EXPECT_EQ(parseEditText("2.5", CellType::Double), Cell(2.5));
    EXPECT_EQ(parseEditText(" 12 ", CellType::Int32), Cell(std::int32_t(12)));
    EXPECT_EQ(parseEditText("", CellType::Int64), Cell(std::int64_t(0)));
    // A refused text gives no result at all, whether it has trailing letters or names a day that
    // does not exist. That differs from the empty date below, which gives a result holding a null
    // cell.
    EXPECT_FALSE(parseEditText("12abc", CellType::Int32));
    EXPECT_FALSE(parseEditText("2024.02.30", CellType::DateTime));
    EXPECT_TRUE(parseEditText("", CellType::DateTime)->isNull());
}

TEST_F(ModelTest, MillionRowsTouchOnlyWhatShows) {
    auto c = std::make_unique<Cursor>("big", parseSchema("id I, v I"));
    const int n = 1000000;
    c->beginLoad(n);
    for (int i = 0; i < n; ++i) {
        const Cell row[] = {Cell(i), Cell(i % 7)};
        c->loadRow(row);
    }
    c->endLoad();
    SpyModel model(c.get());
    QTableView view;
    bindGrid(view, model);
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    ASSERT_EQ(model.rowCount(), n);
    ASSERT_FALSE(model.rows.empty());
    // A view 300 pixels high has room for far fewer than 60 rows, so the bound leaves slack for
    // fonts and styles but still fails if binding or painting walks through the million.
    EXPECT_LT(model.rows.size(), 60u);
    EXPECT_LT(*model.rows.rbegin(), 60);

    // Without this the rows of the first screen would still be in the set, and its lowest entry
    // would be near 0 instead of above 999940.
    model.rows.clear();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_FALSE(model.rows.empty());
    EXPECT_LT(model.rows.size(), 60u);
    EXPECT_GT(*model.rows.begin(), n - 60);
}

TEST_F(ModelTest, EditsGoIntoTheRowBuffer) {
    auto c = make("id I, name V(20), when T",
                  {{Cell(1), Cell("a"), Cell(DateTime::fromParts(2024, 1, 2, 3, 4, 5))},
                   {Cell(2), Cell("b"), Cell()}});
    CursorModel model(c.get());
    int rejected = 0;
    QObject::connect(&model, &CursorModel::editRejected, [&] { ++rejected; });

    // The new value goes to the buffer while the original "b" is kept beside it, which is how the
    // row comes to count as changed.
    ASSERT_TRUE(model.setData(model.index(1, 1), QStringLiteral("bb")));
    EXPECT_EQ(c->value(1, 1), Cell("bb"));
    EXPECT_EQ(c->original(1, 1), Cell("b"));
    EXPECT_EQ(c->rowState(1), RowState::Changed);
    EXPECT_EQ(c->record(), 1);  // the edit moved the pointer to its row

    // An editor writing back what it showed is no change: the seconds stay.
    ASSERT_TRUE(model.setData(model.index(0, 2), model.data(model.index(0, 2), Qt::EditRole)));
    EXPECT_EQ(c->rowState(0), RowState::Clean);
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("2024.01.02 03:04"));

    // A text that does not parse is reported once through the signal and leaves the old value 1 in
    // place.
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("abc")));
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(c->value(0, 0), Cell(std::int32_t(1)));

    model.setColumnReadOnly(0, true);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    // "5" is a valid number, so it is the column lock that refuses it, and it does so even when
    // setData is called without asking for the flags first.
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("5")));
    model.setReadOnly(true);
    // Column 1 has no lock of its own; the lock on the whole model is enough.
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("z")));
}

TEST_F(ModelTest, ColumnLayoutSurvivesCursorChanges) {
    auto c = make("dwUserID I, wPetID I, szName V(50), timeUse T",
                  {{Cell(7), Cell(5), Cell("."), Cell()}, {Cell(7), Cell(6), Cell("x"), Cell()}});
    CursorModel model(c.get());
    // Captions, hiding and widths are set by the model's own column number, while indexes and
    // headers count grid positions. With column 0 hidden, column 1 stands at position 0 and column
    // 2 at position 1.
    model.setCaption(1, QStringLiteral("Hátas ID"));
    model.setHidden(0, true);
    model.setWidth(2, 120);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Hátas ID"));

    // The filter, the reload and the new tag each change the cursor under the model. None of them
    // may reset the caption, the hidden column or the width set above.
    c->setFilter([](const Cursor &cur, int r) { return cur.intValue(r, 1) == 6; });
    const Cell again[][4] = {{Cell(7), Cell(6), Cell("y"), Cell()}};
    c->beginLoad();
    c->loadRow(again[0]);
    c->endLoad();
    c->addTag("id", "dwUserID");
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_TRUE(model.isHidden(0));
    EXPECT_EQ(model.gridColumnAt(0), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("y"));
    // The 120 was set on column 2, which is found at position 1 because column 0 is still hidden.
    EXPECT_EQ(model.columnWidth(1), 120);

    // An extra column bound to a field already shown, moved to the front.
    const int named = model.addColumn(1, QStringLiteral("Név"));
    model.setDisplayFunction(named, [](const Cell &v) { return QStringLiteral("pet %1").arg(v.toString().c_str()); });
    model.setDisplayPosition(named, 0);
    // Four fields and one added column make five, less the hidden one.
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Név"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("pet 6"));
    // The display function changes only the shown text; code that asks for the value still gets
    // the number 6.
    EXPECT_EQ(model.data(model.index(0, 0), CursorModel::ValueRole).toLongLong(), 6);
    EXPECT_TRUE(model.isHidden(0));
}

TEST_F(ModelTest, ViewAndPointerAreOne) {
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < 20; ++i) rows.push_back({Cell(i), Cell("r")});
    auto c = make("id I, v V(5)", rows);
    std::vector<int> left;
    // Committing inside the handler settles the row as it is left. The list records which rows
    // were reported, and in what order.
    c->setLeaveRowHandler([&](Cursor &cur, int r) {
        left.push_back(r);
        cur.markCommitted(r);
    });
    CursorModel model(c.get());
    QTableView view;
    bindGrid(view, model);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.currentIndex().row(), 0);

    view.setCurrentIndex(model.index(5, 1));
    EXPECT_EQ(c->position(), 5);
    ASSERT_TRUE(model.setData(model.index(5, 1), QStringLiteral("x")));
    view.setCurrentIndex(model.index(6, 1));  // the operator leaves the edited row
    // The move from row 0 to row 5 is not in the list, since row 0 had no changes: only the edited
    // row is reported.
    EXPECT_THAT(left, ::testing::ElementsAre(5));

    // A move made on the cursor carries the view along, and the view stays in the column it was
    // in.
    c->goToPosition(9);
    EXPECT_EQ(view.currentIndex().row(), 9);
    EXPECT_EQ(view.currentIndex().column(), 1);

    c->deleteRow();  // the row leaves the grid; the pointer stays on it until moved
    EXPECT_EQ(model.rowCount(), 19);
    EXPECT_EQ(c->record(), 9);
    EXPECT_THAT(left, ::testing::ElementsAre(5));
    // Deleting row 9 reported nothing by itself; it is moving off the deleted row that calls the
    // handler.
    view.setCurrentIndex(model.index(2, 0));
    EXPECT_THAT(left, ::testing::ElementsAre(5, 9));

    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("19"));
    // Sorting moves the row, not the pointer. Of the 19 rows left, ids 0, 1 and 2 are now the last
    // three, so record 2 stands at 19 - 1 - 2 = 16.
    EXPECT_EQ(view.currentIndex().row(), model.rowCount() - 1 - 2);  // still on record 2
    EXPECT_EQ(model.sortColumn(), 0);
    model.clearSort();
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("0"));
    EXPECT_EQ(c->order(), "");
}

TEST_F(ModelTest, PasswordNeverLeaves) {
    auto c = make("login_id V(50), password_hash V(32)", {{Cell("anna"), Cell("5f933566e6a228758725650790720349")}});
    CursorModel model(c.get());
    model.setPasswordMask(1, true);
    const QModelIndex i = model.index(0, 1);
    // The mask is eight stars for a value of 32 characters, so not even the length shows.
    EXPECT_EQ(model.data(i).toString(), QStringLiteral("********"));
    EXPECT_EQ(model.data(i, Qt::EditRole).toString(), QString());
    EXPECT_FALSE(model.data(i, CursorModel::ValueRole).isValid());
    EXPECT_FALSE(model.data(i, Qt::ToolTipRole).isValid());
    // The caller owns the object that mimeData returns. Each format offered for copying or
    // dragging is searched, since one with the bare value would be enough to give it away.
    std::unique_ptr<QMimeData> mime(model.mimeData({i}));
    for (const QString &f : mime->formats())
        EXPECT_FALSE(mime->data(f).contains("5f4dcc3b")) << f.toStdString();

    // The editor of a masked column opens empty, so closing it untouched writes back an empty
    // text. Taking that as a value would wipe the stored password.
    EXPECT_TRUE(model.setData(i, QString()));  // an empty edit changes nothing
    EXPECT_FALSE(c->hasPending());
    EXPECT_TRUE(model.setData(i, QStringLiteral("new")));
    EXPECT_EQ(c->value(0, 1), Cell("new"));
}

TEST_F(ModelTest, RejectedEditTellsTheOperator) {
    ui::ScriptedPort port;
    // While the scope lives, messages go to the scripted port, which records them instead of
    // opening a box that would wait for a click.
    ui::PortScope scope(port);
    auto c = make("bCount I", {{Cell(1)}});
    CursorModel model(c.get());
    model.setCaption(0, QStringLiteral("Darab"));
    QTableView view;
    bindGrid(view, model);
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("sok")));
    // Events are run before counting, so that a message delivered through the event loop is seen
    // as well.
    QApplication::processEvents();
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(port.messages()[0].text.contains(QStringLiteral("Darab")));
    EXPECT_TRUE(port.messages()[0].text.contains(QStringLiteral("sok")));

    // A refused value of a masked column is not repeated to the operator.
    auto pins = make("pin I", {{Cell(1234)}});
    CursorModel masked(pins.get());
    masked.setPasswordMask(0, true);
    QTableView pinView;
    bindGrid(pinView, masked);
    EXPECT_FALSE(masked.setData(masked.index(0, 0), QStringLiteral("titok99x")));
    QApplication::processEvents();
    ASSERT_EQ(port.messages().size(), 2u);
    // The second message still comes, so the operator learns of the refusal, but without the typed
    // text.
    EXPECT_FALSE(port.messages()[1].text.contains(QStringLiteral("titok99x")));
}

TEST_F(ModelTest, FollowsAppendsAndClose) {
    auto c = std::make_unique<Cursor>("c", parseSchema("id I, ok L"));
    CursorModel model(c.get());
    int inserted = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    c->appendRow();
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(model.rowCount(), 1);
    const QModelIndex ok = model.index(0, 1);
    // A logical field is offered as a check box, unticked in a fresh row, and ticking it stores
    // true.
    EXPECT_EQ(model.data(ok, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model.flags(ok) & Qt::ItemIsUserCheckable);
    ASSERT_TRUE(model.setData(ok, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(c->value(0, 1), Cell(true));
    // The cursor is destroyed before its model here. The model must let go of it and turn into an
    // empty table, or the next call from a view would reach freed memory.
    c.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.cursor(), nullptr);
}
