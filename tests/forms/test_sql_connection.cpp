#include "common/widgets.h"

#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/settings.h"
#include "controls/mytoolbar.h"
#include "forms/sql_connection.h"
#include "platform/ado/connstring.h"
#include "platform/protect/protect.h"
#include "support/scriptedport.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace tez;

namespace {

TEZ_TEST_QAPPLICATION("test_sql_connection");

// The scripted port answering message boxes with OK; a modal dialog is shown and runs the
// test's script, and is closed with Esc's result when the script left it open.
class DialogPort : public ui::ScriptedPort {
public:
    // Kept from one run to the next until a test assigns another. The scripts capture the test's
    // local variables by reference, so none may run after those have gone out of scope.
    std::function<void(QDialog &)> script;
    // Shows whether a dialog came up at all. Checks inside a script prove nothing if the script
    // never ran, so the tests look at this count as well.
    int modals = 0;

    DialogPort() {
        onModal([this](QDialog &dialog) {
            ++modals;
            dialog.show();
            if (script)
                script(dialog);
            // Without this a script that merely looks at the fields would leave the dialog open
            // when the port returns. After a save the dialog is already hidden and keeps its
            // Accepted result.
            if (dialog.isVisible())
                dialog.reject();
            return dialog.result();
        });
    }
    // The texts of the message boxes shown so far.
    QStringList said() const {
        QStringList out;
        for (const auto &m : messages())
            out << m.text;
        return out;
    }
};

QByteArray readFile(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // ASSERT_TRUE returns from the function it stands in, which is why this helper is void. The
    // calling test records the failure but runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The object names are what ties the tests to the dialog. A renamed field gives a null pointer
// here, and the tests use the result without checking it.
QLineEdit *edit(QDialog &d, const char *name) { return d.findChild<QLineEdit *>(name); }
QPushButton *button(QDialog &d, const char *name) { return d.findChild<QPushButton *>(name); }

// The password holds a semicolon without braces around it, so a plain split at each semicolon
// would cut it in two. The save test expects it back whole in its field.
const QString kSqlcs =
    QStringLiteral("Provider=SQLNCLI11;Uid=tezuser;Pwd=Titok;1;Initial Catalog=tezdesk;Data Source=db.local,1433");

class SqlConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobals();
        qputenv("TEZDESK_HOME", QFile::encodeName(dir.path()));
        // The key lives in the temporary folder as well, so protecting a password in a test does
        // not touch a key outside it.
        protect::setKeyFile(dir.filePath("protect.key"));
        // Level 3 is the lowest at which the dialog opens; tests about refusal lower it
        // themselves.
        globals().alk_jog = 3;
        writeSettings(kSqlcs);
    }
    void TearDown() override {
        protect::setKeyFile({});
        // The environment belongs to the whole process, so the variable would otherwise go on
        // naming this test's folder after the folder is removed.
        qunsetenv("TEZDESK_HOME");
        resetGlobals();
    }
    // With sqlcsWidth 0 the schema sets no limit on sqlcs; 100 writes a maxLength of 100. The
    // schema declares six fields while the XML fills only sqlcs, with its password in plain text.
    void writeSettings(const QString &sqlcs, int sqlcsWidth = 0) {
        const QByteArray width = sqlcsWidth ? "<xs:simpleType><xs:restriction base=\"xs:string\">"
                                              "<xs:maxLength value=\"" + QByteArray::number(sqlcsWidth) +
                                              "\"/></xs:restriction></xs:simpleType>"
                                            : QByteArray();
        writeFile(dir.filePath("tezdesk.xsd"),
                  "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"ini\">"
                  "<xs:complexType><xs:sequence><xs:element name=\"sqlcs\">" + width +
                  "</xs:element><xs:element name=\"tgame_cs\"/><xs:element name=\"tglobal_cs\"/>"
                  "<xs:element name=\"tavoliverziofajl\"/><xs:element name=\"helyiverziofajl\"/>"
                  "<xs:element name=\"hatodik\"/></xs:sequence></xs:complexType></xs:element></xs:schema>");
        writeFile(dir.filePath("tezdesk.xml"),
                  "<t><ini><sqlcs>" + sqlcs.toHtmlEscaped().toUtf8() + "</sqlcs></ini></t>");
    }
    // The sqlcs the settings file holds now, read as the program reads it.
    QString storedSqlcs() {
        // A record of its own, separate from globals().ini, so the result is what was written to
        // disk even while the shared record is open with newer values.
        IniRecord rec;
        rec.open(dir.path());
        return rec.sqlcs();
    }

