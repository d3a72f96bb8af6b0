/*
 * Drives runStartup through a StartupSeams object whose callbacks write to in-memory logs instead
 * of touching a window, a network or a database server. The fixture lays down an update address, a
 * schema and a settings file; a test then spoils a file, scripts connection failures or queues
 * message box answers, and calls run(). Afterwards it compares the call log, the opened connection
 * strings, the messages, the globals and the files on disk. The settings record and the local
 * database behind the seams are the real ones. Globals and files outlive a single run, so tests
 * that loop over cases reset what they compare. Plain tests cover toolConnectionString and
 * readUpdateRoot without the fixture.
 */
#include "support/env.h"

#include "classes/settings.h"
#include "forms/sql_connection.h"
#include "platform/ado/connstring.h"
#include "platform/protect/protect.h"
#include "platform/ado/error.h"
#include "programs/localdb.h"
#include "programs/startup.h"

#include <QLineEdit>
#include <QPushButton>

#include <deque>
#include <map>
#include <set>

using namespace tez;
using namespace startup_test;
using A = ui::Answer;

namespace {

// Differs from the fixture's default root, so an expected address built from it proves that the
// value came from tezdesk.update.
const QString kRoot = QStringLiteral("http://update.example");
// Holds no Pwd, so closing the record finds no clear password to protect. Tests about passwords
// bring their own string.
const QString kSqlcs = QStringLiteral("Provider=SQLNCLI11;Uid=tez;Initial Catalog=tezdesk;Data Source=db1");
const QString kWs = QStringLiteral("GEP1 # kata");

// Field names go in unescaped and in list order, which lets a test build a bad schema from an
// invalid or repeated name.
QByteArray schemaOf(const QStringList &fields) {
    QByteArray s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
                   " <xsd:element name=\"Beallitas\"><xsd:complexType>\n"
                   "  <xsd:choice maxOccurs=\"unbounded\">\n"
                   "   <xsd:element name=\"ini\" minOccurs=\"0\"><xsd:complexType><xsd:sequence>\n";
    for (const QString &f : fields)
        s += "    <xsd:element name=\"" + f.toUtf8() + "\" type=\"xsd:string\"/>\n";
    s += "   </xsd:sequence></xsd:complexType></xsd:element>\n"
         "  </xsd:choice></xsd:complexType></xsd:element>\n</xsd:schema>\n";
    return s;
}

// The first five alone form the schema that start-up treats as out of date. The order matters,
// because tests cut the list with mid(0, 5).
const QStringList kSix = {"sqlcs", "tgame_cs", "tglobal_cs", "tavoliverziofajl", "helyiverziofajl",
                          "hatodik"};

// The blanks around sqlcs and tgame_cs are deliberate: the expected connection strings have none,
// so start-up must trim what it reads. The argument is inserted without XML escaping and must not
// contain "<" or "&".
QByteArray settingsOf(const QString &tavoli) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Beallitas>\n <ini>\n"
           "  <sqlcs>  " + kSqlcs.toUtf8() + "  </sqlcs>\n"
           "  <tgame_cs> game-cs </tgame_cs>\n"
           "  <tglobal_cs>global-cs</tglobal_cs>\n"
           "  <tavoliverziofajl>" + tavoli.toUtf8() + "</tavoliverziofajl>\n"
           "  <helyiverziofajl>\\verzio.dbf</helyiverziofajl>\n"
           "  <hatodik>x</hatodik>\n </ini>\n</Beallitas>\n";
}

