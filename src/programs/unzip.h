// Unpacking the updater's archives, and the checks that keep the paths a version list or an
// archive names inside the folder they belong to.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tez {

// The full path of `relative` below `folder`: backslashes and slashes become the platform's
// separator, one leading separator is dropped, "." and inner ".." are resolved. nullopt when
// the path is empty or names no file below the folder: absolute ("\\server", "/etc"), with a
// drive letter ("C:"), or leaving the folder through "..".
std::optional<QString> pathBelow(const QString &folder, const QString &relative);

// How far an archive may expand. An archive whose entries declare more than `maxRatio`
// times the archive's own size, or more than `maxBytes` in all, is refused before anything
// is written.
struct UnzipLimits {
    qint64 maxRatio = 100;
    qint64 maxBytes = qint64(2) << 30;  // 2 GiB
    // The bytes free on the file system of a folder; empty: what the file system reports.
    std::function<qint64(const QString &folder)> freeBytes;
};

// Extracts every entry of the archive into the folder that holds it, whole or not at all.
// Refused before anything is written: an entry that would land outside that folder (an
// absolute path, "..", a drive letter) or is a symbolic link, an entry whose place holds
// something of another kind (a folder where a file goes), an archive that expands beyond the
// limits or needs more room than the file system has free. The entries are written into a
// temporary folder beside the archive first and move into place only once all of them are
// written; on any failure what was moved is moved back, the folders made for them go and the
// temporary folder is removed, so the folder is left as it was. `keepAlive` runs between the
// chunks written (the caller's window processes its events there). Throws AppError.
void unzipArchive(const QString &zipfile, const std::function<void()> &keepAlive = {},
                  const UnzipLimits &limits = {});

} // namespace tez