    // Declared first and so destroyed last: the folder is still there while port and ini are taken
    // down.
    QTemporaryDir dir;
    DialogPort port;
    IniOwner ini;
};

} // namespace

TEST_F(SqlConnectionTest, FieldsAreReadByPositionAndKeepTheirMaximumLengths) {
    // 245 letters and the 5 characters of the port part make 250, exactly the limit of txtSQLip,
    // so the value must arrive uncut.
    const QString longServer = QString(245, u's') + ",1433";
    writeSettings("Provider=MSOLEDBSQL;Uid=u;Pwd=p;Initial Catalog=tezdesk;Data Source=" + longServer);
    port.script = [&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), "SQL kapcsolat beállítása");
        EXPECT_EQ(edit(d, "txtSQLip")->text(), longServer);  // whole, 250 characters
        EXPECT_EQ(edit(d, "txtProvider")->text(), "MSOLEDBSQL");
        EXPECT_EQ(edit(d, "txtSQLpassword")->echoMode(), QLineEdit::Password);
        struct Case { const char *field; int max; };
        for (const Case &c : {Case{"txtSQLip", 250}, Case{"txtSQLuser", 10}, Case{"txtSQLpassword", 32}}) {
            QLineEdit *e = edit(d, c.field);
            e->clear();
            // One key more than the limit: 251, 11 and 33 keystrokes must leave 250, 10 and 32
            // characters.
            QTest::keyClicks(e, QString(c.max + 1, u'x'));
            EXPECT_EQ(e->text().size(), c.max) << c.field;
        }
        // Typed text is trimmed; the focus selects the whole text.
        QLineEdit *user = edit(d, "txtSQLuser");
        user->clear();
        QTest::keyClicks(user, "  ab  ");
        // Return ends the edit, and that is when the spaces on both sides are removed.
        QTest::keyClick(user, Qt::Key_Return);
        EXPECT_EQ(user->text(), "ab");
        EXPECT_FALSE(d.isHidden());  // Enter stores nothing
        QApplication::setActiveWindow(&d);
        // Focus goes to another field first, so that user gains it anew; the window was made
        // active because focus changes need an active window.
        edit(d, "txtSQLip")->setFocus();
        user->setFocus();
        QTest::qWait(0);
        // Lets queued events run before the selection is read, in case it is made after the focus
        // event itself.
        QCoreApplication::processEvents();
        EXPECT_EQ(user->selectedText(), "ab");
    };
    EXPECT_TRUE(sql_connection::run(port, ini));
    EXPECT_EQ(port.modals, 1);
}

TEST_F(SqlConnectionTest, LongServerValuesShowFromTheirStartAndUsualOnesWhole) {
    const QString usual = QStringLiteral("sql-jatek-01.szerverhaz.example.com,1433");
    const QString longest = QString(245, u's') + ",1433";
    for (const QString &server : {usual, longest}) {
        writeSettings("Provider=SQLNCLI11;Uid=tezuser;Pwd=Mm0Ww1Mm2Ww3;Initial Catalog=tezdesk;Data Source=" +
                      server);
        port.script = [&](QDialog &d) {
            // The usual address must fit the field entirely, while the 250-character one need only
            // be shown from its beginning.
            const bool whole = server == usual;
            QLineEdit *ip = edit(d, "txtSQLip");
            ASSERT_EQ(ip->text(), server);
            EXPECT_TRUE(testqt::showsFromStart(*ip, whole));
            EXPECT_TRUE(testqt::showsFromStart(*edit(d, "txtSQLpassword"), true));
            EXPECT_TRUE(testqt::showsFromStart(*edit(d, "txtProvider"), true));
            // The focus selects the whole value and still shows it from its start.
            QApplication::setActiveWindow(&d);
            edit(d, "txtSQLuser")->setFocus();
            ip->setFocus();
            QCoreApplication::processEvents();
            EXPECT_EQ(ip->selectedText(), server);
            EXPECT_TRUE(testqt::showsFromStart(*ip, whole));
            QPushButton *profiles = button(d, "cmdProfilok");
            EXPECT_TRUE(profiles->text().isEmpty());
            // The button carries no text, so the tooltip is what tells the user its purpose.
            EXPECT_FALSE(profiles->toolTip().isEmpty());
        };
        EXPECT_TRUE(sql_connection::run(port, ini));
    }
}

