// End to end over the demo: the staff member logs in, the menu is built from the demo's rows,
// and each of the shell's windows opens from its menu bar and closes again, with the toolbar
// shown and usable afterwards.
#include "support/env.h"

#include "classes/catables.h"
#include "classes/screens.h"
#include "controls/mainwindow.h"
#include "controls/mytoolbar.h"
#include "embedded/demo.h"
#include "embedded/standins.h"
#include "forms/belepes.h"
#include "forms/register_screens.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"
#include "programs/menu_epites.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

using namespace tez;
using namespace startup_test;

namespace {

TEST_F(HomeTest, TheDemosMenuOpensEachShellWindowAndTheToolbarIsUsableAfter) {
    const auto demo = embedded::buildDemo(home.path());
    writeFile(path("tezdesk.update"), "http://localhost\r\n");
    globals().poconn->open(embedded::toolConnectionString(demo.files));
    embedded::registerStandIns(*globals().poconn, catalog::Database::Tool);
    createTableManagers();
    QMainWindow main;
    setMainWindow(&main);
    registerScreens(&main);

    ui.onModal([&](QDialog &d) {
        auto &b = static_cast<belepes &>(d);
        b.txtID->setText(demo.adminLogin);
        b.txtPassword->setText(demo.adminPassword);
        QTest::keyClick(b.txtPassword, Qt::Key_Return);
        return d.result();
    });
    ASSERT_TRUE(run_belepes());
    menu_epites();
    create_toolbar();
    ASSERT_NE(tbar(), nullptr);

    struct Case {
        const char *bar;     // pad name _ menubar
        const char *screen;  // the window's name
        QString title;
    };
    for (const Case &c :
         {Case{"adminisztracio_1", "alkalmazott_kezeles", "Alkalmazott kezelés (SQL)"},
          Case{"adminisztracio_2", "jelszo_modositas", "Jelszó módosítás"},
          Case{"adminisztracio_3", "valtozasok", "Program verziók"},
          Case{"program_3", "alap", "Alap"}, Case{"program_4", "feltoltes", ""}}) {
        SCOPED_TRACE(c.screen);
        auto *bar = main.menuBar()->findChild<QAction *>(c.bar);
        ASSERT_NE(bar, nullptr);
        QString opened, title;
        bool toolbarOff = false;
        ui.clear();
        ui.onModal([&](QDialog &d) {
            opened = d.objectName();
            title = d.windowTitle();
            toolbarOff = !tbar()->buttons_enabled();
            d.reject();  // the close box
            return d.result();
        });
        bar->trigger();
        EXPECT_EQ(opened, QString::fromLatin1(c.screen));
        EXPECT_EQ(title, ui::shownTitle(c.title));  // an empty caption shows as a blank
        EXPECT_TRUE(toolbarOff);
        EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
        EXPECT_TRUE(tbar()->buttons_enabled());
        EXPECT_FALSE(tbar()->isHidden());
        EXPECT_FALSE(cursor::registry().isOpen("cusers"));
        EXPECT_FALSE(cursor::registry().isOpen("cversions"));
    }
    // None of the shell's windows answers that it is not built yet.
    for (const char *name : {"alap", "jelszo_modositas", "alkalmazott_kezeles", "valtozasok",
                             "hibak", "sql_connection", "feltoltes"})
        EXPECT_TRUE(screens().isAvailable(QString::fromLatin1(name))) << name;
    unregisterScreens();
    dispose_toolbar();
    setMainWindow(nullptr);
}

} // namespace
