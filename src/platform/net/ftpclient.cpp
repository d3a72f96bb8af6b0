#include "platform/net/ftpclient.h"

#include "platform/net/failures.h"

#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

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
    // Reached only for a value outside the enumerators; without a default label the compiler can
    // warn when a new state has no text.
    return {};
}

// The state changes at once, its signal comes later with the pair of states captured here. After
// disconnectFrom() on a connected client two signals arrive, Connected to Disconnecting and
// Disconnecting to Disconnected, but state() already reads Disconnected during the first.
void FtpClient::setState(State s) {
    if (s == state_)
        return;
    const State old = state_;
    state_ = s;
    QMetaObject::invokeMethod(
        this, [this, s, old] { emit stateChanged(s, old); }, Qt::QueuedConnection);
}

// Leaves the state alone. Queued for the same object as the signals of setState(), so the two
// kinds arrive in the order in which they were raised; Qt discards both if the client is destroyed
// first.
void FtpClient::report(Method m, int code, const QString &text) {
    QMetaObject::invokeMethod(
        this, [this, m, code, text] { emit done(m, code, text); }, Qt::QueuedConnection);
}

namespace {

// How long a connect may take; beyond that (or an answer's time, Logon::responseSeconds) the
// operation fails with its code instead of waiting for ever.
constexpr long kConnectTimeoutSeconds = 30;

void initCurlOnce() {
    // The function-local static makes libcurl's global initialisation run once, with the first
    // client, however many follow.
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

class CurlFtpClient;

// One operation for the transfer thread. Its texts are its own bytes (UTF-8), so that the two
// threads share no text between them.
struct Job {
    FtpClient::Method method = FtpClient::Method::None;
    quint64 epoch = 0;
    std::string url, user, password;
    std::string source;  // Put: the local file
    long responseSeconds = 30;
    bool passive = true;
};

// What the client (on its owner's thread) and its transfer thread share. The client queues
// operations and cancels them; the transfer thread runs them one after the other, blocking as
// libcurl likes, and hands every result back through the owner's event loop. Each cancel
// starts a new epoch: an operation of an earlier one is cancelled, and its result is dropped.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;   // a job queued, or the end
    std::condition_variable ended;  // the transfer thread has ended
    std::deque<Job> jobs;
    bool quit = false;
    bool done = false;
    CurlFtpClient *client = nullptr;  // where results go; null once the client is gone
    std::atomic<quint64> epoch{0};    // written under the mutex, by the client only
    quint64 running = 0;              // the epoch of the job the thread runs
    // The transfer's open sockets: a cancel shuts them, which wakes libcurl at once from any
    // wait of any phase (a response awaited, a drain, a goodbye).
    std::set<curl_socket_t> sockets;
    std::atomic<qint64> sent{0};
};

void shutSocket(curl_socket_t s) {
#ifdef _WIN32
    ::shutdown(s, SD_BOTH);
#else
    ::shutdown(s, SHUT_RDWR);
#endif
}

void closeSocket(curl_socket_t s) {
#ifdef _WIN32
    ::closesocket(s);
#else
    ::close(s);
#endif
}

// The transfer thread: one easy handle, which keeps the logged-on connection between a
// connect and the put that follows it.
class Transfers {
public:
    explicit Transfers(std::shared_ptr<Shared> shared) : s_(std::move(shared)) {}

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(s_->mutex);
                s_->wake.wait(lock, [this] { return s_->quit || !s_->jobs.empty(); });
                if (s_->quit)
                    break;
                job = std::move(s_->jobs.front());
                s_->jobs.pop_front();
                s_->running = job.epoch;
            }
            perform(job);
        }
        closeConnection();
        {
            std::lock_guard lock(s_->mutex);
            s_->done = true;
        }
        s_->ended.notify_all();
    }