TEST_F(SqlConnectionTest, EscStoresNothingAndTheFileIsWrittenBackUnchanged) {
    // Esc is sent to the widget that has the focus, so two fields and a button are tried: none of
    // them may swallow it.
    for (const char *from : {"txtSQLuser", "txtSQLpassword", "cmdMentes"}) {
        port.script = [&](QDialog &d) {
            edit(d, "txtSQLuser")->setText("masik");
            edit(d, "txtSQLip")->setText("mashol");
            QWidget *w = d.findChild<QWidget *>(from);
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Escape);
            EXPECT_FALSE(d.isVisible()) << from;
        };
        EXPECT_TRUE(sql_connection::run(port, ini));
        EXPECT_FALSE(ini.ini_opened());
        EXPECT_FALSE(globals().ini.isOpen());
        EXPECT_EQ(storedSqlcs(), kSqlcs) << from;
        // The file began with the password in plain text. Even without a save the record is
        // written back when it closes, and the password is protected then: the value stays the
        // same although the bytes differ.
        EXPECT_FALSE(QString::fromUtf8(readFile(dir.filePath("tezdesk.xml"))).contains("Titok"));
    }
    EXPECT_TRUE(port.said().isEmpty());
}

TEST_F(SqlConnectionTest, MentesStoresTheTrimmedLayoutWithThePasswordProtected) {
    port.script = [&](QDialog &d) {
        EXPECT_EQ(edit(d, "txtSQLuser")->text(), "tezuser");
        EXPECT_EQ(edit(d, "txtSQLpassword")->text(), "Titok;1");
        edit(d, "txtSQLuser")->setText("  uj  ");
        // Trimming leaves three characters with a semicolon among them. In the stored string the
        // value is put in braces so that the semicolon does not end it.
        edit(d, "txtSQLpassword")->setText(" j;e ");
        button(d, "cmdMentes")->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    };
    EXPECT_TRUE(sql_connection::run(port, ini));
    const QString expected = "Provider=SQLNCLI11;Uid=uj;Pwd={j;e};Initial Catalog=tezdesk;Data Source=db.local,1433";
    EXPECT_EQ(storedSqlcs(), expected);
    // Read as raw bytes, because the record gives the password back in its readable form and could
    // not show that it is protected on disk.
    const QString file = QString::fromUtf8(readFile(dir.filePath("tezdesk.xml")));
    EXPECT_FALSE(file.contains("j;e"));
    EXPECT_TRUE(file.contains("Pwd=" + protect::prefix()));
    // Opened again, the fields show the values as typed.
    port.script = [&](QDialog &d) {
        EXPECT_EQ(edit(d, "txtSQLuser")->text(), "uj");
        // Reading removes the braces again, and saving a second time must not add another pair.
        EXPECT_EQ(edit(d, "txtSQLpassword")->text(), "j;e");
    };
    EXPECT_TRUE(sql_connection::run(port, ini));
    EXPECT_EQ(storedSqlcs(), expected);
}

