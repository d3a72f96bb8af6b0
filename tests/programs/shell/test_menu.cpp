// The menu builder and the login scripts over a tool database of the test's own rows.
#include "classes/errors.h"
#include "classes/globals.h"
#include "support/scriptedport.h"
#include "platform/value/error.h"
#include "programs/login_script.h"
#include "programs/menu_epites.h"

#include "app.h"
#include "fake_tool.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tez;

namespace {

Cell I(int v) { return Cell(std::int32_t(v)); }
Cell T(const char *v) { return Cell(v); }

// Values go by position: id, jog, menupad, prompt, hot key. A changed order here would put values
// into the wrong columns of menu_main.
std::vector<Cell> pad(int id, int jog, const char *name, const char *prompt, const char *key = "") {
    return {I(id), I(jog), T(name), T(prompt), T(key)};
}
std::vector<Cell> bar(int mainId, int jog, const char *num, const char *prompt,
                      const char *cmd = "open alap", const char *key = "", const char *icon = "") {
    // The counter runs on through the whole process, so each row gets its own id, but its value
    // depends on which tests ran before. No check should rely on it.
    static int id = 0;
    return {I(++id), I(mainId), I(jog), T(num), T(prompt), T(key), T(icon), T(cmd)};
}

// Stands in for the program's targets and notes what the commands ask for, in order. The functions
// it hands out capture this object, so it must outlive any menu or script run that uses them.
struct Recorder {
    QStringList log;
    parancs::Targets targets() {
        parancs::Targets t;
        t.openScreen = [this](const QString &s, const std::vector<Cell> &args) {
            // The call is noted before the throw below, so hibak appears in the log although it
            // fails. Of the arguments only the first is recorded.
            log << (args.empty() ? s : s + " " + QString::fromStdString(args[0].toString()));
            if (s == "hibak")
                throw AppError(0, "nem sikerült");
        };
        t.call = [this](const QString &o, const QString &op, const std::vector<Cell> &) { log << o + "." + op; };
        t.quit = [this] { log << "quit"; };
        return t;
    }
};

// Runs the builder over a menu bar, rows and targets of the test's own, so neither a main window
// nor a database is needed. The level is 2 unless a test changes it.
class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        globals().alk_jog = 2;
        setErrorHandler([this](const ErrorInfo &e) {
            handled << e.text;
            return Reaction::CarryOn;
        });
    }
    void TearDown() override {
        setErrorHandler(nullptr);
        resetGlobals();
    }
    void build() { menu_epites(menuBar, tool.data(), rec.targets()); }
    QStringList pads() const {
        QStringList out;
        for (QAction *a : menuBar.actions())
            out << a->text();
        return out;
    }
    QMenu *popup(int i) const { return menuBar.actions().at(i)->menu(); }
    static QStringList bars(QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions())
            out << a->text();
        return out;
    }

    // Comes before the menu bar because a widget needs the application to exist when it is
    // constructed.
    QApplication &app = testApp();
    ui::ScriptedPort port;
    ui::PortScope scope{port};
    QMenuBar menuBar;
    FakeTool tool;
    Recorder rec;
    QStringList handled;
};

TEST_F(Menu, LevelFilterAndPadsWithoutBars) {
    // With level 2 the pads with jog 1 and 2 stay and Admin with jog 3 goes. Its only bar has jog
    // 1 but disappears with it, since there is no popup left to hold it.
    tool.rows["menu_main"] = {pad(1, 1, "fajl", "Fájl"), pad(2, 3, "admin", "Admin"),
                              pad(3, 2, "jatek", "Játék")};
    tool.rows["menu_sub"] = {bar(1, 1, "1", "Névjegy"), bar(1, 3, "2", "Hibák"),
                             bar(2, 1, "1", "Alkalmazottak")};  // level 1 under a level 3 pad
    build();
    EXPECT_EQ(pads(), QStringList({"Fájl", "Játék"}));
    EXPECT_EQ(bars(popup(0)), QStringList({"Névjegy"}));
    EXPECT_TRUE(bars(popup(1)).isEmpty());  // a pad with no allowed bar: an empty popup
    EXPECT_EQ(popup(0)->objectName(), "fajl");
    EXPECT_TRUE(port.messages().empty());
    // The level reaches the statements as the program's own number.
    ASSERT_EQ(tool.statements.size(), 2);
    // The whole text is compared, so a change to the wording or the order clause of the builder's
    // statement has to be made here as well.
    EXPECT_EQ(tool.statements[0], "SELECT * FROM menu_main WHERE jog<=2 order by id");
    EXPECT_EQ(tool.statements[1], "SELECT * FROM menu_sub WHERE jog<=2 order by main_id, menubar");
    // Everything opened is closed again.
    EXPECT_TRUE(cursor::registry().cursors().empty());
    EXPECT_EQ(tool.closed.front(), "*");
}

