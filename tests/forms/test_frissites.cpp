// The updater window and the update check window on the offscreen platform, against a
// loopback update server.
#include "common/files.h"
#include "common/http_server.h"
#include "common/widgets.h"
#include "support/builders.h"

#include "classes/globals.h"
#include "classes/screens.h"
#include "forms/frissites_ablak.h"
#include "forms/frissites_ellenorzese.h"
#include "forms/register_screens.h"
#include "support/scriptedport.h"
#include "programs/curl_download.h"

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

using namespace tez;
using testfiles::readFile;

// Drives the two update windows through their own controls and reads the results from a local HTTP
// server, a scripted message port and a temporary home directory. The fixture points the globals
// at that server and directory; a test then publishes a version list, opens a window with
// replaceable seams and calls inditas or ellenorzes itself instead of waiting for the start timer.
// Both calls return only when the run is over, so results can be checked directly after them. The
// updater window belongs to the pointer that create returns. The check window deletes itself after
// closing, so it is watched through a QPointer and may be null by the time it is checked.
TEZ_TEST_QAPPLICATION("test_frissites");

namespace {

// The same path registers the server's answer and forms the address in the globals, so a test's
// list is found by the window without further setup.
const QString kList = QStringLiteral("/download/tezdesk/verzio.dbf");

class UpdateWindows : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TEZDESK_HOME", home.path().toLocal8Bit());
        // The reset comes before the assignments below, which it would otherwise undo.
        resetGlobals();
        ui::setPort(&port);
        Globals &g = globals();
        g.supdateurl = server.url("");
        g.verziofajlurl = server.url(kList);
        g.verziofajlhelyi = QDir(home.path()).filePath("verzio.dbf");
        // The running version against which lists are compared: tests publish 1.0.6 for a newer
        // program and 1.0.5 for an equal one.
        g.verzioszam = "1.0.5";
    }
    void TearDown() override {
        // The port is a member of this fixture, so the global pointer to it has to be withdrawn
        // before the fixture is destroyed.
        ui::setPort(nullptr);
        resetGlobals();
        qunsetenv("TEZDESK_HOME");
    }
    // Serves a list with a single row, marked as the main program. Only the list is served, not
    // the program file its url names.
    void publishMain(const QByteArray &version) {
        builders::Row main;
        main.foprogram = true;
        main.cel = "\\tezdesk.exe";
        main.verzio = version;
        main.url = "/download/tezdesk/tezdesk.exe";
        server.serve(kList, builders::versionList({main}));
    }
    // Seams that count instead of opening an updater but still download for real, so server hits
    // remain meaningful. The cancel callback is dropped here, so a test that ends a fetch by
    // closing the window has to use programSeams. The lambdas hold this fixture, so a window must
    // not use them after the test.
    frissites_ellenorzese::Seams checkSeams() {
        frissites_ellenorzese::Seams s;
        s.download = [this](const QString &url, const QString &file, const std::function<bool()> &) {
            // Counted before the transfer, so a fetch that throws is counted too; the unreachable
            // server test expects 1.
            ++downloads;
            curlDownload(url, file, {}, 5);
        };
        s.openUpdater = [this] { ++updaters; };
        return s;
    }
    // Keeps the program's own download and install steps and replaces three calls with empty ones,
    // so a run in the test neither quits the process nor starts anything on the machine.
    UpdaterSeams updaterSeams() {
        UpdaterSeams s = programUpdaterSeams();
        s.quit = [] {};
        s.startScript = [](const QString &) {};
        s.startFile = [](const QString &) {};
        return s;
    }

    // Google Test builds a new fixture for each test, so the directory, the server's answers and
    // the counters start afresh every time.
    QTemporaryDir home;
    testhttp::Server server;
    ui::ScriptedPort port;
    int downloads = 0, updaters = 0;
};

// ---- the updater window -----------------------------------------------------------------

