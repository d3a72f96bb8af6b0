/*
 * Runs the program's shutdown routine with its outside effects replaced, and checks its order, its
 * report file and the parts of start-up around it. The fixture's seams append their names to calls
 * instead of ending anything, so a test can compare the whole sequence. kilepes logs out, writes
 * the report, releases the live objects, and then ends the loop, the windows and the process. It
 * does this once until resetKilepes(), even when it is called again from inside its last step.
 */
#include "support/env.h"

#include "forms/main_window.h"
#include "programs/frissites.h"
#include "programs/sets.h"
#include "platform/cursor/compare.h"
#include "platform/cursor/registry.h"

#include <QCloseEvent>
#include <QImage>
#include <QLocale>
#include <QMenuBar>
#include <QStatusBar>
#include <QCoreApplication>

using namespace tez;
using namespace startup_test;

namespace {

// The members objects, active, failingRelease and logoutFails are read when kilepes runs, so a
// test can set them after SetUp.
class KilepesTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ShutdownSeams down;
        down.logout = [this] {
            // Recorded before the throw, so a failed step still shows in calls.
            calls << "logout";
            if (logoutFails)
                throw std::runtime_error("server gone");
        };
        down.liveObjects = [this] {
            std::vector<LiveObject> out;
            for (const QString &n : objects)
                out.push_back({n, [this, n] {
                                   // The name is captured by value, since the loop variable is
                                   // gone by the time the release is called.
                                   calls << "release " + n;
                                   if (n == failingRelease)
                                       throw std::runtime_error("release failed");
                               }});
            return out;
        };
        down.activeWindow = [this] { return active; };
        down.endEventLoop = [this] { calls << "end loop"; };
        down.closeEverything = [this] { calls << "close all"; };
        down.endProcess = [this] {
            calls << "end process";
            // A release that ends the program again does not run the routine again.
            kilepes();
        };
        // The seams point into this fixture, so they are installed anew for each test.
        setShutdownSeams(std::move(down));
    }
    QByteArray report() const { return readFile(path("tezdesk.shutdown")); }

    QStringList calls;
    QStringList objects;
    std::optional<QString> active;
    QString failingRelease;
    bool logoutFails = false;
};

// Lines end in CRLF. An object with an empty name is left out, the heading stays even with no
// objects, and the last line appears only when there is an active form.
TEST_F(KilepesTest, ReportByteForByte) {
    EXPECT_EQ(shutdownReport({"tbar", "utils", "md5"}, std::nullopt),
              QByteArray("Objects:\r\n  tbar\r\n  utils\r\n  md5\r\n"));
    EXPECT_EQ(shutdownReport({"hibak", "", "catables"}, QStringLiteral("hibak")),
              QByteArray("Objects:\r\n  hibak\r\n  catables\r\nActive form was: hibak\r\n"));
    EXPECT_EQ(shutdownReport({}, std::nullopt), QByteArray("Objects:\r\n"));
}

// The logout and the second release both throw, yet the steps after them run. The second call of
// kilepes adds nothing to the list.
TEST_F(KilepesTest, RunsOnceInItsOrderAndIgnoresFailuresOneByOne) {
    objects = {"hibak", "tbar", "catables"};
    active = QStringLiteral("hibak");
    failingRelease = QStringLiteral("tbar");
    logoutFails = true;
    kilepes();
    kilepes();
    EXPECT_EQ(calls, QStringList({"logout", "release hibak", "release tbar", "release catables",
                                  "end loop", "close all", "end process"}));
    // The object whose release fails is in the report like the others.
    EXPECT_EQ(report(), QByteArray("Objects:\r\n  hibak\r\n  tbar\r\n  catables\r\n"
                                   "Active form was: hibak\r\n"));
    EXPECT_TRUE(kilepesStarted());
}

TEST_F(KilepesTest, TheNextRunReplacesTheReport) {
    // Longer than any report written here, so leftovers would show if the file were overwritten
    // without being cut.
    writeFile(path("tezdesk.shutdown"), QByteArray(5000, 'x'));
    objects = {"utils"};
    kilepes();
    EXPECT_EQ(report(), QByteArray("Objects:\r\n  utils\r\n"));
    // Without this the second kilepes would return at once and the old report would remain.
    resetKilepes();
    objects = {};
    kilepes();
    EXPECT_EQ(report(), QByteArray("Objects:\r\n"));
}

