#include "classes/globals.h"
#include "classes/catables.h"
#include "classes/settings.h"
#include "platform/ado/connstring.h"
#include "classes/tgame_tables.h"
#include "platform/xmlrecord/fixtures.h"
#include "home_fixture.h"
#include "platform/protect/protect.h"
#include "support/scriptedport.h"
#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace tez;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

// The password holds an unquoted semicolon and a letter outside Latin-1, so its end cannot be
// found at the first semicolon, only at the key that follows it in the layout.
const QString kSqlcs = QStringLiteral(
    "Provider=SQLNCLI11;Uid=tezadmin;Pwd=Titok;1ő;Initial Catalog=tezdesk;Data Source=db.local,1433");
// Here the key is Password instead of Pwd and the value stands in braces, where a doubled closing
// brace means one: the password has a semicolon and a brace inside.
const QString kGame = QStringLiteral("Provider=SQLNCLI11;Server=g;Password={a;b}}c};Database=TGame");
const QString kGlobal = QStringLiteral("Provider=SQLNCLI11;Server=h;Pwd=gJelszo;Database=TGlobal");

class SettingsTest : public test::ProgramHomeTest {
protected:
    void writeSettings(const QByteArray &xsd = fixtures::settingsSchema()) {
        writeFile(xsdPath, xsd);
        writeFile(xmlPath, fixtures::document({{"sqlcs", kSqlcs},
                                               {"tgame_cs", kGame},
                                               {"tglobal_cs", kGlobal},
                                               {"tavoliverziofajl", "/download/tezdesk/verzio.dbf"},
                                               {"helyiverziofajl", "\\verzió őű.dbf"},
                                               {"hatodik", "6"}}));
    }
    // Runs f, which must throw an AppError; gives its number.
    template <class F> int errorOf(F f) {
        try {
            f();
        } catch (const AppError &e) {
            EXPECT_FALSE(std::string(e.what()).empty());
            return e.number();
        }
        ADD_FAILURE() << "no error";
        return 0;
    }

    // A fresh settings file whose sqlcs `owner` sets to `cs` and saves.
    void saveSqlcs(IniOwner &owner, const QString &cs) {
        resetGlobals();
        writeFile(xsdPath, fixtures::settingsSchema());
        writeFile(xmlPath, fixtures::document({{"sqlcs", "Provider=SQLite;Data Source=x"},
                                               {"tavoliverziofajl", "/v.dbf"}}));
        owner.open_ini();
        globals().ini.setValue("sqlcs", cs);
        owner.close_ini();
    }

    QString xmlPath = dir.filePath("tezdesk.xml");
    QString xsdPath = dir.filePath("tezdesk.xsd");
};

} // namespace

TEST_F(SettingsTest, ClearPasswordsAreWrittenBackProtectedAndReadBackClear) {
    writeSettings();
    IniOwner owner;
    owner.open_ini();
    ASSERT_TRUE(owner.ini_opened());
    IniRecord &ini = globals().ini;
    EXPECT_EQ(ini.fieldCount(), IniRecord::kExpectedFieldCount);
    EXPECT_EQ(ini.sqlcs(), kSqlcs);
    EXPECT_EQ(ini.helyiverziofajl(), QStringLiteral("\\verzió őű.dbf"));
    // Closing saves first. Nothing was edited, but passwords read in the clear are reason enough
    // to write the file.
    owner.close_ini();
    EXPECT_FALSE(owner.ini_opened());
    EXPECT_FALSE(ini.isOpen());

    const QString file = QString::fromUtf8(readFile(xmlPath));
    for (const char *secret : {"Titok;1ő", "{a;b}}c}", "gJelszo"})
        EXPECT_FALSE(file.contains(QString::fromUtf8(secret))) << secret;
    // One mark for each of the three connection strings, whichever key and quoting it used.
    EXPECT_EQ(file.count(protect::prefix()), 3);
    EXPECT_TRUE(file.contains("Uid=tezadmin;Pwd=" + protect::prefix()));
    EXPECT_TRUE(file.contains(";Initial Catalog=tezdesk;Data Source=db.local,1433"));
    EXPECT_TRUE(readFile(xsdPath).contains("hatodik"));  // the schema is written anew

    // The protected passwords must come back exactly as they were typed, braces and inner
    // semicolon included.
    owner.open_ini();
    EXPECT_EQ(ini.sqlcs(), kSqlcs);
    EXPECT_EQ(ini.tgame_cs(), kGame);
    EXPECT_EQ(ini.tglobal_cs(), kGlobal);
    EXPECT_EQ(ini.helyiverziofajl(), QStringLiteral("\\verzió őű.dbf"));
    // An unchanged record is written back as it was read.
    owner.close_ini();
    const QByteArray once = readFile(xmlPath);
    owner.open_ini();
    owner.close_ini();
    EXPECT_EQ(readFile(xmlPath), once);
}

TEST_F(SettingsTest, AWindows1250FileReadsAndIsWrittenBackReadable) {
    writeFile(xsdPath, fixtures::settingsSchema());
    // F5 and FB are ő and ű in Windows-1250 but not valid UTF-8, so the text only reads right if
    // the encoding named in the declaration is followed. The character after each FB is no hex
    // digit, which ends the escape there.
    writeFile(xmlPath, "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<x><ini>"
                       "<sqlcs>Provider=SQLNCLI;Uid=u;Pwd=\xF5\xFB;Initial Catalog=tezdesk;Data Source=s</sqlcs>"
                       "<helyiverziofajl>\\\xF5\xFB.dbf</helyiverziofajl></ini></x>");
    IniOwner owner;
    owner.open_ini();
    EXPECT_EQ(parseSqlcs(globals().ini.sqlcs()).password, QStringLiteral("őű"));
    EXPECT_EQ(globals().ini.helyiverziofajl(), QStringLiteral("\\őű.dbf"));
    EXPECT_EQ(globals().ini.tgame_cs(), "");  // a field the document lacks reads empty
    // The clear password makes this close write the file, so the next open reads the program's own
    // output and not the bytes above.
    owner.close_ini();
    owner.open_ini();
    EXPECT_EQ(globals().ini.helyiverziofajl(), QStringLiteral("\\őű.dbf"));
    EXPECT_EQ(parseSqlcs(globals().ini.sqlcs()).password, QStringLiteral("őű"));
}