TEST_F(UpdateWindows, TheUpdaterOpensArmedWithItsControlsHidden) {
    auto w = frissites_ablak::create(nullptr, updaterSeams());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), QStringLiteral("frissites"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Frissítés"));
    // The start timer is already armed by create, before the window is shown. This test runs no
    // event loop, so the timer cannot fire between the checks.
    EXPECT_TRUE(w->Timer1.isActive());
    EXPECT_EQ(w->Timer1.interval(), 5000);
    EXPECT_FALSE(w->Timer2.isActive());
    EXPECT_EQ(w->Timer2.interval(), 100);
    // A child of a hidden window reports itself as not visible, so without this call the three
    // visibility checks would pass whatever the controls' own state.
    w->show();
    EXPECT_FALSE(w->progressBar->isVisible());
    EXPECT_FALSE(w->lblProgress->isVisible());
    EXPECT_FALSE(w->lblLetoltes->isVisible());
    EXPECT_EQ(w->lblProgress->text(), QString(10, ' '));
    EXPECT_EQ(w->cmdInditas->text(), QStringLiteral("&Indítás"));
    EXPECT_TRUE(w->lblBongeszo->text().contains(
        QStringLiteral("A frissítés letöltése az alapértelmezett böngésző programban...")));
}

TEST_F(UpdateWindows, IndításBeforeTheTimerRunsOnceAndTheTimerDoesNotRunItAgain) {
    publishMain("1.0.6");  // the row's target is missing: it is fetched; the server has no file
    auto w = frissites_ablak::create(nullptr, updaterSeams());
    w->show();
    // The click calls its handler directly, so the whole run has ended when this line returns.
    w->cmdInditas->click();
    EXPECT_FALSE(w->Timer1.isActive());
    EXPECT_FALSE(w->cmdInditas->isEnabled());
    EXPECT_FALSE(w->lblBongeszo->isEnabled());
    EXPECT_EQ(server.hits(kList), 1);
    ASSERT_TRUE(w->outcome());
    // A row whose file cannot be fetched does not make the run a failure: it ends as Installed and
    // the message counts zero updates.
    EXPECT_EQ(w->outcome()->end, UpdateEnd::Installed);
    EXPECT_EQ(port.messages().back().text, QStringLiteral("0 frissítés végrehajtva."));
    EXPECT_FALSE(w->isVisible());  // closed after the message
    w->inditas();                  // what a late tick of the start timer would do
    // Both counts stay at one: a repeated run would ask for the list again and add a second
    // message.
    EXPECT_EQ(server.hits(kList), 1);
    EXPECT_EQ(port.messages().size(), 1u);
}

TEST_F(UpdateWindows, EscIsIgnoredWhileTheRunIsUnderWayAndClosesAfterwards) {
    UpdaterSeams s = updaterSeams();
    // Filled in only after create, because the seams that refer to it must exist before the window
    // does. It has to be set before inditas calls the seam.
    QPointer<frissites_ablak> window;
    bool stayedDuringRun = false;
    auto first = s.firstAttempt;
    // Wraps the real first attempt, so that the key and the close request arrive from inside the
    // run. The original is copied to a separate variable first; otherwise the wrapper would call
    // itself.
    s.firstAttempt = [&](const QString &url, const QString &file, QObject *bar, QObject *label,
                         const DownloadLimits &limits) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the list, where the focus may be, and not to the window: a key press the
        // list ignores is passed on to its parents.
        QApplication::sendEvent(window->lbProgress, &esc);
        window->close();
        // Noted in a flag here and checked after the run, because the window's state has changed
        // by then.
        stayedDuringRun = window->isVisible() && !window->finished();
        // The lent controls are the window's own.
        EXPECT_EQ(bar, window->progressBar);
        EXPECT_EQ(label, window->lblProgress);
        EXPECT_TRUE(window->progressBar->isVisible());
        EXPECT_TRUE(window->lblLetoltes->isVisible());
        // Goes on to the real attempt, so the run continues to its ordinary failure for want of a
        // list.
        return first(url, file, bar, label, limits);
    };
    auto w = frissites_ablak::create(nullptr, s);
    window = w.get();
    w->show();
    w->inditas();  // no version list on the server
    EXPECT_TRUE(stayedDuringRun);
    EXPECT_EQ(port.messages().back().text, QStringLiteral("A letöltés nem sikerült!"));
    EXPECT_TRUE(w->isVisible());  // the window stays, its button disabled
    EXPECT_FALSE(w->cmdInditas->isEnabled());
    EXPECT_FALSE(w->progressBar->isVisible());
    // The log needs the address line and the error line. The assertion also guards the item calls
    // below, which return null for a row that does not exist.
    ASSERT_GE(w->lbProgress->count(), 2);
    EXPECT_EQ(w->lbProgress->item(0)->text(), server.url(kList));
    EXPECT_TRUE(w->lbProgress->item(w->lbProgress->count() - 1)->text().startsWith("HIBA: "));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The very key that was refused during the run now closes the window, so the refusal depends
    // on the run and not on the key.
    QApplication::sendEvent(w->lbProgress, &esc);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->finished());
}

