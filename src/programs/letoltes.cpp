#include "programs/letoltes.h"

#include "classes/globals.h"
#include "platform/net/failures.h"
#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QSaveFile>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <climits>
#include <cmath>
#include <memory>

namespace tez {

namespace {

// When set, setupProblem reports this reason before it looks at the address.
std::optional<QString> g_setupFailure;

// Why the network stack cannot fetch this address, or nothing when it can.
std::optional<QString> setupProblem(const QUrl &url, const QNetworkAccessManager &net) {
    if (g_setupFailure)
        return g_setupFailure;
    const QString scheme = url.scheme().toLower();
    // An address without a scheme ends here too, since the empty string is not among the supported
    // ones.
    if (!net.supportedSchemes().contains(scheme))
        return QStringLiteral("A(z) \"%1\" cím nem tölthető le ezen a gépen.").arg(url.toString());
    if (scheme == QLatin1String("https") && !QSslSocket::supportsSsl())
        return QStringLiteral("Nincs TLS könyvtár a https címekhez.");
    return std::nullopt;
}

[[noreturn]] void fail(int number, const QString &message, const QString &url) {
    throw AppError(number, message.toStdString(), url.toStdString());
}

} // namespace

void setLetoltesSetupFailure(std::optional<QString> reason) { g_setupFailure = std::move(reason); }

void HttpEvents::Init(QObject *pprogressbar, QObject *plabel) {
    oprogressbar_ = qobject_cast<QProgressBar *>(pprogressbar);
    olabel_ = qobject_cast<QLabel *>(plabel);
}

void HttpEvents::Dispose() {
    oprogressbar_ = nullptr;
    olabel_ = nullptr;
}

QString percentPicture(qint64 current, qint64 total) {
    // The test for 0 avoids a division by zero. Halves round away from zero: 1 of 8 is 12.5, shown
    // as " 13%".
    const long long pct = total ? std::llround(double(current) / double(total) * 100.0) : 0;
    return QStringLiteral("%1%").arg(pct, 3);
}

void HttpEvents::ComEvents_ReceiveData(qint64 totalbytes, qint64 currentbytes) {
    if (totalbytes > 0) {
        if (oprogressbar_) {
            // A bar counts in int: larger files are shown in proportion.
            qint64 max = totalbytes, value = currentbytes;
            // Both numbers shrink together, so the ratio holds: 5368709120 bytes exceed INT_MAX
            // and become 5242880 after one pass, and a value of half that size becomes 2621440.
            while (max > INT_MAX) {
                max /= 1024;
                value /= 1024;
            }
            oprogressbar_->setMaximum(int(max));
            oprogressbar_->setMinimum(0);
            // QProgressBar ignores a value above its maximum, so the value is capped to let the
            // bar reach its end.
            oprogressbar_->setValue(int(std::min(value, max)));
        }
        if (olabel_)
            olabel_->setText(percentPicture(currentbytes, totalbytes));
    }
    // Lets the window repaint, but also runs other handlers, which may destroy the controls; the
    // weak pointers are tested anew at the next report.
    QCoreApplication::processEvents();
}

namespace {

// The download itself, reporting progress to `sink`. Throws AppError on any failure, having
// written nothing.
void fetch(const QUrl &url, const QString &lcurl, const QString &lcfile, HttpEvents &sink,
           QNetworkAccessManager &net, const DownloadLimits &limits) {
    // Unbuffered, so that a full disk shows at the write that meets it.
    QSaveFile out(lcfile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(errnum::kWriteError, notWritableText(lcfile), lcurl);

    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(limits.maxRedirects);
    std::unique_ptr<QNetworkReply> reply(net.get(req));
    reply->setReadBufferSize(1 << 20);

    QEventLoop loop;
    QTimer stall, total, poll;
    stall.setSingleShot(true);
    total.setSingleShot(true);
    enum class Abort { None, Stalled, OverTime, TooLarge, Cancelled, WriteFailed } aborted = Abort::None;
    qint64 written = 0;
    auto abort = [&](Abort why) {
        if (aborted == Abort::None)
            aborted = why;
        reply->abort();
    };
    auto status = [&reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    auto answering = [&] {
        const int code = status();
        return code >= 200 && code <= 299;
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        stall.start();
        const QByteArray chunk = reply->readAll();
        if (!answering() || aborted != Abort::None)
            return;  // an error page or a redirect's body is never written
        if (limits.maxBytes > 0 && written + chunk.size() > limits.maxBytes)
            return abort(Abort::TooLarge);
        if (out.write(chunk) != chunk.size() || out.error() != QFileDevice::NoError)
            return abort(Abort::WriteFailed);
        written += chunk.size();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 received, qint64 totalBytes) {
                         stall.start();
                         if (answering() && aborted == Abort::None)
                             sink.ComEvents_ReceiveData(totalBytes > 0 ? totalBytes : 0, received);
                     });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        stall.start();
        // An answer that announces more than may come is not waited for.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (limits.maxBytes > 0 && answering() && announced.isValid() &&
            announced.toLongLong() > limits.maxBytes)
            abort(Abort::TooLarge);
    });
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] { abort(Abort::Stalled); });
    QObject::connect(&total, &QTimer::timeout, &loop, [&] { abort(Abort::OverTime); });
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (limits.cancelled && limits.cancelled())
            abort(Abort::Cancelled);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start(limits.stallSeconds * 1000);
    if (limits.totalMs > 0)
        total.start(limits.totalMs);
    if (limits.cancelled)
        poll.start(100);
    if (!reply->isFinished())
        loop.exec();
    stall.stop();
    total.stop();
    poll.stop();

    switch (aborted) {
    case Abort::None:
        break;
    case Abort::Stalled:
        fail(errnum::kReadError,
             QStringLiteral("A letöltés elakadt: %1 másodpercig nem érkezett adat (%2)")
                 .arg(limits.stallSeconds)
                 .arg(lcurl),
             lcurl);
    case Abort::OverTime:
        fail(errnum::kReadError, overTimeText(limits, lcurl), lcurl);
    case Abort::TooLarge:
        fail(errnum::kReadError, tooLargeText(limits, lcurl), lcurl);
    case Abort::Cancelled:
        fail(errnum::kReadError, cancelledText(lcurl), lcurl);
    case Abort::WriteFailed:
        fail(errnum::kWriteError, notWritableText(lcfile), lcurl);
    }
    // A failure of the transfer (redirects included) is told before the status of the last
    // answer, which for a refused redirect is the redirect's own 3xx.
    const QNetworkReply::NetworkError error = reply->error();
    const int code = status();
    // A redirect left as the last answer is one that was not followed: to a scheme other
    // than http and https, or from https to http.
    net::Failure failure = net::classify(error);
    if (failure == net::Failure::Other && code >= 300 && code <= 399 && reply->hasRawHeader("Location"))
        failure = net::Failure::RefusedRedirect;
    if (failure != net::Failure::Other)
        fail(errnum::kReadError,
             QStringLiteral("%1 (%2)").arg(net::describe(failure, reply->errorString()), lcurl), lcurl);
    if (code && (code < 200 || code > 299))
        fail(errnum::kReadError,
             QStringLiteral("A kiszolgáló hibával válaszolt: HTTP %1 (%2)").arg(code).arg(lcurl), lcurl);
    if (error != QNetworkReply::NoError)
        fail(errnum::kReadError,
             QStringLiteral("A letöltés nem sikerült: %1 (%2)").arg(reply->errorString(), lcurl), lcurl);
    if (!code)
        fail(errnum::kReadError, QStringLiteral("Nem érkezett válasz (%1)").arg(lcurl), lcurl);
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // A compressed body is announced by its compressed length: only a plain one is measured.
    if (announced.isValid() && reply->rawHeader("Content-Encoding").isEmpty() &&
        announced.toLongLong() != written)
        fail(errnum::kReadError,
             QStringLiteral("A letöltés hiányos: %1 bájt érkezett a jelzett %2 helyett (%3)")
                 .arg(written)
                 .arg(announced.toLongLong())
                 .arg(lcurl),
             lcurl);
    if (!out.commit())
        fail(errnum::kWriteError, notWritableText(lcfile), lcurl);
}

} // namespace

bool letoltes(const QString &lcurl, const QString &lcfile, QObject *loprogressbar,
              QObject *lolabel, bool &loresult, const DownloadLimits &limits) {
    loresult = false;
    const QUrl url(lcurl);
    QNetworkAccessManager net;
    if (const auto why = setupProblem(url, net)) {
        if (globals().alk_jog > 3)
            ui::message(QStringLiteral("Az Active-X összetevő nem található!\n") + *why,
                        ui::Icon::Exclamation, ui::Buttons::Ok, QString());
        return false;
    }
    HttpEvents sink;
    sink.Init(loprogressbar, lolabel);
    // However the fetch ends, the sink lets the caller's controls go.
    struct Release {
        HttpEvents &s;
        ~Release() { s.Dispose(); }
    } release{sink};
    fetch(url, lcurl, lcfile, sink, net, limits);
    loresult = true;
    return true;
}

void fetchUrl(const QString &url, const QString &file, const DownloadLimits &limits) {
    const QUrl address(url);
    QNetworkAccessManager net;
    if (const auto why = setupProblem(address, net))
        fail(errnum::kReadError, *why, url);
    HttpEvents none;
    fetch(address, url, file, none, net, limits);
}

} // namespace tez
