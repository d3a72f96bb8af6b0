// The shell over the embedded demo as buildDemo leaves it: its menu rows and login scripts
// are stored commands the program runs, the menu they build for each access level, and the
// demo's staff member logging in through the login dialog.
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/screens.h"
#include "controls/mainwindow.h"
#include "controls/mytoolbar.h"
#include "embedded/demo.h"
#include "embedded/standins.h"
#include "forms/belepes.h"
#include "platform/ado/connection.h"
#include "support/scriptedport.h"
#include "programs/login_script.h"
#include "programs/menu_epites.h"
#include "programs/parancs.h"

#include "app.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace tez;

namespace {

// Both statics are built on the first call and shared by every test of the process, so rows one
// test writes are still there for the next. The folder is declared first because the build writes
// into it, and being destroyed last it outlives the result that points at its files.
const embedded::DemoResult &demo() {
    static QTemporaryDir dir;
    static const embedded::DemoResult built = embedded::buildDemo(dir.filePath("demo"));
    return built;
}

// Rows of the demo's tool database, read past the program's own layers.
ado::Recordset toolRows(const std::string &sql, const std::vector<Cell> &args = {}) {
    // A separate connection for each call, so the expected values do not come through
    // globals().poconn, the connection the tested programs use.
    ado::Connection c;
    c.open(embedded::connectionString(demo().files, embedded::Catalog::Tool));
    return c.query(sql, args);
}

// A null cell gives a null QString, for which isEmpty() holds just as for a blank cell. Trimming
// makes column padding irrelevant to the comparisons.
QString text(const ado::Recordset &r, std::size_t row, const char *column) {
    const Cell &v = r.at(row, column);
    return v.isNull() ? QString() : QString::fromStdString(v.toString()).trimmed();
}

// A cell without an integer value counts as 0, so a row with a null jog would pass every level
// filter below.
int number(const ado::Recordset &r, std::size_t row, const char *column) {
    return int(r.at(row, column).toInt64().value_or(0));
}

// What menu_epites should build from the demo's rows for a level: the pads' prompts in id
// order, each with its bars' prompts in numeric menubar order.
using MenuShape = std::vector<std::pair<QString, QStringList>>;

// Works the menu out again without the builder's own statements: all rows are read and the level
// is applied here. At level 2, rows with jog 1 and 2 stay and a row with jog 3 goes.
MenuShape expectedMenu(int level) {
    const ado::Recordset pads = toolRows("SELECT id, jog, nev FROM menu_main ORDER BY id");
    const ado::Recordset bars = toolRows("SELECT main_id, jog, menubar, nev FROM menu_sub");
    MenuShape out;
    for (std::size_t p = 0; p < pads.rowCount(); ++p) {
        // Skipping the pad skips its bars too, even those whose own jog would be low enough.
        if (number(pads, p, "jog") > level)
            continue;
        std::vector<std::pair<int, QString>> own;
        for (std::size_t b = 0; b < bars.rowCount(); ++b)
            if (number(bars, b, "main_id") == number(pads, p, "id") && number(bars, b, "jog") <= level)
                own.emplace_back(text(bars, b, "menubar").toInt(), menuPrompt(text(bars, b, "nev")));
        // menubar is text in the table, so the order is taken from its number: 2, 9, 10, where
        // text order would give 10, 2, 9. The stable sort leaves bars with equal numbers in the
        // order the query returned them.
        std::stable_sort(own.begin(), own.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList prompts;
        for (const auto &o : own)
            prompts << o.second;
        // A pad left without bars still gets its entry, with an empty list, because the builder
        // keeps such pads as empty popups.
        out.emplace_back(menuPrompt(text(pads, p, "nev")), prompts);
    }
    return out;
}

// Reads the live menu bar into the shape expectedMenu returns, so the two compare with ==. Each
// action of the bar must carry a popup, since menu() is followed without a check.
MenuShape builtMenu(QMenuBar &bar) {
    MenuShape out;
    for (QAction *pad : bar.actions()) {
        QStringList prompts;
        for (QAction *a : pad->menu()->actions())
            prompts << a->text();
        out.emplace_back(pad->text(), prompts);
    }
    return out;
}

// Puts the program's global state over the demo database for one test and takes it down again.
// Message boxes and dialogs go to the scripted port, and reported errors collect in handled, so a
// test can demand that both stay empty.
class Demo : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobals();
        // Picture files named by the menu rows are looked up under this folder, so it has to be
        // set before a test builds the menu.
        qputenv("TEZDESK_HOME", demo().files.folder.toLocal8Bit());
        globals().poconn->open(embedded::toolConnectionString(demo().files));
        embedded::registerStandIns(*globals().poconn, catalog::Database::Tool);
        createTableManagers();
        setMainWindow(&main);
        setErrorHandler([this](const ErrorInfo &e) {
            handled << e.text;
            return Reaction::CarryOn;
        });
    }
    void TearDown() override {
        // The main window and the error handler both point into this fixture, so they are
        // withdrawn before its members are destroyed.
        setMainWindow(nullptr);
        setErrorHandler(nullptr);
        qunsetenv("TEZDESK_HOME");
        resetGlobals();
    }
    // Members are initialised in this order, and a QMainWindow can only be created once the
    // application exists. Likewise the scope follows the port it refers to and is destroyed before
    // it.
    QApplication &app = testApp();
    QMainWindow main;
    ui::ScriptedPort port;
    ui::PortScope scope{port};
    QStringList handled;
};

