// The login dialog, as a table of what the staff member does and what follows.
#include "common/widgets.h"

#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/md5.h"
#include "forms/belepes.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"
#include "support/scriptedport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tez;

namespace {

// Made at the first call and kept until the process ends. QApplication holds on to argc and argv,
// so these are static as well.
QApplication &testApp() {
    static int argc = 1;
    static char name[] = "test_belepes";
    static char *argv[] = {name, nullptr};
    static QApplication *a = new QApplication(argc, argv);
    return *a;
}

// The staff rows: the tool database as open_users leaves it.
struct Staff {
    // Counters of the callbacks below; the tests use them to show that the rows are opened and
    // closed once and the login is reported once.
    int opened = 0, closed = 0, logins = 0;
    bool loginThrows = false;
    // The callbacks keep a pointer to this object, so a Staff must be declared before the dialog
    // that uses it and outlive it.
    belepes::Data data() {
        belepes::Data d;
        d.openUsers = [this] {
            ++opened;
            auto &c = cursor::registry().open(
                "cusers", "user_id I, login_id V(50), password_hash V(32), access_level I, full_name V(50)");
            c.beginLoad();
            struct Row { int id; const char *login; const char *pw; int level; };
            // Loaded out of login_id order on purpose; one hash stored in capitals.
            for (const Row &r : {Row{3, "tiltott", "pw", 0}, Row{2, "gm", "gm pw", 2}, Row{1, "admin", "titok", 5}}) {
                QString hash = cmd5::digest(QString::fromUtf8(r.pw));
                if (r.id == 2) hash = hash.toUpper();
                const Cell row[] = {Cell(std::int32_t(r.id)), Cell(r.login), Cell(hash.toStdString()),
                                    Cell(std::int32_t(r.level)), Cell("")};
                c.loadRow(row);
            }
            c.endLoad();
        };
        // Closes the cursor for real as well as counting, so a missing call would also show in the
        // registry.
        d.closeUsers = [this] {
            ++closed;
            cursor::registry().close("cusers");
        };
        d.login = [this] {
            // Counted before the throw, so a failing report still counts as sent.
            ++logins;
            if (loginThrows) throw std::runtime_error("no server");
        };
        return d;
    }
};

// Delivers the press straight to the widget and returns when it has been handled; neither focus
// nor an active window is needed.
void key(QWidget *w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

struct Case {
    const char *name;
    // A null user name leaves the box untouched, while "" clears it; the two are different cases
    // in the table.
    std::vector<std::pair<const char *, const char *>> typed;  // (user name, password) in turn
    const char *finish;      // "enter", "esc", "close"
    bool accepted;           // kulcs_rendben afterwards
    int alkKod;
    bool closed;             // the dialog closed
    int logins;              // login reports sent
    bool quit;               // the program was ended
    bool blockedMessage;
};

// The password is judged as it is typed, before the closing key: a second pair can change an
// earlier acceptance, and Esc after a right password still reports the login. Esc also ends the
// program, accepted or not, which the close box does not. With no name, "titok" is tried on the
// first row by login_id, admin, although that row was loaded last.
const Case kCases[] = {
    {"right password, Enter", {{"admin", "titok"}}, "enter", true, 1, true, 1, false, false},
    {"wrong password, Enter does not close", {{"admin", "rossz"}}, "enter", false, 0, false, 0, false, false},
    {"padded input", {{"  admin ", "  titok  "}}, "enter", true, 1, true, 1, false, false},
    {"digest compared without regard to case", {{"gm", "gm pw"}}, "enter", true, 2, true, 1, false, false},
    {"blocked member", {{"tiltott", "pw"}}, "enter", false, 0, false, 0, false, true},
    {"unknown name", {{"senki", "titok"}}, "enter", false, 0, false, 0, false, false},
    {"name case counts", {{"Admin", "titok"}}, "enter", false, 0, false, 0, false, false},
    {"no user name: the first row in login_id order", {{nullptr, "titok"}}, "enter", true, 1, true, 1, false, false},
    {"name cleared after acceptance keeps it", {{"admin", "titok"}, {"", "gm pw"}}, "enter", true, 1, true, 1, false, false},
    {"another member's password replaces it", {{"admin", "titok"}, {"gm", "gm pw"}}, "enter", true, 2, true, 1, false, false},
    {"Esc before acceptance", {{"admin", "rossz"}}, "esc", false, 0, true, 0, true, false},
    {"Esc after acceptance", {{"admin", "titok"}}, "esc", true, 1, true, 1, true, false},
    {"close box before acceptance", {{"admin", ""}}, "close", false, 0, true, 0, false, false},
    {"close box after acceptance", {{"admin", "titok"}}, "close", true, 1, true, 1, false, false},
};

TEST(Belepes, TableOfLogins) {
    testApp();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The accepted flag and the staff number live in the globals, so a login from one case
        // would otherwise show in the next.
        resetGlobals();
        ui::ScriptedPort port;
        ui::PortScope scope(port);
        int quits = 0;
        // The handler refers to the local counter and must be removed before the counter goes, at
        // the end of the round.
        setQuitHandler([&] { ++quits; });
        Staff staff;
        {
            belepes dlg(staff.data());
            dlg.show();
            EXPECT_EQ(dlg.windowTitle(), "Belépés");
            EXPECT_EQ(dlg.txtPassword->echoMode(), QLineEdit::Password);
            EXPECT_FALSE(dlg.cmdKilepes->isVisible());
            for (auto [user, pw] : c.typed) {
                if (user) dlg.txtID->setText(QString::fromUtf8(user));
                dlg.txtPassword->setText(QString::fromUtf8(pw));
            }
            const QString how = QString::fromLatin1(c.finish);
            if (how == "enter")
                key(dlg.txtPassword, Qt::Key_Return);
            else if (how == "esc")
                key(dlg.txtID, Qt::Key_Escape);
            else
                dlg.close();
            EXPECT_EQ(!dlg.isVisible(), c.closed);
            EXPECT_EQ(globals().kulcs_rendben, c.accepted);
            EXPECT_EQ(globals().alk_kod, c.alkKod);
            EXPECT_EQ(staff.logins, c.logins);
            EXPECT_EQ(quits, c.quit ? 1 : 0);
            // A closing dialog closes the rows at once. One that stays open, as after a wrong
            // password, closes them only when it is destroyed; the check after the block covers
            // that.
            if (c.closed) {
                EXPECT_EQ(staff.closed, 1);
            }
            EXPECT_EQ(port.messages().size(), c.blockedMessage ? 1u : 0u);
            if (c.blockedMessage) {
                EXPECT_EQ(port.messages()[0].text, "A felhasználó le van tiltva.");
                EXPECT_EQ(port.messages()[0].title, "HIBA");
                EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
            }
        }
        // However it ended, the staff rows are closed once and no report is sent twice.
        EXPECT_EQ(staff.opened, 1);
        EXPECT_EQ(staff.closed, 1);
        EXPECT_EQ(staff.logins, c.logins);
        EXPECT_FALSE(cursor::registry().isOpen("cusers"));
        setQuitHandler(nullptr);
    }
    resetGlobals();
}

// The dialog shown over the staff rows, with the scripted port.
class Shown : public ::testing::Test {
protected:
    ~Shown() override { resetGlobals(); }
    QApplication &app = testApp();
    // Members are made in the order they are declared, and this relies on it: the application,
    // then clean globals, the port and its scope, the staff rows, and the dialog last.
    bool fresh = (resetGlobals(), true);  // fresh globals before the dialog is made
    ui::ScriptedPort port;
    ui::PortScope scope{port};
    Staff staff;
    belepes dlg{staff.data()};
};

TEST_F(Shown, EnterMovesOnUntilAPasswordIsAccepted) {
    dlg.show();
    dlg.activateWindow();
    // Without an active window focusWidget() is null, and the check of where Enter moved the focus
    // would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.txtID->setFocus();
    dlg.txtID->setText("admin");
    QTest::keyClick(dlg.txtID, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.txtPassword);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClicks(dlg.txtPassword, "titok");
    QTest::keyClick(dlg.txtPassword, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(staff.logins, 1);
    resetGlobals();
}

TEST(Belepes, LevelSetAndAFailingReportIgnored) {
    testApp();
    resetGlobals();
    ui::ScriptedPort port;
    ui::PortScope scope(port);
    Staff staff;
    staff.loginThrows = true;
    port.onModal([](QDialog &d) {
        auto &b = static_cast<belepes &>(d);
        b.txtID->setText("gm");
        b.txtPassword->setText("gm pw");
        // Key_Enter is the key of the number pad; the other tests send Key_Return.
        key(b.txtPassword, Qt::Key_Enter);
        return d.result();
    });
    // True although the report throws: a failed report must not keep the member out.
    EXPECT_TRUE(run_belepes(staff.data()));
    EXPECT_EQ(globals().alk_jog, 2);
    EXPECT_EQ(globals().alk_kod, 2);
    EXPECT_EQ(staff.logins, 1);
    resetGlobals();
}

TEST(Belepes, OverTheToolDatabase) {
    testApp();
    resetGlobals();
    QTemporaryDir dir;
    const std::string cs = "Provider=SQLite;Data Source=" + dir.filePath("tezdesk.db").toStdString();
    {
        ado::Connection build;
        ado::OpenOptions o;
        o.createSqliteFile = true;
        build.open(cs, o);
        build.execute("create table users (user_id integer, login_id varchar(50), password_hash varchar(32), "
                      "access_level integer, full_name varchar(50))");
        build.execute("insert into users values (7, 'jozsi', ?, 3, 'Józsi')",
                      {Cell(cmd5::digest("Jelszó1").toStdString())});
    }
    // Opened before the table managers are made, so that the database is there when the dialog
    // loads its rows.
    globals().poconn->open(cs);
    createTableManagers();
    ui::ScriptedPort port;
    ui::PortScope scope(port);
    {
        // Made without callbacks, so it works on the real users table through the managers created
        // above.
        belepes dlg;
        dlg.show();
        EXPECT_TRUE(cursor::registry().isOpen("cusers"));
        dlg.txtID->setText("jozsi");
        // The blanks are trimmed before the digest is taken; the accented letter must give the
        // same digest here as in the stored row.
        dlg.txtPassword->setText(" Jelszó1 ");
        key(dlg.txtPassword, Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_TRUE(globals().kulcs_rendben);
    EXPECT_EQ(globals().alk_kod, 7);
    EXPECT_EQ(globals().alk_jog, 3);
    EXPECT_FALSE(cursor::registry().isOpen("cusers"));
    // The login report has no procedure to reach here; its failure is not shown.
    EXPECT_TRUE(port.messages().empty());
    resetGlobals();
}

TEST_F(Shown, ALongUserNameAndATwelveCharacterPasswordAreReadWhole) {
    dlg.show();
    EXPECT_EQ(dlg.Label1->text(), QStringLiteral("Felhasználói név:"));
    EXPECT_EQ(dlg.Label2->text(), QStringLiteral("Jelszó:"));
    struct Case { QLineEdit *field; QString text; };
    // A name of 23 characters and a password of 12: both boxes must be wide enough that the start
    // does not scroll out of view.
    for (const Case &c : {Case{dlg.txtID, QStringLiteral("kovacs.bela.jatekmester")},
                          Case{dlg.txtPassword, QStringLiteral("Mm0Ww1Mm2Ww3")}}) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        c.field->setText(c.text);  // the text cursor at its end, as after typing
        EXPECT_TRUE(testqt::showsFromStart(*c.field));
    }
    // Nor are the labels beside them cut.
    for (const QLabel *l : {static_cast<QLabel *>(dlg.Label1), static_cast<QLabel *>(dlg.Label2)})
        EXPECT_GE(l->width(), l->sizeHint().width());
}

} // namespace
