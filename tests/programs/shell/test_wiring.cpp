// The shell's procedures over the real data layer: a SQLite tool database of the test's own,
// reached through the tool database's manager as the program reaches it.
#include "classes/catables.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/screens.h"
#include "controls/mainwindow.h"
#include "controls/mytoolbar.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"
#include "support/scriptedport.h"
#include "programs/login_script.h"
#include "programs/menu_epites.h"
#include "programs/parancs.h"

#include "app.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tez;

namespace {

class Wiring : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobals();
        // The file is created and filled over a connection of its own, which is closed before the
        // program's connection opens the same file. The tests thus read only what was really
        // stored.
        ado::Connection build;
        ado::OpenOptions o;
        o.createSqliteFile = true;
        cs = "Provider=SQLite;Data Source=" + dir.filePath("tezdesk.db").toStdString();
        build.open(cs, o);
        // The rows are chosen so that every rule has something to reject: a menu and a bar with a
        // higher jog, bar numbers that sort differently as text and as numbers, and a login script
        // for another machine. The doubled quote in 'gep''1' stores the name gep'1.
        for (const char *sql : {
                 "create table menu_main (id integer, jog integer, menupad varchar(50), nev varchar(50), billentyu varchar(50))",
                 "create table menu_sub (id integer, main_id integer, jog integer, menubar varchar(2), nev varchar(50), billentyu varchar(50), ikon varchar(150), parancs varchar(254))",
                 "create table login_script (id integer, computername varchar(50), sorrend integer, parancs text, csoport_id integer)",
                 "create table users (user_id integer, login_id varchar(50), password_hash varchar(32), access_level integer, full_name varchar(50))",
                 "insert into menu_main values (1, 1, 'fajl', 'Fájl', ''), (2, 4, 'admin', 'Admin', '')",
                 "insert into menu_sub values (1, 1, 1, '10', 'Tíz', '', '', 'open alap'), (2, 1, 1, '9', 'Kilenc', 'Ctrl+K', '', 'open alap'), (3, 1, 3, '1', 'Magas', '', '', 'open alap'), (4, 2, 1, '1', 'Admin bar', '', '', 'open alap')",
                 "insert into login_script values (1, '*', 1, 'open hibak', 0), (2, 'gep''1', 5, 'open alap', 0), (3, 'masik', 0, 'open chat', 0)",
                 "insert into users values (1, 'admin', 'x', 5, 'Admin')"})
            build.execute(sql);
        build.close();
        globals().poconn->open(cs);
        createTableManagers();
        setMainWindow(&main);
        // Rows with a jog of 1 pass at this level, while those with 3 and 4 are held back.
        globals().alk_jog = 2;
    }
    void TearDown() override {
        // The openers set by the tests refer to their local variables, so they are removed from
        // the shared registry here.
        for (const char *n : {"alap", "hibak", "chat"})
            screens().clearOpener(QString::fromLatin1(n));
        dispose_toolbar();
        setMainWindow(nullptr);
        setErrorHandler(nullptr);
        resetGlobals();
    }
    QApplication &app = testApp();
    QTemporaryDir dir;
    std::string cs;
    QMainWindow main;
    ui::ScriptedPort port;
    ui::PortScope scope{port};
};

TEST_F(Wiring, MenuFromTheToolDatabase) {
    menu_epites();
    QMenuBar *bar = main.menuBar();
    // The Admin menu asks for 4 and the level is 2, so one menu is left, although Admin has a bar
    // whose own jog is 1.
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "Fájl");
    QStringList bars;
    for (QAction *a : bar->actions()[0]->menu()->actions())
        bars << a->text();
    // Magas is missing because it asks for 3. The other two are ordered by number, 9 before 10;
    // menubar is a text column, and sorted as text '10' would come first.
    EXPECT_EQ(bars, QStringList({"Kilenc", "Tíz"}));
    EXPECT_TRUE(port.messages().empty());
    // Building the menu must close each cursor it opened, or a later routine would find it in the
    // shared registry.
    EXPECT_TRUE(cursor::registry().cursors().empty());
    // Chosen: the screen is not built yet, so it says so.
    bar->actions()[0]->menu()->actions()[0]->trigger();
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, ScreenRegistry::notAvailableText("alap"));
}

TEST_F(Wiring, LoginScriptsBindTheMachineName) {
    QStringList opened;
    // The name n is copied into each lambda because it changes with every turn of the loop, while
    // opened is shared by all of them.
    for (const char *n : {"alap", "hibak", "chat"})
        screens().setOpener(QString::fromLatin1(n), [&opened, n](const std::vector<Cell> &) { opened << n; });
    // The quote in the machine name would break a statement put together from plain text. The rows
    // for '*' and for this machine run by sorrend, 1 before 5. The row of masik has sorrend 0, so
    // chat would come first if the machine were not compared.
    login_script("gep'1", toolData(), parancs::defaultTargets());
    EXPECT_EQ(opened, QStringList({"alap", "hibak"}));
    EXPECT_FALSE(cursor::registry().isOpen("result"));
}

TEST_F(Wiring, CommandsReachTheManagersAndTheToolbar) {
    int handled = 0;
    setErrorHandler([&](const ErrorInfo &) { ++handled; return Reaction::CarryOn; });
    // No targets are passed, so the default ones are used and the command reaches the real
    // manager, which opens the table as the cursor cusers.
    EXPECT_TRUE(parancs::run("call catables.open_users", parancs::OnError::Handler));
    EXPECT_TRUE(cursor::registry().isOpen("cusers"));
    // One text carries two commands, and the upper-case names show that the call finds its manager
    // and table in any case.
    EXPECT_TRUE(parancs::run("call CATABLES.reindex_USERS; call catables.close_users", parancs::OnError::Handler));
    EXPECT_FALSE(cursor::registry().isOpen("cusers"));
    EXPECT_TRUE(parancs::run("call utils.create_toolbar", parancs::OnError::Handler));
    EXPECT_NE(tbar(), nullptr);
    EXPECT_EQ(main.toolBarArea(tbar()), Qt::TopToolBarArea);
    EXPECT_TRUE(parancs::run("call utils.dispose_toolbar", parancs::OnError::Handler));
    EXPECT_EQ(tbar(), nullptr);
    // The handler would also be told of an error raised inside a command, so zero means that no
    // command failed on the way.
    EXPECT_EQ(handled, 0);
}

} // namespace