TEST_F(SettingsTest, FieldCountIsTheSchemasAndAMissingFieldReadsEmpty) {
    const std::vector<std::pair<QString, int>> five = {
        {"sqlcs", 0}, {"tgame_cs", 0}, {"tglobal_cs", 0}, {"tavoliverziofajl", 0}, {"helyiverziofajl", 0}};
    auto seven = five;
    seven.push_back({"hatodik", 0});
    seven.push_back({"uj_mezo", 0});
    struct Case { std::vector<std::pair<QString, int>> fields; int count; };
    for (const Case &c : {Case{five, 5}, Case{seven, 7}}) {
        // Without the reset the record and its flags from the previous case could carry over into
        // this one.
        resetGlobals();
        writeSettings(fixtures::schema(c.fields));
        IniOwner owner;
        owner.open_ini();
        EXPECT_EQ(globals().ini.fieldCount(), c.count);
        // The settings schema has six fields, so both five and seven miss the expected count.
        // Opening succeeds all the same; a caller has to compare the counts to notice.
        EXPECT_NE(globals().ini.fieldCount(), IniRecord::kExpectedFieldCount);
        // Holds for both cases: with five fields the name is unknown to the schema, with seven it
        // is known but the document has no value for it.
        EXPECT_EQ(globals().ini.value("uj_mezo"), "");
        EXPECT_EQ(globals().ini.tavoliverziofajl(), "/download/tezdesk/verzio.dbf");
        owner.close_ini();
    }
    // A newer schema adds the field; the value the older schema did not name was kept.
    writeFile(xsdPath, fixtures::settingsSchema());
    IniOwner owner;
    owner.open_ini();
    EXPECT_EQ(globals().ini.fieldCount(), 6);
    EXPECT_EQ(globals().ini.value("hatodik"), "6");
}

TEST_F(SettingsTest, APasswordOfAnotherUserIsReportedAndKeptWhileUnchanged) {
    writeSettings();
    IniOwner first;
    first.open_ini();
    first.close_ini();
    const QByteArray stored = readFile(xmlPath);

    resetGlobals();
    // A different key file plays the other user: the stored passwords were protected with the
    // first key and cannot be read with this one.
    protect::setKeyFile(dir.filePath("someone-else.key"));
    ui::ScriptedPort port;
    // The owner reports through the port it is given, so the test can read the message.
    IniOwner owner(&port);
    owner.open_ini();
    IniRecord &ini = globals().ini;
    ASSERT_TRUE(ini.isOpen());
    // Three unreadable passwords, one per connection string, are gathered into a single message.
    EXPECT_EQ(ini.passwordProblems().size(), 3);
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_TRUE(port.messages()[0].text.contains("sqlcs"));
    // Only the password is blanked; the rest of the string stays usable, as the server below
    // shows.
    EXPECT_EQ(parseSqlcs(ini.sqlcs()).password, "");
    EXPECT_EQ(parseSqlcs(ini.sqlcs()).server, "db.local,1433");
    owner.close_ini();
    // The blank passwords in memory must not count as a change. If they were saved, the first
    // user's stored passwords would be overwritten.
    EXPECT_EQ(readFile(xmlPath), stored);  // nothing the owner could still read was lost

    owner.open_ini();
    SqlcsParts p = parseSqlcs(ini.sqlcs());
    // Typing a new password for one string protects it with the current key. The other two stay as
    // they were stored, so the problems go from three to two.
    p.password = "uj";
    ini.setValue("sqlcs", composeSqlcs(p));
    owner.close_ini();
    owner.open_ini();
    EXPECT_EQ(parseSqlcs(ini.sqlcs()).password, "uj");
    EXPECT_EQ(ini.passwordProblems().size(), 2);
}

TEST_F(SettingsTest, BadFilesGiveClearErrorsAndNothingIsWritten) {
    const QByteArray goodXsd = fixtures::settingsSchema();
    const QByteArray goodXml = fixtures::document({{"sqlcs", "x"}});
    // A null array stands for a file that is not there at all, which differs from a file with bad
    // content.
    struct Case { const char *name; QByteArray xml, xsd; int number; };
    const Case cases[] = {
        {"settings file missing", {}, goodXsd, errnum::kFileNotFound},
        {"schema missing", goodXml, {}, errnum::kFileNotFound},
        {"not XML", "tezdesk", goodXsd, errnum::kXmlError},
        {"no ini", "<a><b/></a>", goodXsd, errnum::kXmlError},
        {"broken schema", goodXml, "<xs:schema xmlns:xs=\"x\"", errnum::kXmlError},
        {"schema without ini", goodXml, fixtures::schema({{"sqlcs", 0}}, "mas"), errnum::kXmlError},
    };
    for (const auto &c : cases) {
        resetGlobals();
        // Both files are removed first, so a case that leaves one out does not find that of the
        // case before.
        QFile::remove(xmlPath);
        QFile::remove(xsdPath);
        if (!c.xml.isNull()) writeFile(xmlPath, c.xml);
        if (!c.xsd.isNull()) writeFile(xsdPath, c.xsd);
        IniOwner owner;
        EXPECT_EQ(errorOf([&] { owner.open_ini(); }), c.number) << c.name;
        EXPECT_FALSE(owner.ini_opened()) << c.name;
        EXPECT_FALSE(globals().ini.isOpen()) << c.name;
        EXPECT_EQ(globals().ini.fieldCount(), 0) << c.name;
        // After a failed open, saving and closing must do nothing: an empty record written out
        // would destroy a file that might still be repaired.
        owner.save_ini();
        owner.close_ini();
        // A null and an empty QByteArray compare equal, so a case without a file also passes here
        // as long as no content has appeared.
        EXPECT_EQ(readFile(xmlPath), c.xml) << c.name;
        EXPECT_EQ(readFile(xsdPath), c.xsd) << c.name;
    }
}

