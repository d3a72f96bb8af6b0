// A loopback HTTP/1.1 server for tests and benchmarks, on its own thread (so a client that
// blocks the test's thread is still answered). Each path is given an answer: a body (held or
// read from a file in chunks), a status with an error page, a redirect, a body that stalls
// after its first bytes, a body cut short of its announced length, a body that trickles in
// for ever, no answer at all, or a connection closed without an answer. Unknown paths get
// 404; a client that starts a TLS handshake gets a plain-text answer.
// The server listens on 127.0.0.1 on a free port and stops when the object is destroyed.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <future>
#include <memory>

namespace testhttp {

class Server : public QThread {
public:
    enum class Kind { Body, File, Status, Redirect, Stall, Short, Trickle, Silent, Close };
    struct Answer {
        Kind kind = Kind::Body;
        int status = 200;
        QByteArray body;   // the body, the error page, the first bytes of a stall
        QString file;      // Kind::File: served from disk in chunks
        QByteArray location;
        qint64 announced = -1;  // Content-Length when it differs from the body's
        int intervalMs = 0;     // Kind::Trickle: the body again every so often
    };

    Server() {
        std::promise<quint16> ready;
        auto port = ready.get_future();
        ready_ = &ready;
        start();
        port_ = port.get();
        ready_ = nullptr;
    }
    ~Server() override {
        quit();
        wait();
    }

    QString url(const QString &path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }
    quint16 port() const { return port_; }

    void serve(const QString &path, const QByteArray &body) {
        Answer a;
        a.body = body;
        set(path, a);
    }
    void serveFile(const QString &path, const QString &file) {
        Answer a;
        a.kind = Kind::File;
        a.file = file;
        set(path, a);
    }
    void status(const QString &path, int code, const QByteArray &page) {
        Answer a;
        a.kind = Kind::Status;
        a.status = code;
        a.body = page;
        set(path, a);
    }
    void redirect(const QString &path, const QString &to) {
        Answer a;
        a.kind = Kind::Redirect;
        a.status = 302;
        a.location = to.toUtf8();
        set(path, a);
    }
    // Sends the headers (announcing `announced` bytes) and `first`, then nothing more.
    void stall(const QString &path, const QByteArray &first, qint64 announced) {
        set(path, announcing(Kind::Stall, first, announced));
    }
    // Announces `announced` bytes, sends `body` (shorter) and closes the connection.
    void cutShort(const QString &path, const QByteArray &body, qint64 announced) {
        set(path, announcing(Kind::Short, body, announced));
    }
    // Sends the headers (announcing `announced` bytes, or no length when -1), then `chunk`
    // every `intervalMs` until the client goes.
    void trickle(const QString &path, const QByteArray &chunk, int intervalMs, qint64 announced) {
        Answer a = announcing(Kind::Trickle, chunk, announced);
        a.intervalMs = intervalMs;
        set(path, a);
    }
    // Takes the request and never answers.
    void silent(const QString &path) { set(path, announcing(Kind::Silent, {}, -1)); }
    // Takes the request and closes the connection without a word.
    void closeEarly(const QString &path) { set(path, announcing(Kind::Close, {}, -1)); }
    void forget(const QString &path) {
        QMutexLocker l(&mutex_);
        answers_.remove(path);
    }
    // How many requests named the path.
    int hits(const QString &path) const {
        QMutexLocker l(&mutex_);
        return hits_.value(path);
    }
    int totalHits() const {
        QMutexLocker l(&mutex_);
        int n = 0;
        for (int h : hits_)
            n += h;
        return n;
    }

protected:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *s = server.nextPendingConnection())
                accept(s);
        });
        ready_->set_value(server.serverPort());
        exec();
    }

private:
    static Answer announcing(Kind kind, const QByteArray &body, qint64 announced) {
        Answer a;
        a.kind = kind;
        a.body = body;
        a.announced = announced;
        return a;
    }
    void set(const QString &path, const Answer &a) {
        QMutexLocker l(&mutex_);
        answers_[path] = a;
    }

    static QByteArray head(int status, qint64 length, const QByteArray &extra = {}) {
        const char *reason = status == 200 ? "OK" : status == 302 ? "Found" : status == 404 ? "Not Found" : "Error";
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" +
               (length >= 0 ? "Content-Length: " + QByteArray::number(length) + "\r\n" : QByteArray()) +
               extra + "Connection: close\r\n\r\n";
    }

    void accept(QTcpSocket *s) {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
            request->append(s->readAll());
            if (!request->isEmpty() && uchar(request->at(0)) == 0x16) {  // a TLS client hello
                request->clear();
                s->write("this server speaks no TLS\r\n");
                s->disconnectFromHost();
                return;
            }
            if (!request->contains("\r\n\r\n") || request->isEmpty())
                return;
            const QList<QByteArray> first = request->left(request->indexOf("\r\n")).split(' ');
            request->clear();
            const QString path = first.size() > 1 ? QString::fromUtf8(first[1]) : QString();
            Answer a;
            bool known = false;
            {
                QMutexLocker l(&mutex_);
                ++hits_[path];
                known = answers_.contains(path);
                if (known)
                    a = answers_.value(path);
            }
            if (!known) {
                const QByteArray page = "<html>404</html>";
                s->write(head(404, page.size()) + page);
                s->disconnectFromHost();
                return;
            }
            switch (a.kind) {
            case Kind::Body:
            case Kind::Status:
                s->write(head(a.status, a.body.size()) + a.body);
                s->disconnectFromHost();
                break;
            case Kind::Redirect:
                s->write(head(a.status, 0, "Location: " + a.location + "\r\n"));
                s->disconnectFromHost();
                break;
            case Kind::Stall:
                s->write(head(200, a.announced) + a.body);
                break;  // and nothing more, until the client gives up
            case Kind::Short:
                s->write(head(200, a.announced) + a.body);
                s->disconnectFromHost();
                break;
            case Kind::File:
                sendFile(s, a.file);
                break;
            case Kind::Trickle: {
                s->write(head(200, a.announced));
                auto *timer = new QTimer(s);
                QObject::connect(timer, &QTimer::timeout, s, [s, body = a.body] { s->write(body); });
                timer->start(a.intervalMs);
                break;
            }
            case Kind::Silent:
                break;  // the client waits for ever, or gives up
            case Kind::Close:
                s->disconnectFromHost();
                break;
            }
        });
    }

    // Writes the file in chunks as the socket drains, so the server holds little of it.
    static void sendFile(QTcpSocket *s, const QString &path) {
        auto f = std::make_shared<QFile>(path);
        if (!f->open(QIODevice::ReadOnly)) {
            s->write(head(404, 0));
            s->disconnectFromHost();
            return;
        }
        s->write(head(200, f->size()));
        auto pump = [s, f] {
            while (s->bytesToWrite() < (1 << 20)) {
                const QByteArray chunk = f->read(1 << 18);
                if (chunk.isEmpty()) {
                    s->disconnectFromHost();
                    return;
                }
                s->write(chunk);
            }
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, pump);
        pump();
    }

    std::promise<quint16> *ready_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QMap<QString, Answer> answers_;
    QMap<QString, int> hits_;
};

} // namespace testhttp
