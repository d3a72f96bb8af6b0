#include "fixture.h"

#include "classes/game_statements.h"
#include "classes/md5.h"
#include "embedded/demo.h"
#include "platform/value/error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>

#include <map>
#include <set>

using namespace tez;
using namespace tez::embedded;
using fixture::count;

namespace {

// A file that cannot be opened gives an empty array, which differs from the 32 bytes of a real
// digest, so a database that vanished between two calls shows up as a changed hash.
QByteArray hashOf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The record `ini` of a settings file: field names and values in document order.
std::vector<std::pair<QString, QString>> readIni(const QString &path) {
    QFile f(path);
    // EXPECT and not ASSERT: the fatal form returns without a value, which a function with a
    // result does not allow.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader r(&f);
    std::vector<std::pair<QString, QString>> out;
    if (!r.readNextStartElement()) return out; // the document element, whatever its name
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("ini")) {
            // Moves past the whole element with its children. Without it the next
            // readNextStartElement would go down into the foreign element, and its end tag would
            // end the outer loop before `ini` was reached.
            r.skipCurrentElement();
            continue;
        }
        while (r.readNextStartElement()) {
            // name() is a view into the reader's current token, so it is copied before
            // readElementText moves the reader on.
            const QString name = r.name().toString();
            // readElementText stops at the field's own end tag, which leaves the reader ready for
            // the next sibling. An element nested in a field is an error to it and is reported by
            // hasError below.
            out.emplace_back(name, r.readElementText());
        }
    }
    // Malformed XML ends the loops just as the end of the document does; this check tells the two
    // apart.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

// Gives the first field of that name, letter case counting. A missing field and an empty one both
// come back as an empty string, so the presence of the fields has to be checked by their names, as
// the first builder test does.
QString valueOf(const std::vector<std::pair<QString, QString>> &ini, const char *field) {
    for (const auto &[name, value] : ini)
        if (name == QLatin1String(field)) return value;
    return {};
}

} // namespace

TEST(DemoBuilder, BuildsTheFourDatabasesAndTheSettingsFromNothing) {
    QTemporaryDir dir;
    // Neither `uj mappa` nor `demo` exists yet, so the build has to make the nested path. The
    // blank in the name must also survive in the connection strings read back below.
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("uj mappa/demo"));
    const DemoResult demo = buildDemo(folder);
    for (const QString &f : demo.files.all()) EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    // The four databases, the settings document and the schema it names make six.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6) << "no work files left";

    const auto ini = readIni(demo.files.settings);
    std::vector<QString> names;
    for (const auto &[name, value] : ini) names.push_back(name);
    // Comparing whole vectors checks the order too, and an extra or repeated field fails as well.
    EXPECT_EQ(names, (std::vector<QString>{"sqlcs", "tgame_cs", "tglobal_cs", "tavoliverziofajl",
                                           "helyiverziofajl", kSixthSettingsField}));
    EXPECT_EQ(valueOf(ini, "tavoliverziofajl"), QStringLiteral("/download/tezdesk/verzio.dbf"));
    {
        // The document names its schema by the final name, not the one it was built under.
        QFile f(demo.files.settings);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("noNamespaceSchemaLocation=\"tezdesk.xsd\""));
    }
    // Only the part up to `Data Source=` is fixed; the path after it lies in the temporary folder
    // and changes with each run.
    const QString sqlcs = valueOf(ini, "sqlcs");
    EXPECT_TRUE(sqlcs.startsWith(QStringLiteral("Provider=SQLite;Uid=;Pwd=;Initial Catalog=tezdesk;"
                                                "Data Source=")))
        << sqlcs.toStdString();

    // Each string opens its database as start-up opens it, with the suffix start-up adds to
    // the tool string; the tool connection reaches the chat log through TLOG0.
    ado::Connection tool, game, global;
    tool.open(sqlcs.toStdString() + ";Encrypt=yes;Application Name=tezdesk 1.0.0;"
                                    "Workstation ID=GEP # bela");
    // The game and global strings are trimmed before use. The tool string is not, and the check
    // above already requires it to begin with `Provider` without a leading blank.
    game.open(valueOf(ini, "tgame_cs").trimmed().toStdString());
    global.open(valueOf(ini, "tglobal_cs").trimmed().toStdString());
    // TLOG0 is a schema name inside the tool connection, so this counts the tables of that schema
    // and not those of the tool database itself.
    EXPECT_EQ(count(tool, "SELECT count(*) FROM TLOG0.sqlite_master WHERE type = 'table'"), 4);
    EXPECT_GT(count(game, "SELECT count(*) FROM TCHARTABLE"), 0);
    EXPECT_GT(count(global, "SELECT count(*) FROM TACCOUNT"), 0);

    // The printed password is the highest staff member's; only its digest is stored.
    EXPECT_EQ(demo.adminPassword.size(), 12);
    const ado::Recordset admin = tool.query(
        "SELECT password_hash, access_level FROM users WHERE login_id = ?",
        {Cell(demo.adminLogin.toStdString())});
    // Fatal, because the checks below read row 0.
    ASSERT_EQ(admin.rowCount(), 1u);
    EXPECT_TRUE(cmd5::sameDigest(QString::fromStdString(admin.at(0, 0).text()),
                                 cmd5::digest(demo.adminPassword)));
    // toInt64 gives an optional here; an access level that is no number would leave it empty and
    // fail the comparison.
    EXPECT_EQ(count(tool, "SELECT max(access_level) FROM users"), admin.at(0, 1).toInt64());
    // Exactly one row, so no other staff member carries the same digest.
    EXPECT_EQ(count(tool, "SELECT count(*) FROM users WHERE password_hash = ?",
                    {Cell(cmd5::digest(demo.adminPassword).toStdString())}),
              1);
}

