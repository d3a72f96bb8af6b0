// The toolbar: its buttons, uncounted disabling, what the buttons do, the toolbar routines.
#include "classes/errors.h"
#include "classes/screens.h"
#include "controls/mainwindow.h"
#include "controls/mytoolbar.h"
#include "support/scriptedport.h"

#include "app.h"

#include <QFrame>
#include <QMainWindow>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tez;

namespace {

class Toolbar : public ::testing::Test {
protected:
    void SetUp() override {
        // create_toolbar docks the bar in the window given here, so the window has to be set
        // first.
        setMainWindow(&main);
        create_toolbar();
        ASSERT_NE(tbar(), nullptr);
    }
    void TearDown() override {
        dispose_toolbar();
        setMainWindow(nullptr);
        // The opener lives in the shared registry and refers to local variables of the test that
        // set it, so it must not survive that test.
        screens().clearOpener("fiokok");
        setQuitHandler(nullptr);
    }
    // Members are built in the order they are declared, and Qt needs its application object before
    // the first widget. This reference therefore has to stay above the window.
    QApplication &app = testApp();
    QMainWindow main;
    ui::ScriptedPort port;
    // The scope refers to the port, so it comes after it: built later and destroyed earlier.
    ui::PortScope scope{port};
};

TEST_F(Toolbar, CaptionButtonsAndDocking) {
    mytoolbar &t = *tbar();
    EXPECT_EQ(t.windowTitle(), "Eszközök");
    EXPECT_EQ(t.cmdFiokok->text(), "  Fiókok kezelése  ");
    EXPECT_EQ(t.cmdKilepes->text(), "  Kilépés");
    EXPECT_FALSE(t.cmdFiokok->icon().isNull());
    EXPECT_FALSE(t.cmdKilepes->icon().isNull());
    EXPECT_EQ(t.cmdFiokok->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // Members in their order on the bar.
    QStringList order;
    // A tool bar keeps its members as actions, so each one is turned back into its widget to read
    // the name. The frames between the buttons count as members too.
    for (QAction *a : t.actions())
        order << t.widgetForAction(a)->objectName();
    EXPECT_EQ(order, QStringList({"cmdFiokok", "Shape1", "cmdKilepes", "Shape4"}));
    EXPECT_EQ(main.toolBarArea(&t), Qt::TopToolBarArea);
    EXPECT_TRUE(t.buttons_enabled());
}

TEST_F(Toolbar, DisablingIsNotCounted) {
    mytoolbar &t = *tbar();
    t.disable_buttons();
    t.disable_buttons();
    EXPECT_FALSE(t.buttons_enabled());
    EXPECT_FALSE(t.cmdFiokok->isEnabled());
    EXPECT_FALSE(t.cmdKilepes->isEnabled());
    // Two calls to disable are undone by one call to enable, since the state is a plain on or off.
    // A counter would still stand at 1 here.
    t.enable_buttons();
    EXPECT_TRUE(t.buttons_enabled());
    EXPECT_TRUE(t.cmdFiokok->isEnabled());
    EXPECT_TRUE(t.cmdKilepes->isEnabled());
}

TEST_F(Toolbar, FiokokOpensTheAccountsScreenWithTheButtonsOff) {
    std::vector<bool> seen;
    screens().setOpener("fiokok", [&](const std::vector<Cell> &) {
        // The screen's own protocol on top of the button's: disable, a child closes, enable.
        seen.push_back(tbar()->buttons_enabled());
        tbar()->disable_buttons();
        tbar()->enable_buttons();  // a child screen closing
        seen.push_back(tbar()->buttons_enabled());
        tbar()->enable_buttons();
    });
    tbar()->cmdFiokok->click();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(tbar()->buttons_enabled());
}

TEST_F(Toolbar, FiokokNotAvailableYetLeavesTheButtonsOn) {
    // No opener is registered, so the click ends in the message alone. The buttons were switched
    // off before the attempt and must come back on although no screen ran that could do it.
    tbar()->cmdFiokok->click();
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, ScreenRegistry::notAvailableText("fiokok"));
    EXPECT_TRUE(tbar()->buttons_enabled());
}

TEST_F(Toolbar, KilepesQuits) {
    int quits = 0;
    // The handler takes the place of really quitting, so the test can count the request and go on.
    setQuitHandler([&] { ++quits; });
    tbar()->cmdKilepes->click();
    EXPECT_EQ(quits, 1);
}

TEST_F(Toolbar, RoutinesWithAndWithoutAToolbar) {
    hide_toolbar();
    EXPECT_TRUE(tbar()->isHidden());
    show_toolbar();
    EXPECT_FALSE(tbar()->isHidden());
    // After this tbar() is null, so the routines below, and the dispose in TearDown, run without a
    // bar.
    dispose_toolbar();
    EXPECT_EQ(tbar(), nullptr);
    hide_toolbar();  // nothing to do, nothing breaks
    show_toolbar();
    dispose_toolbar();
    EXPECT_EQ(tbar(), nullptr);
}

} // namespace
