// The program's own download facility: one call writes a URL's content into a file. It is
// part of the program, so nothing is fetched or loaded to provide it at run time.
#pragma once

#include <QString>

namespace tez {

// Fetches `url` past any cache and writes the body into `file`, replacing it whole. A failure
// (no answer, an HTTP status other than 2xx, no answer within `timeoutSeconds`, a file that
// cannot be written) throws AppError and leaves `file` as it was, so an error page never
// takes a file's place.
void httpDownload(const QString &url, const QString &file, int timeoutSeconds = 30);

} // namespace tez