TEST(DemoBuilder, RefusesToOverwriteUnlessToldAndThenReplacesTheWholeDemo) {
    QTemporaryDir dir;
    const DemoResult first = buildDemo(dir.path());
    // Taken before the refused call, so that the comparison after it shows the exception left the
    // existing database byte for byte as it was.
    const QByteArray toolHash = hashOf(first.files.tool);
    EXPECT_THROW(buildDemo(dir.path()), AppError);
    EXPECT_EQ(hashOf(first.files.tool), toolHash);

    // A folder holding only someone's settings file counts as a demo too.
    QTemporaryDir other;
    const DemoFiles files = demoFiles(other.path());
    QFile settings(files.settings);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("<sajat/>");
    // QFile buffers its writes; closing puts the bytes on disk before buildDemo looks at the
    // folder.
    settings.close();
    EXPECT_THROW(buildDemo(other.path()), AppError);
    // The full list is compared, so this also shows that the refused build left no database or
    // work file beside the settings.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files), QStringList{"tezdesk.xml"});

    const DemoResult second = buildDemo(dir.path(), true);
    // Each build makes a new password, which lets the two counts below tell the new users table
    // from the old one: the second digest is found once, the first not at all.
    EXPECT_NE(second.adminPassword, first.adminPassword);
    ado::Connection tool;
    tool.open(toolConnectionString(second.files));
    EXPECT_EQ(count(tool, "SELECT count(*) FROM users WHERE password_hash = ?",
                    {Cell(cmd5::digest(second.adminPassword).toStdString())}),
              1);
    EXPECT_EQ(count(tool, "SELECT count(*) FROM users WHERE password_hash = ?",
                    {Cell(cmd5::digest(first.adminPassword).toStdString())}),
              0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 6);
}

