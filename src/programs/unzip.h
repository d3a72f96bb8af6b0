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
// drive letter ("C:"), leaving the folder through "..", or through a link on its way that
// leads out of the folder (or nowhere). A link inside the folder is followed; the last part
// may be a link, which a file put in place replaces.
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
// absolute path, "..", a drive letter, a link on its way) or is a symbolic link, two entries
// that land on one place (the same name once the separators are unified, letter case not
// counted, links resolved), an entry whose place holds something of another kind (a folder
// where a file goes), an archive that expands beyond the limits or needs more room than the
// file system has free. The entries are written into a hidden work folder beside the archive
// (".<archive>.kibontas-XXXXXX") first; once all are written, the plan of their placement is
// written there and they move into place, each taking the permissions of the file it
// replaces, which waits in the work folder until the end. On any failure what was there
// before comes back, the folders made for the entries go and the work folder is removed, so
// the folder is left as it was. `keepAlive` runs between the chunks written and the entries
// placed (the caller's window processes its events there). Throws AppError.
void unzipArchive(const QString &zipfile, const std::function<void()> &keepAlive = {},
                  const UnzipLimits &limits = {});

// What a killed extraction left below `folder` (recursively): a work folder without a plan
// (killed while writing) is removed; one with a plan has its placement finished, or, where
// that cannot be, every original put back, and is removed then. A plan that cannot be
// followed, or an original that cannot be put back, keeps its work folder for a later start.
void finishInterruptedUnzips(const QString &folder);

} // namespace tez
