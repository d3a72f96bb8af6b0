/*
 * Runs two downloaders, letoltes over Qt Network and curlDownload over libcurl, against a test
 * HTTP server and pins what a caller sees when a fetch works and when it fails. The parameterised
 * tests take one Stack each, so both downloaders must leave the same file and nearly the same
 * Hungarian error text behind. The tests after them check the pieces underneath: library codes
 * sorted into net::Failure and put into words, the percent label, and the event sink that moves
 * lent controls. The last fixture covers what letoltes adds, its two results and the message on a
 * failed set-up. The globals and the ui port outlive a test, so each fixture sets them on the way
 * in and puts them back on the way out.
 */
#include "common/files.h"
#include "common/http_server.h"

#include "classes/globals.h"
#include "platform/net/failures.h"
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
    // The first letter is also read as a switch: 'Q' selects the texts expected from Qt Network
    // and the name of the suite instance.
    const char *name;
    std::function<void(const QString &url, const QString &file)> fetch;
};

// googletest finds this by argument-dependent lookup and prints the name for a parameter; without
// it the output would show the raw bytes of the struct.
void PrintTo(const Stack &s, std::ostream *os) { *os << s.name; }

// letoltes reports a failed set-up through its return value and `result`, not by throwing, so both
// are turned into an exception here. It is a plain std::runtime_error so that the tests expecting
// an AppError do not take a set-up failure for a failed download. `result` stands to the right of
// ||, so it is read only after the call has written it.
void fetchWithProgress(const QString &url, const QString &file) {
    bool result = false;
    DownloadLimits limits;
    // One second, as in the last argument given to curlDownload below; the text expected for a
    // stall names this number.
    limits.stallSeconds = 1;
    if (!letoltes(url, file, nullptr, nullptr, result, limits) || !result)
        throw std::runtime_error("not set up");
}

// Both entries take the same two arguments and write to the same kind of target, so a test never
// needs to know which one it runs.
const Stack kStacks[] = {
    {"Qt Network", fetchWithProgress},
    {"libcurl", [](const QString &url, const QString &file) { curlDownload(url, file, {}, 1); }},
};

// Each test gets its own server, folder and port. The target lies in a folder of its own, so a
// listing of that folder shows at once whether a download left anything beside it.
class DownloadTest : public ::testing::TestWithParam<Stack> {
protected:
    void SetUp() override {
        resetGlobals();
        ui::setPort(&port);
        server.serve("/file.bin", body);
        server.status("/missing", 404, "<html>not here</html>");
        server.status("/broken", 500, "<html>server error page</html>");
        server.redirect("/moved", server.url("/file.bin"));
        // /loop0 leads to /loop1 and so on up to /loop7: seven redirects, more than the 5 that are
        // followed. A finite chain trips the limit just as a circle would, and /loop7 itself gets
        // no answer registered here.
        for (int i = 0; i < 7; ++i)
            server.redirect(QStringLiteral("/loop%1").arg(i), server.url(QStringLiteral("/loop%1").arg(i + 1)));
        server.stall("/stall", "abc", 1000);
        server.cutShort("/short", "only part", 5000);
    }
    // The port is a member of the fixture and dies with it, so the pointer handed out in SetUp has
    // to be taken back first.
    void TearDown() override {
        ui::setPort(nullptr);
        resetGlobals();
    }
    QString target() const { return dir.filePath("target.bin"); }
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files); }

    // 300003 bytes. The different ending makes the tail of the body recognisable in the
    // comparison.
    QByteArray body = QByteArray(300000, 'x') + "end";
    testhttp::Server server;
    QTemporaryDir dir;
    ui::ScriptedPort port;
};

TEST_P(DownloadTest, WritesTheWholeBodyAndFollowsRedirects) {
    GetParam().fetch(server.url("/file.bin"), target());
    EXPECT_EQ(readFile(target()), body);
    // Without this the second comparison could pass on the file left by the first fetch.
    QFile::remove(target());
    GetParam().fetch(server.url("/moved"), target());
    EXPECT_EQ(readFile(target()), body);
    EXPECT_EQ(filesInDir(), QStringList{"target.bin"});  // no temporary file left
}

// The target exists before every fetch, so the test shows two things at once: a failed download
// does not truncate or replace the old file, and it clears away what it wrote in the meantime.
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
        // Written anew for each case, so that damage done by one case does not show up in the
        // next.
        writeFile(target(), "old content");
        // A null path stands for the case without a server: port 1 on the loopback address, where
        // a connection is expected to be refused.
        const QString url = c.path ? server.url(QString::fromLatin1(c.path))
                                   : QStringLiteral("http://127.0.0.1:1/x");
        EXPECT_THROW(GetParam().fetch(url, target()), AppError);
        EXPECT_EQ(readFile(target()), QByteArray("old content"));
        EXPECT_EQ(filesInDir(), QStringList{"target.bin"});
    }
}

