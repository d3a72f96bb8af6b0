/*
 * Runs downloads through both HTTP stacks against a local server and checks that a fetch either
 * delivers the whole file or throws and leaves the target alone. The parameterised fixture
 * registers good, failing, redirecting and stalling addresses, and each case calls one stack
 * through a common function. Further tests cover the percentage text, the event sink that moves
 * borrowed controls, and letoltes with its set-up failures. Messages go to a scripted port that
 * the fixtures install before a test and take away after it, together with a reset of the globals.
 */
#include "common/files.h"
#include "common/http_server.h"

#include "classes/globals.h"
#include "support/scriptedport.h"
#include "platform/value/error.h"
#include "programs/curl_download.h"
#include "programs/letoltes.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace tez;
using testfiles::readFile;
using testfiles::writeFile;

namespace {

// The two HTTP stacks behind one call, so every case runs against both.
struct Stack {
    const char *name;
    // Returns normally on success and reports a failure by throwing, whichever stack is behind it.
    std::function<void(const QString &url, const QString &file)> fetch;
};

// GoogleTest finds this by argument-dependent lookup and prints the stack's name instead of the
// raw bytes of the struct.
void PrintTo(const Stack &s, std::ostream *os) { *os << s.name; }

// Turns the two success flags of letoltes into the throwing form. The exception is deliberately no
// AppError: a stack that could not be set up must not pass for the failed fetch that the tests
// expect.
void fetchWithProgress(const QString &url, const QString &file) {
    bool result = false;
    DownloadLimits limits;
    limits.stallSeconds = 1;
    if (!letoltes(url, file, nullptr, nullptr, result, limits) || !result)
        throw std::runtime_error("not set up");
}

const Stack kStacks[] = {
    {"Qt Network", fetchWithProgress},
    {"libcurl", [](const QString &url, const QString &file) { curlDownload(url, file, {}, 1); }},
};

class DownloadTest : public ::testing::TestWithParam<Stack> {
protected:
    // The port goes in before a test can raise a message, and the addresses are registered anew
    // for each test because the server belongs to the fixture.
    void SetUp() override {
        resetGlobals();
        ui::setPort(&port);
        server.serve("/file.bin", body);
        server.status("/missing", 404, "<html>not here</html>");
        server.status("/broken", 500, "<html>server error page</html>");
        server.redirect("/moved", server.url("/file.bin"));
        // /loop0 leads on to /loop7, seven redirects in a row, which is more than the five that
        // may be followed.
        for (int i = 0; i < 7; ++i)
            server.redirect(QStringLiteral("/loop%1").arg(i), server.url(QStringLiteral("/loop%1").arg(i + 1)));
        // In these two cases the failure comes in the body, not in the status.
        server.stall("/stall", "abc", 1000);
        server.cutShort("/short", "only part", 5000);
    }
    void TearDown() override {
        // The port is a member of this fixture and must not stay installed once the fixture is
        // destroyed.
        ui::setPort(nullptr);
        resetGlobals();
    }
    QString target() const { return dir.filePath("target.bin"); }
    // The directory is new for each test, so a name besides the target is something a download
    // left behind.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files); }

