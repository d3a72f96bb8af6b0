// The local database "adatok/tezdesk" below the program folder: one SQLite file holding the
// local error log, the table `bug`. The error handler counts every run-time error in it and
// the start-up upload sends its rows to the tool database.
//
// A row is one distinct error, identified by `muvelet` and `megjegyzes` together (compared
// trimmed and exactly). Uploaded rows stay in the file marked deleted; every search and the
// next upload skip them, so an error that happens again after an upload starts a new row.
//
// A file that is no usable error log (not SQLite, damaged, or a `bug` table of another shape)
// is put aside when it is opened: renamed beside the new one with the date and time in its
// name, a fresh log started, and the operator told once.
//
// Every failure is thrown as tez::AppError (LocalDbError for what SQLite refused), its text
// naming the file, the operation and the system's message: a lock that another process keeps
// beyond the wait as errnum::kRecordLocked, a refused file as errnum::kAccessDenied, a failed
// write (disk full) as errnum::kWriteError, and a damaged file that cannot be put aside as
// errnum::kLocalDbCorrupt.
#pragma once

#include "platform/value/error.h"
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
    std::optional<DateTime> datum;  // latest occurrence; nullopt when the file's text is no date
    QString muvelet;       // the error number as text
    QString megjegyzes;    // the error message key
    int szamlalo = 0;      // occurrences since the row was added
    int alkalmazot = 0;    // alk_kod at the first occurrence
    QString verzio;        // verzioszam at the first occurrence
};

// What the local database was doing when it failed, for the message.
enum class LocalDbOp { Open, Read, Write };

// A failure SQLite reported, with its result code.
class LocalDbError : public AppError {
public:
    LocalDbError(int rc, int number, const std::string &message, std::string file, std::string sql)
        : AppError(number, message, std::move(file)), rc_(rc), sql_(std::move(sql)) {}
    int rc() const { return rc_; }
    const std::string &sql() const { return sql_; }

private:
    int rc_;
    std::string sql_;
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
    // they are missing, and checks that the file is sound; a damaged one is put aside (see
    // above). Opening an open database does nothing.
    void open();
    // Where the last open put a damaged file aside; nullopt when it found a sound one.
    const std::optional<QString> &setAside() const { return setAside_; }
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
    [[noreturn]] void fail(int rc, LocalDbOp op, const char *sql) const;
    void exec(const char *sql, LocalDbOp op);
    sqlite3 *handle() const;
    // Opens and checks the file; throws an internal "damaged" note for a file to put aside.
    void openChecked();
    void putAside(const QString &why);

    QString path_;
    sqlite3 *db_ = nullptr;
    std::optional<QString> setAside_;
};

} // namespace tez
