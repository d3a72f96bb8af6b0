// The upload screen against a real FTP server on the loopback address (pyftpdlib, started and
// stopped by the tests), and against a stand-in client where the server cannot say a thing.
#include "fixture.h"

#include "common/ftp_server.h"
#include "common/heartbeat.h"

#include "classes/ftp_settings.h"
#include "controls/mainwindow.h"
#include "forms/feltoltes.h"
#include "platform/protect/protect.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTimer>

using namespace tez;
using namespace staff_test;
using startup_test::readFile;
using startup_test::writeFile;
using FtpServer = testftp::Server;

namespace {

// A client that only records what it is asked, for what no server can be made to say.
class FakeClient : public net::FtpClient {
public:
    explicit FakeClient(QObject *parent) : FtpClient(parent) {}
    // Keeps the logon and changes no state, so the window goes on waiting until the test itself
    // emits a signal or calls enter.
    void connectTo(const Logon &l) override { logons.push_back(l); }
    void put(const QString &, const QString &) override {}
    void disconnectFrom() override { ++disconnects; }
    // Opens the base class's setState to the tests, which can then lead the window through states
    // in any order without a server.
    void enter(State s) { setState(s); }
    std::vector<Logon> logons;
    int disconnects = 0;
};

// The window reads its settings, source file and key from places this fixture lays out, and sends
// to a folder named szerver, the root of the test server. Tests choose between that server and the
// fake client; with the fake one nothing moves unless the test emits it.
class FeltoltesTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // The key file is placed in a folder of its own before any settings are read, because
        // reading a clear password already needs the key to store it protected.
        protect::setKeyFile(keys.filePath("protect.key"));
        QDir(home.path()).mkpath("szerver");
        logIn(1, 5);
    }
    void TearDown() override {
        // The factory's lambda holds a pointer to this fixture, so it must not stay set once the
        // fixture is gone.
        feltoltes::setClientFactory(nullptr);
        // Some tests set the address of a window that is local to them. By now that window no
        // longer exists, and the next test must not find the pointer.
        setMainWindow(nullptr);
        protect::setKeyFile(QString());
        ToolTest::TearDown();
    }
    QByteArray writeSource(const QString &name, int bytes) {
        QByteArray data(bytes, '\0');
        // The bytes run from a to z over and over, so byte 26 is an "a" again. Lost or swapped
        // parts show in the comparison with the server's copy, which a file of equal bytes would
        // hide.
        for (int i = 0; i < bytes; ++i)
            data[i] = char('a' + i % 26);
        writeFile(path(name), data);
        return data;
    }
    // Writes the password in the clear, as someone editing the file by hand would. The comment
    // line at the top and the CRLF line ends are there so that a test can see them kept when the
    // program rewrites the file.
    void writeConf(int port, const QString &password) {
        writeFile(path("tezdesk.conf"), QStringLiteral("; a feltöltés kiszolgálója\r\n[ftp]\r\n"
                                                       "host=127.0.0.1\r\nport=%1\r\n"
                                                       "user=feltolto\r\npassword=%2\r\n")
                                            .arg(port)
                                            .arg(password)
                                            .toUtf8());
    }
    void useFake() {
        // Called for every window created, so fake points to the newest client. The caller of the
        // factory gets the ownership; fake is a bare pointer that may be used only while that
        // client lives.
        feltoltes::setClientFactory([this](QObject *p) {
            auto c = std::make_unique<FakeClient>(p);
            fake = c.get();
            return c;
        });
    }
    // The screen takes the source first and the target second, both as text cells. Cells of
    // another type are refused without a message.
    static ScreenArgs args(const QString &source, const QString &target) {
        return {Cell(source.toStdString()), Cell(target.toStdString())};
    }

    FakeClient *fake = nullptr;
    QTemporaryDir keys;  // the protection key, outside the program folder
};

