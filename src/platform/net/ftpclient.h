// An FTP client that works asynchronously: connect (log on), put one local file under a name
// on the server, disconnect. Each operation returns at once and reports its end later through
// done(); while a file goes up, progress() tells the bytes sent so far; every change of the
// connection state raises stateChanged(), with a text for the new state in stateText().
// Reports always arrive from the event loop of the thread that owns the client, never from
// inside the call that started the operation. Nothing it does waits on that thread: a server
// that takes its time (or never answers) delays only the report, and disconnectFrom() ends
// whatever is under way at once.
//
//   auto ftp = tez::net::makeFtpClient();
//   QObject::connect(ftp.get(), &FtpClient::done, ...);
//   ftp->connectTo({"ftp.example.com", 21, "user", "secret"});
//   ... done(Method::Connect, 0, "") ... ftp->put("/path/file.zip", "file.zip");
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tez::net {

class FtpClient : public QObject {
    Q_OBJECT
public:
    enum class Method { None, Connect, Put, Disconnect };
    enum class State { Disconnected, Connecting, Connected, Sending, Disconnecting, Failed };

    struct Logon {
        QString host;
        int port = 21;
        QString user;
        QString password;
        bool passive = true;  // passive mode allowed (the server opens the data connection)
        int responseSeconds = 30;  // how long each answer of the server may take
    };

    ~FtpClient() override;

    // Starts logging on to the server.
    virtual void connectTo(const Logon &logon) = 0;
    // Starts sending the local file `source` under `destination` (a path on the server, '/'
    // separated). Uses the connection of connectTo().
    virtual void put(const QString &source, const QString &destination) = 0;
    // Drops the connection (and any operation under way); reported through done() too.
    virtual void disconnectFrom() = 0;

    State state() const { return state_; }
    Method lastMethod() const { return lastMethod_; }
    // The text of the current state, as the operator reads it ("Kapcsolódás...").
    QString stateText() const { return textOf(state_); }
    static QString textOf(State s);

signals:
    // An operation ended: errorCode 0 on success, else the client's code and its text.
    void done(tez::net::FtpClient::Method lastMethod, int errorCode, const QString &errorText);
    // The bytes of the file sent so far.
    void progress(qint64 sent);
    void stateChanged(tez::net::FtpClient::State newState, tez::net::FtpClient::State oldState);

protected:
    explicit FtpClient(QObject *parent) : QObject(parent) {}
    // Sets the state and raises stateChanged (queued) when it differs.
    void setState(State s);
    void setLastMethod(Method m) { lastMethod_ = m; }
    // Reports the end of an operation through the event loop.
    void report(Method m, int code, const QString &text);

private:
    State state_ = State::Disconnected;
    Method lastMethod_ = Method::None;
};

// The client over libcurl, whose transfers run on a thread of the client's own.
std::unique_ptr<FtpClient> makeFtpClient(QObject *parent = nullptr);

} // namespace tez::net
