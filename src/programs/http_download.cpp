/*
 * Runs one GET in a local event loop that either the reply's end or the timer stops, so the code
 * after the loop asks the reply which of the two it was. The body is held in memory until the
 * status is known to be good, then goes through a temporary file to its destination.
 */
#include "programs/http_download.h"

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
    std::unique_ptr<QNetworkReply> reply(net.get(req));

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutSeconds > 0)
        timer.start(timeoutSeconds * 1000);
    // The finished signal comes once: a loop entered after it would wait for the timer, or without
    // end when `timeoutSeconds` is 0.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!reply->isFinished()) {
        reply->abort();
        throw AppError(errnum::kReadError, "No answer from " + url.toStdString(), url.toStdString());
    }
    // Without an HTTP answer this is 0, which fails the range check below; the message then
    // carries Qt's error text instead of a number such as 404.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        throw AppError(errnum::kReadError,
                       QStringLiteral("Download of %1 failed: %2")
                           .arg(url, status ? QString::number(status) : reply->errorString())
                           .toStdString(),
                       url.toStdString());

    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(reply->readAll()) < 0 || !out.commit())
        throw AppError(errnum::kWriteError, "Cannot write " + file.toStdString(), file.toStdString());
}

} // namespace tez