TEST_F(SqlConnectionTest, TheCallerThatHoldsTheRecordKeepsItOpen) {
    // The test plays the caller that already has the record open. With lNenyiss true, run must
    // leave both the closing and the writing to it.
    ini.open_ini();
    port.script = [&](QDialog &d) {
        edit(d, "txtSQLip")->setText("uj.szerver,1500");
        button(d, "cmdMentes")->click();
    };
    globals().alk_jog = 0;  // start-up: no rights test
    EXPECT_TRUE(sql_connection::run(port, ini, /*lNenyiss=*/true, /*lEllenorzesNelkul=*/true));
    EXPECT_TRUE(ini.ini_opened());
    // The new server is in the shared record at once, while the next check finds the file still
    // holding the old one.
    EXPECT_EQ(parseSqlcs(globals().ini.sqlcs()).server, "uj.szerver,1500");
    EXPECT_EQ(storedSqlcs(), kSqlcs);  // not written until the caller closes the record
    ini.close_ini();
    EXPECT_EQ(parseSqlcs(storedSqlcs()).server, "uj.szerver,1500");
}

TEST_F(SqlConnectionTest, BelowLevelThreeNothingOpensUnlessChecksAreOff) {
    struct Case { int level; bool noCheck; bool opens; };
    // The level counts only while checks are on: 2 is refused and 3 opens, but with noCheck even 0
    // opens.
    const Case cases[] = {{0, false, false}, {2, false, false}, {3, false, true},
                          {5, false, true},  {0, true, true},   {2, true, true}};
    for (const auto &c : cases) {
        globals().alk_jog = c.level;
        port.modals = 0;
        const QByteArray before = readFile(dir.filePath("tezdesk.xml"));
        EXPECT_EQ(sql_connection::run(port, ini, false, c.noCheck), c.opens) << c.level;
        EXPECT_EQ(port.modals, c.opens ? 1 : 0) << c.level;
        EXPECT_FALSE(ini.ini_opened());
        if (!c.opens) {
            // The whole file is compared, since merely opening and closing the record would
            // rewrite it with a protected password.
            EXPECT_EQ(readFile(dir.filePath("tezdesk.xml")), before) << c.level;
        }
    }
    EXPECT_TRUE(port.said().isEmpty());  // a refusal shows nothing
}

TEST_F(SqlConnectionTest, TheToolbarIsDisabledWhileTheDialogIsUpAndARefusalLeavesIt) {
    create_toolbar();
    ASSERT_NE(tbar(), nullptr);
    for (bool nenyiss : {false, true}) {
        // Starts as true, so the check below fails if the script never runs.
        bool duringDialog = true;
        port.script = [&](QDialog &) { duringDialog = tbar()->buttons_enabled(); };
        if (nenyiss)
            ini.open_ini();
        EXPECT_TRUE(sql_connection::run(port, ini, nenyiss));
        EXPECT_FALSE(duringDialog) << nenyiss;
        EXPECT_TRUE(tbar()->buttons_enabled()) << nenyiss;
        if (nenyiss)
            ini.close_ini();
    }
    globals().alk_jog = 2;
    // Disabled by hand first: a refusal that switched the buttons on would go unseen if they were
    // on already.
    tbar()->disable_buttons();
    EXPECT_FALSE(sql_connection::run(port, ini));
    EXPECT_FALSE(tbar()->buttons_enabled()) << "a refusal leaves the toolbar as it was";
    // The toolbar is shared by the whole program and TearDown does not remove it, so the test that
    // made it has to.
    dispose_toolbar();
}

TEST_F(SqlConnectionTest, PresetButtonsStartHiddenAndPutTheirAddressWithPort1433) {
    // Sets only the first preset's address. The other button then shows what is used when the file
    // has no entry for it.
    writeFile(dir.filePath("tezdesk.conf"), "[sql_connection]\ninternet=kulso.example.org\n");
    port.script = [&](QDialog &d) {
        QPushButton *internet = button(d, "cmd1Profil"), *helyi = button(d, "cmd3Profil");
        EXPECT_TRUE(internet->isHidden());
        EXPECT_TRUE(helyi->isHidden());
        button(d, "cmdProfilok")->click();
        EXPECT_FALSE(internet->isHidden());
        EXPECT_FALSE(helyi->isHidden());
        internet->click();
        EXPECT_EQ(edit(d, "txtSQLip")->text(), "kulso.example.org,1433");
        helyi->click();
        EXPECT_EQ(edit(d, "txtSQLip")->text(), "localhost,1433");  // the default setting
        button(d, "cmdProfilok")->click();
        EXPECT_TRUE(internet->isHidden());
    };
    EXPECT_TRUE(sql_connection::run(port, ini));
}