TEST(DemoBuilder, TheProgramBuildsPrintsTheLoginAndRefusesASecondRunWithoutForce) {
    QTemporaryDir dir;
    // Runs the demo program to its end and gives its exit code; the output is collected only when
    // the caller passes a string for it.
    const auto run = [&](const QStringList &args, QString *out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(TEZDESK_DEMO_PROGRAM), args);
        // Also false when the program could not be started, in which case the exit code would mean
        // nothing.
        EXPECT_TRUE(p.waitForFinished(60000));
        if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        return p.exitCode();
    };
    QString out;
    EXPECT_EQ(run({dir.path()}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("admin / "))) << out.toStdString();
    // How to start the program on it names the program the build made, where it lies.
    const qsizetype at = out.indexOf(QStringLiteral("Indítás: TEZDESK_HOME="));
    // indexOf gives -1 when the text is missing, and mid would then return the whole output, so
    // the test stops here.
    ASSERT_GE(at, 0) << out.toStdString();
    const QString line = out.mid(at).section(u'\n', 0, 0).trimmed();
    // Takes what follows the second quotation mark. For `Indítás: TEZDESK_HOME="/tmp/x" /opt/prog`
    // the sections are the text before the quotes, `/tmp/x` and ` /opt/prog`; section 2 trimmed is
    // `/opt/prog`.
    const QFileInfo program(line.section(u'"', 2).trimmed());
    EXPECT_TRUE(program.isAbsolute() && program.isFile() && program.isExecutable()) << line.toStdString();
    // Canonical paths have links and dots resolved, so two spellings of the same file compare
    // equal.
    EXPECT_EQ(program.canonicalFilePath(), QFileInfo(QStringLiteral(TEZDESK_PROGRAM)).canonicalFilePath());
    // The exit code is 1 when a demo is already there and 2 when the arguments are wrong. The last
    // call below finds a demo in the folder and still gives 2, so a wrong option outweighs an
    // existing demo.
    EXPECT_EQ(run({dir.path()}), 1);
    EXPECT_EQ(run({dir.path(), QStringLiteral("--force")}), 0);
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({dir.path(), QStringLiteral("--mindegy")}), 2);
}