TEST_F(Menu, BarsInNumericOrderAndPadsInIdOrder) {
    // Pad 5 is listed before pad 2, so the expected order cannot come from the order of the rows
    // as written here.
    tool.rows["menu_main"] = {pad(5, 1, "b", "Második"), pad(2, 1, "a", "Első")};
    // Sorted as text, these numbers would come out as 1, 10, 2, 9. The prompts expected below
    // follow 1, 2, 9, 10.
    tool.rows["menu_sub"] = {bar(2, 1, "1", "egy"), bar(2, 1, "10", "tíz"), bar(2, 1, "2", "kettő"),
                             bar(2, 1, "9", "kilenc"), bar(5, 1, "1", "másik")};
    build();
    EXPECT_EQ(pads(), QStringList({"Első", "Második"}));
    EXPECT_EQ(bars(popup(0)), QStringList({"egy", "kettő", "kilenc", "tíz"}));
    // Built again, the menu replaces the old one: its popups and their bars go.
    QPointer<QMenu> old = popup(0);
    build();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(pads(), QStringList({"Első", "Második"}));
}

TEST_F(Menu, KeysPicturesAndOneBadBarDoesNotStopTheOthers) {
    QTemporaryDir home;
    qputenv("TEZDESK_HOME", home.path().toLocal8Bit());
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(home.filePath("kep.png")));
    ASSERT_TRUE(QDir(home.path()).mkdir("kepek"));
    ASSERT_TRUE(img.save(home.filePath("kepek/masik.png")));
    // The mark before the letter is the stored notation for a hot key, and it becomes Qt's
    // ampersand in the pad's text.
    tool.rows["menu_main"] = {pad(1, 1, "fajl", "\\<Fájl", "Alt+F")};
    // Bars 3, 4 and 5 each fail for another reason: an unknown built-in picture, a missing file
    // and an unreadable key. Bar 7 stands third in the list but belongs last in the menu.
    tool.rows["menu_sub"] = {bar(1, 1, "1", "Beépített", "open alap", "Ctrl+K", "_SP_DialogOpenButton"),
                             bar(1, 1, "2", "Fájlból", "open alap", "", "kep.png"),
                             bar(1, 1, "7", "Mappából", "open alap", "", "kepek\\masik.png"),
                             bar(1, 1, "3", "Rossz kép", "open alap", "", "_nincsilyen"),
                             bar(1, 1, "4", "Hiányzó fájl", "open alap", "", "nincs.png"),
                             bar(1, 1, "5", "Rossz billentyű", "open alap", "Ctrl+Nincs"),
                             bar(1, 1, "6", "Utolsó")};
    build();
    // Cleared before the checks, because a failing ASSERT returns at once and would leave the
    // variable set for later tests.
    qunsetenv("TEZDESK_HOME");
    EXPECT_EQ(pads(), QStringList({"&Fájl"}));
    const auto actions = popup(0)->actions();
    // A bar whose key or picture fails is left out altogether, so four of the seven rows remain,
    // and each of the other three gives one message.
    EXPECT_EQ(bars(popup(0)), QStringList({"Beépített", "Fájlból", "Utolsó", "Mappából"}));
    EXPECT_FALSE(actions[0]->icon().isNull());
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence("Ctrl+K"));
    EXPECT_FALSE(actions[1]->icon().isNull());
    EXPECT_TRUE(actions[2]->icon().isNull());
    EXPECT_FALSE(actions[3]->icon().isNull());  // a Windows path from the program folder
    ASSERT_EQ(port.messages().size(), 3u);
    for (const auto &m : port.messages()) {
        EXPECT_TRUE(m.text.startsWith("Hiba a parancs végrehajtása közben: \n")) << m.text.toStdString();
        EXPECT_EQ(m.title, "HIBA");
        EXPECT_EQ(m.icon, ui::Icon::Exclamation);
    }
    EXPECT_TRUE(port.messages()[0].text.contains("_nincsilyen"));
}

