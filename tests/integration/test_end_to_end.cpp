// The built program against a freshly built embedded default: it starts on the offscreen
// platform, connects to the three databases, uploads the local error log, shows the login
// dialog and, ended by the session, writes the shutdown report.
#include "support/env.h"

#include "classes/catables.h"
#include "embedded/demo.h"
#include "embedded/standins.h"
#include "platform/ado/connection.h"
#include "programs/localdb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

using namespace tez;
using namespace startup_test;

namespace {

TEST_F(HomeTest, TheProgramReachesTheLoginAndWritesTheShutdownReportWhenEnded) {
    const auto demo = embedded::buildDemo(home.path());
    {
        // One error waiting in the local log: its upload shows that start-up got past the
        // connections, right before the login.
        LocalDb log;
        log.open();
        log.logError("1104", "Olvasási hiba A 3.SORBAN, A TESZT RÉSZNÉL.", 0, "0.9.0");
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEZDESK_HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TEZDESK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(30000));

    ado::Connection tool;
    tool.open(("Provider=SQLite;Data Source=" + demo.files.tool).toStdString());
    const auto uploaded = [&] {
        try {
            return *tool.scalar("select count(*) from bug where megjegyzes like 'Olvasási hiba%'")
                        .toInt64() > 0;
        } catch (const std::exception &) {
            return false;  // the program holds the database for a moment
        }
    };
    const auto logins = *tool.scalar("select count(*) from login_to").toInt64();
    QElapsedTimer waited;
    waited.start();
    while (!uploaded() && program.state() == QProcess::Running && waited.elapsed() < 60000)
        program.waitForFinished(100);
    ASSERT_TRUE(uploaded()) << "start-up did not reach the upload";
    ASSERT_EQ(program.state(), QProcess::Running);
    // The table check and the opening of the login dialog follow at once.
    program.waitForFinished(1000);
    ASSERT_EQ(program.state(), QProcess::Running);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_EQ(readFile(path("tezdesk.shutdown")),
              QByteArray("Objects:\r\n  belepes\r\n  utils\r\n  md5\r\n  catables\r\n"
                         "  catgame_tables\r\n  catglobal_tables\r\nActive form was: belepes\r\n"));
    EXPECT_TRUE(QFile::exists(path("tezdesk.update")));
    // Nobody logged in: no login and no logout reported.
    EXPECT_EQ(*tool.scalar("select count(*) from login_to").toInt64(), logins);
    LocalDb log;
    log.open();
    EXPECT_TRUE(log.pendingBugs().empty());
}

TEST_F(HomeTest, TheLogoutIsReportedOnlyAfterAnAcceptedLogin) {
    const auto demo = embedded::buildDemo(home.path());
    ado::Connection &tool = *globals().poconn;
    embedded::registerStandIns(tool, catalog::Database::Tool);
    tool.open(embedded::toolConnectionString(demo.files));
    createTableManagers();
    ShutdownSeams down;
    down.logout = [] { globals().catables->logout(); };
    const auto logouts = [&] {
        return *tool.scalar("select count(*) from login_to where aktiv = 0").toInt64();
    };
    const auto before = logouts();

    setShutdownSeams(down);
    kilepes();
    EXPECT_EQ(logouts(), before);

    resetKilepes();
    globals().alk_kod = 1;
    globals().alk_jog = 5;
    globals().verzioszam = QStringLiteral("1.0.0");
    setShutdownSeams(down);
    kilepes();
    kilepes();
    EXPECT_EQ(logouts(), before + 1);
}

} // namespace