    // 300003 bytes, with an end that differs from the rest so that a lost tail shows in the
    // comparison.
    QByteArray body = QByteArray(300000, 'x') + "end";
    testhttp::Server server;
    QTemporaryDir dir;
    ui::ScriptedPort port;
};

TEST_P(DownloadTest, WritesTheWholeBodyAndFollowsRedirects) {
    GetParam().fetch(server.url("/file.bin"), target());
    EXPECT_EQ(readFile(target()), body);
    // Without this the second comparison could pass on the file from the first fetch.
    QFile::remove(target());
    GetParam().fetch(server.url("/moved"), target());
    EXPECT_EQ(readFile(target()), body);
    EXPECT_EQ(filesInDir(), QStringList{"target.bin"});  // no temporary file left
}

// The old content is written again before each case, so one failure cannot hide behind another.
// The directory listing also catches partial files under other names.
TEST_P(DownloadTest, AFailureWritesNothingAndLeavesTheFileAsItWas) {
    const struct {
        const char *what;
        const char *path;
    } cases[] = {
        {"404", "/missing"},          {"500 with an error page", "/broken"},
        {"more than 5 redirects", "/loop0"}, {"a stalled body", "/stall"},
        {"a body cut short", "/short"},    {"nothing listening", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(target(), "old content");
        // A null path stands for a port where no server is expected, so the connection itself
        // fails.
        const QString url = c.path ? server.url(QString::fromLatin1(c.path))
                                   : QStringLiteral("http://127.0.0.1:1/x");
        EXPECT_THROW(GetParam().fetch(url, target()), AppError);
        EXPECT_EQ(readFile(target()), QByteArray("old content"));
        EXPECT_EQ(filesInDir(), QStringList{"target.bin"});
    }
}

INSTANTIATE_TEST_SUITE_P(BothStacks, DownloadTest, ::testing::ValuesIn(kStacks),
                         [](const auto &info) {
                             // GoogleTest allows no blanks in test names, so "Qt Network" cannot
                             // be used as it stands.
                             return std::string(info.param.name[0] == 'Q' ? "QtNetwork" : "libcurl");
                         });

TEST(Percent, PictureIsThreePlacesAndASign) {
    const struct {
        qint64 current, total;
        const char *text;
    } cases[] = {{1, 3, " 33%"}, {2, 3, " 67%"}, {7, 100, "  7%"}, {100, 100, "100%"},
                 {0, 5, "  0%"}, {1, 200, "  1%"}};
    for (const auto &c : cases)
        EXPECT_EQ(percentPicture(c.current, c.total), QString::fromLatin1(c.text))
            << c.current << "/" << c.total;
}

TEST(HttpEventsTest, MovesTheLentControlsUntilDisposed) {
    QProgressBar bar;
    QLabel label("          ");
    HttpEvents sink;
    sink.Init(&bar, &label);
    // The total comes first and the current amount second: 1 of 3 sets the bar's maximum to 3 and
    // its value to 1.
    sink.ComEvents_ReceiveData(3, 1);
    EXPECT_EQ(bar.maximum(), 3);
    EXPECT_EQ(bar.value(), 1);
    EXPECT_EQ(label.text(), QStringLiteral(" 33%"));
    sink.ComEvents_ReceiveData(0, 2);  // no total: nothing moves
    EXPECT_EQ(bar.value(), 1);
    EXPECT_EQ(label.text(), QStringLiteral(" 33%"));
    sink.Dispose();
    // After Dispose the sink has let go of the controls, so 2 of 3 must not show on them.
    sink.ComEvents_ReceiveData(3, 2);
    EXPECT_EQ(bar.value(), 1);
    EXPECT_EQ(label.text(), QStringLiteral(" 33%"));

    // Anything else lent is none; a control destroyed meanwhile is never touched.
    QObject notAControl;
    // A plain object in place of the bar, and a bar in place of the label: both have the wrong
    // type and are dropped.
    sink.Init(&notAControl, &bar);
    EXPECT_EQ(sink.oprogressbar(), nullptr);
    EXPECT_EQ(sink.olabel(), nullptr);
    auto *gone = new QLabel;
    sink.Init(nullptr, gone);
    // The label is destroyed while still lent; the next event must find it gone instead of using
    // the old pointer.
    delete gone;
    sink.ComEvents_ReceiveData(3, 3);
    EXPECT_EQ(sink.olabel(), nullptr);
}

class LetoltesTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobals();
        ui::setPort(&port);
        server.serve("/three", "abc");
    }
    void TearDown() override {
        // The injected failure outlives the fixture, so leaving it set would make later downloads
        // fail.
        setLetoltesSetupFailure(std::nullopt);
        ui::setPort(nullptr);
        resetGlobals();
    }
    testhttp::Server server;
    QTemporaryDir dir;
    ui::ScriptedPort port;
};

TEST_F(LetoltesTest, ProgressReachesTheLentControlsAndTheResultIsTrue) {
    QProgressBar bar;
    QLabel label("          ");
    bool result = false;
    EXPECT_TRUE(letoltes(server.url("/three"), dir.filePath("t"), &bar, &label, result));
    EXPECT_TRUE(result);
    // The body is the three bytes "abc", so the bar ends at 3 of 3.
    EXPECT_EQ(bar.maximum(), 3);
    EXPECT_EQ(bar.value(), 3);
    EXPECT_EQ(label.text(), QStringLiteral("100%"));
    EXPECT_EQ(readFile(dir.filePath("t")), QByteArray("abc"));
}

TEST_F(LetoltesTest, WorksWithoutControls) {
    bool result = false;
    EXPECT_TRUE(letoltes(server.url("/three"), dir.filePath("t"), nullptr, nullptr, result));
    EXPECT_TRUE(result);
    EXPECT_EQ(readFile(dir.filePath("t")), QByteArray("abc"));
}

TEST_F(LetoltesTest, SetUpFailureSpeaksOnlyAboveLevelThree) {
    setLetoltesSetupFailure(QStringLiteral("nincs hálózati réteg"));
    // 3 and 4 sit on either side of the limit.
    for (int level : {1, 3, 4, 10}) {
        port.clear();
        globals().alk_jog = level;
        // Starts as true so that the check below proves letoltes sets it to false itself.
        bool result = true;
        EXPECT_FALSE(letoltes(server.url("/three"), dir.filePath("t"), nullptr, nullptr, result));
        EXPECT_FALSE(result);
        if (level > 3) {
            ASSERT_EQ(port.messages().size(), 1u) << level;
            EXPECT_EQ(port.messages()[0].text,
                      QStringLiteral("Az Active-X összetevő nem található!\nnincs hálózati réteg"));
            EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
            EXPECT_EQ(port.messages()[0].title, QString());
        } else {
            EXPECT_TRUE(port.messages().empty()) << level;
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("t")));
    // The failure comes before a request is sent, so the server has seen nothing.
    EXPECT_EQ(server.hits("/three"), 0);
}

TEST_F(LetoltesTest, AnAddressTheStackCannotFetchIsASetUpFailure) {
    // Above three, so that the failure produces a message to check.
    globals().alk_jog = 5;
    bool result = true;
    EXPECT_FALSE(letoltes(QStringLiteral("gopher://127.0.0.1/x"), dir.filePath("t"), nullptr,
                          nullptr, result));
    ASSERT_EQ(port.messages().size(), 1u);
    // Just the fixed beginning is compared; what follows is the stack's own reason.
    EXPECT_TRUE(port.messages()[0].text.startsWith(QStringLiteral("Az Active-X összetevő nem található!\n")));
}

} // namespace
