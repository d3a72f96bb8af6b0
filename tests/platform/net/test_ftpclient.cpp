// The FTP client against loopback servers that take their time: whatever the server does, the
// client's thread keeps running its events, a disconnect ends what is under way at once, and
// the client goes without waiting for the server.
#include "common/ftp_server.h"
#include "common/heartbeat.h"
#include "platform/net/ftpclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tez::net;
using testftp::Server;
using testloop::Heartbeat;
using testloop::runUntil;

namespace {

class FtpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("szerver");
    }
    // A local file of `bytes` bytes.
    QString source(int bytes) {
        const QString name = dir.filePath("forras.bin");
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return name;
    }
    QByteArray arrived(const QString &name) {
        QFile f(dir.filePath("szerver/" + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Records every report of the client as "method:code text" and every state it enters.
    void watch(FtpClient &c) {
        QObject::connect(&c, &FtpClient::done, [this](FtpClient::Method m, int code, const QString &text) {
            said << QStringLiteral("%1:%2 %3").arg(int(m)).arg(code).arg(text).trimmed();
        });
        QObject::connect(&c, &FtpClient::stateChanged,
                         [this](FtpClient::State s, FtpClient::State) { states << s; });
        QObject::connect(&c, &FtpClient::progress, [this](qint64 n) { sent = n; });
    }
    FtpClient::Logon logon(const Server &s, int responseSeconds = 30) {
        return {"127.0.0.1", s.port(), "feltolto", "titok", true, responseSeconds};
    }
    // Logs on and starts the put; true once every byte is handed over.
    bool startPut(FtpClient &c, const Server &s, int bytes, int responseSeconds = 30) {
        const QString file = source(bytes);
        c.connectTo(logon(s, responseSeconds));
        if (!runUntil([&] { return !said.isEmpty(); }, 10000) || said.last() != "1:0")
            return false;
        c.put(file, "cel.bin");
        return runUntil([&] { return sent == bytes; }, 10000);
    }

    QTemporaryDir dir;
    QStringList said;
    QList<FtpClient::State> states;
    qint64 sent = -1;
};

TEST_F(FtpClientTest, AServerThatNeverConfirmsTheFileIsToldAsATimeOutWhileTheEventsRun) {
    Server server(dir.filePath("szerver"), "feltolto", "titok", Server::Kind::WithholdFinalReply);
    ASSERT_GT(server.port(), 0);
    QObject owner;
    Heartbeat beat(&owner);
    auto c = makeFtpClient();
    watch(*c);
    ASSERT_TRUE(startPut(*c, server, 64 * 1024, 1));
    ASSERT_TRUE(runUntil([&] { return said.size() == 2 && c->state() == FtpClient::State::Failed; }, 10000))
        << said.join(" | ").toStdString();
    EXPECT_EQ(said.last(), QStringLiteral("2:28 A kiszolgáló nem válaszolt időben"));
    EXPECT_LT(beat.longestGapMs(), 300);
}

// In every phase where libcurl waits for the server, a disconnect ends the wait at once: the
// connection goes within a second, only the disconnect is reported, and the events run.
TEST_F(FtpClientTest, ADisconnectEndsEveryWaitForTheServerAtOnce) {
    const struct {
        const char *what;
        Server::Kind kind;
        int bytes;  // 0: the disconnect comes during the logon
    } cases[] = {
        {"the greeting", Server::Kind::Silent, 0},
        {"the last part draining", Server::Kind::Trickle, 200 * 1024},
        {"the final reply", Server::Kind::WithholdFinalReply, 64 * 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Server server(dir.filePath("szerver"), "feltolto", "titok", c.kind, 100 * 1024);
        ASSERT_GT(server.port(), 0);
        QObject owner;
        Heartbeat beat(&owner);
        auto client = makeFtpClient();
        said.clear();
        sent = -1;
        watch(*client);
        if (c.bytes == 0) {
            client->connectTo(logon(server));
            runUntil([] { return false; }, 300);
        } else {
            ASSERT_TRUE(startPut(*client, server, c.bytes));
            runUntil([] { return false; }, 300);
        }
        said.clear();
        client->disconnectFrom();
        EXPECT_LT(beat.longestGapMs(), 300);
        EXPECT_TRUE(server.waitClosed(1000)) << "still connected a second after the disconnect";
        ASSERT_TRUE(runUntil([&] { return !said.isEmpty(); }, 5000));
        runUntil([] { return false; }, 100);
        EXPECT_EQ(said.join(" | ").toStdString(), "3:0");
        EXPECT_EQ(client->state(), FtpClient::State::Disconnected);
    }
}

// A disconnect leaves the client as new: the next logon and put go through.
TEST_F(FtpClientTest, AfterADisconnectTheClientUploadsAgain) {
    Server server(dir.filePath("szerver"), "feltolto", "titok", Server::Kind::Trickle, 200 * 1024);
    ASSERT_GT(server.port(), 0);
    QObject owner;
    Heartbeat beat(&owner);
    auto c = makeFtpClient();
    watch(*c);
    ASSERT_TRUE(startPut(*c, server, 100 * 1024));
    said.clear();
    c->disconnectFrom();
    ASSERT_TRUE(runUntil([&] { return !said.isEmpty(); }, 5000));
    EXPECT_EQ(said.join(" | ").toStdString(), "3:0");

    said.clear();
    sent = -1;
    ASSERT_TRUE(startPut(*c, server, 100 * 1024));
    ASSERT_TRUE(runUntil([&] { return said.size() == 2; }, 10000));
    EXPECT_EQ(said.last(), "2:0");
    EXPECT_EQ(arrived("cel.bin"), QByteArray(100 * 1024, 'x'));
    EXPECT_LT(beat.longestGapMs(), 300);
}

TEST_F(FtpClientTest, TheClientGoesWithoutWaitingForTheServer) {
    Server server(dir.filePath("szerver"), "feltolto", "titok", Server::Kind::WithholdFinalReply);
    ASSERT_GT(server.port(), 0);
    auto c = makeFtpClient();
    watch(*c);
    ASSERT_TRUE(startPut(*c, server, 64 * 1024));
    // As at the program's end: the client goes at once, and so does its connection.
    QElapsedTimer going;
    going.start();
    c.reset();
    EXPECT_LT(going.elapsed(), 1000);
    EXPECT_TRUE(server.waitClosed(1000)) << "still connected a second after the client went";
    // Nothing reaches the events once it has gone.
    runUntil([] { return false; }, 100);
    EXPECT_EQ(said.join(" | ").toStdString(), "1:0");
}

} // namespace