// The seams capture this and live in the fixture itself, so they stay valid for the whole test.
// GoogleTest builds a new fixture for each test, so the logs start empty; a test that calls run()
// again clears the ones it compares.
class StartupTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        writeFile(path("tezdesk.update"), kRoot.toUtf8());
        writeFile(path("tezdesk.xsd"), schemaOf(kSix));
        writeFile(path("tezdesk.xml"), settingsOf(QStringLiteral("/download/tezdesk/verzio.dbf")));

        s.version = QStringLiteral("1.2.3");
        s.defaultUpdateRoot = QStringLiteral("http://default.example");
        s.showMainWindow = [this] { calls << "window"; };
        s.setCaption = [this](const QString &c) { caption = c; };
        s.caption = [this] { return caption; };
        s.clearMenuBar = [this] { calls << "clear menu"; };
        s.endAtOnce = [this] { calls << "end at once"; };
        // The user code is captured at the moment of the call. "shutdown alk_kod=0" therefore
        // shows that the program ended with nobody logged in, while an accepted login would give
        // 7.
        s.shutdown = [this] { calls << QStringLiteral("shutdown alk_kod=%1").arg(globals().alk_kod); };
        // The address is logged before the outcome is decided, so a failed attempt is still
        // visible. An empty downloadBody, the initial state, stands for a server that does not
        // answer.
        s.download = [this](const QString &url, const QString &file) {
            calls << "download " + url;
            if (downloadBody.isEmpty())
                throw AppError(1104, "no answer");
            writeFile(file, downloadBody);
        };
        s.sets = [this] { calls << "sets"; };
        s.createSharedObjects = [this] { calls << "shared objects"; };
        // Opens the real local database, so a damaged file on disk is met by the real code.
        s.openLocalDb = [this] {
            calls << "local db";
            LocalDb().open();
        };
        s.openIni = [this] { ini.open_ini(); };
        s.closeIni = [this] { ini.close_ini(); };
        // The explicit reference return type matters: a deduced one would hand out a copy, and
        // start-up would no longer work on the record in globals().
        s.ini = []() -> IniRecord & { return globals().ini; };
        // With newSqlcs unset the dialog changes nothing, like one that is closed without saving.
        s.sqlConnectionDialog = [this] {
            calls << "sql_connection";
            if (newSqlcs)
                globals().ini.setValue(QStringLiteral("sqlcs"), *newSqlcs);
        };
        s.hasConnection = [this](Db db) { return !missing.count(db); };
        // The attempt is logged before it can throw, so opened also counts failed connections.
        s.openConnection = [this](Db db, const QString &cs) {
            opened << QStringLiteral("%1:%2").arg(QLatin1String(catalog::databaseName(db)), cs);
            // Takes one scripted outcome per attempt from the front of the queue. With {true,
            // false} the first attempt throws error 18456 and the second connects; an empty queue
            // connects too.
            auto &q = failures[db];
            if (!q.empty() && q.front()) {
                // The entry must be removed before the throw, otherwise a retry would meet the
                // same failure for ever.
                q.pop_front();
                throw ado::Error(ado::Error::Kind::Connect, "Login failed for user 'tez'.", 18456);
            }
            if (!q.empty())
                q.pop_front();
        };
        s.workstation = [] { return kWs; };
        s.bugUpload = [this] { calls << "upload"; };
        s.tableCheck = [this] { calls << "table check"; };
        // A refused login leaves the globals as they were; that untouched state is what start-up
        // has to recognise as a refusal.
        s.login = [this] {
            calls << "login";
            if (loginAccepted) {
                globals().kulcs_rendben = true;
                globals().alk_kod = 7;
                globals().alk_jog = 5;
            }
        };
        s.discardKeys = [this] { calls << "keys"; };
        s.buildMenu = [this] { calls << "menu"; };
        s.openUpdateCheck = [this] { calls << "update check"; };
        s.runLoginScripts = [this] { calls << "login scripts"; };
        s.createToolbar = [this] { calls << "toolbar"; };
        s.serverCaption = [this] { return serverSuffix; };
    }

    StartupResult run() { return runStartup(s); }
    QStringList messageTexts() const {
        QStringList out;
        for (const auto &m : ui.messages())
            out << m.text;
        return out;
    }
    // Gives the expected entry in opened for the tool database. It uses toolConnectionString
    // itself, so it checks which settings string was used and not the exact layout; that is
    // spelled out once in the first test. The caption here has to match s.version.
    QString toolCs(const QString &sqlcs) const {
        return QStringLiteral("tezdesk:") + toolConnectionString(sqlcs, QStringLiteral("tezdesk 1.2.3"), kWs);
    }

    StartupSeams s;
    IniOwner ini;
    // Seam calls in the order they happened. Connection attempts are not here but in opened.
    QStringList calls;
    // Entries of the form "database:connection string", failed attempts included.
    QStringList opened;
    QString caption;
    // What the server adds to the caption, separator included, since it is appended as it stands.
    QString serverSuffix;
    QByteArray downloadBody;
    // What the faked dialog stores as sqlcs; nullopt leaves the record alone.
    std::optional<QString> newSqlcs;
    // Outcomes of the coming attempts for each database, front first: true fails, false connects.
    std::map<Db, std::deque<bool>> failures;
    // Databases for which hasConnection answers false.
    std::set<Db> missing;
    bool loginAccepted = true;
};

TEST_F(StartupTest, RunsEveryStepInOrderAndLeavesTheRunWideValues) {
    serverSuffix = QStringLiteral(", IP: 10.0.0.5 (Szerver1)");
    ASSERT_EQ(run(), StartupResult::EventLoop);

    // The whole list is compared, so an extra download, dialog or shutdown fails the test just as
    // a missing or misplaced step does.
    EXPECT_EQ(calls, QStringList({"window", "sets", "shared objects", "local db", "clear menu",
                                  "upload", "table check", "login", "keys", "menu", "update check",
                                  "login scripts", "toolbar"}));
    // Tool database first, then TGame, then TGlobal. The open counts in the failure tests below
    // rest on this order.
    EXPECT_EQ(opened, QStringList({toolCs(kSqlcs), "TGame:game-cs", "TGlobal:global-cs"}));
    EXPECT_EQ(caption, QStringLiteral("tezdesk 1.2.3, IP: 10.0.0.5 (Szerver1)"));
    const Globals &g = globals();
    EXPECT_EQ(g.verzioszam, QStringLiteral("1.2.3"));
    EXPECT_EQ(g.supdateurl, kRoot);
    EXPECT_EQ(g.verziofajlurl, kRoot + QStringLiteral("/download/tezdesk/verzio.dbf"));
    // The settings hold "\verzio.dbf"; the leading backslash becomes the separator after the home
    // folder.
    EXPECT_EQ(g.verziofajlhelyi, home.path() + QStringLiteral("/verzio.dbf"));
    EXPECT_TRUE(ui.messages().empty()) << messageTexts().join(" | ").toStdString();
    // Whatever wait text was put up during the run has to be gone at the end.
    EXPECT_TRUE(ui.waitText().isEmpty());
    EXPECT_FALSE(globals().ini.isOpen());
    // The tool string names the program and the workstation, and no more than that.
    EXPECT_EQ(toolConnectionString(QStringLiteral(" a=b "), QStringLiteral("tezdesk 1.2.3"), kWs),
              QStringLiteral("a=b;Encrypt=yes;Application Name=tezdesk 1.2.3;Workstation ID=GEP1 # kata"));
}