// An error's text is built as the reason followed by the address in parentheses. The address is
// the one the caller asked for, even when a redirect led elsewhere: for /toftp the text ends in
// the address of /toftp, not in the ftp one.
TEST_P(DownloadTest, TheUsualFailuresAreToldInHungarian) {
    server.closeEarly("/closed");
    server.redirect("/toftp", "ftp://127.0.0.1/x");
    // libcurl has one code for every failed connection, so a refusal cannot be told apart there
    // and gets the more general text.
    const bool qt = GetParam().name[0] == 'Q';
    // Speaking TLS to the port that serves plain HTTP makes the handshake fail. The expected text
    // stops at its opening parenthesis because the detail after it comes from the library and
    // differs between the two.
    const QString tls = server.url("/file.bin").replace("http://", "https://");
    const struct {
        const char *what;
        QString url;
        const char *text;  // the error's text before the address in parentheses
    } cases[] = {
        {"refused", QStringLiteral("http://127.0.0.1:1/x"),
         qt ? "A kiszolgáló elutasította a kapcsolatot" : "Nem sikerült kapcsolódni a kiszolgálóhoz"},
        {"closed without an answer", server.url("/closed"),
         "A kiszolgáló idő előtt bontotta a kapcsolatot"},
        {"a redirect loop", server.url("/loop0"),
         "Túl sok átirányítás: a kiszolgáló körbe vagy túl sokszor irányít tovább"},
        {"a redirect to another scheme", server.url("/toftp"),
         "A kiszolgáló nem követhető címre irányított tovább"},
        {"no TLS where TLS was asked for", tls, "A biztonságos (TLS) kapcsolat nem jött létre ("},
        {"a stall", server.url("/stall"), "A letöltés elakadt: 1 másodpercig nem érkezett adat"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            GetParam().fetch(c.url, target());
            // Reached only when the fetch returned normally; without this line a missing error
            // would pass unnoticed.
            ADD_FAILURE() << "fetched";
        } catch (const AppError &e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.text))) << e.what();
            EXPECT_TRUE(text.endsWith(QStringLiteral(" (%1)").arg(c.url))) << e.what();
            EXPECT_FALSE(text.contains("HTTP 302")) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothStacks, DownloadTest, ::testing::ValuesIn(kStacks),
                         [](const auto &info) {
                             // googletest allows only letters, digits and underscores in these
                             // names, so "Qt Network" with its space cannot be used directly.
                             return std::string(info.param.name[0] == 'Q' ? "QtNetwork" : "libcurl");
                         });

// Most failures drop the library's English detail. Tls keeps it in parentheses, since the reason,
// such as an expired certificate, is found nowhere else, and Other has nothing but the detail to
// show.
TEST(NetworkFailures, TheUsualOnesHaveHungarianTextsAndKeepTheLibrarysOnlyWhereItSaysMore) {
    using net::Failure;
    const struct {
        Failure failure;
        const char *detail;
        const char *text;
    } texts[] = {
        {Failure::Refused, "Connection refused", "A kiszolgáló elutasította a kapcsolatot"},
        {Failure::CannotConnect, "Couldn't connect to server", "Nem sikerült kapcsolódni a kiszolgálóhoz"},
        {Failure::HostNotFound, "Host nowhere.invalid not found", "A kiszolgáló neve nem található"},
        {Failure::ClosedEarly, "Connection closed", "A kiszolgáló idő előtt bontotta a kapcsolatot"},
        {Failure::TimedOut, "Operation timed out", "A kiszolgáló nem válaszolt időben"},
        {Failure::Tls, "certificate has expired",
         "A biztonságos (TLS) kapcsolat nem jött létre (certificate has expired)"},
        {Failure::TooManyRedirects, "Too many redirects",
         "Túl sok átirányítás: a kiszolgáló körbe vagy túl sokszor irányít tovább"},
        {Failure::RefusedRedirect, "Insecure redirect", "A kiszolgáló nem követhető címre irányított tovább"},
        {Failure::Other, "Something else", "Something else"},
    };
    for (const auto &t : texts)
        EXPECT_EQ(net::describe(t.failure, QString::fromLatin1(t.detail)), QString::fromUtf8(t.text)) << t.detail;
    // With no detail the third argument becomes the text, so an Other failure is not reported as
    // an empty message.
    EXPECT_EQ(net::describe(Failure::Other, QString(), "fallback"), QStringLiteral("fallback"));

    // classify is overloaded for the two libraries' error types. A 404 arrives as
    // ContentNotFoundError and counts as Other, because the connection itself worked.
    const struct {
        QNetworkReply::NetworkError qt;
        Failure failure;
    } qt[] = {{QNetworkReply::ConnectionRefusedError, Failure::Refused},
              {QNetworkReply::HostNotFoundError, Failure::HostNotFound},
              {QNetworkReply::RemoteHostClosedError, Failure::ClosedEarly},
              {QNetworkReply::TimeoutError, Failure::TimedOut},
              {QNetworkReply::SslHandshakeFailedError, Failure::Tls},
              {QNetworkReply::TooManyRedirectsError, Failure::TooManyRedirects},
              {QNetworkReply::InsecureRedirectError, Failure::RefusedRedirect},
              {QNetworkReply::ContentNotFoundError, Failure::Other}};
    for (const auto &c : qt)
        EXPECT_EQ(net::classify(c.qt), c.failure) << int(c.qt);
    // An empty answer and a body that ends too soon are separate codes in libcurl but the same
    // failure to the user. A bad certificate and a failed handshake are likewise both Tls.
    const struct {
        CURLcode curl;
        Failure failure;
    } curl[] = {{CURLE_COULDNT_CONNECT, Failure::CannotConnect},
                {CURLE_COULDNT_RESOLVE_HOST, Failure::HostNotFound},
                {CURLE_GOT_NOTHING, Failure::ClosedEarly},
                {CURLE_PARTIAL_FILE, Failure::ClosedEarly},
                {CURLE_OPERATION_TIMEDOUT, Failure::TimedOut},
                {CURLE_SSL_CONNECT_ERROR, Failure::Tls},
                {CURLE_PEER_FAILED_VERIFICATION, Failure::Tls},
                {CURLE_TOO_MANY_REDIRECTS, Failure::TooManyRedirects},
                {CURLE_WRITE_ERROR, Failure::Other}};
    for (const auto &c : curl)
        EXPECT_EQ(net::classify(c.curl), c.failure) << int(c.curl);
}