TEST_F(SettingsTest, AFailedSaveKeepsTheRecordOpenAndTheFilesWhole) {
    writeSettings();
    IniOwner owner;
    owner.open_ini();
    globals().ini.setValue("hatodik", "valtozott");
    const QByteArray before = readFile(xmlPath);
    // A directory in the schema's place stops the write for any user, whereas a read-only
    // permission would not hold back a privileged one.
    QFile::remove(xsdPath);
    ASSERT_TRUE(QDir(dir.path()).mkdir("tezdesk.xsd"));  // the schema cannot be replaced
    EXPECT_EQ(errorOf([&] { owner.close_ini(); }), errnum::kWriteError);
    // The flag and the edited value both survive the failure, which is what lets the second close
    // below try again.
    EXPECT_TRUE(owner.ini_opened());
    EXPECT_EQ(globals().ini.value("hatodik"), "valtozott");
    // The settings file is unchanged although it is the schema that could not be written: a save
    // that fails must not leave one file new and the other old.
    EXPECT_EQ(readFile(xmlPath), before);
    QDir(dir.path()).rmdir("tezdesk.xsd");
    // With the obstacle gone the same call saves the kept edit, and reopening proves that it
    // reached the disk.
    owner.close_ini();
    owner.open_ini();
    EXPECT_EQ(globals().ini.value("hatodik"), "valtozott");
}

TEST_F(SettingsTest, ValuesTooLongOrUnstorableAreRefusedNotCut) {
    // The schema limits the fields to 40 characters, so the text of 40 below is the longest that
    // fits and one more letter makes 41.
    writeSettings(fixtures::settingsSchema(40));
    IniOwner owner;
    owner.open_ini();
    IniRecord &ini = globals().ini;
    EXPECT_EQ(ini.width("sqlcs"), 40);
    const QString fits(40, u'x');
    ini.setValue("sqlcs", fits);
    EXPECT_EQ(errorOf([&] { ini.setValue("sqlcs", fits + "y"); }), errnum::kValueRefused);
    EXPECT_EQ(errorOf([&] { ini.setValue("nincs_ilyen", "x"); }), errnum::kValueRefused);
    // The control character 02 is not allowed in an XML 1.0 document, so it is refused when set
    // and not later, when the file is saved.
    EXPECT_EQ(errorOf([&] { ini.setValue("hatodik", QStringLiteral("a\x02")); }), errnum::kValueRefused);
    // A refused value leaves the earlier one in place.
    EXPECT_EQ(ini.sqlcs(), fits);
    owner.close_ini();
    EXPECT_EQ(errorOf([&] { ini.setValue("sqlcs", "x"); }), errnum::kFileNotOpen);
}

TEST_F(SettingsTest, EachOwnerHasItsFlagOverTheOneRecord) {
    // An owner that never opened the record writes nothing.
    IniOwner idle;
    idle.save_ini();
    idle.close_ini();
    EXPECT_FALSE(QFileInfo::exists(xmlPath));

    writeSettings();
    // Each owner has a flag of its own, but both work on the single record in globals().
    IniOwner a, b;
    a.open_ini();
    globals().ini.setValue("hatodik", "szerkesztett");
    a.open_ini();  // already open: the record is not read again
    b.open_ini();  // open through another owner: its edits are not dropped
    EXPECT_EQ(globals().ini.value("hatodik"), "szerkesztett");
    EXPECT_TRUE(b.ini_opened());
    // Closing through b saves the edit made under a and closes the record for both; a learns
    // nothing of it, so its flag stays set.
    b.close_ini();
    EXPECT_FALSE(globals().ini.isOpen());
    EXPECT_TRUE(a.ini_opened());
    a.close_ini();  // the record is gone: only the flag clears
    EXPECT_FALSE(a.ini_opened());
    // The record was closed in between, so this open reads the file, and the edit found there is
    // the one that b's close saved.
    a.open_ini();
    EXPECT_EQ(globals().ini.value("hatodik"), "szerkesztett");
}

TEST_F(SettingsTest, TheTableManagersOpenAndCloseTheProgramsRecord) {
    writeSettings();
    // The managers reached through globals() below have to be created first.
    createTableManagers();
    catables &m = *globals().catables;
    m.open_ini();
    ASSERT_TRUE(m.ini_opened());
    EXPECT_EQ(globals().ini.fieldCount(), 6);
    globals().ini.setValue("hatodik", "mentve");
    // Another manager never opened it: its close writes nothing and leaves the record open.
    globals().catgame_tables->close_ini();
    EXPECT_TRUE(globals().ini.isOpen());
    m.close_ini();
    EXPECT_FALSE(m.ini_opened());
    EXPECT_FALSE(globals().ini.isOpen());
    // A separate record reads from the directory, so the value can only come from the file and not
    // from what the program still has in memory.
    IniRecord back;
    back.open(dir.path());
    EXPECT_EQ(back.value("hatodik"), "mentve");
}