// Follows one upload from the waiting window to the closed one. The password contains a semicolon
// and a comma, so it also has to come through the settings file whole, though a semicolon starts a
// comment line there.
TEST_F(FeltoltesTest, AFileGoesUpAndTheWindowClosesASecondAfter) {
    FtpServer server(path("szerver"), "feltolto", "titok;,1");
    ASSERT_GT(server.port(), 0) << "no FTP server (python3-pyftpdlib)";
    writeConf(server.port(), "titok;,1");
    const QByteArray data = writeSource("adatok.bin", 1000);
    auto w = feltoltes::create(args("adatok.bin", "cel.bin"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().trimmed().isEmpty());  // shown empty (tests/forms/test_screen)
    EXPECT_EQ(w->pageFrame->tabText(0), QStringLiteral("FTP: cel.bin"));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Várakozás..."));
    EXPECT_EQ(w->Label1->text(), " ");
    EXPECT_TRUE(w->Command1->isDefault());
    EXPECT_TRUE(w->cmdGetFiles->isHidden());
    EXPECT_EQ(w->filesize(), 1000);
    // Before anything is sent, Timer1 is waiting half a second to start the upload and the
    // watchdog is set to a minute. Timer2, which closes the window at the end, must not run yet.
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 500);
    EXPECT_TRUE(w->watchdog->isActive());
    EXPECT_EQ(w->watchdog->interval(), 60000);
    EXPECT_FALSE(w->Timer2->isActive());
    QStringList seen;
    bool closingArmed = false;
    // The lambda reads the label and Timer2 inside the signal, so it relies on the window having
    // handled the report first. Qt calls direct connections in the order they were made.
    QObject::connect(w->client(), &net::FtpClient::done, w.get(),
                     [&](net::FtpClient::Method m, int code, const QString &) {
                         seen << QStringLiteral("%1:%2").arg(int(m)).arg(code) + " " +
                                     w->lblStatus->text();
                         if (m == net::FtpClient::Method::Put)
                             closingArmed = w->Timer2->isActive() && !w->finished();
                     });
    ASSERT_TRUE(waitFinished(*w, 30000)) << seen.join('\n').toStdString();
    EXPECT_TRUE(closingArmed);
    // The first report is method number 1 with code 0, and the label already speaks of the upload:
    // a successful logon leads straight on to sending the file.
    EXPECT_EQ(seen.first(), QStringLiteral("1:0 Fájl feltöltés..."));
    EXPECT_EQ(readFile(path("szerver/cel.bin")), data);
    EXPECT_EQ(w->sent(), 1000);
    EXPECT_EQ(w->result(), 1000);
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Elküldve: 1000 byte (100%)"));
    EXPECT_TRUE(ui.messages().empty());
    // The toolbar is locked once and released once. A missing "enable" would leave the program's
    // toolbar dead after the window has closed.
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
    // The clear password of the settings is stored protected now.
    EXPECT_FALSE(readFile(path("tezdesk.conf")).contains("titok"));
}

TEST_F(FeltoltesTest, TheProgressText) {
    struct Case {
        qint64 sent, size;
        const char *text;
    };
    // The percentage is rounded, not cut: 1 of 3 is 33.3 and gives 33, 2 of 3 is 66.7 and gives
    // 67. An empty file counts as 100%, a case that has to be handled apart because it would
    // divide by zero.
    for (const Case &c : {Case{250, 1000, "Elküldve: 250 byte (25%)"},
                          Case{1, 3, "Elküldve: 1 byte (33%)"}, Case{2, 3, "Elküldve: 2 byte (67%)"},
                          Case{0, 0, "Elküldve: 0 byte (100%)"}})
        EXPECT_EQ(feltoltes::progressText(c.sent, c.size), QString::fromUtf8(c.text));
    useFake();
    writeSource("ezer.bin", 1000);
    auto w = feltoltes::create(args("ezer.bin", "ezer.bin"));
    ASSERT_NE(w, nullptr);
    emit fake->progress(250);
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Elküldve: 250 byte (25%)"));
    EXPECT_EQ(w->sent(), 250);
}

