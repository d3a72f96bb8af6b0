// The operator's texts of the usual network failures, one set for both HTTP stacks (Qt
// Network and libcurl) and the FTP client, so that a failure reads the same in Hungarian
// whichever library met it. Each library's code is classified first; the library's own
// (English) text is kept after ours only where it adds something: what a TLS failure was
// about, or a failure we have no text for.
#pragma once

#include <QNetworkReply>
#include <QString>

#include <curl/curl.h>

namespace tez::net {

enum class Failure {
    Other,             // none of these: the library's text stands
    Refused,           // the server refused the connection
    CannotConnect,     // no connection could be made (refused or unreachable)
    HostNotFound,      // the server's name does not resolve
    ClosedEarly,       // the server closed the connection before the transfer was whole
    TimedOut,          // the server did not answer in time
    Tls,               // the secure (TLS) connection could not be made
    TooManyRedirects,  // more redirects than allowed: a loop, or a chain too long
    RefusedRedirect,   // a redirect to a scheme that is not followed (https to http, ftp)
};

Failure classify(QNetworkReply::NetworkError error);
Failure classify(CURLcode code);

// Our text of a failure; empty for Other.
QString failureText(Failure failure);

// Our text, with the library's `detail` in parentheses where it adds something (TLS); the
// library's text alone for Other (or `fallback` when it has none).
QString describe(Failure failure, const QString &detail, const QString &fallback = QString());

} // namespace tez::net