// A picture is read from inside the program folder only: a row naming any other place (a
// file that exists there included) fails its bar's definition with the reason.
TEST_F(Menu, PicturesOutsideTheProgramFolderFailTheirBar) {
    QTemporaryDir root;
    // The program folder is one level below the temporary root, so kint.png is an existing,
    // readable image just outside it. Its refusal therefore cannot be put down to a missing file.
    const QString program = root.filePath("program");
    ASSERT_TRUE(QDir().mkpath(program + "/kepek"));
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(program + "/kepek/bent.png"));
    ASSERT_TRUE(img.save(root.filePath("kint.png")));
    qputenv("TEZDESK_HOME", program.toLocal8Bit());
    // The table of refused paths keeps bare pointers into these two byte arrays, so both must live
    // until the last comparison.
    const QByteArray outside = root.filePath("kint.png").toUtf8();
    const QByteArray windowsOutside = QByteArray(outside).replace('/', '\\');
    // The rows cover absolute paths, climbing out with either slash, also from a subfolder,
    // network shares, drive letters with and without a slash, a colon after a file name, and Qt's
    // resource prefix.
    const char *refused[] = {outside.constData(),  windowsOutside.constData(),
                             "..\\kint.png",       "../kint.png",
                             "kepek/../../kint.png", "kepek\\..\\..\\kint.png",
                             "\\\\gep\\megosztas\\kep.png", "//gep/megosztas/kep.png",
                             "C:\\kepek\\kep.png", "C:kep.png",
                             "kepek/bent.png:adat", ":/kepek/bent.png"};
    tool.rows["menu_main"] = {pad(1, 1, "fajl", "Fájl")};
    // One picture from inside the folder goes along, so the test would also notice a check that
    // refuses everything.
    std::vector<std::vector<Cell>> rows = {bar(1, 1, "1", "Bent", "open alap", "", "kepek\\bent.png")};
    for (const char *r : refused)
        rows.push_back(bar(1, 1, "2", "Kint", "open alap", "", r));
    tool.rows["menu_sub"] = rows;
    build();
    qunsetenv("TEZDESK_HOME");
    EXPECT_EQ(bars(popup(0)), QStringList({"Bent"}));
    EXPECT_FALSE(popup(0)->actions()[0]->icon().isNull());
    ASSERT_EQ(port.messages().size(), std::size(refused));
    for (size_t i = 0; i < std::size(refused); ++i) {
        const QString text = port.messages()[i].text;
        EXPECT_TRUE(text.startsWith("Hiba a parancs végrehajtása közben: \n")) << text.toStdString();
        // The message quotes the path exactly as the row has it, backslashes included, and not a
        // cleaned or resolved form.
        EXPECT_TRUE(text.endsWith("A kép csak a program mappájából tölthető be: " +
                                  QString::fromUtf8(refused[i])))
            << text.toStdString();
        EXPECT_EQ(port.messages()[i].title, "HIBA");
    }
}