// The server runs and knows the user, but the settings hold another password. The window has to
// show the code, tell the operator the reason, and close by itself.
TEST_F(FeltoltesTest, ARefusedLogonShowsTheCodeAndClosesTheWindow) {
    FtpServer server(path("szerver"), "feltolto", "titok");
    ASSERT_GT(server.port(), 0);
    writeConf(server.port(), "rossz");
    writeSource("adatok.bin", 10);
    auto w = feltoltes::create(args("adatok.bin", "cel.bin"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFinished(*w, 30000));
    // The code is filled in to a width of ten and set to the right, so 67 comes after eight
    // spaces. The expected text is built the same way to get the same padding.
    EXPECT_TRUE(w->lblStatus->text().startsWith(QStringLiteral("Aszinkron hiba: %1 ").arg(67, 10)))
        << w->lblStatus->text().toStdString();
    EXPECT_FALSE(QFile::exists(path("szerver/cel.bin")));
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
    // The operator is told before the window goes.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              QStringLiteral("A fájl feltöltése nem sikerült: A kiszolgáló elutasította a bejelentkezést"));
    EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(ui.messages()[0].title.isEmpty());
}

TEST_F(FeltoltesTest, AnUnreachableServerIsToldInHungarian) {
    writeConf(1, "titok");  // nothing listens on port 1
    writeSource("adatok.bin", 10);
    auto w = feltoltes::create(args("adatok.bin", "cel.bin"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFinished(*w, 30000));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              QStringLiteral("A fájl feltöltése nem sikerült: Nem sikerült kapcsolódni a kiszolgálóhoz"));
    // Code 7 is padded to ten places as well, here with nine spaces. The reason in the label is
    // the one the message gives, so both name the same cause.
    EXPECT_EQ(w->lblStatus->text(),
              QStringLiteral("Aszinkron hiba: %1 Nem sikerült kapcsolódni a kiszolgálóhoz").arg(7, 10));
}

// A setup without a server says where the server is set.
TEST_F(FeltoltesTest, AMissingServerSaysWhereItIsSet) {
    // The section exists and has a user but no host. There is nothing to connect to, yet the
    // failure takes the usual way: one message, then the window closes.
    writeFile(path("tezdesk.conf"), QByteArray("[ftp]\r\nuser=feltolto\r\n"));
    writeSource("adatok.bin", 10);
    auto w = feltoltes::create(args("adatok.bin", "cel.bin"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFinished(*w, 10000));
    ASSERT_EQ(ui.messages().size(), 1u);
    const QString text = ui.messages()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("A fájl feltöltése nem sikerült: Nincs megadva FTP kiszolgáló")))
        << text.toStdString();
    // The message must name the file, the section and the key, so that the reader can find the
    // setting without knowing the program.
    for (const char *names : {"tezdesk.conf", "[ftp]", "host"})
        EXPECT_TRUE(text.contains(QLatin1String(names))) << names;
}

TEST_F(FeltoltesTest, EveryFailureIsToldOnceBeforeTheWindowCloses) {
    using M = net::FtpClient::Method;
    // A failed connect leaves nothing to hang up, so no disconnect is expected. When the sending
    // fails, the connection is still the window's to close, once.
    const struct {
        const char *what;
        M method;
        int code;
        const char *reason;
        int disconnects;
    } cases[] = {
        {"no server", M::Connect, 7, "Nem sikerült kapcsolódni a kiszolgálóhoz", 0},
        {"a full disk on the server", M::Put, 25, "A kiszolgáló nem fogadta a fájlt (452 Disk full)", 1},
        {"a server that went away", M::Put, 56, "A kiszolgáló idő előtt bontotta a kapcsolatot", 1},
    };
    useFake();
    writeSource("adatok.bin", 10);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        auto w = feltoltes::create(args("adatok.bin", "cel.bin"));
        ASSERT_NE(w, nullptr);
        // Takes the number of messages at the moment the window finishes. A value of 1 proves the
        // order, message first and close second; checking after the event loop could not tell.
        std::size_t toldWhenClosed = 0;
        QObject::connect(w.get(), &QDialog::finished, [&] { toldWhenClosed = ui.messages().size(); });
        // The same failure arrives twice, as a report and then as a state. Both would be reason
        // enough for a message, but the operator must see just one.
        emit fake->done(c.method, c.code, QString::fromUtf8(c.reason));
        fake->enter(net::FtpClient::State::Failed);  // as the client does after its report
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->finished());
        EXPECT_EQ(toldWhenClosed, 1u);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text,
                  QStringLiteral("A fájl feltöltése nem sikerült: ") + QString::fromUtf8(c.reason));
        EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Exclamation);
        EXPECT_EQ(ui.messages()[0].buttons, ui::Buttons::Ok);
        EXPECT_TRUE(ui.messages()[0].title.isEmpty());
        EXPECT_EQ(fake->disconnects, c.disconnects);
    }
}

// Here the client reports no result at all and only its state changes. The failed state is enough
// to tell the operator and close the window, while an ordinary state such as Connecting just
// changes the label.
TEST_F(FeltoltesTest, AStateTextWithHibaClosesTheWindow) {
    useFake();
    writeSource("adatok.bin", 10);
    auto w = feltoltes::create(args("adatok.bin", "cel.bin"));
    ASSERT_NE(w, nullptr);
    fake->enter(net::FtpClient::State::Connecting);
    // The new state reaches the label through the event loop, so the events have to run before it
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->lblStatus->text(), net::FtpClient::textOf(net::FtpClient::State::Connecting));
    EXPECT_FALSE(w->finished());
    fake->enter(net::FtpClient::State::Failed);
    ASSERT_TRUE(waitFinished(*w, 5000));
    EXPECT_TRUE(w->lblStatus->text().contains("hiba"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("A fájl feltöltése nem sikerült: ") +
                                         net::FtpClient::textOf(net::FtpClient::State::Failed));
    EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Exclamation);
}

