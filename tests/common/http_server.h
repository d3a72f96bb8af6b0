// A loopback HTTP/1.1 server for tests and benchmarks, on its own thread (so a client that
// blocks the test's thread is still answered). Each path is given an answer: a body (held or
// read from a file in chunks), a status with an error page, a redirect, a body that stalls
// after its first bytes, or a body cut short of its announced length. Unknown paths get 404.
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

#include <future>
#include <memory>

namespace testhttp {

class Server : public QThread {
public:
    enum class Kind { Body, File, Status, Redirect, Stall, Short };
    struct Answer {
        Kind kind = Kind::Body;
        int status = 200;
        QByteArray body;   // the body, the error page, the first bytes of a stall
        QString file;      // Kind::File: served from disk in chunks
        QByteArray location;
        qint64 announced = -1;  // Content-Length when it differs from the body's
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
               "Content-Length: " + QByteArray::number(length) + "\r\n" + extra +
               "Connection: close\r\n\r\n";
    }

    void accept(QTcpSocket *s) {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
            request->append(s->readAll());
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