TEST_F(Menu, ChosenBarRunsItsCommandAndABadCommandIsNotBound) {
    tool.rows["menu_main"] = {pad(1, 1, "fajl", "Fájl")};
    // The first row holds two commands separated by a semicolon, and the quoted text of the first
    // reaches the screen as a single argument.
    tool.rows["menu_sub"] = {bar(1, 1, "1", "Cuccok", "open cuccok 'where wItemID > 5'; call utils.show_toolbar"),
                             bar(1, 1, "2", "Rossz", "DO FORM alap"),
                             bar(1, 1, "3", "Hibás képernyő", "open hibak")};
    build();
    const auto actions = popup(0)->actions();
    // A command that cannot be parsed keeps its bar, disabled, unlike a bad key or picture, which
    // removes the bar.
    ASSERT_EQ(actions.size(), 3);
    actions[0]->trigger();
    EXPECT_EQ(rec.log, QStringList({"cuccok where wItemID > 5", "utils.show_toolbar"}));
    EXPECT_FALSE(actions[1]->isEnabled());
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_TRUE(port.messages()[0].text.contains("DO FORM alap"));
    // An error of a chosen bar's command goes to the error handler.
    actions[2]->trigger();
    EXPECT_EQ(handled, QStringList({"nem sikerült"}));
}

// Rows carried over from the earlier notation: "\-" draws a separator line, a prompt led by
// "\" a bar that is switched off and runs nothing; "\<" still marks the hot letter.
TEST_F(Menu, SeparatorsAndSwitchedOffBarsOfTheEarlierNotation) {
    tool.rows["menu_main"] = {pad(1, 1, "fajl", "Fájl")};
    tool.rows["menu_sub"] = {bar(1, 1, "1", "Névjegy"), bar(1, 1, "2", " \\- "),
                             bar(1, 1, "3", "\\Tiltott", "open hibak"),
                             bar(1, 1, "4", "\\<Kilépés", "quit")};
    build();
    const auto actions = popup(0)->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_FALSE(actions[0]->isSeparator());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Tiltott");
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(actions[3]->text(), "&Kilépés");
    EXPECT_TRUE(actions[3]->isEnabled());
    actions[2]->trigger();
    EXPECT_TRUE(rec.log.isEmpty());
    EXPECT_TRUE(port.messages().empty());
}

TEST_F(Menu, FailureMessagesLeaveTheMenuBarEmpty) {
    struct Case {
        const char *failing;
        bool noBars;
        const char *message;
    };
    for (const Case &c : {Case{"menu_main", false, "A főmenü nem építhető fel!"},
                          Case{"menu_sub", false, "A menüpontok nem építhetők fel!"},
                          Case{"", true, "A menü nem építhető fel!"}}) {
        SCOPED_TRACE(c.message);
        port.clear();
        tool.failing = QStringList{c.failing};
        tool.rows["menu_main"] = {pad(1, 1, "fajl", "Fájl")};
        // With noBars the row belongs to pad 9, which does not exist, so both queries deliver rows
        // and yet the menu ends up without a single bar.
        tool.rows["menu_sub"] = {bar(1, c.noBars ? 9 : 1, "1", "Névjegy")};
        // An old menu is put on the bar first, so finding it empty afterwards shows that a failed
        // build also removes what was there.
        menuBar.addMenu("régi");
        build();
        EXPECT_TRUE(menuBar.actions().isEmpty());
        ASSERT_EQ(port.messages().size(), 1u);
        EXPECT_EQ(port.messages()[0].text, c.message);
        EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
        EXPECT_EQ(port.messages()[0].title, "");
        EXPECT_TRUE(cursor::registry().cursors().empty());
    }
}

