// The updater's run: fetches the version list, decides which rows' files must be fetched,
// fetches, unpacks and verifies them, puts them in place or leaves them to the update script,
// starts those marked for starting, and ends with the count or the script. The window
// (forms/frissites_ablak) lends its progress list and download controls through
// UpdaterView; everything outside goes through UpdaterSeams, so the whole run works in a test.
#pragma once

#include "programs/download_limits.h"
#include "programs/update_script.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace tez {

namespace dbf {
class Table;
}

// One row of the version list, not marked deleted.
struct VersionRow {
    int record = 0;
    bool foprogram = false;
    QString cel;
    QString verzio;
    qint64 meret = 0;
    QString url;
    bool kicsomagol = false;
    bool megtart = false;
    bool indit = false;
    bool felteteles = false;
    QString feltetel_f;
};

// The rows of an open version list in record order, deleted ones left out. Throws dbf::Error.
std::vector<VersionRow> readVersionList(const dbf::Table &table);

// The `verzio` of the first row whose `foprogram` is true ("" when there is none). Throws
// dbf::Error when the file is no readable table.
QString mainProgramVersion(const QString &path);

// The pictures of the progress list's rows.
namespace pic {
inline const QString next = QStringLiteral("images/next16.png");
inline const QString accept = QStringLiteral("images/accept16.png");
inline const QString failed = QStringLiteral("images/delete16.png");
inline const QString clock = QStringLiteral("images/clock16.png");
inline const QString warning = QStringLiteral("images/warning16.png");
inline const QString process = QStringLiteral("images/process16.png");
} // namespace pic

// What the run writes on the updater window.
class UpdaterView {
public:
    virtual ~UpdaterView() = default;
    // Writes `text` as row `i` of the progress list (a new row when `i` is the row count, or
    // -1) with the picture; gives the row's number.
    virtual int add_list_item(const QString &text, int i, const QString &picture) = 0;
    virtual void change_list_picture(int i, const QString &picture) = 0;
    // The progress bar and the percent label; the caption "Letöltés:".
    virtual void showProgress(bool shown) = 0;
    virtual void showDownloadCaption(bool shown) = 0;
    virtual QObject *progressControl() = 0;
    virtual QObject *percentControl() = 0;
    // The 100 ms timer that keeps the window responsive during downloads.
    virtual void setKeepAlive(bool on) = 0;
};

// The bounds of the updater's downloads. The version list's are the update check's; a row's
// file may bring at most its `meret` (when the list gives one for the file it downloads, else
// kFileBytes) and never more than the free space of its folder, within kFileMs however slowly
// the server sends.
struct UpdaterBounds {
    static constexpr int kListMs = 20000;
    static constexpr qint64 kListBytes = 1 << 20;
    static constexpr int kFileMs = 10 * 60 * 1000;
    static constexpr qint64 kFileBytes = qint64(256) << 20;

    int listMs = kListMs;
    qint64 listBytes = kListBytes;
    int fileMs = kFileMs;
    qint64 fileBytes = kFileBytes;
    int stallSeconds = DownloadLimits().stallSeconds;
    // The bytes free on the file system of a folder (-1: unknown); empty: what it reports.
    std::function<qint64(const QString &folder)> freeBytes;
};

struct UpdaterSeams {
    QString folder;          // the program folder
    QString supdateurl;      // the update root
    QString verziofajlurl;   // the version list's address
    QString verziofajlhelyi; // its local copy

    // First attempt (the downloader with progress): false when it could not be set up;
    // throws on a failed fetch. Both attempts keep to the limits they are given.
    std::function<bool(const QString &url, const QString &file, QObject *bar, QObject *label,
                       const DownloadLimits &limits)>
        firstAttempt;
    // Second attempt (the download library): throws on failure.
    std::function<void(const QString &url, const QString &file, const DownloadLimits &limits)>
        secondAttempt;
    std::function<std::optional<QString>(const QString &path)> productVersion;
    // Starts a file with its default action, maximised (`indit`).
    std::function<void(const QString &path)> startFile;
    // Starts the update script hidden.
    std::function<void(const QString &script)> startScript;
    // Ends the program through the shutdown routine.
    std::function<void()> quit;
    // File operations, false on failure (tests make them fail); empty: the file system's.
    std::function<bool(const QString &from, const QString &to)> rename;
    std::function<bool(const QString &path)> remove;

    UpdateScript::Process process;
    UpdateScript::Kind scriptKind = UpdateScript::kNative;

    UpdaterBounds bounds;
};

// The real seams of the program: the downloader, the library, the version resource, the
// shell, the shutdown routine, this process.
UpdaterSeams programUpdaterSeams();

enum class UpdateEnd {
    ListMissing,     // the version list was not fetched ("A letöltés nem sikerült!")
    ListUnreadable,  // it is no readable table ("A verziólista nem olvasható!")
    Installed,       // every verified file is in place (the count was shown)
    LeftToScript,    // some file was left to the update script, which runs; the program quits
};

struct UpdateOutcome {
    UpdateEnd end = UpdateEnd::ListMissing;
    int count = 0;
};

class Updater {
public:
    Updater(UpdaterSeams seams, UpdaterView &view);

    // The update run (the window's button or start timer), once.
    UpdateOutcome run();

    // Downloads `lcURL` into `lcFileA` in two attempts, with rows in the progress list; true
    // when the file exists afterwards. Without limits, those of a row's file without `meret`.
    bool downloadfile(const QString &lcURL, const QString &lcFileA);
    bool downloadfile(const QString &lcURL, const QString &lcFileA, const DownloadLimits &limits);
    // The limits of a row's download into `file`: at most `meret` bytes when it is not 0.
    DownloadLimits fileLimits(const QString &file, qint64 meret) const;
    static qint64 filesize(const QString &sFile);
    // Puts `<celfajl>.tmp` in place of `celfajl`, or leaves it to the update script. The new
    // file takes the permissions of the file it replaces; a new main program (`program`) is
    // made executable.
    void filerename(const QString &celfajl, bool program = false);
    // Extracts the archive into its own folder, with a row in the progress list; throws.
    void unzip(const QString &zipfile);

    bool batch() const { return batch_; }
    int count() const { return count_; }
    const UpdateScript &script() const { return script_; }

private:
    bool rename(const QString &from, const QString &to) const;
    bool remove(const QString &path) const;
    void error(const QString &text);

    UpdaterSeams s_;
    UpdaterView &view_;
    UpdateScript script_;
    bool batch_ = false;
    int count_ = 0;
};

} // namespace tez