// What each screen finds when it opens on the demo.
TEST(DemoSamples, MakeEveryScreenWorthOpening) {
    // Declared before the connections, so it is destroyed after them: the databases are closed by
    // the time their temporary folder is removed.
    fixture::DemoCopy demo;
    auto tool = fixture::open(demo.files(), Catalog::Tool);
    auto global = fixture::open(demo.files(), Catalog::TGlobal);
    auto game = fixture::open(demo.files(), Catalog::TGame);
    // A lower bound per query, so samples can be added without touching the table; `what` names
    // the missing sample when a check fails.
    struct Case {
        ado::Connection *conn;
        const char *what;
        const char *sql;
        std::int64_t atLeast;
    };
    // Ages are counted from 2024-03-15, the day of the fixture's clock: a report of 2024-02-13 is
    // 31 days old and counts, one of 2024-02-14 is 30 and does not. The full backpack needs all
    // sixteen slots, as BETWEEN 0 AND 15 includes both ends. Rows minus distinct levels gives the
    // number of repeats, so 1 means some upgrade level occurs twice.
    const Case cases[] = {
        {global.get(), "accounts", "SELECT count(*) FROM TACCOUNT WHERE szUserID NOT LIKE '{DEL}%'", 5},
        {global.get(), "soft-deleted accounts", "SELECT count(*) FROM TACCOUNT WHERE substr(szUserID, 1, 5) = '{DEL}'", 2},
        {global.get(), "suspended accounts", "SELECT count(DISTINCT dwUserID) FROM TUSERPROTECTED", 2},
        {global.get(), "an account with two blocks", "SELECT max(n) FROM (SELECT count(*) n FROM TUSERPROTECTED GROUP BY dwUserID)", 2},
        {global.get(), "a character online", "select COUNT(*) from TCURRENTUSER where dwCharID = 3", 1},
        {global.get(), "numbered cabinet rows", "SELECT count(*) FROM TCASHITEMCABINETTABLE WHERE dlID = 8718968878589280256 + dwID", 3},
        {global.get(), "a cabinet row without an id", "SELECT count(*) FROM TCASHITEMCABINETTABLE WHERE dlID = 0", 1},
        {global.get(), "server groups", "SELECT count(*) FROM TGROUP where bGroupID<>0", 2},
        {global.get(), "a machine with two addresses", "SELECT max(n) FROM (SELECT count(*) n FROM TIPADDR GROUP BY bMachineID)", 2},
        {global.get(), "managers", "SELECT count(*) FROM TMANAGER", 2},
        {game.get(), "deleted characters", "SELECT count(*) FROM TCHARTABLE WHERE bDelete <> 0", 2},
        {game.get(), "main backpack items", "SELECT count(*) FROM TITEMTABLE WHERE dwStorageID = 255 AND dwOwnerID = 1", 3},
        {game.get(), "storage 254", "SELECT count(*) FROM TITEMTABLE WHERE dwStorageID = 254", 1},
        {game.get(), "a full backpack", "SELECT count(DISTINCT bItemID) FROM TITEMTABLE WHERE dwStorageID = 255 AND dwOwnerID = 3 AND bItemID BETWEEN 0 AND 15", 16},
        {game.get(), "an account with three mounts", "SELECT count(*) FROM TPETTABLE WHERE dwUserID = 1", 3},
        {game.get(), "Valorian", "SELECT count(*) FROM TNPCITEMCHART WHERE wNpcID = 22217", 5},
        {game.get(), "Derion", "SELECT count(*) FROM TNPCITEMCHART WHERE wNpcID = 20846", 4},
        {game.get(), "Gor", "SELECT count(*) FROM TNPCITEMCHART WHERE wNpcID = 26012", 4},
        {game.get(), "items with accented names", "SELECT count(*) FROM TITEMCHART WHERE szNAME LIKE '%ő%' OR szNAME LIKE '%ű%' OR szNAME LIKE '%á%'", 10},
        {game.get(), "monsters", "SELECT count(*) FROM TMONSTERCHART", 10},
        {game.get(), "levels above 99", "SELECT count(*) FROM TLEVELCHART WHERE bLevel > 99", 1},
        {game.get(), "upgrade levels sharing a key", "SELECT count(*) - count(DISTINCT bLevel) FROM TITEMGRADECHART", 1},
        {game.get(), "battle times", "SELECT count(*) FROM TBATTLETIMECHART", 1},
        {tool.get(), "staff", "SELECT count(*) FROM users WHERE access_level BETWEEN 1 AND 98", 4},
        {tool.get(), "versions", "SELECT count(*) FROM versions", 2},
        {tool.get(), "collected errors", "SELECT count(*) FROM bug", 1},
        {tool.get(), "workstations", "SELECT count(*) FROM logins", 2},
        {tool.get(), "old reports to delete", "SELECT count(*) FROM login_to WHERE julianday('2024-03-15') - julianday(date(datum)) > 30", 1},
        {tool.get(), "login scripts for every workstation", "SELECT count(*) FROM login_script WHERE computername = '*'", 1},
    };
    for (const Case &c : cases) EXPECT_GE(count(*c.conn, c.sql), c.atLeast) << c.what;

    // The two sample items whose ids no double tells apart load exactly.
    const ado::Recordset ids = game->query(
        "SELECT dlID FROM TITEMTABLE WHERE dlID IN (?, ?) ORDER BY dlID",
        {Cell(kSampleItemId1), Cell(kSampleItemId2)});
    ASSERT_EQ(ids.rowCount(), 2u);
    // Between 2^62 and 2^63 neighbouring doubles lie 1024 apart, so the ids ending in 256 and 257
    // would become the same double. Both must come back as 64-bit integers with the last digit
    // intact.
    EXPECT_EQ(ids.at(0, 0), Cell(std::int64_t{8718968878589280256LL}));
    EXPECT_EQ(ids.at(1, 0), Cell(std::int64_t{8718968878589280257LL}));

    // The cabinet screen's numbering of rows without an id keeps the sum exact.
    global->execute("UPDATE TCASHITEMCABINETTABLE SET dlID = 8718968878589280256+dwID WHERE dlID=0");
    // 8718968878589280256 + 106 is 8718968878589280362; a sum taken through a double would fall
    // back to the number ending in 256.
    EXPECT_EQ(global->scalar("SELECT dlID FROM TCASHITEMCABINETTABLE WHERE dwID = 106"),
              Cell(kCabinetItemIdBase + 106));

    // The caption's two queries find their rows.
    EXPECT_EQ(global->scalar(gameStatement(*global, GameStatement::ActiveServerAddress)),
              Cell("192.168.10.11"));
    EXPECT_EQ(global->scalar(gameStatement(*global, GameStatement::MachineOneName)),
              Cell("JATEK-SZERVER-1"));
}

