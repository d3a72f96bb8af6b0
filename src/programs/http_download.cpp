/*
 * Fetches a URL through Qt's network classes while a local event loop waits for the reply or a
 * timer, whichever comes first. The reply is then checked for timeout, known network failures,
 * HTTP status and remaining errors, in that order. The body stays in memory until those checks
 * pass, and only then is the file opened.
 */
#include "programs/http_download.h"

#include "platform/net/failures.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tez {

void httpDownload(const QString &url, const QString &file, int timeoutSeconds) {
    QNetworkAccessManager net;
    QNetworkRequest req{QUrl(url)};
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    // Declared after the manager, which is its parent, so it is destroyed first and not deleted
    // twice.
    std::unique_ptr<QNetworkReply> reply(net.get(req));

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The timer covers the whole transfer, body included; zero or less means waiting without
    // limit.
    if (timeoutSeconds > 0)
        timer.start(timeoutSeconds * 1000);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    auto fail = [&url](int number, const QString &text) {
        throw AppError(number, QStringLiteral("%1 (%2)").arg(text, url).toStdString(), url.toStdString());
    };
    // The loop ends for either signal, so an unfinished reply means the timer fired.
    if (!reply->isFinished()) {
        reply->abort();
        fail(errnum::kReadError, net::failureText(net::Failure::TimedOut));
    }
    // Reads as 0 when no HTTP status came; the checks below then report the network error, or
    // refuse a reply without status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const net::Failure failure = net::classify(reply->error());
    if (failure != net::Failure::Other)
        fail(errnum::kReadError, net::describe(failure, reply->errorString()));
    if (status && (status < 200 || status > 299))
        fail(errnum::kReadError, QStringLiteral("A kiszolgáló hibával válaszolt: HTTP %1").arg(status));
    if (reply->error() != QNetworkReply::NoError || !status)
        fail(errnum::kReadError, QStringLiteral("A letöltés nem sikerült: %1").arg(reply->errorString()));

    QSaveFile out(file);
    // A failure at any of the three steps leaves the save file uncommitted and the old file in
    // place.
    if (!out.open(QIODevice::WriteOnly) || out.write(reply->readAll()) < 0 || !out.commit())
        throw AppError(errnum::kWriteError, QStringLiteral("A fájl nem írható: %1").arg(file).toStdString(),
                       file.toStdString());
}

} // namespace tez