TEST(ToolConnectionString, APasswordHoldingSeparatorsReachesTheConnectionWhole) {
    // A settings file written before passwords were quoted keeps "a;b=c" in the clear layout.
    const QString old = QStringLiteral(
        "Provider=SQLNCLI;Uid=sa;Pwd=a;b=c;Initial Catalog=tezdesk;Data Source=srv,1433");
    // Parsing the result back checks the meaning and leaves the style of quoting open. Cutting the
    // old string at each ";" would give the password "a" and a stray key "b".
    const auto cs = ado::ConnectionString::parse(
        toolConnectionString(old, QStringLiteral("tezdesk 1.2.3"), QStringLiteral("GEP1 # kata"))
            .toStdString());
    EXPECT_EQ(cs.password(), "a;b=c");
    EXPECT_EQ(cs.get("Data Source"), "srv,1433");
    EXPECT_EQ(cs.get("Workstation ID"), "GEP1 # kata");
}

// The caption and the workstation identity (a machine and a user name the system gives) are
// values like any other: one holding ";", "=" or braces stays one value and adds no key.
TEST(ToolConnectionString, TheCaptionAndTheIdentityAreQuotedValues) {
    const QString sqlcs = QStringLiteral(
        "Provider=SQLNCLI;Uid=sa;Pwd=titok;Initial Catalog=tezdesk;Data Source=srv,1433");
    struct Case {
        const char *caption, *workstation;
    };
    // In plain text the first value would add a second password, the second would close a brace
    // quote early and add a server, and the third breaks out of the caption. The last one has
    // outer blanks and a quote mark, which must come back unchanged.
    const Case cases[] = {
        {"tezdesk 1.2.3", "GEP1 # kata;Pwd=masik"},
        {"tezdesk 1.2.3", "GEP1 # {kata}};Server=evil"},
        {"tezdesk;Pwd=x", "GEP1 # kata=b"},
        {"tezdesk 1.2.3", " GEP1 # 'kata "},
    };
    for (const Case &c : cases) {
        // Names the failing case by its workstation, which is different in each row.
        SCOPED_TRACE(c.workstation);
        const auto cs = ado::ConnectionString::parse(
            toolConnectionString(sqlcs, QString::fromUtf8(c.caption), QString::fromUtf8(c.workstation))
                .toStdString());
        EXPECT_EQ(cs.get("Workstation ID"), c.workstation);
        EXPECT_EQ(cs.get("Application Name"), c.caption);
        EXPECT_EQ(cs.password(), "titok");
        EXPECT_EQ(cs.get("Data Source"), "srv,1433");
        // Five keys come from sqlcs, and Encrypt, Application Name and Workstation ID are added: 5
        // + 3 = 8. A ninth item would mean that part of a value had become a key.
        EXPECT_EQ(cs.items().size(), 8u);
    }
}

// An empty server part and a failing query for it end alike: the caption keeps program name and
// version, and the error does not stop start-up.
TEST_F(StartupTest, CaptionStaysWithoutTheServerPart) {
    serverSuffix.clear();
    ASSERT_EQ(run(), StartupResult::EventLoop);
    EXPECT_EQ(caption, QStringLiteral("tezdesk 1.2.3"));

    calls.clear();
    s.serverCaption = []() -> QString { throw AppError(0, "query failed"); };
    ASSERT_EQ(run(), StartupResult::EventLoop);
    EXPECT_EQ(caption, QStringLiteral("tezdesk 1.2.3"));
}

TEST_F(StartupTest, LeftoversOfTheUpdaterAreDeleted) {
    writeFile(path("frissites.zip"), "z");
    writeFile(path("x.tmp"), "t");
    // The control: cleaning up must not reach files that the updater did not leave behind.
    writeFile(path("keep.txt"), "k");
    ASSERT_EQ(run(), StartupResult::EventLoop);
    EXPECT_FALSE(QFile::exists(path("frissites.zip")));
    EXPECT_FALSE(QFile::exists(path("x.tmp")));
    EXPECT_TRUE(QFile::exists(path("keep.txt")));
}

