/*
 * Downloads over HTTP from a small server inside the test and checks the file left on disk and the
 * error texts. The server lives in the calling thread, so httpDownload must let events be
 * processed while it waits, or no answer would come.
 */
#include "support/env.h"

#include "platform/value/error.h"
#include "programs/http_download.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace tez;
using namespace startup_test;

namespace {

// A one-thread HTTP server on the loopback address: "/ok" answers a body, anything else a
// 404 error page.
class TinyServer : public QTcpServer {
public:
    TinyServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    const QByteArray req = s->readAll();
                    // Only the start of the request matters; the blank after "/ok" keeps longer
                    // paths from matching.
                    const bool ok = req.startsWith("GET /ok ");
                    const QByteArray body = ok ? QByteArray("<xsd:schema/>") : QByteArray("<html>404</html>");
                    s->write((ok ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                             QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body);
                    // Closes once the bytes already written have been sent.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Valid after listen(), which picks a free port when none is given.
    QString url(const char *p) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(p));
    }
};

TEST_F(HomeTest, DownloadWritesTheBodyAndNeverAnErrorPage) {
    TinyServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString file = path("tezdesk.xsd");

    httpDownload(server.url("/ok"), file, 10);
    EXPECT_EQ(readFile(file), QByteArray("<xsd:schema/>"));

    // The earlier file must survive a failed download unchanged, here after a 404 and below after
    // a refused connection.
    EXPECT_THROW(httpDownload(server.url("/missing"), file, 10), AppError);
    EXPECT_EQ(readFile(file), QByteArray("<xsd:schema/>"));

    server.close();
    EXPECT_THROW(httpDownload(server.url("/ok"), file, 10), AppError);
    EXPECT_EQ(readFile(file), QByteArray("<xsd:schema/>"));
}

TEST_F(HomeTest, ADownloadFailureIsToldInHungarian) {
    TinyServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString missing = server.url("/missing");
    const QString refused = QStringLiteral("http://127.0.0.1:1/ok");
    const struct {
        QString url;
        QString text;
    } cases[] = {
        {missing, QStringLiteral("A kiszolgáló hibával válaszolt: HTTP 404 (%1)").arg(missing)},
        {refused, QStringLiteral("A kiszolgáló elutasította a kapcsolatot (%1)").arg(refused)},
    };
    for (const auto &c : cases) {
        try {
            httpDownload(c.url, path("x.bin"), 10);
            // Reached when nothing was thrown.
            ADD_FAILURE() << "fetched " << c.url.toStdString();
        } catch (const AppError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.text);
        }
    }
}

} // namespace