TEST_F(Demo, EveryStoredCommandIsInTheLanguageAndNamesKnownScreens) {
    QStringList opened;
    auto check = [&](const QString &where, const QString &command) {
        SCOPED_TRACE((where + ": " + command).toStdString());
        const parancs::Parsed p = parancs::parse(command);
        // An ASSERT inside the lambda returns from the lambda only, so one bad row is reported and
        // the remaining rows are still checked.
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        EXPECT_FALSE(p.commands.empty());
        for (const parancs::Command &c : p.commands)
            if (c.kind == parancs::Command::Kind::Open) {
                EXPECT_NE(screens().find(c.target), nullptr);
                opened << c.target;
            }
    };
    const ado::Recordset bars = toolRows("SELECT nev, parancs FROM menu_sub");
    // Without this an empty table would let the loop pass with nothing checked. The scripts below
    // have the same guard.
    ASSERT_GT(bars.rowCount(), 0u);
    for (std::size_t r = 0; r < bars.rowCount(); ++r)
        check("menu_sub " + text(bars, r, "nev"), text(bars, r, "parancs"));
    const ado::Recordset scripts = toolRows("SELECT computername, parancs FROM login_script");
    ASSERT_GT(scripts.rowCount(), 0u);
    for (std::size_t r = 0; r < scripts.rowCount(); ++r)
        check("login_script " + text(scripts, r, "computername"), text(scripts, r, "parancs"));
    // The screens that only stored commands reach are all on the demo's menu.
    for (const char *s : {"alap", "jelszo_modositas", "alkalmazott_kezeles", "valtozasok", "hibak",
                          "parameterek", "szornyek", "kereskedok", "chat", "sql_connection",
                          "karakterek", "cuccok", "fiokok"})
        EXPECT_TRUE(opened.contains(QString::fromLatin1(s))) << s;
}

TEST_F(Demo, MenuOfEachLevel) {
    const int total = int(toolRows("SELECT * FROM menu_sub").rowCount());
    // All levels build into the same main window, so each pass also shows that the previous
    // level's menu was replaced and not added to.
    for (int level : {embedded::kAdminLevel, 4, 2, 1}) {
        SCOPED_TRACE(level);
        port.clear();
        handled.clear();
        globals().alk_jog = level;
        menu_epites();
        QMenuBar &bar = *main.menuBar();
        const MenuShape expected = expectedMenu(level);
        EXPECT_EQ(builtMenu(bar), expected);
        // No key, picture or command of the demo's rows fails to translate.
        EXPECT_TRUE(port.messages().empty()) << port.messages().front().text.toStdString();
        EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
        int built = 0;
        for (QAction *pad : bar.actions())
            for (QAction *a : pad->menu()->actions()) {
                ++built;
                // A command the parser refuses leaves its bar in the menu but disabled, so an
                // enabled bar means its command was bound.
                EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
            }
        // Levels 4 and 2 rest on the comparison with expectedMenu alone. Level 1 must miss at
        // least one bar, which shows that the demo's rows really exercise the filter.
        if (level == embedded::kAdminLevel) {
            EXPECT_EQ(built, total);  // the highest level gets every bar
        } else if (level == 1) {
            EXPECT_LT(built, total);
        }
    }
}