TEST(MenuNotation, KeysPromptsAndBuiltInPictures) {
    testApp();
    struct K { const char *text; const char *portable; };  // portable "": refused
    for (const K &k : {K{"Ctrl+F", "Ctrl+F"}, K{"CTRL+F", "Ctrl+F"}, K{" alt+x ", "Alt+X"},
                       K{"Ctrl+Shift+F1", "Ctrl+Shift+F1"}, K{"F5", "F5"}, K{"Ctrl+Nincs", ""},
                       K{"", ""}}) {
        SCOPED_TRACE(k.text);
        const auto key = menuKey(k.text);
        // A refused key gives a null QString here, and Qt treats that as equal to the empty text
        // in the table.
        EXPECT_EQ(key ? key->toString(QKeySequence::PortableText) : QString(), k.portable);
    }
    // The ends are trimmed, the hot key mark becomes an ampersand, and the literal ampersand is
    // doubled so that Qt shows it and does not take it for a second mark.
    EXPECT_EQ(menuPrompt(" \\<Fájl & más "), "&Fájl && más");
    EXPECT_EQ(menuPrompt(" &Fiókok "), "&Fiókok");  // Qt's notation stays as it is
    EXPECT_EQ(menuPrompt("Mentés && kilépés"), "Mentés && kilépés");
    // A built-in picture is an underscore followed by a name: either that of Qt's standard pixmap
    // or a short lower-case form. The underscore alone names nothing.
    EXPECT_TRUE(menuPicture("_SP_TrashIcon").has_value());
    EXPECT_TRUE(menuPicture("_trashicon").has_value());
    EXPECT_FALSE(menuPicture("_").has_value());
    EXPECT_FALSE(menuPicture("").has_value());
}

// ---- Login scripts -------------------------------------------------------------------------

std::vector<Cell> script(const char *machine, int sorrend, const char *cmd) {
    // A machine of * marks a row meant for every workstation, and sorrend orders the rows of one
    // machine.
    return {T(machine), I(sorrend), T(cmd)};
}

TEST(LoginScript, OwnRowsFirstTiesInServerOrderFailuresIgnored) {
    testApp();
    ui::ScriptedPort port;
    ui::PortScope scope(port);
    int handled = 0;
    setErrorHandler([&](const ErrorInfo &) { ++handled; return Reaction::CarryOn; });
    FakeTool tool;
    tool.rows["login_script"] = {
        script("*", 0, "open szornyek"),
        script("gep'1", 9, "open valtozasok"),
        script("gep'1", 1, "open hibak; open alap"),  // its first command fails
        script("masik", 0, "open chat"),
        script("*", 0, "nem parancs"),                // refused, ignored
        script("*", 0, "open parameterek"),
        script("gep'1", 1, "open fiokok"),
    };
    Recorder rec;
    login_script("gep'1", tool.data(), rec.targets());
    // hibak is in the log because the recorder notes it before throwing. That alap follows shows
    // that a failing command does not end its script, and the refused row leaves no trace.
    EXPECT_EQ(rec.log, QStringList({"hibak", "alap", "fiokok", "valtozasok", "szornyek", "parameterek"}));
    // Unlike a chosen menu bar, a login script keeps its failures to itself: neither the error
    // handler nor a message box hears of them.
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(port.messages().empty());
    // The machine name travels as a parameter, never in the statement.
    ASSERT_EQ(tool.statements.size(), 2);
    // The apostrophe in the name would end a quoted literal early if it were pasted into the text.
    // As a parameter it arrives unchanged, first the machine's own name and then * for the common
    // rows.
    EXPECT_FALSE(tool.statements[0].contains("gep"));
    EXPECT_TRUE(tool.statements[0].contains("?"));
    EXPECT_EQ(tool.params[0], std::vector<Cell>{T("gep'1")});
    EXPECT_EQ(tool.params[1], std::vector<Cell>{T("*")});
    EXPECT_EQ(tool.closed, QStringList({"result", "result"}));
    // The handler counts into a local variable, so it is removed before that goes out of scope.
    setErrorHandler(nullptr);
}

TEST(LoginScript, AFailingOwnQueryStillRunsTheCommonRows) {
    testApp();
    FakeTool tool;
    tool.rows["login_script"] = {script("*", 0, "open alap")};
    Recorder rec;
    login_script("sehol", tool.data(), rec.targets());  // no rows of its own
    EXPECT_EQ(rec.log, QStringList({"alap"}));
    // The identity has the machine name before the # and its spaces. Only that part is matched
    // against the rows, and a text without the separator is taken whole.
    EXPECT_EQ(machineNameOf("GEP1 # jozsi"), "GEP1");
    EXPECT_EQ(machineNameOf("GEP1"), "GEP1");
}

} // namespace