// The upload is held back by stopping its start timer, so the watchdog finds no progress and asks.
// A "Yes" has to start it properly: the file arrives whole, although the first start never took
// place.
TEST_F(FeltoltesTest, AStalledUploadAsksWhetherToStartAgain) {
    FtpServer server(path("szerver"), "feltolto", "titok");
    ASSERT_GT(server.port(), 0);
    writeConf(server.port(), "titok");
    const QByteArray data = writeSource("adatok.bin", 5000);
    auto w = feltoltes::create(args("adatok.bin", "ujra.bin"));
    ASSERT_NE(w, nullptr);
    w->Timer1->stop();  // nothing starts: nothing is sent
    w->watchdog->setInterval(50);
    ui.answer(ui::Answer::Yes);
    // The quick watchdog may ask again while the real upload is under way. A thousand answers at
    // 50 ms cover 50 seconds, more than the 30 the test waits, so the answers can't run out.
    for (int i = 0; i < 1000; ++i)
        ui.answer(ui::Answer::No);
    ASSERT_TRUE(waitFinished(*w, 30000));
    ASSERT_FALSE(ui.messages().empty());
    const auto q = ui.messages()[0];
    EXPECT_EQ(q.text, QStringLiteral("A feltöltés megállt. Újra próbálkozzam?"));
    EXPECT_EQ(q.icon, ui::Icon::Question);
    EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
    EXPECT_TRUE(q.title.isEmpty());
    EXPECT_EQ(readFile(path("szerver/ujra.bin")), data);
}

// The program goes on while the server takes its time, and the upload ends at every moment:
// the main window's timer keeps firing all along, and the connection to the server is gone
// within a second of "Feltöltés megszakítása" or of the window's close (as at the program's end).
TEST_F(FeltoltesTest, TheProgramGoesOnWhileTheServerTakesItsTimeAndTheUploadEndsAtOnce) {
    // The ways an upload can end: the file is through, the user presses the button, or the window
    // is closed. The last two must have the same result.
    enum class End { Completes, Cancel, Close };
    using Kind = FtpServer::Kind;
    // At 400 KiB a second, 300 KiB take about 0.75 seconds and the upload can finish. At 100 KiB a
    // second they take about 3, so the server is still reading when the test cancels after half a
    // second.
    const struct {
        const char *what;
        Kind kind;
        int rate;  // bytes a second the server reads
        int bytes;
        End end;
    } cases[] = {
        {"a server that never confirms the file, cancelled", Kind::WithholdFinalReply, 0, 64 * 1024, End::Cancel},
        {"a server that never confirms the file, closed", Kind::WithholdFinalReply, 0, 64 * 1024, End::Close},
        {"a slow server, to the end", Kind::Trickle, 400 * 1024, 300 * 1024, End::Completes},
        {"a slow server, cancelled while the last part drains", Kind::Trickle, 100 * 1024, 300 * 1024, End::Cancel},
    };
    QMainWindow main;
    main.resize(1000, 700);
    setMainWindow(&main);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        FtpServer server(path("szerver"), "feltolto", "titok", c.kind, c.rate);
        ASSERT_GT(server.port(), 0);
        writeConf(server.port(), "titok");
        const QByteArray data = writeSource("nagy.bin", c.bytes);
        // The passes share the target name. A copy left by an earlier one would make the
        // comparison succeed even if this upload had stored nothing.
        QFile::remove(path("szerver/nagy.bin"));
        auto w = feltoltes::create(args("nagy.bin", "nagy.bin"));
        ASSERT_NE(w, nullptr);
        w->show();
        // Runs on the main window from here on. Its longest gap shows how long the event loop
        // stood still, which is what a user would feel as a frozen program.
        testloop::Heartbeat beat(&main);
        // Every byte handed over: what is left is the server's (draining, confirming).
        ASSERT_TRUE(testloop::runUntil([&] { return w->sent() == c.bytes || w->finished(); }, 10000));
        if (c.end == End::Completes) {
            ASSERT_TRUE(waitFinished(*w, 10000));
            EXPECT_LT(beat.longestGapMs(), 300);
            EXPECT_EQ(readFile(path("szerver/nagy.bin")), data);
            EXPECT_TRUE(ui.messages().empty());
            continue;
        }
        // The condition is never true, so this just lets the event loop run for half a second and
        // its result doesn't matter. It makes sure the window is really waiting for the server
        // when the end comes.
        testloop::runUntil([] { return false; }, 500);
        ASSERT_FALSE(w->finished());
        if (c.end == End::Cancel)
            w->Command1->click();
        else
            w->close();
        // Checked without running the event loop again: the window has to finish within the click
        // or the close itself, not after the server has answered.
        EXPECT_TRUE(w->finished());
        EXPECT_LT(beat.longestGapMs(), 300);
        EXPECT_TRUE(server.waitClosed(1000)) << "still connected a second after the end";
        // An upload the user ended is no failure, so nothing may be reported, even though the file
        // was not confirmed.
        EXPECT_TRUE(ui.messages().empty());
    }
}