TEST_F(Demo, KeysAndPicturesOfTheBars) {
    globals().alk_jog = embedded::kAdminLevel;
    menu_epites();
    const ado::Recordset bars = toolRows("SELECT main_id, menubar, billentyu, ikon FROM menu_sub");
    const ado::Recordset pads = toolRows("SELECT id, menupad FROM menu_main");
    // Bars refer to their pad by id, while the built actions are named after the pad's menupad, so
    // the ids are mapped to names first.
    std::map<int, QString> padName;
    for (std::size_t p = 0; p < pads.rowCount(); ++p)
        padName[number(pads, p, "id")] = text(pads, p, "menupad");
    int pictures = 0;
    for (std::size_t b = 0; b < bars.rowCount(); ++b) {
        // A bar's action is found by its object name, pad name and bar number joined by an
        // underscore: bar 1 of a pad called fajl would be fajl_1.
        const QString name = padName[number(bars, b, "main_id")] + "_" + text(bars, b, "menubar");
        SCOPED_TRACE(name.toStdString());
        auto *a = main.menuBar()->findChild<QAction *>(name);
        ASSERT_NE(a, nullptr);
        const QString key = text(bars, b, "billentyu");
        EXPECT_EQ(a->shortcut(), key.isEmpty() ? QKeySequence() : QKeySequence(key));
        // Compares both ways: a named picture must have loaded, and a bar without one must have no
        // icon.
        EXPECT_EQ(a->icon().isNull(), text(bars, b, "ikon").isEmpty());
        pictures += text(bars, b, "ikon").isEmpty() ? 0 : 1;
    }
    // Guards the icon comparison, which would also hold if no row named a picture.
    EXPECT_GT(pictures, 0);
}