// A profile names a SQL Server host, so it also selects a SQL Server provider: the embedded
// default's "SQLite" with a server address would be saved as a string naming neither.
TEST_F(SqlConnectionTest, AProfileSelectsASqlServerProvider) {
    const struct {
        const char *stored;     // the provider in the settings file
        const char *profile;    // the button pressed
        const char *provider;   // the provider field afterwards, and saved
    } cases[] = {
        {"SQLite", "cmd1Profil", "SQLNCLI"},
        {"sqlite", "cmd3Profil", "SQLNCLI"},
        {"SQLNCLI11", "cmd1Profil", "SQLNCLI11"},
        {"MSOLEDBSQL", "cmd3Profil", "MSOLEDBSQL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        writeSettings(QStringLiteral("Provider=%1;Data Source=%2/tezdesk.db")
                          .arg(QLatin1String(c.stored), dir.path()));
        port.script = [&](QDialog &d) {
            button(d, "cmdProfilok")->click();
            button(d, c.profile)->click();
            EXPECT_EQ(edit(d, "txtProvider")->text(), QLatin1String(c.provider));
            button(d, "cmdMentes")->click();
        };
        EXPECT_TRUE(sql_connection::run(port, ini));
        const QString saved = storedSqlcs();
        EXPECT_TRUE(saved.startsWith(QStringLiteral("Provider=%1;").arg(QLatin1String(c.provider))))
            << saved.toStdString();
        EXPECT_TRUE(saved.contains(QStringLiteral(",1433"))) << saved.toStdString();
    }
}

TEST_F(SqlConnectionTest, AStringTooLongForItsFieldIsRefusedAndTheDialogStays) {
    // 79 characters stand before the server. The 13 of the stored server make 92, which fits in
    // 100, while the 60 typed below make at least 139.
    writeSettings(kSqlcs, 100);
    port.script = [&](QDialog &d) {
        edit(d, "txtSQLip")->setText(QString(60, u'h'));
        button(d, "cmdMentes")->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(port.said().size(), 1);
        EXPECT_TRUE(port.said()[0].contains("100"));
        // The refused save left the dialog up, so Esc ends it, and the stored value must then be
        // unchanged.
        QTest::keyClick(&d, Qt::Key_Escape);
    };
    EXPECT_TRUE(sql_connection::run(port, ini));
    EXPECT_EQ(storedSqlcs(), kSqlcs);
}

TEST_F(SqlConnectionTest, SettingsFileFailuresGoToTheErrorHandler) {
    std::vector<ErrorInfo> errors;
    // Collects the reports and lets the program carry on, so that run returns and its result can
    // be checked.
    setErrorHandler([&](const ErrorInfo &e) {
        errors.push_back(e);
        return Reaction::CarryOn;
    });
    writeFile(dir.filePath("tezdesk.xml"), "nem XML");
    EXPECT_FALSE(sql_connection::run(port, ini));
    EXPECT_EQ(port.modals, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].program, "SQL_CONNECTION.INIT");
    EXPECT_FALSE(errors[0].text.isEmpty());
    EXPECT_EQ(readFile(dir.filePath("tezdesk.xml")), "nem XML");

    // A save that fails keeps the record open with what was stored.
    writeSettings(kSqlcs);
    port.script = [&](QDialog &d) {
        edit(d, "txtSQLuser")->setText("masik");
        QFile::remove(dir.filePath("tezdesk.xsd"));
        // A folder under the schema's name makes writing fail whatever the file permissions are.
        // It happens after the record was read, so the dialog opens normally and the failure comes
        // at the save.
        ASSERT_TRUE(QDir(dir.path()).mkdir("tezdesk.xsd"));  // the schema cannot be written
        button(d, "cmdMentes")->click();
    };
    // Still true although nothing was saved: the result says that the dialog was shown, and the
    // failure is reported through the error handler.
    EXPECT_TRUE(sql_connection::run(port, ini));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].program, "SQL_CONNECTION.DESTROY");
    EXPECT_TRUE(ini.ini_opened());
    // The record stays open with the new user, so the typed values are not lost with the failed
    // write.
    EXPECT_EQ(parseSqlcs(globals().ini.sqlcs()).user, "masik");
    // The handler refers to the local errors vector, so it must be removed before that goes out of
    // scope.
    setErrorHandler({});
}