// The watchdog compares the bytes sent with those at its previous check. The first check has
// nothing to compare with and just takes note, so a slow start doesn't bring up the question.
TEST_F(FeltoltesTest, TheFirstCheckNeverAsksAndANoWaitsForTheNext) {
    useFake();
    writeSource("adatok.bin", 10);
    auto w = feltoltes::create(args("adatok.bin", "cel.bin"));
    ASSERT_NE(w, nullptr);
    w->Timer1->stop();
    ui.answer(ui::Answer::No);
    // Fires the check at once instead of waiting a minute. The timeout signal of QTimer is private
    // and can't be emitted from outside, so it is called by name.
    QMetaObject::invokeMethod(w->watchdog, "timeout");
    EXPECT_TRUE(ui.messages().empty());
    QMetaObject::invokeMethod(w->watchdog, "timeout");
    ASSERT_EQ(ui.messages().size(), 1u);
    // After a "No" the upload is left as it is: no new logon and no disconnect. The question may
    // come back at a later check.
    EXPECT_TRUE(fake->logons.empty());
    EXPECT_EQ(fake->disconnects, 0);
    // Bytes went out since: no question.
    emit fake->progress(5);
    // The count went from 0 to 5 since the last check, so this one stays silent and the number of
    // messages is still 1.
    QMetaObject::invokeMethod(w->watchdog, "timeout");
    EXPECT_EQ(ui.messages().size(), 1u);
    // Feltöltés megszakítása disconnects and closes.
    w->Command1->click();
    EXPECT_EQ(fake->disconnects, 1);
    EXPECT_TRUE(w->finished());
}

TEST_F(FeltoltesTest, BelowLevelEightTheWindowIsAsWideAsTheMainWindow) {
    useFake();
    writeSource("adatok.bin", 10);
    QMainWindow main;
    main.resize(1000, 700);
    setMainWindow(&main);
    // 7 and 8 lie on either side of the limit. Below it the window takes the main window's width
    // less a margin, 1000 - 7 = 993; from 8 on it has its fixed width.
    for (int level : {1, 7, 8, 10}) {
        SCOPED_TRACE(level);
        logIn(1, level);
        auto w = feltoltes::create(args("adatok.bin", "cel.bin"));
        ASSERT_NE(w, nullptr);
        // The upload window's position is in screen coordinates, so the main window's inner corner
        // has to be converted before the two are compared.
        const QPoint origin = main.mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(w->width(), level < 8 ? 993 : feltoltes::kOwnWidth);
        // At the bottom right, inside the main window.
        EXPECT_EQ(w->x() - origin.x() + w->width(), 1000 - 7);
        EXPECT_EQ(w->y() - origin.y() + w->height(), 700 - 24);
        // For the wide form this is exact: the right edge lies at 993 and the width is 993, so the
        // left edge falls on the main window's own edge.
        EXPECT_GE(w->x(), origin.x());
    }
}