TEST_F(StartupTest, AnInterruptedExtractionIsClearedAndAnUndoneUpdateIsTold) {
    // An extraction killed while it wrote, below the program folder: only its work folder.
    QDir().mkpath(path("lib/.pack.zip.kibontas-AbC123"));
    writeFile(path("lib/.pack.zip.kibontas-AbC123/0"), "half an entry");
    // Stands next to the work folder, to show that only the folder is removed and its neighbours
    // keep their content.
    writeFile(path("lib/a.dll"), "original");
    // The update script put the old program back.
    writeFile(path("frissites.hiba"), "A frissitett program nem indult el.\n");
    ASSERT_EQ(run(), StartupResult::EventLoop);
    EXPECT_FALSE(QFileInfo::exists(path("lib/.pack.zip.kibontas-AbC123")));
    EXPECT_EQ(readFile(path("lib/a.dll")), QByteArray("original"));
    // Deleting the marker file is what keeps the message from returning at the second start below.
    EXPECT_FALSE(QFile::exists(path("frissites.hiba")));
    ASSERT_EQ(ui.messages().size(), 1u) << messageTexts().join(" | ").toStdString();
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("A frissítés után az új program nem indult el, ezért a "
                                                    "korábbi változata került vissza."));
    EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("Frissítés"));

    // Told once.
    ui.clear();
    ASSERT_EQ(run(), StartupResult::EventLoop);
    EXPECT_TRUE(ui.messages().empty()) << messageTexts().join(" | ").toStdString();
}

// Separates two things that do not always go together: the root used for this run and what is left
// in the file.
TEST(UpdateRoot, FileCases) {
    struct Case {
        const char *name;
        std::optional<QByteArray> file;  // nullopt: no file
        QString root;                    // what the run uses
        std::optional<QByteArray> after; // the file afterwards
    };
    const QString def = QStringLiteral("http://default.example");
    // The default is written only when the file is missing or names the version list. A blank or
    // empty file also yields the default but stays as it is, and a usable address is trimmed for
    // use while its blanks and line end remain on disk.
    const Case cases[] = {
        {"missing", std::nullopt, def, def.toUtf8()},
        {"an address", QByteArray(" http://upd.example \r\n"), "http://upd.example",
         QByteArray(" http://upd.example \r\n")},
        {"names the version list", QByteArray("http://upd.example/verzio.dbf"), def, def.toUtf8()},
        {"blanks only", QByteArray("   "), def, QByteArray("   ")},
        {"empty", QByteArray(""), def, QByteArray("")},
    };
    for (const Case &c : cases) {
        // A new folder for each case, because readUpdateRoot may itself create or rewrite the
        // file.
        QTemporaryDir dir;
        const QString f = QDir(dir.path()).filePath("tezdesk.update");
        if (c.file)
            writeFile(f, *c.file);
        EXPECT_EQ(readUpdateRoot(dir.path(), def), c.root) << c.name;
        EXPECT_EQ(readFile(f), *c.after) << c.name;
    }
    // Unreadable (here: a folder in its place): the default, nothing written.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("tezdesk.update");
    EXPECT_EQ(readUpdateRoot(dir.path(), def), def);
    EXPECT_TRUE(QFileInfo(QDir(dir.path()).filePath("tezdesk.update")).isDir());
}

TEST_F(StartupTest, AnAbsoluteVersionListAddressIsRewrittenAndSaved) {
    // The leading blanks belong to the case: the address has to be recognised as absolute in spite
    // of them.
    writeFile(path("tezdesk.xml"), settingsOf(QStringLiteral("  http://other.example/v.dbf")));
    ASSERT_EQ(run(), StartupResult::EventLoop);
    EXPECT_EQ(globals().verziofajlurl, kRoot + QStringLiteral("/download/tezdesk/verzio.dbf"));
    // A second record reads the file again, so the checks see what was saved and not what
    // globals() still holds.
    IniRecord back;
    back.open(home.path());
    EXPECT_EQ(back.tavoliverziofajl(), QStringLiteral("/download/tezdesk/verzio.dbf"));
    // Rewriting one field must not disturb the others. The value is trimmed here because the file
    // may still carry the blanks it had.
    EXPECT_EQ(back.sqlcs().trimmed(), kSqlcs);
}

// Each round starts from a five-field schema and offers one download. Only a usable schema may
// replace the old one; in the other rounds start-up carries on with the five fields it has.
TEST_F(StartupTest, AnOutOfDateSchemaIsFetchedOnceAndAnErrorPageNeverReplacesIt) {
    const QStringList five = kSix.mid(0, 5);
    struct Case {
        const char *name;
        QByteArray served;
        int fieldsAfter;
    };
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("mezo%1").arg(i);
    // 100000 opening tags that are never closed: the check has to give up on the depth without
    // exhausting the stack.
    QByteArray deep = "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<xsd:sequence>";
    // fieldsAfter is 6 when the download was taken and 5 when the old schema stayed. "SQLCS"
    // differs from "sqlcs" only in case and still counts as a repeated name. The empty body makes
    // the download seam throw, so that row covers a failed transfer.
    const Case cases[] = {
        {"a schema", schemaOf(kSix), 6},
        {"an error page", "<html><body>404 Not Found</body></html>", 5},
        {"nothing", "", 5},
        // Schemas that would break every later start are never taken.
        {"a field name that is no XML name", schemaOf(kSix.mid(0, 5) << "megj egyzes"), 5},
        {"a field named twice", schemaOf(kSix.mid(0, 5) << "SQLCS"), 5},
        {"hundreds of fields", schemaOf(many), 5},
        {"nested beyond any record", deep, 5},
    };
    for (const Case &c : cases) {
        // Written again in each round, because the accepted schema of the first one would
        // otherwise satisfy the rest.
        writeFile(path("tezdesk.xsd"), schemaOf(five));
        calls.clear();
        ui.clear();
        downloadBody = c.served;
        ASSERT_EQ(run(), StartupResult::EventLoop) << c.name;
        // Exactly one message whether the download is taken, refused or fails; a bad answer is not
        // reported separately.
        ASSERT_EQ(ui.messages().size(), 1u) << c.name;
        EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Az INI fájl nem friss, újabbat próbálok letölteni."));
        EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Exclamation);
        EXPECT_EQ(calls.filter("download"),
                  QStringList({"download " + kRoot + "/download/tezdesk/tezdesk.xsd"}))
            << c.name;
        IniRecord back;
        back.open(home.path());
        EXPECT_EQ(back.fieldCount(), c.fieldsAfter) << c.name;
        // No partial download may stay behind next to the schema, whichever way the round ended.
        EXPECT_FALSE(QFile::exists(path("tezdesk.xsd.part"))) << c.name;
    }
}

