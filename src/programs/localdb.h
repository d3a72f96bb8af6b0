// The local database "adatok/tezdesk" below the program folder: one SQLite file holding the
// local error log, the table `bug`. The error handler counts every run-time error in it and
// the start-up upload sends its rows to the tool database.
//
// A row is one distinct error, identified by `muvelet` and `megjegyzes` together (compared
// trimmed and exactly). Uploaded rows stay in the file marked deleted; every search and the
// next upload skip them, so an error that happens again after an upload starts a new row.
//
// Every failure is thrown as tez::AppError: a file that is no usable database (not SQLite,
// damaged, or a `bug` table of another shape) as errnum::kLocalDbCorrupt, a lock that another
// process keeps beyond the wait as errnum::kRecordLocked, a refused file as
// errnum::kAccessDenied and a failed write (disk full) as errnum::kWriteError.
#pragma once

#include "platform/value/value.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct sqlite3;

namespace tez {

// One row of the local error log.
struct BugRow {
    std::int64_t id = 0;   // the row's place in the log: rows are listed in this order
    DateTime datum;        // latest occurrence
    QString muvelet;       // the error number as text
    QString megjegyzes;    // the error message key
    int szamlalo = 0;      // occurrences since the row was added
    int alkalmazot = 0;    // alk_kod at the first occurrence
    QString verzio;        // verzioszam at the first occurrence
};

class LocalDb {
public:
    // programFolder() + "/adatok/tezdesk.db".
    static QString defaultPath();

    explicit LocalDb(QString path = defaultPath());
    ~LocalDb();
    LocalDb(const LocalDb &) = delete;
    LocalDb &operator=(const LocalDb &) = delete;

    // Opens the database shared, creating the folder, the file and the error log table when
    // they are missing, and checks that the file is sound. Opening an open database does
    // nothing.
    void open();
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const QString &path() const { return path_; }

    // Counts one occurrence of an error: the row of that key gets `datum` = when and one
    // more in `szamlalo`; without such a row a new one is added with szamlalo 1 and the
    // given alkalmazot and verzio. `when` defaults to the current local time.
    void logError(const QString &muvelet, const QString &megjegyzes, int alkalmazot,
                  const QString &verzio, std::optional<DateTime> when = std::nullopt);

    // The rows not yet uploaded, in the order they were added.
    std::vector<BugRow> pendingBugs() const;
    // Stores new texts in a row (the upload strips characters the server must not get).
    void setBugTexts(std::int64_t id, const QString &muvelet, const QString &megjegyzes);
    // Marks a row uploaded: from now on no search and no upload sees it.
    void markBugUploaded(std::int64_t id);

private:
    friend class LocalDbStmt;
    [[noreturn]] void fail(int rc, const char *what, bool writing) const;
    void exec(const char *sql, bool writing);
    sqlite3 *handle() const;

    QString path_;
    sqlite3 *db_ = nullptr;
};

} // namespace tez
