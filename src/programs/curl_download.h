// The program's other HTTP stack (libcurl): the download library whose one call writes a
// URL's content into a file. The updater's second attempt and the update check use it.
#pragma once

#include "programs/download_limits.h"

#include <QString>

#include <functional>

namespace tez {

// Fetches `url` past any cache into `file`. The body goes to a temporary file beside `file`,
// which becomes `file` only when the whole body has arrived. Redirects are followed (at most
// `maxRedirects`). Throws AppError and leaves `file` as it was on any failure: no answer, an
// HTTP status other than 2xx, no byte for `stallSeconds`, a body shorter than announced, a
// file that cannot be written. `keepAlive` runs while the transfer goes on (the caller's
// window processes its events there).
void curlDownload(const QString &url, const QString &file,
                  const std::function<void()> &keepAlive = {}, int stallSeconds = 60,
                  int maxRedirects = 5);

// The same within `limits`: beyond its time or its size (announced or arriving), or once
// `cancelled` says so, the transfer stops and AppError says why; a file that cannot be
// written stops it at once.
void curlDownload(const QString &url, const QString &file, const std::function<void()> &keepAlive,
                  const DownloadLimits &limits);

} // namespace tez