TEST(DemoSamples, TheMenuReachesEveryScreenWithCommandsOfTheStoredLanguage) {
    fixture::DemoCopy demo;
    auto tool = fixture::open(demo.files(), Catalog::Tool);
    const ado::Recordset bars = tool->query(
        "SELECT s.parancs, s.jog, m.jog FROM menu_sub s JOIN menu_main m ON m.id = s.main_id");
    std::set<std::string> screens;
    bool quits = false;
    for (const auto &row : bars.rows()) {
        const std::string command = row[0].toString();
        if (command == "quit") {
            quits = true;
        } else {
            // rfind with start 0 can match only at the very beginning, which makes this a test for
            // the prefix.
            ASSERT_EQ(command.rfind("open ", 0), 0u) << command;
            // The screen's name runs from index 5 to the next blank. In `open chat 1` that blank
            // is at 9, so 9 - 5 = 4 characters give `chat`. Without a second blank find gives
            // npos, the length stays huge, and substr takes the rest.
            screens.insert(command.substr(5, command.find(' ', 5) - 5));
        }
        EXPECT_GE(row[1].i32(), row[2].i32()) << command; // reachable where its pad is built
    }
    EXPECT_TRUE(quits);
    // The set holds a screen once however many bars open it, and screens beyond this list are not
    // an error.
    for (const char *screen :
         {"fiokok", "karakterek", "cuccok", "kereskedok", "szornyek", "chat", "parameterek",
          "hibak", "valtozasok", "alkalmazott_kezeles", "jelszo_modositas", "alap",
          "sql_connection", "frissites", "frissites_ellenorzese"})
        EXPECT_EQ(screens.count(screen), 1u) << screen;

    // The level of each bar lets in everyone the screen itself lets in.
    struct Level {
        const char *command;
        int jog;
    };
    for (const Level &l : {Level{"open chat", 4}, Level{"open hibak", 4},
                           Level{"open valtozasok", 2}, Level{"open sql_connection", 3},
                           Level{"open alkalmazott_kezeles", 2}})
        EXPECT_EQ(count(*tool, "SELECT jog FROM menu_sub WHERE parancs = ?", {Cell(l.command)}),
                  l.jog)
            << l.command;
}

// Within each pad of the demo's menu every bar has a hot letter of its own, and the pads have
// theirs: Alt and the pad's letter, then the bar's letter, choose one item and do not only
// move between two that share it.
TEST(DemoSamples, EveryMenuRowHasAHotLetterOfItsOwnInItsPad) {
    fixture::DemoCopy demo;
    auto tool = fixture::open(demo.files(), Catalog::Tool);
    // Gives the letter after the first single ampersand in lower case, so that `&S` and `&s`
    // collide. In `R && &D` the doubled ampersand stands for itself and the result is `d`. A
    // prompt without a mark, or with a lone ampersand at its end, gives a null QChar.
    auto hotLetter = [](const std::string &prompt) {
        const QString p = QString::fromStdString(prompt);
        for (int i = 0; i + 1 < p.size(); ++i) {
            if (p[i] != u'&') continue;
            if (p[i + 1] == u'&') {
                // Steps over the second ampersand too; otherwise `A&&B` would seem to mark B.
                ++i;
                continue;
            }
            return p[i + 1].toLower();
        }
        return QChar();
    };
    std::map<std::string, std::map<QChar, std::string>> letters;  // pad -> letter -> prompt
    const ado::Recordset bars = tool->query(
        "SELECT m.menupad, s.nev FROM menu_sub s JOIN menu_main m ON m.id = s.main_id");
    // With no rows the loop would check nothing and the test would pass.
    ASSERT_FALSE(bars.rows().empty());
    for (const auto &row : bars.rows()) {
        const std::string pad = row[0].toString(), prompt = row[1].toString();
        const QChar letter = hotLetter(prompt);
        EXPECT_FALSE(letter.isNull()) << prompt << ": no hot letter";
        // emplace keeps the earlier entry when the letter is taken and returns an iterator to it,
        // so the message can name both prompts.
        const auto [at, fresh] = letters[pad].emplace(letter, prompt);
        EXPECT_TRUE(fresh) << pad << ": \"" << prompt << "\" and \"" << at->second
                           << "\" share their hot letter";
    }
    // The pads form a group of their own; a bar may share its letter with a pad.
    std::map<QChar, std::string> pads;
    const ado::Recordset padRows = tool->query("SELECT nev FROM menu_main");
    for (const auto &row : padRows.rows()) {
        const QChar letter = hotLetter(row[0].toString());
        EXPECT_FALSE(letter.isNull()) << row[0].toString();
        EXPECT_TRUE(pads.emplace(letter, row[0].toString()).second) << row[0].toString();
    }
}