// Checks the step between the stored string and the connection: connectableSqlcs rewrites what a
// strict parser would cut. A password with a bare semicolon would otherwise end there and leave
// the rest as a broken key.
TEST(Sqlcs, AStringStoredBeforeQuotingStillConnectsWithItsWholePassword) {
    struct Case {
        const char *stored;
        const char *password;  // as the connection reads it
    };
    const Case cases[] = {
        {"Provider=SQLNCLI;Uid=u;Pwd=Ti;tok;Initial Catalog=tezdesk;Data Source=s,1433", "Ti;tok"},
        {"Provider=SQLNCLI;Uid=u;Pwd=a=b;Initial Catalog=tezdesk;Data Source=s", "a=b"},
        {"Provider=SQLNCLI;Uid=u;Pwd={Ti;tok};Initial Catalog=tezdesk;Data Source=s", "Ti;tok"},
        {"Provider=SQLNCLI;Uid=u;Pwd=egyszeru;Initial Catalog=tezdesk;Data Source=s", "egyszeru"},
        // Not the dialog's layout: as it is.
        {"Provider=SQLite;Data Source=x.db", ""},
        {"Server=s;Pwd={x;y};Database=tezdesk", "x;y"},
    };
    for (const Case &c : cases) {
        const QString cs = connectableSqlcs(QString::fromUtf8(c.stored));
        const auto parsed = ado::ConnectionString::parse(cs.toStdString());
        EXPECT_EQ(parsed.password(), c.password) << c.stored;
        // The rewriting concerns the password; the server read by position must be the same before
        // and after.
        EXPECT_EQ(parseSqlcs(cs).server, parseSqlcs(QString::fromUtf8(c.stored)).server) << c.stored;
    }
    // A string in another layout comes back letter for letter, without being put into the dialog's
    // order.
    EXPECT_EQ(connectableSqlcs("Provider=SQLite;Data Source=x.db"), "Provider=SQLite;Data Source=x.db");
    // The demo's string keeps what follows its server (the chat log it attaches).
    const QString demo = "Provider=SQLite;Uid=;Pwd=;Initial Catalog=tezdesk;Data Source={/a b/t.db};"
                         "Attach TLOG0={/a b/l.db}";
    EXPECT_EQ(connectableSqlcs(demo), demo);
}

TEST(Sqlcs, ComposedAndReadBackByPosition) {
    const QString server250 = QString(244, u'h') + ",1433";
    const SqlcsParts cases[] = {
        {"SQLNCLI", "sa", "jelszo", "10.0.0.1,1433", true},
        {"MSOLEDBSQL", "u", "a;b;Init;Pwd=;Initial Catalog=x", "db", true},
        {"SQLNCLI", "u", "p", "Data Source=s;Initial Catalog=tezdesk", true},
        {"", "", "", "", true},
        {"SQLNCLI", "u", "p", server250, true},
        {"SQLNCLI", "a;b", "x=y", "s", true},
        {"SQLNCLI", "u", "{zárójel}}", "s", true},
        {"SQLNCLI", "u", "'idéz", "s", true},
    };
    for (const auto &p : cases) {
        const QString cs = composeSqlcs(p);
        const auto back = parseSqlcs(cs);
        EXPECT_EQ(back.provider, p.provider) << qPrintable(cs);
        EXPECT_EQ(back.user, p.user) << qPrintable(cs);
        EXPECT_EQ(back.password, p.password) << qPrintable(cs);
        EXPECT_EQ(back.server, p.server) << qPrintable(cs);
        EXPECT_TRUE(back.hasProvider);
        // The connection reads the same user, password and catalog (start-up adds its keys
        // after the server); a server text that would give a key of the string again is
        // written quoted, one value, never a second catalog.
        const auto parsed = ado::ConnectionString::parse(cs.toStdString() + ";Encrypt=yes");
        EXPECT_EQ(parsed.get("Data Source").value_or("?"), p.server.toStdString()) << qPrintable(cs);
        EXPECT_EQ(parsed.get("Uid").value_or("?"), p.user.toStdString()) << qPrintable(cs);
        EXPECT_EQ(parsed.password(), p.password.toStdString()) << qPrintable(cs);
        EXPECT_EQ(parsed.get("Initial Catalog").value_or("?"), "tezdesk") << qPrintable(cs);
        EXPECT_EQ(parsed.get("Encrypt").value_or("?"), "yes") << qPrintable(cs);
    }
    EXPECT_EQ(composeSqlcs({" P ", " u ", " p ", " s ", true}),
              "Provider=P;Uid=u;Pwd=p;Initial Catalog=tezdesk;Data Source=s");
    EXPECT_EQ(composeSqlcs({"SQLNCLI", "u", "Ti;tok", "s", true}),
              "Provider=SQLNCLI;Uid=u;Pwd={Ti;tok};Initial Catalog=tezdesk;Data Source=s");
    // A file written before quoting was used still reads whole.
    EXPECT_EQ(parseSqlcs("Provider=P;Uid=u;Pwd=Ti;tok;Initial Catalog=tezdesk;Data Source=s")
                  .password,
              "Ti;tok");
    // A string in another layout gives what the positions give.
    const auto odd = parseSqlcs("Data Source=srv;Uid=u;Pwd=p");
    EXPECT_FALSE(odd.hasProvider);
    EXPECT_EQ(odd.server, "srv;Uid=u;Pwd=p");
    EXPECT_EQ(odd.user, "u");
    EXPECT_EQ(odd.password, "p");
}

