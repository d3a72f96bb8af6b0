// The whole program in one process against a freshly built embedded default: start-up with
// the real parts up to the event loop, a login, the error list opened by its stored name, and
// the end through the main window's close box.
#include "support/env.h"

#include "common/ftp_server.h"
#include "common/heartbeat.h"
#include "common/http_server.h"
#include "support/builders.h"

#include "classes/screens.h"
#include "classes/settings.h"
#include "controls/mytoolbar.h"
#include "embedded/demo.h"
#include "embedded/standins.h"
#include "forms/frissites_ablak.h"
#include "forms/feltoltes.h"
#include "forms/frissites_ellenorzese.h"
#include "forms/hibak.h"
#include "forms/tezdesk_program.h"
#include "platform/ado/connection.h"

#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <functional>

using namespace tez;
using namespace startup_test;

namespace {

void key(QWidget *w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Types the demo's administrator into the login dialog and presses Enter; any other screen
// is left alone.
void logInAsAdmin(QDialog &d, const embedded::DemoResult &demo) {
    if (d.objectName() != "belepes") return;
    d.show();
    d.findChild<QLineEdit *>("txtID")->setText(demo.adminLogin);
    auto *pw = d.findChild<QLineEdit *>("txtPassword");
    pw->setText(demo.adminPassword);
    key(pw, Qt::Key_Return);
}

// The shutdown report of a logged-in session with no screen open.
const QByteArray kLoggedInReport("Objects:\r\n  tbar\r\n  utils\r\n  md5\r\n  catables\r\n"
                                 "  catgame_tables\r\n  catglobal_tables\r\n");

// The embedded default in `folder`, its procedures' stand-ins on the three connections.
embedded::DemoResult demoWithStandIns(const QString &folder) {
    auto demo = embedded::buildDemo(folder);
    embedded::registerStandIns(*globals().poconn, catalog::Database::Tool);
    embedded::registerStandIns(*globals().poconntgame, catalog::Database::TGame);
    embedded::registerStandIns(*globals().poconntglobal, catalog::Database::TGlobal);
    return demo;
}

// Every modal screen: `seen` looks at it, then the login dialog is answered with the demo's
// administrator.
void answerLoginAsAdmin(ui::ScriptedPort &ui, const embedded::DemoResult &demo,
                        std::function<void(QDialog &)> seen = {}) {
    ui.onModal([&demo, seen](QDialog &d) {
        if (seen) seen(d);
        logInAsAdmin(d, demo);
        return d.result();
    });
}

// The update check that start-up opened, if it is still up: closed with "Bezár" before it
// fetches anything (the tests that are not about it); the update check is the one below.
frissites_ellenorzese *updateCheck() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<frissites_ellenorzese *>(w); c && c->isVisible())
            return c;
    return nullptr;
}
void closeUpdateCheck() {
    if (frissites_ellenorzese *c = updateCheck())
        c->cmdMegse->click();
}

// The end of the event loop and of the process, recorded instead of done.
void recordEnds(TezdeskProgram &program, QStringList &ends) {
    program.shutdown.endEventLoop = [&ends] { ends << "loop"; };
    program.shutdown.endProcess = [&ends] { ends << "process"; };
}

TEST_F(HomeTest, TheWholeProgramLogsInBuildsItsMenuAndEndsThroughItsCloseBox) {
    const auto demo = demoWithStandIns(home.path());

    int errorListRows = -1;
    ui.onModal([&](QDialog &d) {
        if (auto *h = qobject_cast<hibak *>(&d)) {
            errorListRows = h->g->model() ? h->g->model()->rowCount() : -1;
            h->cmdBezaras->click();
        } else {
            logInAsAdmin(d, demo);
        }
        return d.result();
    });

    QStringList ends;
    TezdeskProgram program(QStringLiteral("1.2.3"));
    program.startup.endAtOnce = [&] { ends << "at once"; };
    program.shutdown.endEventLoop = [&] { ends << "loop"; };
    program.shutdown.endProcess = [&] { ends << "process"; };
    ASSERT_EQ(program.run(), StartupResult::EventLoop)
        << (ui.messages().empty() ? std::string() : ui.messages().back().text.toStdString());
    closeUpdateCheck();

    EXPECT_TRUE(globals().kulcs_rendben);
    EXPECT_GT(globals().alk_jog, 4);
    EXPECT_EQ(program.window().windowTitle(),
              QStringLiteral("tezdesk 1.2.3, IP: %1 (JATEK-SZERVER-1)")
                  .arg(QString::fromStdString(
                      globals().poconntglobal->scalar("select szIPAddr from TIPADDR where bActive = 1 limit 1")
                          .toString())));
    EXPECT_FALSE(program.window().menuBar()->actions().isEmpty());
    ASSERT_NE(tbar(), nullptr);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();

    ado::Connection &tool = *globals().poconn;
    const auto reports = [&](int aktiv) {
        return *tool.scalar("select count(*) from login_to where aktiv = ? and alk_kod = ?",
                            {Cell(std::int32_t(aktiv)), Cell(std::int32_t(globals().alk_kod))})
                    .toInt64();
    };
    EXPECT_EQ(reports(1), 1);
    EXPECT_EQ(reports(0), 0);

    tool.execute("insert into bug (megjegyzes, szamlalo, verzio) values ('x', 1, '1.0.0')");
    ASSERT_TRUE(screens().open("hibak"));
    EXPECT_GE(errorListRows, 1);
    EXPECT_TRUE(tbar()->buttons_enabled());

    program.window().close();
    EXPECT_EQ(ends, QStringList({"loop", "process"}));
    EXPECT_FALSE(globals().poconn->isOpen());
    EXPECT_EQ(readFile(path("tezdesk.shutdown")), kLoggedInReport);
    tool.open(embedded::toolConnectionString(demo.files));
    EXPECT_EQ(reports(0), 1);
}

