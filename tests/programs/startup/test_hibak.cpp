/*
 * Opens the error list screen on an SQLite bug table and checks who may open it, what its grid
 * shows and how it closes. The screen groups the server rows by message into the cursor "bugs",
 * which feeds the grid, and its delete button empties the server table. It disables the toolbar on
 * the way in and enables it on the way out, and the recorded list of switches must show exactly
 * one such pair however the screen ends.
 */
#include "support/env.h"

#include "forms/hibak.h"
#include "classes/catables.h"
#include "controls/mytoolbar.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

using namespace tez;
using namespace startup_test;

namespace {

class HibakTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ado::OpenOptions o;
        o.createSqliteFile = true;
        conn().open(("Provider=SQLite;Data Source=" + path("tool.db")).toStdString(), o);
        createTableManagers();
        conn().execute("create table bug (id integer primary key, datum datetime, muvelet varchar(254), "
                     "megjegyzes varchar(254), szamlalo int, alkalmazott int, gepnev varchar(32), "
                     "verzio varchar(50))");
        // Two rows share a message and differ in count and version, so the grouping has something
        // to add up and a version to choose.
        conn().execute("insert into bug (megjegyzes, szamlalo, verzio) values "
                     "('A hiba', 2, '1.0.9'), ('A hiba', 3, '1.1.0'), ('B hiba', 1, '1.0.0')");
        // What the screen does to the toolbar, in order.
        create_toolbar();
        // Needs the toolbar to exist already. The connection has no context object and captures
        // the fixture, so it lasts until the toolbar itself is gone.
        QObject::connect(tbar(), &mytoolbar::buttonsSwitched,
                         [this](bool on) { toolbar << (on ? "enable" : "disable"); });
    }
    void TearDown() override {
        // Before the base class cleans up, and while the list that the connection writes to still
        // exists.
        dispose_toolbar();
        HomeTest::TearDown();
    }
    long long serverRows() { return *conn().scalar("select count(*) from bug").toInt64(); }

    ado::Connection &conn() { return *globals().poconn; }
    QStringList toolbar;
};

// Level 3 is refused and level 4, in the next test, is enough. A refusal gives a null pointer and
// one message, and the toolbar is still switched back on.
TEST_F(HibakTest, BelowLevelFourTheScreenDoesNotOpen) {
    globals().alk_jog = 3;
    EXPECT_EQ(hibak::create(), nullptr);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Ehhez nincs jogosultságod!"));
    EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(ui.messages()[0].title.isEmpty());
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
    EXPECT_FALSE(cursor::registry().isOpen("bugs"));
}

TEST_F(HibakTest, ShowsOneRowPerMessageAndEmptiesTheServerTable) {
    globals().alk_jog = 4;
    auto screen = hibak::create();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Hibák"));
    EXPECT_TRUE(screen->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(screen->windowFlags() & Qt::WindowMinimizeButtonHint);

    QAbstractItemModel *m = screen->g->model();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Szamlalo"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Verzio"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Hiba"));
    ASSERT_EQ(m->rowCount(), 2);
    // Keyed by message because the order of the rows is not part of the check.
    std::map<QString, std::pair<QString, QString>> rows;
    for (int r = 0; r < 2; ++r)
        rows[m->index(r, 2).data().toString()] = {m->index(r, 0).data().toString(),
                                                   m->index(r, 1).data().toString()};
    // The counts add up, 2 + 3 = 5, and the version shown is the higher of "1.0.9" and "1.1.0".
    EXPECT_EQ(rows["A hiba"], std::make_pair(QStringLiteral("5"), QStringLiteral("1.1.0")));
    EXPECT_EQ(rows["B hiba"], std::make_pair(QStringLiteral("1"), QStringLiteral("1.0.0")));
    EXPECT_EQ(screen->g->currentIndex().row(), 0);
    EXPECT_EQ(screen->g->currentIndex().column(), 0);
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);

    // Deletes without asking first: no message appears, and the server table is empty right after
    // the click.
    screen->cmdHibakTorlese->click();
    EXPECT_EQ(serverRows(), 0);
    // The list shows what the table holds now.
    EXPECT_EQ(screen->g->model(), m);
    // The model pointer taken before the deletion is still the grid's model; its rows were
    // refreshed in place.
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_TRUE(ui.messages().empty());

    // Closing already releases the cursor and enables the toolbar. Destroying the screen
    // afterwards must not enable it a second time, hence the same check after reset().
    screen->cmdBezaras->click();
    EXPECT_FALSE(cursor::registry().isOpen("bugs"));
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
    screen.reset();
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
}

// A failing query does not keep the screen from opening: it comes up with no model in the grid,
// and the error is told once.
TEST_F(HibakTest, AFailingQueryLeavesAnEmptyGrid) {
    conn().execute("drop table bug");
    globals().alk_jog = 5;
    auto screen = hibak::create();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->g->model(), nullptr);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("sql_query_to_cursor HIBA"));
    // Esc from any control closes the screen.
    screen->show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the grid and not to the window, so the key has to be dealt with wherever the focus
    // is.
    QApplication::sendEvent(screen->g, &esc);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
}

// The list is read-only: Tab leaves it for the buttons, and Shift+Tab comes back.
TEST_F(HibakTest, TabLeavesTheReadOnlyGridForTheButtons) {
    globals().alk_jog = 4;
    auto screen = hibak::create();
    ASSERT_NE(screen, nullptr);
    screen->show();
    // focusWidget() answers for the active window, so the screen is made active before the focus
    // is set.
    QApplication::setActiveWindow(screen.get());
    screen->g->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), screen->g);
    // Sends the key to whichever control has the focus at that moment, so each press goes on from
    // where the last one landed.
    const auto press = [](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(QApplication::focusWidget(), &e);
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->cmdHibakTorlese);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->cmdBezaras);
    // Two steps back, from the close button over the delete button to the grid.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), screen->g);
    // Tab moved the focus and not the current cell, so the grid is found as it was left.
    EXPECT_EQ(screen->g->currentIndex().row(), 0);
    screen->cmdBezaras->click();
}

} // namespace