private:
    bool cancelled() const { return epoch_ != s_->epoch.load(); }

    void perform(const Job &job) {
        epoch_ = job.epoch;
        // A logon and a disconnect start from no connection; a connection of an earlier
        // epoch was cancelled (its sockets are shut, so it goes at once).
        if (easy_ && (job.method != FtpClient::Method::Put || easyEpoch_ != job.epoch))
            closeConnection();
        if (job.method == FtpClient::Method::Disconnect) {
            hand(job, CURLE_OK, {});
            return;
        }
        if (cancelled())
            return;
        if (!easy_) {
            easy_ = curl_easy_init();
            easyEpoch_ = job.epoch;
            if (!easy_) {
                hand(job, CURLE_FAILED_INIT, {});
                return;
            }
        } else {
            curl_easy_reset(easy_);  // the options go; the connection stays
        }
        CURL *e = easy_;
        errorBuffer_[0] = '\0';
        curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(e, CURLOPT_USERNAME, job.user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, job.password.c_str());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, job.responseSeconds);
        if (!job.passive)
            curl_easy_setopt(e, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Transfers::openSocket);
        curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Transfers::closeSocketOf);
        curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
        // Called at least once a second in every phase, waits included: a cancel ends there
        // too, should the shut sockets not have woken libcurl yet.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfers::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
        putting_ = job.method == FtpClient::Method::Put;
        if (putting_) {
            s_->sent.store(0);
            file_.setFileName(QString::fromStdString(job.source));
            if (!file_.open(QIODevice::ReadOnly)) {
                hand(job, CURLE_READ_ERROR, file_.errorString().toStdString());
                return;
            }
            curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(file_.size()));
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfers::readData);
            curl_easy_setopt(e, CURLOPT_READDATA, this);
        } else {
            // Logging on to the server's root without a transfer leaves the connection with
            // the handle, where the put finds it again.
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        }
        const CURLcode code = curl_easy_perform(e);
        file_.close();
        hand(job, code, errorBuffer_);
    }

    // The result to the client, through its event loop; nothing for a cancelled job.
    void hand(const Job &job, CURLcode code, std::string detail);

    // Ends the connection: with a goodbye to the server unless it was cancelled.
    void closeConnection() {
        if (easy_)
            curl_easy_cleanup(easy_);
        easy_ = nullptr;
        // Every socket of the handle is closed now, through closeSocketOf; should libcurl
        // have closed one by itself, its number is not kept to be shut by a later cancel.
        std::lock_guard lock(s_->mutex);
        s_->sockets.clear();
    }

    static curl_socket_t openSocket(void *self, curlsocktype, struct curl_sockaddr *a) {
        auto *t = static_cast<Transfers *>(self);
        std::lock_guard lock(t->s_->mutex);
        if (t->s_->running != t->s_->epoch.load())
            return CURL_SOCKET_BAD;  // cancelled: no new connection
        int type = a->socktype;
#ifdef SOCK_CLOEXEC
        type |= SOCK_CLOEXEC;  // not handed down to programs started meanwhile
#endif
        const curl_socket_t s = ::socket(a->family, type, a->protocol);
        if (s != CURL_SOCKET_BAD)
            t->s_->sockets.insert(s);
        return s;
    }

    static int closeSocketOf(void *self, curl_socket_t s) {
        auto *t = static_cast<Transfers *>(self);
        // Under the mutex: a cancel never shuts a number that was closed and given out again.
        std::lock_guard lock(t->s_->mutex);
        t->s_->sockets.erase(s);
        closeSocket(s);
        return 0;
    }

    static size_t readData(char *buffer, size_t size, size_t n, void *self) {
        auto *t = static_cast<Transfers *>(self);
        if (t->cancelled())
            return CURL_READFUNC_ABORT;
        const qint64 got = t->file_.read(buffer, qint64(size * n));
        return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
    }

    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
        auto *t = static_cast<Transfers *>(self);
        if (t->cancelled())
            return 1;  // libcurl ends the transfer
        if (t->putting_)
            t->s_->sent.store(qint64(ulnow));
        return 0;
    }

    std::shared_ptr<Shared> s_;
    CURL *easy_ = nullptr;
    quint64 easyEpoch_ = 0;
    quint64 epoch_ = 0;
    bool putting_ = false;
    QFile file_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

class CurlFtpClient final : public FtpClient {
public:
    explicit CurlFtpClient(QObject *parent)
        : FtpClient(parent), shared_(std::make_shared<Shared>()) {
        initCurlOnce();
        shared_->client = this;
        progressTimer_.setInterval(kProgressMs);
        connect(&progressTimer_, &QTimer::timeout, this, [this] { emitProgress(shared_->sent.load()); });
        thread_ = std::thread([shared = shared_] { Transfers(shared).run(); });
    }

