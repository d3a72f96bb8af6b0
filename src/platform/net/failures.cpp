/*
 * Brings the error codes of Qt's network replies and of libcurl down to one set of failures and
 * words them in Hungarian for the user. Each classify overload maps one library's codes; describe
 * then joins the failure's fixed text with the detail the caller has. Codes without a kind of
 * their own become Failure::Other, which has no text, so describe relies on the detail or the
 * fallback there.
 */
#include "platform/net/failures.h"

namespace tez::net {

Failure classify(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return Failure::Refused;
    case QNetworkReply::HostNotFoundError:
        return Failure::HostNotFound;
    case QNetworkReply::RemoteHostClosedError:
        return Failure::ClosedEarly;
    case QNetworkReply::TimeoutError:
        return Failure::TimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return Failure::Tls;
    case QNetworkReply::TooManyRedirectsError:
        return Failure::TooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return Failure::RefusedRedirect;
    // Also takes NoError, so a result of Other does not by itself prove that something failed.
    default:
        return Failure::Other;
    }
}

Failure classify(CURLcode code) {
    switch (code) {
    // libcurl uses this code for connection failures in general, so it is not reported as a
    // refusal.
    case CURLE_COULDNT_CONNECT:
        return Failure::CannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Failure::HostNotFound;
    // An empty reply, a short body and a failed send or receive all count as a connection lost
    // midway.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return Failure::ClosedEarly;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Failure::Tls;
    case CURLE_TOO_MANY_REDIRECTS:
        return Failure::TooManyRedirects;
    default:
        return Failure::Other;
    }
}

QString failureText(Failure failure) {
    // There is no default, so a compiler that checks enum switches can point out a failure without
    // a text.
    switch (failure) {
    case Failure::Other:
        return QString();
    case Failure::Refused:
        return QStringLiteral("A kiszolgáló elutasította a kapcsolatot");
    case Failure::CannotConnect:
        return QStringLiteral("Nem sikerült kapcsolódni a kiszolgálóhoz");
    case Failure::HostNotFound:
        return QStringLiteral("A kiszolgáló neve nem található");
    case Failure::ClosedEarly:
        return QStringLiteral("A kiszolgáló idő előtt bontotta a kapcsolatot");
    case Failure::TimedOut:
        return QStringLiteral("A kiszolgáló nem válaszolt időben");
    case Failure::Tls:
        return QStringLiteral("A biztonságos (TLS) kapcsolat nem jött létre");
    case Failure::TooManyRedirects:
        return QStringLiteral("Túl sok átirányítás: a kiszolgáló körbe vagy túl sokszor irányít tovább");
    case Failure::RefusedRedirect:
        return QStringLiteral("A kiszolgáló nem követhető címre irányított tovább");
    }
    return QString();
}

// The detail is appended only for TLS: " expired " adds " (expired)" to the text. For Other the
// trimmed detail is the whole message, or the fallback when it is blank; for the rest it is
// dropped.
QString describe(Failure failure, const QString &detail, const QString &fallback) {
    const QString more = detail.trimmed();
    if (failure == Failure::Other)
        return more.isEmpty() ? fallback : more;
    QString text = failureText(failure);
    if (failure == Failure::Tls && !more.isEmpty())
        text += QStringLiteral(" (%1)").arg(more);
    return text;
}

} // namespace tez::net