TEST_F(Demo, PadHotKeysOpenTheirPads) {
    globals().alk_jog = embedded::kAdminLevel;
    menu_epites();
    main.show();
    main.activateWindow();
    // Qt delivers shortcuts to the active window only, so the key clicks below would do nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const ado::Recordset pads = toolRows("SELECT menupad, billentyu FROM menu_main ORDER BY id");
    for (std::size_t p = 0; p < pads.rowCount(); ++p) {
        const QKeySequence key(text(pads, p, "billentyu"));
        SCOPED_TRACE(key.toString().toStdString());
        ASSERT_FALSE(key.isEmpty());
        auto *menu = main.menuBar()->findChild<QMenu *>(text(pads, p, "menupad"));
        ASSERT_NE(menu, nullptr);
        // The prompt marks the same letter, as Qt shows it.
        EXPECT_EQ(QKeySequence::mnemonic(menu->title()), key);
        // Only the first combination of the sequence is sent, which is the whole key for a single
        // chord such as Alt+F.
        QTest::keyClick(&main, key[0].key(), key[0].keyboardModifiers());
        EXPECT_EQ(main.menuBar()->activeAction(), menu->menuAction());
        // An open popup would take the next key click itself, so it is closed, and the active
        // action is reset so that the next pad's check cannot pass on a leftover.
        if (QMenu *open = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            open->close();
        main.menuBar()->setActiveAction(nullptr);
    }
    // A bar's hot key runs its command with the popup closed: Ctrl+Q is the demo's quit.
    int quits = 0;
    // The handler stands in for ending the program and counts the requests. It refers to a local
    // variable, so it must be removed before the test returns.
    setQuitHandler([&] { ++quits; });
    QTest::keyClick(&main, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    setQuitHandler(nullptr);
}

TEST_F(Demo, LoginScriptsOfAWorkstationAndOfEveryOne) {
    QStringList opened;
    // Replaces the screen's opener, so a script that opens alap leaves a note here and creates no
    // form.
    screens().setOpener("alap", [&](const std::vector<Cell> &) { opened << "alap"; });
    login_script("PELDA-GEP", toolData(), parancs::defaultTargets());
    EXPECT_EQ(opened, QStringList({"alap"}));
    // The list is not cleared between the runs. That it still holds one entry shows the alap came
    // from a row of PELDA-GEP and not from one that applies to every machine.
    login_script("MAS-GEP", toolData(), parancs::defaultTargets());
    EXPECT_EQ(opened, QStringList({"alap"}));
    EXPECT_TRUE(port.messages().empty());
    EXPECT_TRUE(handled.isEmpty());
    screens().clearOpener("alap");
}

TEST_F(Demo, TheStaffMemberLogsInAndTheLoginIsReported) {
    struct Case {
        const char *name;
        QString password;
        bool accepted;
    };
    globals().verzioszam = "1.0.0";
    // The refused case comes first, while the globals are still as SetUp reset them, so the zeros
    // expected after it mean that nothing was filled in. The second case shows that spaces around
    // the password are ignored.
    for (const Case &c : {Case{"wrong password", "nem" + demo().adminPassword, false},
                          Case{"the printed password, padded", "  " + demo().adminPassword + " ", true}}) {
        SCOPED_TRACE(c.name);
        // The demo database is shared and other tests log in too, so reports are counted relative
        // to this number.
        const std::size_t before = toolRows("SELECT * FROM login_to").rowCount();
        // The port calls this in place of the modal loop, with the dialog run_belepes shows. The
        // cast relies on that being the login dialog.
        port.onModal([&](QDialog &d) {
            auto &b = static_cast<belepes &>(d);
            b.txtID->setText(demo().adminLogin);
            b.txtPassword->setText(c.password);
            // Return in the password field submits the login. An accepted one hides the dialog,
            // while a refused one leaves it open, so it has to be closed for the call to end.
            QTest::keyClick(b.txtPassword, Qt::Key_Return);
            if (b.isVisible())
                b.close();  // the close box
            return d.result();
        });
        EXPECT_EQ(run_belepes(), c.accepted);
        EXPECT_EQ(globals().kulcs_rendben, c.accepted);
        EXPECT_EQ(globals().alk_kod, c.accepted ? 1 : 0);
        EXPECT_EQ(globals().alk_jog, c.accepted ? embedded::kAdminLevel : 0);
        const ado::Recordset reports = toolRows("SELECT * FROM login_to ORDER BY id");
        // An accepted login adds exactly one report and a refused one adds none. As the rows are
        // ordered by id, the new report is the last.
        ASSERT_EQ(reports.rowCount(), before + (c.accepted ? 1 : 0));
        if (c.accepted) {
            const std::size_t last = reports.rowCount() - 1;
            EXPECT_EQ(text(reports, last, "gep_nev"), workstationIdentity().trimmed());
            EXPECT_EQ(text(reports, last, "verzio"), "1.0.0");
            EXPECT_EQ(number(reports, last, "alk_kod"), 1);
            EXPECT_EQ(number(reports, last, "alk_jog"), embedded::kAdminLevel);
            const Cell &aktiv = reports.at(last, "aktiv");
            // The flag may come back as a boolean or as a number, and either form of true is
            // accepted.
            EXPECT_TRUE(aktiv.type() == CellType::Bool ? aktiv.boolean() : aktiv.toInt64() == 1);
        }
        EXPECT_TRUE(port.messages().empty());
    }
}

// Start-up's steps from the login on, over the demo: the staff member logs in, gets the menu
// of their level, the login scripts run, the toolbar docks at the top and its Kilépés ends
// the program through the quit seam.
TEST_F(Demo, FromTheLoginToTheToolbarsQuit) {
    int quits = 0;
    setQuitHandler([&] { ++quits; });
    port.onModal([](QDialog &d) {
        auto &b = static_cast<belepes &>(d);
        b.txtID->setText(demo().adminLogin);
        b.txtPassword->setText(demo().adminPassword);
        QTest::keyClick(b.txtPassword, Qt::Key_Return);
        return d.result();
    });
    // Stops here on failure, since the menu below takes its level from the globals the login
    // fills. No level is set by hand in this test.
    ASSERT_TRUE(run_belepes());
    menu_epites();
    login_script();
    create_toolbar();
    EXPECT_EQ(builtMenu(*main.menuBar()), expectedMenu(embedded::kAdminLevel));
    ASSERT_NE(tbar(), nullptr);
    EXPECT_EQ(main.toolBarArea(tbar()), Qt::TopToolBarArea);
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
    tbar()->cmdKilepes->click();
    EXPECT_EQ(quits, 1);
    // The toolbar is docked in the fixture's main window, so it is disposed of while that window
    // still exists.
    dispose_toolbar();
    setQuitHandler(nullptr);
}

} // namespace