TEST_F(UpdateWindows, TheInstallerAddressIsASettingOnTheUpdateRootsHost) {
    // Without a configuration file the host falls back to localhost. The later calls see the file
    // as rewritten between them, so the setting is read at each call and not kept.
    EXPECT_EQ(frissites_ablak::installerUrl(),
              QStringLiteral("http://localhost/download/quorvin3/quorvin3_update.exe"));
    testfiles::writeFile(QDir(home.path()).filePath("tezdesk.conf"),
                         "[frissites]\nupdate_root=http://updates.example.com:8080/root\n");
    // Host and port are taken from update_root while its path is dropped: /root does not appear in
    // the result.
    EXPECT_EQ(frissites_ablak::installerUrl(),
              QStringLiteral("http://updates.example.com:8080/download/quorvin3/quorvin3_update.exe"));
    testfiles::writeFile(QDir(home.path()).filePath("tezdesk.conf"),
                         "[frissites]\ninstaller_url=http://x.example/setup.exe\n");
    // An installer_url is used whole, with its own host and path.
    EXPECT_EQ(frissites_ablak::installerUrl(), QStringLiteral("http://x.example/setup.exe"));
}

// ---- the update check window ------------------------------------------------------------

TEST_F(UpdateWindows, ThePlacementKeepsClearOfTheBottomAndOfTheToolbar) {
    // Across, 1000 - 300 = 700, and 693 leaves 7 pixels at the right edge. Down, 800 - 150 = 650,
    // and 626 leaves 24 at the bottom. With the toolbar the window sits 20 higher, at 606.
    EXPECT_EQ(frissites_ellenorzese::placement({1000, 800}, {300, 150}, false), QPoint(693, 626));
    EXPECT_EQ(frissites_ellenorzese::placement({1000, 800}, {300, 150}, true), QPoint(693, 606));
}

TEST_F(UpdateWindows, TheCheckOpensModelessWithItsStepsClear) {
    QPointer<frissites_ellenorzese> w = frissites_ellenorzese::open(nullptr, checkSeams());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Frissítés ellenőrzése..."));
    // Being modeless, the window is shown by open, which returns at once, so the test can inspect
    // it while it is up.
    EXPECT_FALSE(w->isModal());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->Timer1.isActive());
    EXPECT_EQ(w->Timer1.interval(), 1000);
    EXPECT_FALSE(w->Timer2.isActive());
    // Bold marks the step in progress and a tick a finished one, so before the first tick of
    // Timer1 neither may be set.
    for (mycheckbox *c : {w->chkLetoltes, w->chkEllenorzes, w->chkUj}) {
        EXPECT_FALSE(c->isChecked());
        EXPECT_FALSE(c->font().bold());
    }
    EXPECT_EQ(w->chkLetoltes->text(), QStringLiteral("File letöltés"));
    EXPECT_EQ(w->chkEllenorzes->text(), QStringLiteral("Ellenőrzés"));
    EXPECT_EQ(w->chkUj->text(), QStringLiteral("Új frissítés érhető el"));
    EXPECT_EQ(w->cmdMegse->text(), QStringLiteral("Bezár"));
    EXPECT_FALSE(w->lblNincs->isVisible());
    ASSERT_NE(w->imgWorking->movie(), nullptr);
    // Closes the window so that its running Timer1 does not reach into a later test.
    w->cmdMegse->click();
}