    ~CurlFtpClient() override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->client = nullptr;
            shared_->quit = true;
        }
        cancel();
        shared_->wake.notify_all();
        // With its sockets shut the thread ends in moments; one that is held up elsewhere
        // (a name being looked up) ends on its own, holding what it needs.
        std::unique_lock lock(shared_->mutex);
        const bool ended =
            shared_->ended.wait_for(lock, std::chrono::milliseconds(kEndWaitMs), [this] { return shared_->done; });
        lock.unlock();
        if (ended)
            thread_.join();
        else
            thread_.detach();
    }

    void connectTo(const Logon &logon) override {
        // Whatever was under way ends; a disconnect asked for before still says goodbye.
        if (!pending_.empty() && pending_.back() != Method::Disconnect)
            cancel();
        logon_ = logon;
        setLastMethod(Method::Connect);
        start(Method::Connect, State::Connecting, rootUrl());
    }

    void put(const QString &source, const QString &destination) override {
        setLastMethod(Method::Put);
        if (!pending_.empty()) {
            failWith(Method::Put, CURLE_SEND_ERROR, QStringLiteral("Egy másik művelet még folyamatban van"));
            return;
        }
        QString path = destination;
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        const QString url = rootUrl() + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
        sent_ = 0;
        reported_ = -1;
        if (start(Method::Put, State::Sending, url, source))
            progressTimer_.start();
    }

    void disconnectFrom() override {
        setLastMethod(Method::Disconnect);
        setState(State::Disconnecting);
        // What is under way ends now, in whatever phase it waits; an idle connection says
        // goodbye to the server first.
        if (!pending_.empty())
            cancel();
        queue(job(Method::Disconnect));
    }

    // A result of the transfer thread, on the client's thread.
    void finished(quint64 epoch, Method m, CURLcode code, const std::string &detail, qint64 sent) {
        if (epoch != shared_->epoch.load() || pending_.empty())
            return;  // cancelled since
        pending_.pop_front();
        if (m == Method::Put) {
            progressTimer_.stop();
            sent_ = sent;
            emitProgress(sent_);
        }
        if (m == Method::Disconnect) {
            if (pending_.empty())
                setState(State::Disconnected);
            report(Method::Disconnect, 0, QString());
        } else if (code == CURLE_OK) {
            setState(State::Connected);
            report(m, 0, QString());
        } else {
            fail(m, code, detail.c_str());
        }
    }

private:
    QString rootUrl() const {
        QString host = logon_.host.trimmed();
        if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
            host = QStringLiteral("[%1]").arg(host);  // an IPv6 address
        return QStringLiteral("ftp://%1:%2/").arg(host).arg(logon_.port);
    }

    // Enters the state of the operation and hands the operation to the transfer thread; false
    // (and reported) when it cannot start. The state comes first: the thread may report the
    // operation's end before this returns, and the state's report must not come after it.
    bool start(Method m, State s, const QString &url, const QString &source = QString()) {
        if (logon_.host.trimmed().isEmpty()) {
            failWith(m, CURLE_URL_MALFORMAT, QStringLiteral("Nincs megadva FTP kiszolgáló: a program mappájában a "
                                                        "tezdesk.conf fájl [ftp] csoportjának host "
                                                        "kulcsa adja meg (host=a kiszolgáló neve "
                                                        "vagy címe)"));
            return false;
        }
        setState(s);
        queue(job(m, url, source));
        return true;
    }

    Job job(Method m, const QString &url = QString(), const QString &source = QString()) const {
        return Job{m, 0, url.toStdString(), logon_.user.toStdString(), logon_.password.toStdString(),
                   source.toStdString(), long(logon_.responseSeconds), logon_.passive};
    }

    void queue(Job job) {
        job.epoch = shared_->epoch.load();
        pending_.push_back(job.method);
        {
            std::lock_guard lock(shared_->mutex);
            shared_->jobs.push_back(std::move(job));
        }
        shared_->wake.notify_one();
    }

    // Ends everything under way or queued, at once.
    void cancel() {
        pending_.clear();
        progressTimer_.stop();
        std::lock_guard lock(shared_->mutex);
        shared_->epoch.store(shared_->epoch.load() + 1);
        shared_->jobs.clear();
        for (curl_socket_t s : shared_->sockets)
            shutSocket(s);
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

    void emitProgress(qint64 sent) {
        if (sent != reported_) {
            reported_ = sent;
            emit progress(sent);
        }
    }

    static constexpr int kProgressMs = 100;
    static constexpr int kEndWaitMs = 500;

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::deque<Method> pending_;  // queued and not yet answered, in order
    Logon logon_;
    qint64 sent_ = 0;
    qint64 reported_ = -1;
    QTimer progressTimer_;
};

void Transfers::hand(const Job &job, CURLcode code, std::string detail) {
    const qint64 sent = s_->sent.load();
    // Under the mutex: the client cannot go while the result is posted to it (and a result
    // posted before it went is dropped with it).
    std::lock_guard lock(s_->mutex);
    CurlFtpClient *c = s_->client;
    if (!c || job.epoch != s_->epoch.load())
        return;
    QMetaObject::invokeMethod(
        c,
        [c, epoch = job.epoch, m = job.method, code, detail = std::move(detail), sent] {
            c->finished(epoch, m, code, detail, sent);
        },
        Qt::QueuedConnection);
}

} // namespace

// The caller owns the client. One that was given a parent must be destroyed before that parent,
// because a QObject deletes its children.
std::unique_ptr<FtpClient> makeFtpClient(QObject *parent) {
    return std::make_unique<CurlFtpClient>(parent);
}

} // namespace tez::net