TEST_F(StartupTest, AMissingOrUnreadableSchemaIsFetchedLikeAnOutOfDateOne) {
    struct Case {
        const char *name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"missing", [this] { QFile::remove(path("tezdesk.xsd")); }},
        {"not XML", [this] { writeFile(path("tezdesk.xsd"), "\x01\x02 ez nem séma"); }},
        {"a folder in its place", [this] {
             QFile::remove(path("tezdesk.xsd"));
             QDir(home.path()).mkdir("tezdesk.xsd");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a folder left in the schema's place, so the order of the cases does not matter.
        // If there is none, rmdir just returns false.
        QDir(home.path()).rmdir("tezdesk.xsd");
        c.spoil();
        // The settings record lives in the globals, so without this a value read in the previous
        // round could hide a failed read.
        resetGlobals();
        calls.clear();
        opened.clear();
        ui.clear();
        downloadBody = schemaOf(kSix);
        // Taken before the run, while the spoiled state is still in place. A folder in the
        // schema's place is not expected to give way to the fetched file, so for it only the
        // message and the single download are checked.
        const bool replaceable = !QFileInfo(path("tezdesk.xsd")).isDir();
        const StartupResult result = run();
        if (replaceable) {
            // The fetched schema took its place: the record reads and start-up goes on.
            EXPECT_EQ(result, StartupResult::EventLoop);
            EXPECT_EQ(opened, QStringList({toolCs(kSqlcs), "TGame:game-cs", "TGlobal:global-cs"}));
        }
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages()[0].text,
                  QStringLiteral("Az INI fájl nem friss, újabbat próbálok letölteni."));
        EXPECT_EQ(calls.filter("download"),
                  QStringList({"download " + kRoot + "/download/tezdesk/tezdesk.xsd"}));
    }
}

TEST_F(StartupTest, WithoutASettingsFileTheDialogSetsUpTheWorkstation) {
    QFile::remove(path("tezdesk.xml"));
    // The dialog stores a password, which needs a key to protect it. The path is a process-wide
    // setting and would outlive this test, so it is put back after the run and again after the
    // file is read.
    protect::setKeyFile(path("kulcs/protect.key"));
    failures[Db::Tool] = {true, false};  // the empty string fails; the one from the dialog works
    ui.answer(A::Ok);   // the missing file
    ui.answer(A::Ok);   // the connection's error
    ui.answer(A::Yes);  // into the settings
    // Replaces the faked dialog with the real one, which works through a settings owner of its
    // own.
    s.sqlConnectionDialog = [this] {
        calls << "sql_connection";
        IniOwner held(&ui);
        sql_connection::run(ui, held, true, true);
    };
    // Fills in the form as a user would and saves. The widgets are found by object name, so these
    // strings must follow the names used in the form.
    ui.onModal([](QDialog &d) {
        d.findChild<QLineEdit *>("txtSQLip")->setText("db.example,1433");
        d.findChild<QLineEdit *>("txtSQLuser")->setText("tez");
        d.findChild<QLineEdit *>("txtSQLpassword")->setText("Titok1");
        d.findChild<QPushButton *>("cmdMentes")->click();
        return d.result();
    });
    ASSERT_EQ(run(), StartupResult::EventLoop) << messageTexts().join(" | ").toStdString();
    protect::setKeyFile({});

    // The first word names the file and its folder.
    const auto m = ui.messages();
    // Has to stop the test when there is no message, since the next lines index the first one.
    ASSERT_GE(m.size(), 1u);
    EXPECT_TRUE(m[0].text.contains("tezdesk.xml")) << m[0].text.toStdString();
    EXPECT_TRUE(m[0].text.contains(QDir::toNativeSeparators(home.path()))) << m[0].text.toStdString();
    EXPECT_EQ(calls.count("sql_connection"), 1);

    // A new settings file from the schema, the game databases on the same server.
    const QString sqlcs = "Provider=SQLNCLI;Uid=tez;Pwd=Titok1;Initial Catalog=tezdesk;Data Source=db.example,1433";
    // Differs from sqlcs only in Initial Catalog: one set of dialog input yields all three
    // connection strings.
    const QString game = "Provider=SQLNCLI;Uid=tez;Pwd=Titok1;Initial Catalog=TGame;Data Source=db.example,1433";
    const QString global = "Provider=SQLNCLI;Uid=tez;Pwd=Titok1;Initial Catalog=TGlobal;Data Source=db.example,1433";
    // The first attempt carries the empty string of a workstation without settings, the second the
    // one just entered.
    EXPECT_EQ(opened, QStringList({toolCs(""), toolCs(sqlcs), "TGame:" + game, "TGlobal:" + global}));
    ASSERT_TRUE(QFile::exists(path("tezdesk.xml")));
    EXPECT_FALSE(readFile(path("tezdesk.xml")).contains("Titok1"));  // stored protected
    // Reading the password back in clear needs the same key that protected it.
    protect::setKeyFile(path("kulcs/protect.key"));
    IniRecord back;
    back.open(home.path());
    protect::setKeyFile({});
    EXPECT_EQ(back.fieldCount(), 6);
    EXPECT_EQ(back.sqlcs(), sqlcs);
    EXPECT_EQ(back.tgame_cs(), game);
    EXPECT_EQ(back.tglobal_cs(), global);
    EXPECT_EQ(back.tavoliverziofajl(), "/download/tezdesk/verzio.dbf");
    EXPECT_EQ(back.helyiverziofajl(), "\\verzio.dbf");
    EXPECT_FALSE(globals().ini.isOpen());
}

