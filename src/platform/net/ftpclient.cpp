#include "platform/net/ftpclient.h"

#include "platform/net/failures.h"

#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

namespace tez::net {

FtpClient::~FtpClient() = default;

QString FtpClient::textOf(State s) {
    switch (s) {
    case State::Disconnected:
        return QStringLiteral("Nincs kapcsolat");
    case State::Connecting:
        return QStringLiteral("Kapcsolódás a kiszolgálóhoz...");
    case State::Connected:
        return QStringLiteral("Kapcsolódva");
    case State::Sending:
        return QStringLiteral("Fájl küldése...");
    case State::Disconnecting:
        return QStringLiteral("Kapcsolat bontása...");
    case State::Failed:
        return QStringLiteral("Kapcsolati hiba");
    }
    return {};
}

void FtpClient::setState(State s) {
    if (s == state_)
        return;
    const State old = state_;
    state_ = s;
    QMetaObject::invokeMethod(
        this, [this, s, old] { emit stateChanged(s, old); }, Qt::QueuedConnection);
}

void FtpClient::report(Method m, int code, const QString &text) {
    QMetaObject::invokeMethod(
        this, [this, m, code, text] { emit done(m, code, text); }, Qt::QueuedConnection);
}

namespace {

// How long a connect and each answer of the server may take; beyond that the operation
// fails with its code instead of waiting for ever.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kResponseTimeoutSeconds = 30;

void initCurlOnce() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// The operator's text of a failure: ours for the usual ones, libcurl's detail only where it
// says more (what the server answered when it refused the file, what a TLS failure was).
QString failureText(CURLcode code, const char *detail) {
    const QString more = QString::fromUtf8(detail ? detail : "").trimmed();
    auto withDetail = [&more](const QString &text) {
        return more.isEmpty() || more == text ? text : QStringLiteral("%1 (%2)").arg(text, more);
    };
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("A kiszolgáló elutasította a bejelentkezést");
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_DISK_FULL:
        return withDetail(QStringLiteral("A kiszolgáló nem fogadta a fájlt"));
    case CURLE_READ_ERROR:
        return withDetail(QStringLiteral("A forrás fájl nem olvasható"));
    default:
        break;
    }
    return describe(classify(code), more, QString::fromUtf8(curl_easy_strerror(code)));
}

class CurlFtpClient final : public FtpClient {
public:
    explicit CurlFtpClient(QObject *parent) : FtpClient(parent) {
        initCurlOnce();
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        // libcurl 7.88 can leave a transfer waiting for neither a socket nor a timer (the
        // passive data connection of a reused control connection is then never started,
        // and the transfer ends only at its connect time-out). While a transfer is under
        // way every handle is driven now and then, whatever it waits for.
        kick_.setInterval(kKickMs);
        connect(&kick_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0, true); });
    }
    ~CurlFtpClient() override { drop(); }

    void connectTo(const Logon &logon) override {
        drop();
        logon_ = logon;
        setLastMethod(Method::Connect);
        // Logging on to the server's root without a transfer leaves the connection in the
        // multi handle's cache, where the put finds it again.
        CURL *e = start(Method::Connect, rootUrl());
        if (!e)
            return;
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        run(e, State::Connecting);
    }

    void put(const QString &source, const QString &destination) override {
        setLastMethod(Method::Put);
        if (easy_) {
            failWith(Method::Put, CURLE_SEND_ERROR, QStringLiteral("Egy másik művelet még folyamatban van"));
            return;
        }
        file_.setFileName(source);
        if (!file_.open(QIODevice::ReadOnly)) {
            fail(Method::Put, CURLE_READ_ERROR, file_.errorString().toUtf8().constData());
            return;
        }
        QString path = destination;
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        const QString url = rootUrl() + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
        CURL *e = start(Method::Put, url);
        if (!e)
            return;
        sent_ = 0;
        reported_ = -1;
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(file_.size()));
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlFtpClient::readData);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlFtpClient::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
        run(e, State::Sending);
    }

    void disconnectFrom() override {
        setLastMethod(Method::Disconnect);
        setState(State::Disconnecting);
        // Closing the multi handle says goodbye to the server (bounded by the answer time-out)
        // and ends whatever was under way.
        drop();
        setState(State::Disconnected);
        report(Method::Disconnect, 0, QString());
    }