// A missing file, a path outside the folder, a folder, the key file and an empty name all get the
// same message, which doesn't tell which of these it was.
TEST_F(FeltoltesTest, OnlyAFileOfTheProgramFolderIsSent) {
    useFake();
    writeSource("adatok.bin", 10);
    QDir(home.path()).mkpath("almappa");
    writeSource("almappa/belso.bin", 3);
    QTemporaryFile outside;
    ASSERT_TRUE(outside.open());
    outside.write("titkos");
    // The outside file is written to disk with content, so it exists and can be read. Its refusal
    // comes from where it lies, not from its being absent or empty.
    outside.flush();
    for (const QString &source : {QStringLiteral("nincs.bin"), outside.fileName(),
                                  QStringLiteral("../") + QFileInfo(outside.fileName()).fileName(),
                                  QStringLiteral("almappa"), protect::keyFile(), QString()}) {
        SCOPED_TRACE(source.toStdString());
        ui.clear();
        EXPECT_EQ(feltoltes::create(args(source, "cel.bin")), nullptr);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, QStringLiteral("A forrás fájl nem található!"));
        EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Stop);
        EXPECT_EQ(ui.messages()[0].title, QStringLiteral("Hiba"));
    }
    ui.clear();
    // The counterpart: a file in a subfolder and a full path into the program folder are both
    // accepted, so it is the place that decides and not the form of the path.
    for (const QString &source : {QStringLiteral("almappa/belso.bin"), path("adatok.bin")}) {
        auto w = feltoltes::create(args(source, "cel.bin"));
        ASSERT_NE(w, nullptr) << source.toStdString();
    }
    // A source or target that is no text: no window, no message.
    EXPECT_EQ(feltoltes::create({Cell(std::int32_t(5)), Cell("cel.bin")}), nullptr);
    EXPECT_EQ(feltoltes::create({Cell("adatok.bin"), Cell(true)}), nullptr);
    // A missing target is treated like one of the wrong type, so the screen must check the number
    // of arguments before it reads the second.
    EXPECT_EQ(feltoltes::create({Cell("adatok.bin")}), nullptr);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(feltoltes::fsize(path("adatok.bin")), 10);
    // A missing file gives -1, so it can't be mistaken for an empty one, which has a proper size
    // of 0.
    EXPECT_EQ(feltoltes::fsize(path("nincs.bin")), -1);
}

TEST_F(FeltoltesTest, TheStartGivesTheClientTheSettings) {
    useFake();
    writeSource("adatok.bin", 10);
    writeConf(2121, "jelszo");
    auto w = feltoltes::create(args("adatok.bin", "cel.bin"));
    ASSERT_NE(w, nullptr);
    // With an interval of 0 the timer is due at the next turn of the event loop, so a single
    // processEvents starts the upload without the usual half second.
    w->Timer1->setInterval(0);
    w->Timer1->start();
    QCoreApplication::processEvents();
    ASSERT_EQ(fake->logons.size(), 1u);
    // The start timer has to stop after its first shot. Left running, it would log on again every
    // time it fires while the upload is under way.
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_FALSE(w->cmdGetFiles->isEnabled());
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Kapcsolódás..."));
    EXPECT_EQ(fake->logons[0].host, "127.0.0.1");
    EXPECT_EQ(fake->logons[0].port, 2121);
    EXPECT_EQ(fake->logons[0].user, "feltolto");
    EXPECT_EQ(fake->logons[0].password, "jelszo");
    // The settings file says nothing about the mode, so passive is what the program uses by
    // default.
    EXPECT_TRUE(fake->logons[0].passive);
}

TEST_F(FeltoltesTest, TheFtpPasswordIsStoredProtectedAndTheRestOfTheFileKept) {
    writeConf(21, "a,b;c");
    // Reading has a side effect here: it returns the clear password and at the same time replaces
    // it in the file with its protected form. The checks on the file below depend on this first
    // read.
    const FtpSettings first = readFtpSettings();
    EXPECT_EQ(first.password, "a,b;c");
    EXPECT_EQ(first.user, "feltolto");
    EXPECT_EQ(first.port, 21);
    const QString text = QString::fromUtf8(readFile(path("tezdesk.conf")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("; a feltöltés kiszolgálója\r\n[ftp]\r\n")));
    EXPECT_TRUE(text.contains("\r\npassword=tezprot:")) << text.toStdString();
    EXPECT_FALSE(text.contains("a,b;c"));
    // The second read finds the protected form and has to give the same password back. Together
    // with the first it shows that the change is invisible to those who read the settings.
    const FtpSettings again = readFtpSettings();
    EXPECT_EQ(again.password, "a,b;c");
    EXPECT_TRUE(again.passwordProblem.isEmpty());
    // Without the key it reads empty and says why.
    protect::setKeyFile(keys.filePath("masik/protect.key"));
    // The key path now points to another place, so the stored password can't be opened. It comes
    // back empty with the reason in passwordProblem, instead of the protected text being taken for
    // a password.
    const FtpSettings other = readFtpSettings();
    EXPECT_TRUE(other.password.isEmpty());
    EXPECT_FALSE(other.passwordProblem.isEmpty());
}

} // namespace
