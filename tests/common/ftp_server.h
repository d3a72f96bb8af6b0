// An FTP server for tests: pyftpdlib (Debian's python3-pyftpdlib) for one user whose home is
// `root`, on a free port of 127.0.0.1, started with the object and stopped with it. Besides an
// ordinary server it plays one that takes an upload's data and never confirms it (no final
// "226" reply), one that reads uploads slowly (`bytesPerSecond`), so that the client waits
// while the last part drains, and one that takes connections and never says a word. It tells
// when a client's connection has ended: waitClosed().
#pragma once

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <algorithm>

namespace testftp {

class Server {
public:
    enum class Kind { Normal, WithholdFinalReply, Trickle, Silent };

    Server(const QString &root, const QString &user, const QString &password,
           Kind kind = Kind::Normal, int bytesPerSecond = 0) {
        static const char *const script = R"(
import logging, sys, time
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
root, user, password, kind, rate = sys.argv[1:6]
users = DummyAuthorizer()
users.add_user(user, password, root, perm='elradfmw')
class Handler(FTPHandler):
    def on_disconnect(self):
        print('closed', flush=True)
    def respond(self, resp, logfun=logging.debug):
        if kind == 'silent' or (kind == 'withhold' and resp.startswith('226')):
            return
        super().respond(resp, logfun)
class Slow(DTPHandler):
    ac_in_buffer_size = 8192
    def recv(self, size):
        time.sleep(self.ac_in_buffer_size / int(rate))
        return super().recv(self.ac_in_buffer_size)
if kind == 'trickle':
    Handler.dtp_handler = Slow
Handler.authorizer = users
Handler.auth_failed_timeout = 0
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)";
        const char *kindName = kind == Kind::WithholdFinalReply ? "withhold"
                               : kind == Kind::Trickle          ? "trickle"
                               : kind == Kind::Silent           ? "silent"
                                                                : "normal";
        // The system's interpreter, which the Debian package serves (a python3 of another
        // installation earlier in PATH may not have it).
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStringLiteral("python3");
        process_.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), root, user,
                                password, QString::fromLatin1(kindName),
                                QString::number(std::max(bytesPerSecond, 1))});
        if (process_.waitForStarted(10000) && process_.waitForReadyRead(20000))
            port_ = QString::fromLatin1(process_.readLine()).trimmed().toInt();
    }
    ~Server() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }

    // Waits at most `ms` for a client's connection to end; true when one has ended since the
    // previous call.
    bool waitClosed(int ms) {
        const QDeadlineTimer deadline(ms);
        for (;;) {
            while (process_.canReadLine())
                if (process_.readLine().trimmed() == "closed")
                    return true;
            if (deadline.hasExpired() || process_.state() != QProcess::Running)
                return false;
            process_.waitForReadyRead(int(deadline.remainingTime()));
        }
    }

private:
    QProcess process_;
    int port_ = 0;
};

} // namespace testftp