TEST_F(UpdateWindows, BezárWithinTheFirstSecondDownloadsNothing) {
    publishMain("1.0.6");
    QPointer<frissites_ellenorzese> w = frissites_ellenorzese::open(nullptr, checkSeams());
    w->cmdMegse->click();
    // A deferred deletion is carried out by the event loop, which this test does not run, so the
    // pending event is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());  // closed and gone, its timers with it
    EXPECT_EQ(downloads, 0);
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(UpdateWindows, AnUnreachableServerClosesTheWindowSilently) {
    globals().verziofajlurl = QStringLiteral("http://127.0.0.1:1/download/tezdesk/verzio.dbf");
    QPointer<frissites_ellenorzese> w = frissites_ellenorzese::open(nullptr, checkSeams());
    // The download seam throws here, and the exception must be caught inside ellenorzes; one that
    // escaped would fail the test.
    w->ellenorzes();
    EXPECT_EQ(downloads, 1);
    // Either state counts as closed, as the deferred deletion may or may not have been carried out
    // yet.
    EXPECT_TRUE(w.isNull() || !w->isVisible());
    EXPECT_TRUE(port.messages().empty());
}

TEST_F(UpdateWindows, AnUnansweringOrOversizedServerEndsTheCheckWithinItsBoundWhileTheProgramRuns) {
    struct Case {
        const char *what;
        std::function<void(testhttp::Server &)> serve;
        int totalMs;
        qint64 maxBytes;
        const char *failure;  // the start of the fetch's error
    };
    // The first two cases can end only by the 1000 ms limit. The last two have 60000 ms, so the
    // size must end them: of the 8192-byte pieces, eight make exactly 65536 and the ninth goes
    // over, while the 200000 bytes announced exceed 100000 from the start.
    const Case cases[] = {
        {"a server that never answers", [](testhttp::Server &s) { s.silent(kList); }, 1000, 1 << 20,
         "A letöltés nem fejeződött be 1 másodperc alatt"},
        {"a server that trickles", [](testhttp::Server &s) { s.trickle(kList, "xx", 50, 1 << 20); },
         1000, 1 << 20, "A letöltés nem fejeződött be 1 másodperc alatt"},
        {"an answer larger than allowed, of no stated length",
         [](testhttp::Server &s) { s.trickle(kList, QByteArray(8192, 'x'), 5, -1); }, 60000, 65536,
         "A válasz nagyobb a megengedett 65536 bájtnál"},
        {"an answer announced larger than allowed",
         [](testhttp::Server &s) { s.serve(kList, QByteArray(200000, 'x')); }, 60000, 100000,
         "A válasz nagyobb a megengedett 100000 bájtnál"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.serve(server);
        port.clear();
        QMainWindow main;
        int ticks = 0;
        QTimer mainTimer(&main);  // stands for everything else the program does meanwhile
        // A zero interval fires whenever the event loop has nothing else to do, so any loop run
        // inside the fetch shows up as ticks.
        mainTimer.setInterval(0);
        QObject::connect(&mainTimer, &QTimer::timeout, [&ticks] { ++ticks; });
        frissites_ellenorzese::Seams s = frissites_ellenorzese::programSeams(c.totalMs, c.maxBytes);
        QString failure;
        auto fetch = s.download;
        // Records the error text and throws it on, so ellenorzes handles the failure just as it
        // would without the wrapper.
        s.download = [&](const QString &url, const QString &file, const std::function<bool()> &cancelled) {
            try {
                fetch(url, file, cancelled);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
                throw;
            }
        };
        QPointer<frissites_ellenorzese> w = frissites_ellenorzese::open(&main, s);
        // Started just before the check and stopped just after it, so ticks counts only what ran
        // while ellenorzes was busy.
        mainTimer.start();
        QElapsedTimer t;
        t.start();
        w->ellenorzes();
        // A generous bound for slow machines, yet far below the 60000 ms of the size cases, which
        // therefore cannot pass by running out of time.
        EXPECT_LT(t.elapsed(), 15000);
        mainTimer.stop();
        EXPECT_TRUE(failure.startsWith(QString::fromUtf8(c.failure))) << failure.toStdString();
        EXPECT_GT(ticks, 0);
        EXPECT_TRUE(w.isNull() || !w->isVisible());  // closed, as for an unreachable server
        EXPECT_TRUE(port.messages().empty());
        // An aborted transfer must leave no partial list at the local path.
        EXPECT_FALSE(QFile::exists(globals().verziofajlhelyi));
        // The closed window is deleted before its parent, which goes out of scope at the end of
        // this pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(UpdateWindows, TheProgramsCheckIsBoundedByTwentySecondsAndOneMegabyte) {
    EXPECT_EQ(frissites_ellenorzese::kCheckMs, 20000);
    // 1 << 20 is 1048576 bytes.
    EXPECT_EQ(frissites_ellenorzese::kCheckBytes, 1 << 20);
    // Within them, the program's own fetch brings an ordinary version list.
    publishMain("1.0.5");
    QPointer<frissites_ellenorzese> w =
        frissites_ellenorzese::open(nullptr, frissites_ellenorzese::programSeams());
    w->ellenorzes();
    // With equal versions the window stays open with its note, so w is still valid here, unlike
    // after a failed fetch.
    EXPECT_TRUE(w->chkLetoltes->isChecked());
    EXPECT_TRUE(w->lblNincs->isVisible());
    w->cmdMegse->click();
}

TEST_F(UpdateWindows, BezárWhileTheListIsFetchedEndsTheFetchAndClosesTheWindow) {
    server.silent(kList);
    // The time limit of 60 seconds lies well above the 15 allowed below, so only the click can end
    // the fetch in time.
    QPointer<frissites_ellenorzese> w =
        frissites_ellenorzese::open(nullptr, frissites_ellenorzese::programSeams(60000));
    // The timer fires in the event loop that the fetch keeps running inside ellenorzes. With w as
    // its context, the call is dropped if the window is already gone.
    QTimer::singleShot(100, w, [w] { w->cmdMegse->click(); });
    QElapsedTimer t;
    t.start();
    w->ellenorzes();
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_TRUE(w.isNull() || w->finished());
    EXPECT_TRUE(port.messages().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(UpdateWindows, ANewerVersionAsksAndNoDownloadsNothingMore) {
    publishMain("1.0.6");
    bool boldWhileDownloading = false;
    frissites_ellenorzese::Seams s = checkSeams();
    // Declared before the seam that reads it during the download and assigned by open further
    // down.
    QPointer<frissites_ellenorzese> w;
    auto download = s.download;
    s.download = [&](const QString &url, const QString &file, const std::function<bool()> &cancelled) {
        boldWhileDownloading = w->chkLetoltes->font().bold() && !w->chkEllenorzes->font().bold();
        download(url, file, cancelled);
    };
    w = frissites_ellenorzese::open(nullptr, s);
    // The answer is queued beforehand, because ellenorzes asks the question and acts on the reply
    // before it returns.
    port.answer(ui::Answer::No);
    w->ellenorzes();
    EXPECT_TRUE(boldWhileDownloading);
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text,
              QStringLiteral("Elérhető a program egy frissebb változata. Le akarod tölteni?"));
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Question);
    EXPECT_EQ(port.messages()[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(port.messages()[0].title, QString());
    EXPECT_EQ(updaters, 0);
    // The one request is for the list itself; after No the program file is not asked for.
    EXPECT_EQ(server.totalHits(), 1);
    EXPECT_TRUE(w.isNull() || !w->isVisible());
}

TEST_F(UpdateWindows, YesOpensTheUpdaterWithTheCheckHidden) {
    publishMain("1.0.6");
    frissites_ellenorzese::Seams s = checkSeams();
    QPointer<frissites_ellenorzese> w;
    bool hiddenMeanwhile = false, stepsTicked = false;
    // The window's state is read inside this callback, as the window may be gone once ellenorzes
    // returns.
    s.openUpdater = [&] {
        ++updaters;
        hiddenMeanwhile = !w->isVisible();
        stepsTicked = w->chkLetoltes->isChecked() && w->chkEllenorzes->isChecked() &&
                      w->chkUj->isChecked() && !w->chkEllenorzes->font().bold();
    };
    w = frissites_ellenorzese::open(nullptr, s);
    port.answer(ui::Answer::Yes);
    w->ellenorzes();
    EXPECT_EQ(updaters, 1);
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(stepsTicked);
    EXPECT_TRUE(w.isNull() || !w->isVisible());
}

TEST_F(UpdateWindows, EqualVersionsOrAnUnreadableListShowTheNoteAndCloseAfterTwoSeconds) {
    // A list that cannot be parsed is treated like one without news: no message, only the note.
    for (const QByteArray &list : {QByteArray("equal"), QByteArray("unreadable")}) {
        SCOPED_TRACE(list.constData());
        if (list == "equal")
            publishMain("1.0.5");
        else
            server.serve(kList, "<html>not a table</html>");
        // The port is shared by both passes, so messages from the first must not count in the
        // second.
        port.clear();
        QPointer<frissites_ellenorzese> w = frissites_ellenorzese::open(nullptr, checkSeams());
        w->ellenorzes();
        EXPECT_TRUE(port.messages().empty());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->lblNincs->isVisible());
        EXPECT_EQ(w->lblNincs->text(), QStringLiteral("Nincs elérhető frissítés."));
        EXPECT_FALSE(w->chkUj->isChecked());
        EXPECT_TRUE(w->Timer2.isActive());
        // Read before the restart with zero below, which overwrites the interval.
        EXPECT_EQ(w->Timer2.interval(), 2000);
        EXPECT_EQ(updaters, 0);
        // Its tick closes the window (here at once; bounded).
        w->Timer2.start(0);
        QElapsedTimer t;
        t.start();
        // The pointer is tested first because handling events may delete the window. The time
        // limit turns a window that never closes into a failed check and not a hang.
        while (w && w->isVisible() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(w.isNull() || !w->isVisible());
    }
}

TEST_F(UpdateWindows, StoredCommandsOpenBothWindowsByName) {
    QWidget owner;
    registerScreens(&owner);
    EXPECT_TRUE(screens().isAvailable("frissites"));
    // Names are matched without regard to case, since the same screen is opened in lower case
    // below.
    EXPECT_TRUE(screens().isAvailable("FRISSITES_ELLENORZESE"));
    // Answers the modal updater at once, so that open returns.
    port.onModal([](QDialog &d) { return d.result(); });
    ASSERT_TRUE(screens().open("frissites"));
    ASSERT_FALSE(port.said().empty());
    EXPECT_EQ(port.said().back().kind, ui::ScriptedPort::Said::Kind::Modal);
    EXPECT_EQ(port.said().back().text, QStringLiteral("frissites"));
    EXPECT_EQ(port.said().back().title, QStringLiteral("Frissítés"));

    ASSERT_TRUE(screens().open("frissites_ellenorzese"));
    frissites_ellenorzese *check = nullptr;
    // The check window is modeless and open does not hand it back, so it is looked up among the
    // application's windows. One with a parent is still listed there, being a window of its own.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<frissites_ellenorzese *>(w); c && c->isVisible())
            check = c;
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->parentWidget(), &owner);
    // Closed within the first second, before Timer1 would start a real fetch.
    check->cmdMegse->click();
    // The registration was made with the local owner, so it is withdrawn before owner is
    // destroyed.
    unregisterScreens();
}

} // namespace
namespace {

TEST_F(UpdateWindows, TheCheckWindowIsWideEnoughForItsWholeCaption) {
    QPointer<frissites_ellenorzese> w = frissites_ellenorzese::open(nullptr, checkSeams());
    ASSERT_TRUE(w);
    QFont bold = w->font();
    // Measured in bold because bold text is usually the wider, which makes the bound the stricter
    // one.
    bold.setBold(true);
    const int text = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Frissítés ellenőrzése..."));
    const int bar = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The caption in bold, the icon and three buttons of a title bar's height each, and room
    // to spare on both sides of the caption.
    EXPECT_GE(w->width(), text + 6 * bar) << text << " " << bar;
    EXPECT_EQ(w->minimumWidth(), w->maximumWidth());  // still of fixed size
    w->cmdMegse->click();
}

} // namespace
