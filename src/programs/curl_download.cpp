/*
 * Runs one blocking libcurl transfer and streams its body into a QSaveFile. During
 * curl_easy_perform, writeBody stores the data while progress runs keepAlive and checks the time
 * limit and the cancel request. Both share one Sink and leave their reason for stopping in its
 * stop field, because curl reports only a general abort. Afterwards that reason is examined first,
 * then curl's result and the HTTP status, and the target file is replaced only when all of them
 * are good.
 */
#include "programs/curl_download.h"

#include "platform/net/failures.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QElapsedTimer>
#include <QSaveFile>

#include <curl/curl.h>

#include <memory>

namespace tez {

namespace {

// Handed to both callbacks as their user pointer. The pointers are borrowed from curlDownload's
// frame, which outlives the transfer.
struct Sink {
    QSaveFile *out = nullptr;
    const DownloadLimits *limits = nullptr;
    const std::function<void()> *keepAlive = nullptr;
    QElapsedTimer clock;
    qint64 written = 0;
    enum class Stop { None, WriteFailed, TooLarge, OverTime, Cancelled } stop = Stop::None;
};

size_t writeBody(char *data, size_t size, size_t n, void *user) {
    auto *sink = static_cast<Sink *>(user);
    const qint64 len = qint64(size * n);
    // Counts what really arrives, so it also holds when the server announces no size. With
    // maxBytes 1000 and 900 written, a block of 100 still fits and one of 101 stops the transfer
    // before any of it is written.
    if (sink->limits->maxBytes > 0 && sink->written + len > sink->limits->maxBytes) {
        sink->stop = Sink::Stop::TooLarge;
        return 0;  // curl stops with a write error
    }
    if (sink->out->write(data, len) != len || sink->out->error() != QFileDevice::NoError) {
        sink->stop = Sink::Stop::WriteFailed;
        return 0;
    }
    sink->written += len;
    return size_t(len);
}

// Called at least once a second while the transfer runs, whether data comes or not.
int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto *sink = static_cast<Sink *>(user);
    // An empty std::function throws when called, and the default keepAlive is empty.
    if (*sink->keepAlive)
        (*sink->keepAlive)();
    // Time is tested before cancellation, so when both apply the time limit is reported.
    if (sink->limits->totalMs > 0 && sink->clock.elapsed() >= sink->limits->totalMs)
        sink->stop = Sink::Stop::OverTime;
    else if (sink->limits->cancelled && sink->limits->cancelled())
        sink->stop = Sink::Stop::Cancelled;
    // A nonzero return makes curl abort the transfer.
    return sink->stop == Sink::Stop::None ? 0 : 1;
}

// Being noreturn lets the switch cases below end in a call without falling through.
[[noreturn]] void fail(int number, const QString &message, const QString &url) {
    throw AppError(number, message.toStdString(), url.toStdString());
}

} // namespace

void curlDownload(const QString &url, const QString &file, const std::function<void()> &keepAlive,
                  int stallSeconds, int maxRedirects) {
    // totalMs, maxBytes and cancelled keep their defaults, so neither total time nor size is
    // limited here.
    DownloadLimits limits;
    limits.stallSeconds = stallSeconds;
    limits.maxRedirects = maxRedirects;
    curlDownload(url, file, keepAlive, limits);
}

void curlDownload(const QString &url, const QString &file, const std::function<void()> &keepAlive,
                  const DownloadLimits &limits) {
    // curl_easy_setopt is variadic and reads these options as long; a plain int would have the
    // wrong width.
    const long stallSeconds = limits.stallSeconds;
    // Initialised once, on the first call; a failure is remembered and makes later calls fail too.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(initialised ? curl_easy_init() : nullptr,
                                                             &curl_easy_cleanup);
    if (!curl)
        fail(errnum::kOther, QStringLiteral("A letöltő könyvtár nem használható."), url);
    // Unbuffered, so that a full disk shows at the write that meets it.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(errnum::kWriteError, notWritableText(file), url);

    // The clock starts before the connection is made, so totalMs covers connecting and redirects
    // as well as the body.
    Sink sink;
    sink.out = &out;
    sink.limits = &limits;
    sink.keepAlive = &keepAlive;
    sink.clock.start();
    // Zeroed so that an empty buffer later means curl left no detail.
    char error[CURL_ERROR_SIZE] = {0};
    const QByteArray address = url.toUtf8();
    struct curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // curl keeps only a pointer to the list, so it must live until the transfer is over; the owner
    // also frees it when a failure throws.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // As the other stack: a redirect never leads from https to plain http.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR,
                     url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive) ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(limits.maxRedirects));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Statuses of 400 and above end the transfer as an error, so the error page's body is not
    // saved.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, stallSeconds);
    // Less than one byte a second for stallSeconds counts as a stall and ends with the same
    // timeout code as a slow connect.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    if (limits.maxBytes > 0)  // an answer announcing more is refused before its body
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Without this curl would not call progress, and keepAlive, the total time and cancellation
    // would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);

    const CURLcode rc = curl_easy_perform(c);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    // Must come before the look at rc, which for these stops holds only a write error or a
    // callback abort.
    switch (sink.stop) {
    case Sink::Stop::None:
        break;
    case Sink::Stop::WriteFailed:
        fail(errnum::kWriteError, notWritableText(file), url);
    case Sink::Stop::TooLarge:
        fail(errnum::kReadError, tooLargeText(limits, url), url);
    case Sink::Stop::OverTime:
        fail(errnum::kReadError, overTimeText(limits, url), url);
    case Sink::Stop::Cancelled:
        fail(errnum::kReadError, cancelledText(url), url);
    }
    if (rc == CURLE_FILESIZE_EXCEEDED)
        fail(errnum::kReadError, tooLargeText(limits, url), url);
    // The range test catches what FAILONERROR lets through, such as a 304 that ends with CURLE_OK.
    if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && (code < 200 || code > 299)))
        fail(errnum::kReadError,
             QStringLiteral("A kiszolgáló hibával válaszolt: HTTP %1 (%2)").arg(code).arg(url), url);
    if (rc == CURLE_OPERATION_TIMEDOUT)
        fail(errnum::kReadError,
             QStringLiteral("A letöltés elakadt: %1 másodpercig nem érkezett adat (%2)")
                 .arg(stallSeconds)
                 .arg(url),
             url);
    long redirects = 0;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    const QString detail = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
    // A redirect count above zero tells a forbidden redirect, such as https to http, from a first
    // address with an unsupported scheme.
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0)
        fail(errnum::kReadError,
             QStringLiteral("%1 (%2)").arg(net::failureText(net::Failure::RefusedRedirect), url), url);
    const net::Failure failure = net::classify(rc);
    if (failure != net::Failure::Other)
        fail(errnum::kReadError, QStringLiteral("%1 (%2)").arg(net::describe(failure, detail), url), url);
    if (rc != CURLE_OK)
        fail(errnum::kReadError, QStringLiteral("A letöltés nem sikerült: %1 (%2)").arg(detail, url), url);
    // Only here does the temporary file take the target's name; a throw before this destroys it
    // uncommitted.
    if (!out.commit())
        fail(errnum::kWriteError, notWritableText(file), url);
}

} // namespace tez