// The picture has four characters, padded on the left, so the label keeps its width. The share is
// rounded, not cut: 2 of 3 is 66.7 and gives " 67%", and 1 of 200 is exactly 0.5 and gives "  1%".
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

// The total comes first in ComEvents_ReceiveData and the current count second, the reverse of
// percentPicture: (3, 1) sets the maximum to 3, the value to 1 and the label to " 33%".
TEST(HttpEventsTest, MovesTheLentControlsUntilDisposed) {
    QProgressBar bar;
    QLabel label("          ");
    HttpEvents sink;
    sink.Init(&bar, &label);
    sink.ComEvents_ReceiveData(3, 1);
    EXPECT_EQ(bar.maximum(), 3);
    EXPECT_EQ(bar.value(), 1);
    EXPECT_EQ(label.text(), QStringLiteral(" 33%"));
    sink.ComEvents_ReceiveData(0, 2);  // no total: nothing moves
    EXPECT_EQ(bar.value(), 1);
    EXPECT_EQ(label.text(), QStringLiteral(" 33%"));
    // The bar and the label are still alive here, so it is Dispose that stops the sink from moving
    // them.
    sink.Dispose();
    sink.ComEvents_ReceiveData(3, 2);
    EXPECT_EQ(bar.value(), 1);
    EXPECT_EQ(label.text(), QStringLiteral(" 33%"));

    // Anything else lent is none; a control destroyed meanwhile is never touched.
    QObject notAControl;
    // A progress bar in the label's place is refused as well: each place accepts only its own kind
    // of control.
    sink.Init(&notAControl, &bar);
    EXPECT_EQ(sink.oprogressbar(), nullptr);
    EXPECT_EQ(sink.olabel(), nullptr);
    auto *gone = new QLabel;
    sink.Init(nullptr, gone);
    // The sink does not own the controls. It has to notice that the label is gone, or the next
    // event would write through a dangling pointer.
    delete gone;
    sink.ComEvents_ReceiveData(3, 3);
    EXPECT_EQ(sink.olabel(), nullptr);
}

// The served body is three bytes long, so the bar's final maximum and value are both 3 and easy to
// check.
class LetoltesTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobals();
        ui::setPort(&port);
        server.serve("/three", "abc");
    }
    void TearDown() override {
        // The failure is set through a free function and would otherwise stay in force for later
        // tests.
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

// The levels stand on both sides of the limit: 3 is still silent, 4 is the first that speaks. The
// call fails in the same way at every level; only the message depends on it.
TEST_F(LetoltesTest, SetUpFailureSpeaksOnlyAboveLevelThree) {
    setLetoltesSetupFailure(QStringLiteral("nincs hálózati réteg"));
    for (int level : {1, 3, 4, 10}) {
        // Drops the messages of the previous level, since the checks below count them.
        port.clear();
        globals().alk_jog = level;
        // Starts as true, so the check below proves that letoltes wrote false into it.
        bool result = true;
        EXPECT_FALSE(letoltes(server.url("/three"), dir.filePath("t"), nullptr, nullptr, result));
        EXPECT_FALSE(result);
        if (level > 3) {
            // An ASSERT, because the lines below index the first message and must not run on an
            // empty list.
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
    // The failure comes before any request goes out, so the server was never asked and no file was
    // made.
    EXPECT_EQ(server.hits("/three"), 0);
}

TEST_F(LetoltesTest, AnAddressTheStackCannotFetchIsASetUpFailure) {
    // Any level above 3 would do; at 3 or below there would be no message to look at.
    globals().alk_jog = 5;
    bool result = true;
    EXPECT_FALSE(letoltes(QStringLiteral("gopher://127.0.0.1/x"), dir.filePath("t"), nullptr,
                          nullptr, result));
    ASSERT_EQ(port.messages().size(), 1u);
    // Only the fixed first line is compared; the reason after it is left open.
    EXPECT_TRUE(port.messages()[0].text.startsWith(QStringLiteral("Az Active-X összetevő nem található!\n")));
}

} // namespace
