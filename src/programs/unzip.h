// Unpacking the updater's archives, and the checks that keep the paths a version list or an
// archive names inside the folder they belong to.
#pragma once

#include <QString>

#include <optional>

namespace tez {

// The full path of `relative` below `folder`: backslashes and slashes become the platform's
// separator, one leading separator is dropped, "." and inner ".." are resolved. nullopt when
// the path is empty or names no file below the folder: absolute ("\\server", "/etc"), with a
// drive letter ("C:"), or leaving the folder through "..".
std::optional<QString> pathBelow(const QString &folder, const QString &relative);

// Extracts every entry of the archive into the folder that holds it. The whole archive is
// refused before anything is written when an entry would land outside that folder (an
// absolute path, "..", a drive letter) or is a symbolic link. Throws AppError on a refusal, an
// unreadable archive or a file that cannot be written.
void unzipArchive(const QString &zipfile);

} // namespace tez