TEST_F(SqlConnectionTest, WithoutASettingsFileTheDialogStartsAFreshRecordAndSavesANewFile) {
    // The schema stays in place; it supplies the fields for the fresh record that the dialog
    // starts.
    QFile::remove(dir.filePath("tezdesk.xml"));
    // Esc: no settings file is made from nothing.
    port.script = [&](QDialog &d) {
        EXPECT_EQ(edit(d, "txtSQLip")->text(), "");
        EXPECT_EQ(edit(d, "txtProvider")->text(), "SQLNCLI");
    };
    EXPECT_TRUE(sql_connection::run(port, ini));
    EXPECT_EQ(port.modals, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("tezdesk.xml")));
    EXPECT_FALSE(globals().ini.isOpen());

    // Mentés: a new settings file from the schema, the game databases on the same server.
    port.script = [&](QDialog &d) {
        edit(d, "txtSQLip")->setText("uj.szerver,1433");
        edit(d, "txtSQLuser")->setText("tez");
        edit(d, "txtSQLpassword")->setText("Titok");
        button(d, "cmdMentes")->click();
    };
    EXPECT_TRUE(sql_connection::run(port, ini));
    EXPECT_FALSE(ini.ini_opened());
    IniRecord back;
    back.open(dir.path());
    EXPECT_EQ(back.fieldCount(), 6);
    EXPECT_EQ(back.sqlcs(), "Provider=SQLNCLI;Uid=tez;Pwd=Titok;Initial Catalog=tezdesk;Data Source=uj.szerver,1433");
    // Both game strings repeat the saved one with another Initial Catalog, so entering one server
    // sets up three databases.
    EXPECT_EQ(back.tgame_cs(), "Provider=SQLNCLI;Uid=tez;Pwd=Titok;Initial Catalog=TGame;Data Source=uj.szerver,1433");
    EXPECT_EQ(back.tglobal_cs(), "Provider=SQLNCLI;Uid=tez;Pwd=Titok;Initial Catalog=TGlobal;Data Source=uj.szerver,1433");
    EXPECT_FALSE(readFile(dir.filePath("tezdesk.xml")).contains("Titok"));
    EXPECT_TRUE(port.said().isEmpty()) << port.said().join(" | ").toStdString();

    // Offered by start-up, which holds the record: the dialog starts it, the caller saves it.
    QFile::remove(dir.filePath("tezdesk.xml"));
    port.script = [&](QDialog &d) {
        edit(d, "txtSQLip")->setText("masik");
        button(d, "cmdMentes")->click();
    };
    // An owner that has opened nothing yet. Since lNenyiss is true, run starts the record and
    // leaves it open and marked fresh, with no file on disk.
    IniOwner held;
    EXPECT_TRUE(sql_connection::run(port, held, true, true));
    ASSERT_TRUE(globals().ini.isOpen());
    EXPECT_TRUE(globals().ini.isFresh());
    EXPECT_EQ(parseSqlcs(globals().ini.sqlcs()).server, "masik");
    EXPECT_FALSE(QFile::exists(dir.filePath("tezdesk.xml")));
}