// The connections' options come from tezdesk.conf: the ODBC driver and the protocol version
// FreeTDS strings name (7.4 unless set), so a connect keeps to its login time-out.
TEST_F(SettingsTest, ConnectionOptionsComeFromTheProgramSettings) {
    // No tezdesk.conf exists in the fresh directory yet, so this call shows the defaults.
    const auto none = connectionOptions();
    EXPECT_EQ(none.odbcDriver, ado::defaultOdbcDriver());
    EXPECT_EQ(none.tdsVersion, "7.4");
    writeFile(dir.filePath("tezdesk.conf"),
              "[ado]\nodbc_driver=ODBC Driver 18 for SQL Server\ntds_version=7.3\n");
    // The second call sees a file written after the first, so the options must not be remembered
    // from one call to the next.
    const auto set = connectionOptions();
    EXPECT_EQ(set.odbcDriver, "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(set.tdsVersion, "7.3");
}

TEST_F(SettingsTest, TheFileIsWrittenBackOnlyWhenSomethingChanged) {
    // A file in a style of its own: any write would show in its bytes.
    const QByteArray foreign =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Beallitas><ini>"
        "<sqlcs>Provider=SQLNCLI;Uid=u;Initial Catalog=tezdesk;Data Source=s</sqlcs>"
        "<tavoliverziofajl>/download/tezdesk/verzio.dbf</tavoliverziofajl>"
        "<hatodik>6</hatodik></ini></Beallitas>";
    // The foreign file above has no password, so no clear text forces a write and the edit alone
    // decides.
    struct Case {
        const char *name;
        std::function<void(IniRecord &)> edit;
        bool written;
    };
    // The last case shows that the values are compared with those that were read: going from 6 to
    // 7 and back to 6 is no change, though setValue ran twice.
    const Case cases[] = {
        {"nothing done", [](IniRecord &) {}, false},
        {"a value set to what it was", [](IniRecord &r) { r.setValue("hatodik", "6"); }, false},
        {"a value changed", [](IniRecord &r) { r.setValue("hatodik", "7"); }, true},
        {"a value changed and changed back", [](IniRecord &r) {
             r.setValue("hatodik", "7");
             r.setValue("hatodik", "6");
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetGlobals();
        // Both files are restored for each case, since a case that writes replaces them.
        writeFile(xsdPath, fixtures::settingsSchema());
        writeFile(xmlPath, foreign);
        const QByteArray schema = readFile(xsdPath);
        IniOwner owner;
        owner.open_ini();
        c.edit(globals().ini);
        EXPECT_EQ(globals().ini.needsSave(), c.written);
        owner.close_ini();
        EXPECT_EQ(readFile(xmlPath) != foreign, c.written);
        // The schema is written together with the settings file or not at all.
        EXPECT_EQ(readFile(xsdPath) != schema, c.written);
    }

    // A password read in the clear counts as a change until it is stored protected; then the
    // record is as the file holds it, and a second close writes nothing.
    resetGlobals();
    writeSettings();
    IniOwner owner;
    owner.open_ini();
    IniRecord &ini = globals().ini;
    EXPECT_TRUE(ini.needsSave());
    // The result tells whether a write took place: true here, and false for the second call, when
    // nothing is left to store.
    EXPECT_TRUE(ini.saveIfChanged(dir.path()));
    EXPECT_FALSE(ini.needsSave());
    const QByteArray protectedOnce = readFile(xmlPath);
    EXPECT_FALSE(ini.saveIfChanged(dir.path()));
    owner.close_ini();
    EXPECT_EQ(readFile(xmlPath), protectedOnce);
    owner.open_ini();
    // The passwords now come from the file already protected, so reading them no longer counts as
    // a change.
    EXPECT_FALSE(ini.needsSave());
    EXPECT_EQ(ini.sqlcs(), kSqlcs);
}

TEST_F(SettingsTest, AKeyFileRefusedForItsModeTellsWhyInTheErrorAndWhatItConcerns) {
    writeSettings();
    protect::protect("x");  // the key exists
    // The added read right for the group is what gets the key file refused.
    ASSERT_TRUE(QFile::setPermissions(protect::keyFile(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ReadGroup));
    IniOwner owner;
    // Opening works because the stored passwords are still clear; the key is first needed when
    // closing has to protect them.
    owner.open_ini();
    // Caught by hand because errorOf gives only the number, and here the texts matter too.
    try {
        owner.close_ini();
        ADD_FAILURE() << "saved";
    } catch (const AppError &e) {
        EXPECT_EQ(e.number(), errnum::kWriteError);
        // The name the error handler's question shows holds the reason as well.
        const QString concerns = QString::fromStdString(e.concerns());
        EXPECT_TRUE(concerns.startsWith(protect::keyFile())) << e.concerns();
        EXPECT_TRUE(concerns.contains("csak a tulajdonosa olvashatja")) << e.concerns();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("csak a tulajdonosa olvashatja")) << e.what();
    }
    EXPECT_TRUE(owner.ini_opened());  // nothing typed is lost
}

TEST_F(SettingsTest, ADownloadedSchemaMustBeOneOfThisRecord) {
    // Holds one field more than the limit; the second case below leaves out the last, which gives
    // exactly the greatest number allowed.
    std::vector<std::pair<QString, int>> many;
    for (int i = 0; i < IniRecord::kMaxFieldCount + 1; ++i)
        many.push_back({QStringLiteral("mezo%1").arg(i), 0});
    struct Case { const char *name; QByteArray xsd; bool usable; };
    // Field names that differ only in case count as the same field, so sqlcs and SqlCs together
    // are refused.
    const Case cases[] = {
        {"the settings schema", fixtures::settingsSchema(), true},
        {"as many fields as may be", fixtures::schema({many.begin(), many.end() - 1}), true},
        {"one field more", fixtures::schema(many), false},
        {"a field name that is no XML name", fixtures::schema({{"sqlcs", 0}, {"megj egyzes", 0}}), false},
        {"a field twice", fixtures::schema({{"sqlcs", 0}, {"SqlCs", 0}}), false},
        {"another record", fixtures::schema({{"sqlcs", 0}}, "mas"), false},
        {"an error page", "<html><body>404</body></html>", false},
    };
    for (const Case &c : cases) {
        writeFile(xsdPath, c.xsd);
        // An empty text means that the schema can be used; otherwise the text names the file, so
        // that the user can tell which one is meant.
        const QString problem = IniRecord::schemaProblem(xsdPath);
        EXPECT_EQ(problem.isEmpty(), c.usable) << c.name << ": " << problem.toStdString();
        if (!c.usable) {
            EXPECT_TRUE(problem.contains(xsdPath)) << c.name;
        }
    }
}

TEST_F(SettingsTest, AFreshRecordStartsFromTheSchemaAndTakesTheGameStringsFromTheTools) {
    writeFile(xsdPath, fixtures::settingsSchema());
    IniRecord ini;
    // Needs only the schema: no settings file exists in the directory at this point.
    ini.startFresh(dir.path());
    EXPECT_TRUE(ini.isFresh());
    EXPECT_EQ(ini.fieldCount(), 6);
    EXPECT_EQ(ini.sqlcs(), "");
    // Some fields start with a value even without a settings file, while the connection strings
    // start empty.
    EXPECT_EQ(ini.tavoliverziofajl(), "/download/tezdesk/verzio.dbf");
    EXPECT_FALSE(ini.needsSave());  // nothing stored yet: no file to write

    const SqlcsParts tool{"SQLNCLI11", "tez", "a;b", "db,1433", true};
    ini.setValue("sqlcs", composeSqlcs(tool));
    // Set before the filling, to show that only an empty game string is filled in.
    ini.setValue("tglobal_cs", "Server=mas;Database=TGlobal");
    fillFreshGameStrings(ini, tool);
    // Built from the tool's own provider, user, password and server, with TGame as the catalog.
    // The password a;b is put in braces because of its semicolon.
    EXPECT_EQ(ini.tgame_cs(), "Provider=SQLNCLI11;Uid=tez;Pwd={a;b};Initial Catalog=TGame;Data Source=db,1433");
    EXPECT_EQ(ini.tglobal_cs(), "Server=mas;Database=TGlobal");  // a value it had stays
    EXPECT_EQ(ado::ConnectionString::parse(ini.tgame_cs().toStdString()).password(), "a;b");
    EXPECT_TRUE(ini.saveIfChanged(dir.path()));
    // Once it has been stored, the record is like any other that was read from a file.
    EXPECT_FALSE(ini.isFresh());
    IniRecord back;
    back.open(dir.path());
    EXPECT_EQ(back.tgame_cs(), ini.tgame_cs());
    EXPECT_EQ(back.helyiverziofajl(), "\\verzio.dbf");

    // The embedded default's databases are files of their own: nothing is guessed for them.
    IniRecord demo;
    demo.startFresh(dir.path());
    // With the SQLite provider the string stays empty instead of naming a database that may not
    // exist.
    fillFreshGameStrings(demo, {"SQLite", "", "", "/x/tezdesk.db", true});
    EXPECT_EQ(demo.tgame_cs(), "");

    QFile::remove(xsdPath);
    IniRecord none;
    // Without a schema there is nothing to start from, so the call fails and the record stays
    // closed.
    EXPECT_EQ(errorOf([&] { none.startFresh(dir.path()); }), errnum::kFileNotFound);
    EXPECT_FALSE(none.isOpen());
}

namespace {

// The values as the dialog keeps them: each trimmed.
SqlcsParts trimmedParts(const SqlcsParts &p) {
    return {p.provider.trimmed(), p.user.trimmed(), p.password.trimmed(), p.server.trimmed(), true};
}

std::string describe(const SqlcsParts &p) {
    return ("[" + p.provider + "] [" + p.user + "] [" + p.password + "] [" + p.server + "]").toStdString();
}

// What the dialog and start-up read back of a string the dialog wrote: the dialog's four
// values, and the connection's keys of the string start-up composes from it.
// A value of the connection's reading, a U+FEFF at its start kept.
QString whole(const std::optional<std::string> &v) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return v ? QString(utf8(QByteArrayView(v->data(), qsizetype(v->size())))) : QStringLiteral("?");
}

void expectReadsBack(const QString &cs, const SqlcsParts &typed) {
    SCOPED_TRACE(cs.toStdString());
    const SqlcsParts want = trimmedParts(typed);
    const SqlcsParts back = parseSqlcs(cs);
    EXPECT_EQ(back.provider, want.provider);
    EXPECT_EQ(back.user, want.user);
    EXPECT_EQ(back.password, want.password);
    EXPECT_EQ(back.server, want.server);
    ado::ConnectionString read;
    ASSERT_NO_THROW(read = ado::ConnectionString::parse(connectableSqlcs(cs).toStdString()));
    EXPECT_EQ(whole(read.get("Provider")), want.provider);
    EXPECT_EQ(whole(read.get("Uid")), want.user);
    EXPECT_EQ(whole(read.get("Pwd")), want.password);
    EXPECT_EQ(whole(read.get("Initial Catalog")), "tezdesk");
    // The server is the rest of the string: a text that reads as further keys of its own
    // (the embedded default's attached chat log) is kept so, anything else is one value.
    const QString server = whole(read.get("Data Source"));
    if (server != want.server) {
        EXPECT_TRUE(cs.endsWith(QStringLiteral(";Data Source=") + want.server));
        EXPECT_TRUE(want.server.contains(u';'));
    }
}

} // namespace

// One reader and one writer: what the dialog writes, the settings file stores (its password
// protected) and start-up connects with, the dialog reads back as it was typed.
TEST_F(SettingsTest, TheConnectionDialogsStringReadsBackWhatWasWritten) {
    const SqlcsParts cases[] = {
        {"SQLNCLI", "x;Pwd=y", "titok", "srv", true},
        {"SQLNCLI", "{x", "y};Pwd=titok", "srv", true},
        {"SQLNCLI", "a=b", "c=d;e", "srv,1433", true},
        {"SQLNCLI", "}", "{", "srv", true},
        {"SQLNCLI", "árvíz", "tűrő tükör", "szerver.hu", true},
        {"SQLNCLI", "", "", "srv", true},
        {"SQLNCLI", "u", "", "", true},
        {"SQLNCLI", "'u", "\"p", "srv", true},
        {"SQLNCLI", "u", ";Initial Catalog=tezdesk;Data Source=rossz", "jo", true},
        {"SQLite;Pwd=x", "u", "igazi", "srv", true},
        {"SQLNCLI", "u", "p", "\"quoted\"", true},
        {"SQLNCLI", "u", "p", "ow;", true},
        {"SQLNCLI", "u", "p", "{x", true},
        {"SQLNCLI", "u", "p", "h;Pwd=masik", true},
        {"SQLNCLI", "u", "p", "h;Uid=masik;Initial Catalog=x", true},
        {"'SQLNCLI'", "\"u\"", "'p'", "'s'", true},
        {"{P}", "=", "}{", "}", true},
        {QChar(0xFEFF) + QStringLiteral("SQLNCLI"), QChar(0xFEFF) + QStringLiteral("u"),
         QChar(0xFEFF) + QStringLiteral("titok"), QChar(0xFEFF) + QStringLiteral("srv"), true},
        {"árvíztűrő", "tükörfúró", "gép; é={ő}", "szerver.hu,1433", true},
        {"", "", "", "", true},
        {"  SQLNCLI ", " u v ", " p q ", " s t ", true},
    };
    for (const SqlcsParts &p : cases) {
        SCOPED_TRACE(describe(p));
        expectReadsBack(composeSqlcs(p), p);
        IniOwner owner;
        saveSqlcs(owner, composeSqlcs(p));
        if (p.password.size() > 2) {  // a shorter one may stand in the file by chance
            EXPECT_FALSE(QString::fromUtf8(readFile(xmlPath)).contains(p.password));
        }
        owner.open_ini();
        // The dialog's and start-up's reading of the same string.
        expectReadsBack(globals().ini.sqlcs(), p);
        owner.close_ini();
    }
}

// A string written by hand with blanks around its keys and values reads by its keys, so the
// dialog shows its password and saving the dialog keeps it.
TEST_F(SettingsTest, AHandWrittenStringWithBlanksReadsByItsKeys) {
    struct Case {
        const char *stored;
        SqlcsParts read;
    };
    const Case cases[] = {
        {"Provider=SQLNCLI;Uid=sa; Pwd=titok;Initial Catalog=tezdesk;Data Source=srv",
         {"SQLNCLI", "sa", "titok", "srv", true}},
        {" Provider = SQLNCLI ; Uid = sa ; Pwd = ti tok ; Initial Catalog = tezdesk ; "
         "Data Source = srv,1433 ",
         {"SQLNCLI", "sa", "ti tok", "srv,1433", true}},
        {"Provider=SQLNCLI;Data Source=srv;Initial Catalog=tezdesk;Pwd={a;b};Uid=sa",
         {"SQLNCLI", "sa", "a;b", "srv", true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        resetGlobals();
        writeFile(xsdPath, fixtures::settingsSchema());
        writeFile(xmlPath, fixtures::document({{"sqlcs", QString::fromUtf8(c.stored)},
                                               {"tavoliverziofajl", "/v.dbf"}}));
        IniOwner owner;
        owner.open_ini();
        const SqlcsParts first = parseSqlcs(globals().ini.sqlcs());
        owner.close_ini();  // the clear password is stored protected
        EXPECT_FALSE(QString::fromUtf8(readFile(xmlPath)).contains(c.read.password));
        owner.open_ini();
        for (const SqlcsParts &p : {first, parseSqlcs(globals().ini.sqlcs())}) {
            EXPECT_EQ(p.provider, c.read.provider);
            EXPECT_EQ(p.user, c.read.user);
            EXPECT_EQ(p.password, c.read.password);
            EXPECT_EQ(p.server, c.read.server);
        }
        owner.close_ini();
    }
}

// A second password in a connection string would stay in the file in the clear once the
// other is protected: the file is refused with its name and line, and left as it is.
TEST_F(SettingsTest, ASecondPasswordInAConnectionStringIsRefusedWithItsLine) {
    struct Case {
        const char *field;
        const char *value;
        bool refused;
    };
    const Case cases[] = {
        {"sqlcs", "Provider=P;Uid=u;Pwd=a;Initial Catalog=tezdesk;Data Source=s;Pwd=b", true},
        {"sqlcs", "Provider=P;Uid=u;Pwd=a;b;Initial Catalog=tezdesk;Data Source=s;Pwd=y", true},
        {"sqlcs", "Provider=P;Uid=u;Pwd=a;Password=b;Initial Catalog=tezdesk;Data Source=s", true},
        {"tgame_cs", "Server=s;Pwd=a;Database=TGame;Password=b", true},
        {"tglobal_cs", "Server=s;Pwd=a;b;Database=TGlobal;pwd=c", true},
        // One password each.
        {"sqlcs", "Provider=P;Uid={x;Pwd=y};Pwd=t;Initial Catalog=tezdesk;Data Source=s", false},
        {"sqlcs", "Provider=P;Uid=u;Pwd=Ti;tok;Initial Catalog=tezdesk;Data Source=s", false},
        {"tgame_cs", "Server=s;Pwd={a;Pwd=b};Database=TGame", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        resetGlobals();
        writeFile(xsdPath, fixtures::settingsSchema());
        writeFile(xmlPath, fixtures::document({{"tavoliverziofajl", "/v.dbf"},
                                               {"hatodik", "6"},
                                               {QString::fromLatin1(c.field), QString::fromUtf8(c.value)}}));
        const QByteArray before = readFile(xmlPath);
        const QByteArray text = before;
        const int line = int(text.left(text.indexOf("<" + QByteArray(c.field))).count('\n')) + 1;
        IniOwner owner;
        if (!c.refused) {
            EXPECT_NO_THROW(owner.open_ini());
            owner.close_ini();
            continue;
        }
        try {
            owner.open_ini();
            ADD_FAILURE() << "read";
        } catch (const AppError &e) {
            const QString what = QString::fromUtf8(e.what());
            EXPECT_TRUE(what.contains(QDir::toNativeSeparators(xmlPath))) << e.what();
            EXPECT_TRUE(what.contains(QStringLiteral("%1. sorában").arg(line))) << e.what();
            EXPECT_TRUE(what.contains(QString::fromLatin1(c.field))) << e.what();
        }
        EXPECT_FALSE(globals().ini.isOpen());
        EXPECT_EQ(readFile(xmlPath), before);
    }
}


// The embedded default's string, saved through the dialog, stays as it was; what no string
// can carry is refused naming its field.
TEST(Sqlcs, TheEmbeddedStringStaysAndWhatNoStringCarriesIsRefusedByField) {
    // The embedded default's string, saved through the dialog, stays as it was.
    const QString demo = "Provider=SQLite;Uid=;Pwd=;Initial Catalog=tezdesk;Data Source={/a b/t.db};"
                         "Attach TLOG0={/a b/l.db}";
    EXPECT_EQ(composeSqlcs(parseSqlcs(demo)), demo);
    // A control character cannot be kept: refused, naming the field.
    const QPair<SqlcsParts, QString> refused[] = {
        {{"SQL\nNCLI", "u", "p", "s", true}, "Provider"},
        {{"SQLNCLI", "u\tv", "p", "s", true}, "SQL felhasználónév"},
        {{"SQLNCLI", "u", QStringLiteral("p") + QChar(0) + "q", "s", true}, "Jelszó"},
        {{"SQLNCLI", "u", "p", "s\r1", true}, "SQL kiszolgáló IP-je, port"},
    };
    for (const auto &[p, field] : refused) {
        try {
            composeSqlcs(p);
            ADD_FAILURE() << "accepted: " << field.toStdString();
        } catch (const AppError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("A(z) „%1” mező").arg(field)))
                << e.what();
        }
    }
}

// The password is protected whole, exactly where the connection reads it, and a file is never
// written in a form the program would refuse when it opens it again.
TEST_F(SettingsTest, APasswordIsProtectedWholeWhereTheConnectionReadsIt) {
    const QString bom = QString(QChar(0xFEFF));
    struct Case {
        QString sqlcs;
        QString password;  // as the connection reads it
        QString written;   // as it stands in the string, quotes included; empty: as read
    };
    const Case cases[] = {
        {"Provider=SQLNCLI;Uid=u;Pwd={ab;Initc};Data Source=h", "ab;Initc", "{ab;Initc}"},
        {";Pwd={;Init;Pwd=}", ";Init;Pwd=", "{;Init;Pwd=}"},
        {"Provider=SQLNCLI;Uid=u;Pwd={x;Initial Catalog=tezdesk;Data Source=y};Data Source=h",
         "x;Initial Catalog=tezdesk;Data Source=y", "{x;Initial Catalog=tezdesk;Data Source=y}"},
        {bom + "Provider=SQLNCLI;Uid=u;Pwd=titkos;Initial Catalog=tezdesk;Data Source=h", "titkos", {}},
        {bom + "Server=h;Pwd=titkos", "titkos", {}},
        {"Provider=SQLNCLI;Uid=" + bom + "u;Pwd=" + bom + "titkos;Initial Catalog=tezdesk;Data Source=" + bom + "h",
         bom + "titkos", {}},
        {composeSqlcs({"SQLite;Pwd=x", "u", "igazi", "srv", true}), "igazi", {}},
        {composeSqlcs({"SQLNCLI", "u", "}{;Pwd={", "h;Pwd=y", true}), "}{;Pwd={", "{}}{;Pwd={}"},
        // Stored before values were quoted: read by position, protected so.
        {"Provider=SQLNCLI;Uid=u;Pwd=Ti;tok;Initial Catalog=tezdesk;Data Source=s", "Ti;tok", {}},
    };
    // The sqlcs of the file as stored, with its protected password taken out.
    const auto storedWithoutPassword = [this] {
        QXmlStreamReader xml(readFile(xmlPath));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sqlcs")) {
                QString v = xml.readElementText();
                const qsizetype at = v.indexOf(protect::prefix());
                if (at >= 0) {
                    const qsizetype end = v.indexOf(u';', at);
                    v.remove(at, (end < 0 ? v.size() : end) - at);
                }
                return v;
            }
        return QString();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sqlcs.toStdString());
        IniOwner owner;
        saveSqlcs(owner, c.sqlcs);
        EXPECT_EQ(QString::fromUtf8(readFile(xmlPath)).count(protect::prefix()), 1);
        // Nothing of the password stays in the clear: the rest is the string without it.
        QString rest = c.sqlcs;
        const QString written = c.written.isEmpty() ? c.password : c.written;
        rest.remove(rest.indexOf(QStringLiteral("Pwd=") + written) + 4, written.size());
        EXPECT_EQ(storedWithoutPassword(), rest);
        ASSERT_NO_THROW(owner.open_ini()) << "the program opens what it wrote";
        EXPECT_EQ(globals().ini.sqlcs(), c.sqlcs);
        const auto read = ado::ConnectionString::parse(connectableSqlcs(globals().ini.sqlcs()).toStdString());
        EXPECT_EQ(whole(read.getAny({"Pwd", "Password"})), c.password);
        owner.close_ini();
    }
}

// Four values made at random of the characters that end, split or quote a value, blanks,
// accents, U+FEFF and nothing: what the dialog writes reads back to the same four, at once
// and after the settings file was saved and opened again.
TEST_F(SettingsTest, RandomValuesReadBackThroughComposeAndThroughSaveAndOpen) {
    std::uint32_t seed = 27270104;
    auto random = [&seed](int below) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(below));
    };
    const QString pieces[] = {";", "=", "{", "}", "\"", "'", " ", "á", "ő", "x", "1", QString(QChar(0xFEFF)),
                              "Pwd=", ";Init", "}}", "Data Source=", ",1433"};
    auto value = [&] {
        QString v;
        for (int n = random(7); n > 0; --n) v += pieces[random(int(std::size(pieces)))];
        return v;
    };
    for (int round = 0; round < 150; ++round) {
        const SqlcsParts typed{value(), value(), value(), value(), true};
        SCOPED_TRACE(describe(typed));
        const QString cs = composeSqlcs(typed);
        expectReadsBack(cs, typed);
        IniOwner owner;
        saveSqlcs(owner, cs);
        const QString password = typed.password.trimmed();
        // A short one, or one the rest of the string holds, may stand in the file by chance.
        if (password.size() >= 6 &&
            !composeSqlcs({typed.provider, typed.user, {}, typed.server, true}).contains(password)) {
            EXPECT_FALSE(QString::fromUtf8(readFile(xmlPath)).contains(password));
        }
        ASSERT_NO_THROW(owner.open_ini()) << "the program opens what it wrote";
        EXPECT_EQ(globals().ini.sqlcs(), cs);
        expectReadsBack(globals().ini.sqlcs(), typed);
        owner.close_ini();
    }
}