TEST_F(HomeTest, TheToolbarsQuitEndsTheProgramWithTheMenuOfTheStaffMembersLevel) {
    const auto demo = demoWithStandIns(home.path());
    answerLoginAsAdmin(ui, demo);
    QStringList ends;
    TezdeskProgram program(QStringLiteral("1.2.3"));
    recordEnds(program, ends);
    ASSERT_EQ(program.run(), StartupResult::EventLoop);
    closeUpdateCheck();

    // The pads are the demo's rows this staff member's level allows, in their order.
    ado::Connection &tool = *globals().poconn;
    const ado::Recordset pads = tool.query("select nev from menu_main where jog <= ? order by id",
                                           {Cell(std::int32_t(globals().alk_jog))});
    QStringList expected, shown;
    for (const auto &r : pads.rows()) expected << QString::fromStdString(r[0].toString()).trimmed();
    for (QAction *a : program.window().menuBar()->actions()) shown << a->text();
    EXPECT_EQ(shown, expected);

    ASSERT_NE(tbar(), nullptr);
    tbar()->cmdKilepes->click();
    EXPECT_EQ(ends, QStringList({"loop", "process"}));
    EXPECT_EQ(readFile(path("tezdesk.shutdown")), kLoggedInReport);
}

// The program ends at once while an upload waits for a server that never confirms it: the
// events run all along and the close box runs the shutdown there and then (the process's end
// then ends the connection); the window's end drops the connection within a second.
TEST_F(HomeTest, TheProgramEndsAtOnceWhileAnUploadWaitsForTheServer) {
    const auto demo = demoWithStandIns(home.path());
    QDir(home.path()).mkpath("szerver");
    testftp::Server server(path("szerver"), "feltolto", "titok", testftp::Server::Kind::WithholdFinalReply);
    ASSERT_GT(server.port(), 0);
    writeFile(path("tezdesk.conf"),
              QStringLiteral("[ftp]\r\nhost=127.0.0.1\r\nport=%1\r\nuser=feltolto\r\npassword=titok\r\n")
                  .arg(server.port())
                  .toUtf8());
    constexpr int kBytes = 64 * 1024;
    writeFile(path("nagy.bin"), QByteArray(kBytes, 'x'));

    QStringList ends;
    TezdeskProgram program(QStringLiteral("1.2.3"));
    recordEnds(program, ends);
    bool waiting = false;
    qint64 gap = -1;
    ui.onModal([&](QDialog &d) {
        auto *upload = qobject_cast<feltoltes *>(&d);
        if (!upload) {
            logInAsAdmin(d, demo);
            return d.result();
        }
        d.show();
        testloop::Heartbeat beat(&program.window());
        // Every byte handed over; the server keeps its final reply.
        testloop::runUntil([&] { return upload->sent() == kBytes || upload->finished(); }, 10000);
        testloop::runUntil([] { return false; }, 300);
        waiting = !upload->finished();
        program.window().close();
        gap = beat.longestGapMs();
        return d.result();
    });
    ASSERT_EQ(program.run(), StartupResult::EventLoop);
    closeUpdateCheck();
    ASSERT_TRUE(screens().open("feltoltes", {Cell("nagy.bin"), Cell("nagy.bin")}));
    EXPECT_TRUE(waiting);
    EXPECT_LT(gap, 300);
    EXPECT_EQ(ends, QStringList({"loop", "process"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(server.waitClosed(1000)) << "still connected a second after the window went";
}

TEST_F(HomeTest, AFloatingToolbarIsReportedOnceAndEveryWindowShowsTheProgramsIcon) {
    // The icon as the build installs it beside the program, in this program folder.
    const QDir installed = QFileInfo(QStringLiteral(TEZDESK_EXE)).dir();
    ASSERT_TRUE(QDir(home.path()).mkpath("images"));
    for (const char *name : {"images/default.png", "images/default.ico"})
        ASSERT_TRUE(QFile::copy(installed.filePath(name), path(name))) << name;

    const auto demo = demoWithStandIns(home.path());
    bool loginHadIcon = false;
    answerLoginAsAdmin(ui, demo, [&](QDialog &d) { loginHadIcon = !d.windowIcon().isNull(); });
    QStringList ends;
    TezdeskProgram program(QStringLiteral("1.2.3"));
    recordEnds(program, ends);
    ASSERT_EQ(program.run(), StartupResult::EventLoop);
    closeUpdateCheck();

    EXPECT_TRUE(loginHadIcon);
    const QIcon icon = program.window().windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256)));

    // Dragged off the window, the toolbar is a window of its own, as Qt floats it.
    ASSERT_NE(tbar(), nullptr);
    tbar()->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    tbar()->show();
    ASSERT_TRUE(tbar()->isFloating());
    EXPECT_FALSE(tbar()->windowIcon().isNull());
    tbar()->cmdKilepes->click();
    EXPECT_EQ(ends, QStringList({"loop", "process"}));
    EXPECT_EQ(readFile(path("tezdesk.shutdown")), kLoggedInReport);
}