// The dialog reads back what it wrote and what an administrator wrote by hand: a user name
// holding ";Pwd=" and a blank before "Pwd=" keep the password, and start-up connects with it.
TEST_F(SqlConnectionTest, TheDialogReadsBackWhatItWroteAndKeepsThePassword) {
    struct Case {
        const char *what;
        QString stored;
        QString typedUser;  // null: nothing typed, "Mentés" as shown
        QString user, password;
    };
    const Case cases[] = {
        {"a blank before Pwd=",
         "Provider=SQLNCLI11;Uid=sa; Pwd=titok;Initial Catalog=tezdesk;Data Source=srv", QString(),
         "sa", "titok"},
        {"a user name holding ;Pwd=", kSqlcs, "x;Pwd=y", "x;Pwd=y", "Titok;1"},
        {"a user name holding a brace", kSqlcs, "{x", "{x", "Titok;1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings(c.stored);
        port.script = [&](QDialog &d) {
            if (!c.typedUser.isNull())
                edit(d, "txtSQLuser")->setText(c.typedUser);
            button(d, "cmdMentes")->click();
        };
        EXPECT_TRUE(sql_connection::run(port, ini));
        port.script = [&](QDialog &d) {
            EXPECT_EQ(edit(d, "txtSQLuser")->text(), c.user);
            EXPECT_EQ(edit(d, "txtSQLpassword")->text(), c.password);
        };
        EXPECT_TRUE(sql_connection::run(port, ini));
        const auto cs = ado::ConnectionString::parse(connectableSqlcs(storedSqlcs()).toStdString());
        EXPECT_EQ(cs.get("Uid").value_or("?"), c.user.toStdString());
        EXPECT_EQ(cs.password(), c.password.toStdString());
        EXPECT_FALSE(QString::fromUtf8(readFile(dir.filePath("tezdesk.xml"))).contains(c.password));
    }
}

// What the four fields hold is what "Mentés" stores and the dialog shows again, a U+FEFF at a
// value's start and the characters of the string's own syntax included; a control character
// is refused naming its field, and nothing is stored.
TEST_F(SqlConnectionTest, TheFieldsReadBackAsTypedOrAreRefusedByName) {
    const QString bom = QString(QChar(0xFEFF));
    writeSettings("Provider=SQLNCLI;Uid=" + bom + "u;Pwd=" + bom + "titok;Initial Catalog=tezdesk;Data Source=" +
                  bom + "srv");
    port.script = [&](QDialog &d) {
        EXPECT_EQ(edit(d, "txtSQLuser")->text(), bom + "u");
        EXPECT_EQ(edit(d, "txtSQLpassword")->text(), bom + "titok");
        EXPECT_EQ(edit(d, "txtSQLip")->text(), bom + "srv");
        QTest::keyClick(&d, Qt::Key_Escape);
    };
    EXPECT_TRUE(sql_connection::run(port, ini));

    const QStringList typed = {"SQLite;Pwd=x", "a}b", "{;Init;Pwd=}", "\"quoted\";"};
    port.script = [&](QDialog &d) {
        edit(d, "txtProvider")->setText(typed[0]);
        edit(d, "txtSQLuser")->setText(typed[1]);
        edit(d, "txtSQLpassword")->setText(typed[2]);
        edit(d, "txtSQLip")->setText(typed[3]);
        button(d, "cmdMentes")->click();
        EXPECT_FALSE(d.isVisible());
    };
    EXPECT_TRUE(sql_connection::run(port, ini));
    EXPECT_TRUE(port.said().isEmpty()) << port.said().join('|').toStdString();
    EXPECT_FALSE(QString::fromUtf8(readFile(dir.filePath("tezdesk.xml"))).contains("Init;Pwd"));
    port.script = [&](QDialog &d) {
        EXPECT_EQ(QStringList({edit(d, "txtProvider")->text(), edit(d, "txtSQLuser")->text(),
                               edit(d, "txtSQLpassword")->text(), edit(d, "txtSQLip")->text()}),
                  typed);
        edit(d, "txtSQLuser")->setText("u\tv");
        button(d, "cmdMentes")->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(port.said().size(), 1);
        EXPECT_TRUE(port.said()[0].startsWith(QStringLiteral("A(z) „SQL felhasználónév” mező"))) << port.said()[0].toStdString();
        QTest::keyClick(&d, Qt::Key_Escape);
    };
    const QString before = storedSqlcs();
    EXPECT_TRUE(sql_connection::run(port, ini));
    EXPECT_EQ(storedSqlcs(), before);
}