private:
    QString rootUrl() const {
        QString host = logon_.host.trimmed();
        if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
            host = QStringLiteral("[%1]").arg(host);  // an IPv6 address
        return QStringLiteral("ftp://%1:%2/").arg(host).arg(logon_.port);
    }

    CURL *start(Method m, const QString &url) {
        if (logon_.host.trimmed().isEmpty()) {
            failWith(m, CURLE_URL_MALFORMAT, QStringLiteral("Nincs megadva FTP kiszolgáló: a program mappájában a "
                                                        "tezdesk.conf fájl [ftp] csoportjának host "
                                                        "kulcsa adja meg (host=a kiszolgáló neve "
                                                        "vagy címe)"));
            return nullptr;
        }
        if (!multi_) {
            multi_ = curl_multi_init();
            curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlFtpClient::onSocket);
            curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
            curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlFtpClient::onTimer);
            curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        }
        CURL *e = curl_easy_init();
        errorBuffer_[0] = '\0';
        method_ = m;
        urlBytes_ = url.toUtf8();
        userBytes_ = logon_.user.toUtf8();
        passwordBytes_ = logon_.password.toUtf8();
        curl_easy_setopt(e, CURLOPT_URL, urlBytes_.constData());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(e, CURLOPT_USERNAME, userBytes_.constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, passwordBytes_.constData());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutSeconds);
        if (!logon_.passive)
            curl_easy_setopt(e, CURLOPT_FTPPORT, "-");
        return e;
    }

    void run(CURL *e, State s) {
        easy_ = e;
        kick_.start();
        setState(s);
        curl_multi_add_handle(multi_, e);
        // The multi handle asks for its first timer through onTimer; nothing runs here.
    }

    // A failure is reported before the state turns to Failed, so that whoever closes on the
    // state's text has had the report first.
    void fail(Method m, CURLcode code, const char *detail) {
        failWith(m, code, failureText(code, detail));
    }
    void failWith(Method m, CURLcode code, const QString &text) {
        report(m, int(code), text);
        setState(State::Failed);
    }

    // Takes the finished transfer out of the multi handle and reports it.
    void finished(CURLcode code) {
        CURL *e = easy_;
        easy_ = nullptr;
        kick_.stop();
        const Method m = method_;
        const QString detail = QString::fromUtf8(errorBuffer_);
        curl_multi_remove_handle(multi_, e);
        curl_easy_cleanup(e);
        file_.close();
        if (m == Method::Put)
            emitProgress();
        if (code == CURLE_OK) {
            setState(State::Connected);
            report(m, 0, QString());
        } else {
            fail(m, code, detail.toUtf8().constData());
        }
    }

    void emitProgress() {
        if (sent_ != reported_) {
            reported_ = sent_;
            emit progress(sent_);
        }
    }

    void act(curl_socket_t socket, int events, bool everyHandle = false) {
        if (!multi_)
            return;
        QPointer<CurlFtpClient> alive(this);
        int running = 0;
        if (everyHandle) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            curl_multi_socket_all(multi_, &running);
#pragma GCC diagnostic pop
        } else {
            curl_multi_socket_action(multi_, socket, events, &running);
        }
        if (!alive || !multi_)
            return;
        if (easy_ && method_ == Method::Put)
            emitProgress();
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
                finished(msg->data.result);
                break;
            }
        }
    }

    // Ends everything: the transfer under way, the connections, the notifiers and the timer.
    void drop() {
        timer_.stop();
        kick_.stop();
        if (easy_) {
            curl_multi_remove_handle(multi_, easy_);
            curl_easy_cleanup(easy_);
            easy_ = nullptr;
        }
        file_.close();
        qDeleteAll(notifiers_);
        notifiers_.clear();
        if (multi_) {
            CURLM *m = multi_;
            multi_ = nullptr;
            curl_multi_cleanup(m);
        }
        qDeleteAll(notifiers_);  // closing may have asked for sockets once more
        notifiers_.clear();
    }

    struct Notifiers {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        ~Notifiers() {
            delete read;
            delete write;
        }
    };

    static int onSocket(CURL *, curl_socket_t s, int what, void *self, void *) {
        auto *c = static_cast<CurlFtpClient *>(self);
        if (!c->multi_)
            return 0;
        if (what == CURL_POLL_REMOVE) {
            delete c->notifiers_.take(s);
            return 0;
        }
        Notifiers *&n = c->notifiers_[s];
        if (!n) {
            n = new Notifiers;
            n->read = new QSocketNotifier(qintptr(s), QSocketNotifier::Read);
            n->write = new QSocketNotifier(qintptr(s), QSocketNotifier::Write);
            QObject::connect(n->read, &QSocketNotifier::activated, c,
                             [c, s] { c->act(s, CURL_CSELECT_IN); });
            QObject::connect(n->write, &QSocketNotifier::activated, c,
                             [c, s] { c->act(s, CURL_CSELECT_OUT); });
        }
        n->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        n->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
        return 0;
    }

    static int onTimer(CURLM *, long timeoutMs, void *self) {
        auto *c = static_cast<CurlFtpClient *>(self);
        if (timeoutMs < 0)
            c->timer_.stop();
        else
            c->timer_.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }

    static size_t readData(char *buffer, size_t size, size_t n, void *self) {
        auto *c = static_cast<CurlFtpClient *>(self);
        const qint64 got = c->file_.read(buffer, qint64(size * n));
        return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
    }

    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
        static_cast<CurlFtpClient *>(self)->sent_ = qint64(ulnow);
        return 0;
    }

    Logon logon_;
    CURLM *multi_ = nullptr;
    CURL *easy_ = nullptr;
    Method method_ = Method::None;
    QFile file_;
    qint64 sent_ = 0;
    qint64 reported_ = -1;
    QTimer timer_;
    QTimer kick_;
    static constexpr int kKickMs = 250;
    QHash<curl_socket_t, Notifiers *> notifiers_;
    QByteArray urlBytes_, userBytes_, passwordBytes_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

} // namespace

std::unique_ptr<FtpClient> makeFtpClient(QObject *parent) {
    return std::make_unique<CurlFtpClient>(parent);
}

} // namespace tez::net