// Bytes are compared, so even a rewrite that changed nothing but the layout would be noticed.
TEST_F(StartupTest, AnUnchangedSettingsFileIsNotWrittenBack) {
    const QByteArray settings = readFile(path("tezdesk.xml")), schema = readFile(path("tezdesk.xsd"));
    ASSERT_EQ(run(), StartupResult::EventLoop);
    EXPECT_EQ(readFile(path("tezdesk.xml")), settings);
    EXPECT_EQ(readFile(path("tezdesk.xsd")), schema);
}

TEST_F(StartupTest, ASettingsWriteThatFailsIsToldOnceWithItsFileAndReasonAndStartUpGoesOn) {
    // A clear password must be protected, but the key file is readable by others: the write
    // fails at every close of the record.
    const QString clear = QStringLiteral("Provider=SQLNCLI11;Uid=tez;Pwd=Titok1;Initial Catalog=tezdesk;Data Source=db1");
    // The absolute address changes the record during start-up, so there is something to write back
    // at the first close.
    QByteArray file = settingsOf(QStringLiteral("http://regi.example/v.dbf"));
    file.replace(kSqlcs.toUtf8(), clear.toUtf8());
    writeFile(path("tezdesk.xml"), file);
    const QString key = path("kulcs/protect.key");
    protect::setKeyFile(key);
    // The key file has to exist before its permissions can be loosened.
    protect::protect("x");  // makes the key
    // Read access for others is what makes the key unacceptable, and with it every write that has
    // to protect a password.
    ASSERT_TRUE(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    failures[Db::Tool] = {true, false};
    const QString fresh = QStringLiteral("Provider=SQLNCLI11;Uid=uj;Pwd=Uj2;Initial Catalog=tezdesk;Data Source=db2");
    newSqlcs = fresh;
    ui.answer(A::Ok);   // the failed write
    ui.answer(A::Ok);   // the connection's error
    ui.answer(A::Yes);  // into the settings: its close fails again
    const auto result = run();
    protect::setKeyFile({});
    ASSERT_EQ(result, StartupResult::EventLoop) << messageTexts().join(" | ").toStdString();

    const auto m = ui.messages();
    // The failed write, the connection error and the question about the settings. The second
    // failed write, after the dialog, must not add a fourth.
    ASSERT_EQ(m.size(), 3u) << messageTexts().join(" | ").toStdString();
    EXPECT_TRUE(m[0].text.contains(key)) << m[0].text.toStdString();
    EXPECT_TRUE(m[0].text.contains("csak a tulajdonosa olvashatja")) << m[0].text.toStdString();
    EXPECT_EQ(m[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(m[1].title, QStringLiteral("Hiba történt"));
    // What was read is used: the clear password, the replaced version list path.
    EXPECT_EQ(opened.mid(0, 2), QStringList({toolCs(clear), toolCs(fresh)}));
    EXPECT_EQ(globals().verziofajlurl, kRoot + QStringLiteral("/download/tezdesk/verzio.dbf"));
    // A failed write must leave the old file whole, down to the clear password and the old
    // address.
    EXPECT_EQ(readFile(path("tezdesk.xml")), file);
    EXPECT_TRUE(calls.filter("shutdown").isEmpty());
}

TEST_F(StartupTest, ToolDatabaseYesStoresNewValuesAndRetriesWithTheSameSuffix) {
    // One failure and then success, so the question is asked once and the retry ends the loop.
    failures[Db::Tool] = {true, false};
    const QString fresh = QStringLiteral("Provider=SQLNCLI11;Uid=uj;Initial Catalog=tezdesk;Data Source=db2");
    newSqlcs = fresh;
    ui.answer(A::Ok);   // the error
    ui.answer(A::Yes);  // into the settings
    ASSERT_EQ(run(), StartupResult::EventLoop);

    // Only the two tool attempts matter here; the game databases follow them in the list. Both
    // strings carry the same caption and workstation, whichever sqlcs is in use.
    EXPECT_EQ(opened.mid(0, 2), QStringList({toolCs(kSqlcs), toolCs(fresh)}));
    const auto m = ui.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, QStringLiteral("18456 Login failed for user 'tez'."));
    EXPECT_EQ(m[0].title, QStringLiteral("Hiba történt"));
    EXPECT_EQ(m[0].icon, ui::Icon::Stop);
    EXPECT_EQ(m[1].text, QStringLiteral("Belépsz az SQL kiszolgáló beállításába?"));
    EXPECT_EQ(m[1].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(m[1].icon, ui::Icon::Question);
    EXPECT_EQ(calls.count("sql_connection"), 1);
    // The new string must also be on disk, or the next start would fail in the same way.
    IniRecord back;
    back.open(home.path());
    EXPECT_EQ(back.sqlcs(), fresh);
    EXPECT_TRUE(ui.waitText().isEmpty());
}

TEST_F(StartupTest, ToolDatabaseNoNoTriesTheSameConnectionAgainUntilTheStaffMemberQuits) {
    failures[Db::Tool] = {true, true, true};
    // Each failed attempt asks for three answers: the error, the settings, quitting. Two rounds
    // end with "do not quit" and lead to another attempt, and the third ends with Yes: 3 attempts,
    // 9 messages.
    for (int i = 0; i < 2; ++i) {
        ui.answer(A::Ok);
        ui.answer(A::No);  // no settings
        ui.answer(A::No);  // do not quit
    }
    ui.answer(A::Ok);
    ui.answer(A::No);
    ui.answer(A::Yes);  // quit
    EXPECT_EQ(run(), StartupResult::Quit);

    EXPECT_EQ(opened, QStringList({toolCs(kSqlcs), toolCs(kSqlcs), toolCs(kSqlcs)}));
    const auto m = ui.messages();
    ASSERT_EQ(m.size(), 9u);
    EXPECT_EQ(m[2].text, QStringLiteral("Kilépsz a programból?\nHa nem, akkor helyi adatbázisra "
                                        "vissza fog állni a program."));
    EXPECT_EQ(m[2].title, QStringLiteral("FONTOS"));
    EXPECT_EQ(calls.filter("shutdown"), QStringList({"shutdown alk_kod=0"}));
    EXPECT_FALSE(calls.contains("login"));
    // All nine scripted answers were used, so no question was skipped.
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// Unlike the tool database, a game database offers neither a retry nor the settings: one error
// message, then the shutdown.
TEST_F(StartupTest, AGameDatabaseThatCannotBeReachedQuitsWithOneMessageAndNoLogin) {
    struct Case {
        Db db;
        const char *title;
        int opens;
    };
    // opens counts the failing attempt too: tool and TGame make 2, and with TGlobal it is 3.
    for (const Case &c : {Case{Db::TGame, "Hiba történt (TGame)", 2},
                          Case{Db::TGlobal, "Hiba történt (TGlobal)", 3}}) {
        resetGlobals();
        calls.clear();
        opened.clear();
        ui.clear();
        // Removes what the previous round scripted, so only the database of this case can fail.
        failures.clear();
        failures[c.db] = {true};
        EXPECT_EQ(run(), StartupResult::Quit);
        ASSERT_EQ(ui.messages().size(), 1u) << c.title;
        EXPECT_EQ(ui.messages()[0].text, QStringLiteral("18456 Login failed for user 'tez'."));
        EXPECT_EQ(ui.messages()[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Stop);
        EXPECT_EQ(opened.size(), c.opens);
        EXPECT_EQ(calls.filter("shutdown"), QStringList({"shutdown alk_kod=0"}));
        EXPECT_FALSE(calls.contains("upload"));
        EXPECT_FALSE(calls.contains("login"));
        EXPECT_TRUE(ui.waitText().isEmpty());
    }
}

// An empty game database string is not handed to the driver: the message names the string
// and where it is set, and start-up ends as after a failed connection.
TEST_F(StartupTest, AnEmptyGameDatabaseStringSaysWhichOneAndWhereItIsSet) {
    struct Case {
        Db db;
        const char *field;
        const char *title;
        int opens;
    };
    // One open fewer than after a failed connection, because the empty string is not tried: 1 is
    // the tool database alone, 2 adds TGame.
    for (const Case &c : {Case{Db::TGame, "tgame_cs", "Hiba történt (TGame)", 1},
                          Case{Db::TGlobal, "tglobal_cs", "Hiba történt (TGlobal)", 2}}) {
        SCOPED_TRACE(c.field);
        resetGlobals();
        calls.clear();
        opened.clear();
        ui.clear();
        QByteArray settings = settingsOf(QStringLiteral("/download/tezdesk/verzio.dbf"));
        // The text searched for must match settingsOf to the letter, blanks included. If it did
        // not, replace would change nothing and the string would not be empty.
        settings.replace(c.db == Db::TGame ? "<tgame_cs> game-cs </tgame_cs>" : "<tglobal_cs>global-cs</tglobal_cs>",
                         QByteArray("<") + c.field + "></" + c.field + ">");
        writeFile(path("tezdesk.xml"), settings);
        EXPECT_EQ(run(), StartupResult::Quit);
        ASSERT_EQ(ui.messages().size(), 1u);
        const QString text = ui.messages()[0].text;
        for (const char *names : {catalog::databaseName(c.db), c.field, "tezdesk.xml"})
            EXPECT_TRUE(text.contains(QLatin1String(names))) << text.toStdString();
        EXPECT_EQ(ui.messages()[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(opened.size(), c.opens) << "the empty string is never tried";
        EXPECT_FALSE(calls.contains("login"));
    }
}

TEST_F(StartupTest, AMissingConnectionObjectIsToldAndStartUpGoesOn) {
    missing = {Db::TGame};
    ASSERT_EQ(run(), StartupResult::EventLoop);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Az SQL AdoDB kapcsolat nem használható!"));
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("HIBA"));
    // A complete start opens three databases; only the one without a connection object is left
    // out.
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(StartupTest, ARefusedLoginQuitsBeforeTheMenu) {
    loginAccepted = false;
    EXPECT_EQ(run(), StartupResult::Quit);
    EXPECT_TRUE(calls.contains("login"));
    EXPECT_FALSE(calls.contains("menu"));
    EXPECT_FALSE(calls.contains("toolbar"));
    // The shutdown is the last thing that happens, with the user code still 0.
    EXPECT_EQ(calls.last(), QStringLiteral("shutdown alk_kod=0"));
}

TEST_F(StartupTest, ABrokenSettingsFileIsFatalAndTheMessageSaysWhereItBroke) {
    writeFile(path("tezdesk.xml"), "<Beallitas>\n<ini><sqlcs>unterminated");
    EXPECT_EQ(run(), StartupResult::Quit);
    ASSERT_FALSE(ui.messages().empty());
    // The last message is the fatal one; others may come before it.
    const QString text = ui.messages().back().text;
    EXPECT_EQ(text.section('\n', 0, 0), QStringLiteral("XML fájl feldolgozási hiba történt!"));
    // The second line is "<ini><sqlcs>unterminated", 5 + 7 + 12 = 24 characters, so the position
    // is the end of the input, where the closing tag is missed.
    EXPECT_TRUE(text.contains(path("tezdesk.xml") + ", 2. sor, 24. oszlop")) << text.toStdString();
    EXPECT_EQ(ui.messages().back().title, QStringLiteral("Végzetes hiba"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(calls.filter("shutdown").size(), 1);
}

TEST_F(StartupTest, ACorruptLocalDatabaseIsPutAsideOnceAndStartUpGoesOn) {
    QDir(home.path()).mkdir("adatok");
    // 4096 bytes of "x" are not a database, yet recognisable when the file turns up again under
    // its new name.
    writeFile(LocalDb::defaultPath(), QByteArray(4096, 'x'));
    ASSERT_EQ(run(), StartupResult::EventLoop);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith(QStringLiteral("A helyi hibanapló sérült volt")));
    EXPECT_EQ(opened.size(), 3);
    EXPECT_TRUE(calls.filter("shutdown").isEmpty());
    // The pattern leaves the middle of the name open and checks that exactly one copy was put
    // aside.
    const QStringList aside = QDir(path("adatok")).entryList({"tezdesk_serult_*.db"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The damaged file is kept byte for byte and not thrown away.
    EXPECT_EQ(readFile(path("adatok/" + aside[0])), QByteArray(4096, 'x'));

    // The fresh log is sound: the next start says nothing.
    ui.clear();
    calls.clear();
    ASSERT_EQ(run(), StartupResult::EventLoop);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(StartupTest, BeforeTheShutdownRoutineIsInstalledEndingEndsAtOnce) {
    // The sets step comes right after the window, early enough that quitProgram must end through
    // endAtOnce and not through the shutdown seam.
    s.sets = [] { quitProgram(); };
    EXPECT_EQ(run(), StartupResult::Quit);
    EXPECT_TRUE(calls.contains("end at once"));
    EXPECT_TRUE(calls.filter("shutdown").isEmpty());
    EXPECT_FALSE(calls.contains("shared objects"));
}

TEST_F(StartupTest, AnErrorBeforeTheHandlerIsReplacedIsOnlyShown) {
    // The same early step, this time with an error: it is shown, and start-up still reaches the
    // event loop.
    s.sets = [] { throw AppError(1104, "cannot read", "x.dll"); };
    ASSERT_EQ(run(), StartupResult::EventLoop);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_TRUE(ui.messages()[0].text.startsWith(QStringLiteral("Hiba kód: 1104 cannot read")));
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("HIBA"));
    // Opens the log that start-up used and finds no entry: an error this early is not recorded for
    // upload.
    LocalDb log;
    log.open();
    EXPECT_TRUE(log.pendingBugs().empty());
}

} // namespace