TEST_F(HomeTest, AnUpdateServerAnnouncingANewerVersionUpdatesTheProgramAfterItsQuestion) {
    const auto demo = demoWithStandIns(home.path());
    testhttp::Server server;
    writeFile(path("tezdesk.update"), server.url("").toUtf8());
    const QByteArray newProgram = "the program, version 1.2.4";
    server.serve("/download/tezdesk/tezdesk.exe", newProgram);
    builders::Row main;
    main.foprogram = true;
    main.cel = "\\tezdesk.exe";
    main.verzio = "1.2.4";
    main.meret = newProgram.size();
    main.url = "/download/tezdesk/tezdesk.exe";
    server.serve("/download/tezdesk/verzio.dbf", builders::versionList({main}));

    bool updaterOpened = false;
    ui.onModal([&](QDialog &d) {
        if (auto *f = qobject_cast<frissites_ablak *>(&d)) {
            updaterOpened = true;
            f->show();
            f->cmdInditas->click();
        } else {
            logInAsAdmin(d, demo);
        }
        return d.result();
    });
    ui.answer(ui::Answer::Yes);  // the question
    QStringList ends;
    TezdeskProgram program(QStringLiteral("1.2.3"));
    recordEnds(program, ends);
    ASSERT_EQ(program.run(), StartupResult::EventLoop);

    // Start-up opened the check and went on; its timer's tick runs it.
    frissites_ellenorzese *check = updateCheck();
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->Timer1.isActive());
    check->ellenorzes();
    EXPECT_TRUE(updaterOpened);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text,
              QStringLiteral("Elérhető a program egy frissebb változata. Le akarod tölteni?"));
    EXPECT_EQ(ui.messages()[1].text, QStringLiteral("1 frissítés végrehajtva."));
    EXPECT_EQ(readFile(path("tezdesk.exe")), newProgram);
    EXPECT_EQ(updateCheck(), nullptr);
    EXPECT_TRUE(tbar()->buttons_enabled());

    tbar()->cmdKilepes->click();
    EXPECT_EQ(ends, QStringList({"loop", "process"}));
    EXPECT_EQ(readFile(path("tezdesk.shutdown")), kLoggedInReport);
}

TEST_F(HomeTest, AnUnreachableToolDatabaseIsMendedThroughTheSettingsDialog) {
    const auto demo = embedded::buildDemo(home.path());
    {
        IniRecord ini;
        ini.open(home.path());
        ini.setValue("sqlcs", "Provider=SQLite;Data Source=" + path("nincs.db"));
        ini.save(home.path());
    }
    embedded::registerStandIns(*globals().poconn, catalog::Database::Tool);
    ui.answer(ui::Answer::Ok);   // the connection's error
    ui.answer(ui::Answer::Yes);  // into the settings
    int dialogs = 0;
    ui.onModal([&](QDialog &d) {
        if (d.objectName() == "sql_connection") {
            ++dialogs;
            d.findChild<QLineEdit *>("txtProvider")->setText("SQLite");
            d.findChild<QLineEdit *>("txtSQLip")->setText(demo.files.tool);
            d.findChild<QPushButton *>("cmdMentes")->click();
        }
        return d.result();  // the login dialog is not answered: nobody logs in
    });
    QStringList ends;
    TezdeskProgram program(QStringLiteral("1.2.3"));
    program.startup.endAtOnce = [&] { ends << "at once"; };
    program.shutdown.endEventLoop = [&] { ends << "loop"; };
    program.shutdown.endProcess = [&] { ends << "process"; };
    EXPECT_EQ(program.run(), StartupResult::Quit);

    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, QStringLiteral("Belépsz az SQL kiszolgáló beállításába?"));
    EXPECT_EQ(ends, QStringList({"loop", "process"}));
    IniRecord back;
    back.open(home.path());
    EXPECT_EQ(back.sqlcs(), composeSqlcs({"SQLite", "", "", demo.files.tool, true}));
    EXPECT_TRUE(readFile(path("tezdesk.shutdown")).startsWith("Objects:\r\n  utils\r\n"));
}

} // namespace