TEST_F(KilepesTest, SharedObjectsAreListedInTheOrderTheyWereMade) {
    registerSharedObject("utils", [] {});
    registerSharedObject("md5", [] {});
    // A name registered again keeps its first place and is listed once, so "utils" stays ahead of
    // "catables".
    registerSharedObject("utils", [] {});
    registerSharedObject("catables", [] {});
    unregisterSharedObject("md5");
    QStringList names;
    for (const LiveObject &o : sharedObjects())
        names << o.name;
    EXPECT_EQ(names, QStringList({"utils", "catables"}));
}

// The first close event is refused and starts the quit handler. Once kilepes has run, the second
// is accepted without calling the handler again; otherwise the window could not be closed by the
// shutdown itself.
TEST_F(KilepesTest, TheMainWindowsCloseBoxEndsTheProgramThroughTheQuitSeam) {
    int quits = 0;
    setQuitHandler([&] {
        ++quits;
        kilepes();
    });
    MainWindow w;
    QCloseEvent first;
    QCoreApplication::sendEvent(&w, &first);
    EXPECT_EQ(quits, 1);
    // kilepes ran and closes the window: the window now lets itself close.
    QCloseEvent second;
    QCoreApplication::sendEvent(&w, &second);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(second.isAccepted());
    EXPECT_FALSE(first.isAccepted());
    EXPECT_EQ(calls.first(), QStringLiteral("logout"));
}

TEST_F(KilepesTest, TheMainWindowShowsItsPictureAndEmptiesItsMenu) {
    QDir(home.path()).mkdir("images");
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    // Saved in the images folder under the test's own home, where the window looks for its
    // picture.
    ASSERT_TRUE(img.save(path("images/wallpaper.jpg"), "JPG"));
    MainWindow w;
    w.menuBar()->addMenu("x");
    w.showMaximisedWithWallpaper();
    EXPECT_TRUE(w.hasWallpaper());
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(w.statusBar()->isVisible());
    w.clearMenuBar();
    EXPECT_TRUE(w.menuBar()->actions().isEmpty());
    EXPECT_TRUE(w.menuBar()->isHidden());
    w.hide();
}

TEST_F(KilepesTest, TheEnvironment) {
    sets();
    const Environment &e = environment();
    EXPECT_EQ(e.decimalPoint, QLatin1Char(','));
    EXPECT_EQ(e.thousandsSeparator, QLatin1Char('.'));
    EXPECT_EQ(e.currencySymbol, QStringLiteral(" Ft"));
    // The format has no seconds, so 14:05:59 becomes 14:05 and is not rounded up.
    EXPECT_EQ(QDateTime(QDate(2024, 3, 1), QTime(14, 5, 59)).toString(e.dateFormat + " " + e.timeFormat),
              QStringLiteral("2024.03.01 14:05"));
    EXPECT_EQ(e.firstDayOfWeek, Qt::Monday);
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(QLocale().firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(e.sortOrder, cursor::sortOrder());
    // Trailing blanks do not count when texts are compared, but a text that merely begins with the
    // other is not equal.
    EXPECT_FALSE(cursor::textEquals("abc", "ab"));
    EXPECT_TRUE(cursor::textEquals("ab  ", "ab"));
}

TEST_F(KilepesTest, TheTableCheckClosesEveryCursorUnderItsNotice) {
    cursor::registry().open("cUSERS", "user_id I");
    cursor::registry().open("bugs", "Hiba V(10)");
    frissites();
    EXPECT_TRUE(cursor::registry().cursors().empty());
    // The later notices are left open; the first text is fixed, and no wait text may remain at the
    // end.
    ASSERT_GE(ui.said().size(), 2u);
    EXPECT_EQ(ui.said()[0].text, QStringLiteral("Táblák ellenőrzése..."));
    EXPECT_TRUE(ui.waitText().isEmpty());
}

} // namespace
