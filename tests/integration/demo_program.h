// The whole program on a freshly built embedded default, as the end-to-end tests drive it: the
// demo built in the test's own program folder (the grids' column layouts kept there too), its
// stand-ins registered, the demo's administrator logged in when the login dialog comes up, and
// the program started through its real start-up order.
#pragma once

#include "support/env.h"

#include "controls/mytoolbar.h"
#include "embedded/demo.h"
#include "embedded/standins.h"
#include "forms/tezdesk_program.h"
#include "platform/ado/connection.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include <memory>

namespace startup_test {

inline void sendKey(QWidget *w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The menu item of that caption (its hot-key mark included), or nullptr.
inline QAction *menuItem(QMenuBar &bar, const QString &text) {
    for (QAction *pad : bar.actions())
        if (pad->menu())
            for (QAction *item : pad->menu()->actions())
                if (item->text() == text) return item;
    return nullptr;
}

class DemoProgramTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
        demo = tez::embedded::buildDemo(home.path());
        tez::embedded::registerStandIns(*tez::globals().poconn, tez::catalog::Database::Tool);
        tez::embedded::registerStandIns(*tez::globals().poconntgame, tez::catalog::Database::TGame);
        tez::embedded::registerStandIns(*tez::globals().poconntglobal,
                                        tez::catalog::Database::TGlobal);
    }
    void TearDown() override {
        ui.onModal({});  // its script looked at the test's own variables
        program.reset();
        HomeTest::TearDown();
    }

    // Types the administrator's login and password into the login dialog and presses Enter;
    // false when `d` is another dialog.
    bool logIn(QDialog &d) {
        if (d.objectName() != "belepes") return false;
        d.show();
        d.findChild<QLineEdit *>("txtID")->setText(demo.adminLogin);
        auto *pw = d.findChild<QLineEdit *>("txtPassword");
        pw->setText(demo.adminPassword);
        sendKey(pw, Qt::Key_Return);
        return true;
    }

    // Runs the start-up up to the event loop: logged in, the toolbar there and usable.
    // Call it through ASSERT_NO_FATAL_FAILURE.
    void start() {
        program = std::make_unique<tez::TezdeskProgram>(QStringLiteral("1.2.3"));
        program->shutdown.endEventLoop = [] {};
        program->shutdown.endProcess = [] {};
        ASSERT_EQ(program->run(), tez::StartupResult::EventLoop);
        ASSERT_NE(tez::tbar(), nullptr);
        ASSERT_TRUE(tez::tbar()->buttons_enabled());
    }

    tez::embedded::DemoResult demo;
    std::unique_ptr<tez::TezdeskProgram> program;
};

} // namespace startup_test
