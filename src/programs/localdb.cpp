#include "programs/localdb.h"

#include "classes/globals.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

#include <stdexcept>

namespace tez {

namespace {

// Another process (a second copy of the program in the same folder) holds the file only for
// the moment of one write; waiting this long means it is stuck.
constexpr int kBusyTimeoutMs = 10000;

constexpr const char *kCreateBug =
    "CREATE TABLE IF NOT EXISTS bug ("
    " id INTEGER PRIMARY KEY,"
    " datum TEXT NOT NULL,"
    " muvelet TEXT NOT NULL,"
    " megjegyzes TEXT NOT NULL,"
    " szamlalo INTEGER NOT NULL,"
    " alkalmazot INTEGER NOT NULL,"
    " verzio TEXT NOT NULL,"
    " torolt INTEGER NOT NULL DEFAULT 0)";

constexpr const char *kBugColumns =
    "SELECT id, datum, muvelet, megjegyzes, szamlalo, alkalmazot, verzio FROM bug";

DateTime localNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return DateTime::fromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                               t.msec());
}

QByteArray utf8(const QString &s) { return s.toUtf8(); }

QString columnText(sqlite3_stmt *st, int col) {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}

} // namespace

// One prepared statement, finalized on every way out.
class LocalDbStmt {
public:
    LocalDbStmt(const LocalDb &owner, sqlite3 *db, const char *sql, bool writing)
        : owner_(owner), writing_(writing) {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, sql);
    }
    ~LocalDbStmt() { sqlite3_finalize(st_); }
    LocalDbStmt(const LocalDbStmt &) = delete;
    LocalDbStmt &operator=(const LocalDbStmt &) = delete;

    void bind(int i, const QString &v) {
        const QByteArray b = utf8(v);
        check(sqlite3_bind_text(st_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT));
    }
    void bind(int i, std::int64_t v) { check(sqlite3_bind_int64(st_, i, v)); }

    // True while a row is there; false when done.
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(rc, sqlite3_sql(st_));
        return false;
    }
    sqlite3_stmt *get() const { return st_; }

private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            fail(rc, sqlite3_sql(st_));
    }
    [[noreturn]] void fail(int rc, const char *what);

    const LocalDb &owner_;
    bool writing_;
    sqlite3_stmt *st_ = nullptr;
};

QString LocalDb::defaultPath() { return programFolder() + QStringLiteral("/adatok/tezdesk.db"); }

LocalDb::LocalDb(QString path) : path_(std::move(path)) {}

LocalDb::~LocalDb() { close(); }

void LocalDb::fail(int rc, const char *what, bool writing) const {
    int number = errnum::kLocalDbCorrupt;  // a file we cannot make sense of is damaged
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: number = errnum::kRecordLocked; break;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH: number = errnum::kAccessDenied; break;
    case SQLITE_FULL: number = errnum::kWriteError; break;
    case SQLITE_IOERR: number = writing ? errnum::kWriteError : errnum::kReadError; break;
    default: break;
    }
    const char *detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    throw AppError(number,
                   QStringLiteral("Local database %1: %2 (%3)")
                       .arg(path_, QString::fromUtf8(detail), QString::fromUtf8(what))
                       .toStdString(),
                   path_.toStdString());
}

void LocalDbStmt::fail(int rc, const char *what) {
    owner_.fail(rc, what ? what : "", writing_);
}

sqlite3 *LocalDb::handle() const {
    if (!db_)
        throw AppError(errnum::kDatabaseNotOpen, "Local database is not open",
                       path_.toStdString());
    return db_;
}

void LocalDb::exec(const char *sql, bool writing) {
    LocalDbStmt st(*this, handle(), sql, writing);
    while (st.step()) {
    }
}

void LocalDb::open() {
    if (db_)
        return;
    const QFileInfo fi(path_);
    if (!QDir().mkpath(fi.absolutePath()))
        throw AppError(errnum::kAccessDenied,
                       QStringLiteral("Cannot create the folder %1").arg(fi.absolutePath()).toStdString(),
                       fi.absolutePath().toStdString());
    const QByteArray file = utf8(path_);
    const int rc = sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr);
    try {
        if (rc != SQLITE_OK)
            fail(rc, "open", false);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        {
            // A file that is no database, or one whose pages are damaged, is refused here
            // rather than half-read later.
            LocalDbStmt check(*this, db_, "PRAGMA quick_check", false);
            if (!check.step() || columnText(check.get(), 0) != QLatin1String("ok"))
                throw AppError(errnum::kLocalDbCorrupt,
                               QStringLiteral("Local database %1 is damaged").arg(path_).toStdString(),
                               path_.toStdString());
        }
        exec(kCreateBug, true);
        // A `bug` table of another shape (a foreign file under our name) fails here.
        LocalDbStmt shape(*this, db_, "SELECT id, datum, muvelet, megjegyzes, szamlalo, "
                                      "alkalmazot, verzio, torolt FROM bug LIMIT 0", false);
    } catch (...) {
        close();
        throw;
    }
}

void LocalDb::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void LocalDb::logError(const QString &muvelet, const QString &megjegyzes, int alkalmazot,
                       const QString &verzio, std::optional<DateTime> when) {
    sqlite3 *db = handle();
    const QString op = muvelet.trimmed();
    const QString key = megjegyzes.trimmed();
    const QString datum = QString::fromStdString((when ? *when : localNow()).toIso(true));

    // Taken before the search, so a second copy of the program cannot add the same key too.
    exec("BEGIN IMMEDIATE", true);
    try {
        std::int64_t found = 0;
        {
            // Compared in full and exactly; the table holds only rows not yet uploaded, so
            // it stays small.
            LocalDbStmt find(*this, db, "SELECT id, muvelet, megjegyzes FROM bug "
                                        "WHERE torolt = 0 ORDER BY id", false);
            while (find.step()) {
                if (columnText(find.get(), 1).trimmed() == op &&
                    columnText(find.get(), 2).trimmed() == key) {
                    found = sqlite3_column_int64(find.get(), 0);
                    break;
                }
            }
        }
        if (found) {
            LocalDbStmt up(*this, db, "UPDATE bug SET datum = ?1, szamlalo = szamlalo + 1 "
                                      "WHERE id = ?2", true);
            up.bind(1, datum);
            up.bind(2, found);
            up.step();
        } else {
            LocalDbStmt ins(*this, db, "INSERT INTO bug (datum, muvelet, megjegyzes, szamlalo, "
                                       "alkalmazot, verzio) VALUES (?1, ?2, ?3, 1, ?4, ?5)", true);
            ins.bind(1, datum);
            ins.bind(2, op);
            ins.bind(3, key);
            ins.bind(4, std::int64_t{alkalmazot});
            ins.bind(5, verzio);
            ins.step();
        }
        exec("COMMIT", true);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<BugRow> LocalDb::pendingBugs() const {
    LocalDbStmt st(*this, handle(),
                   (QByteArray(kBugColumns) + " WHERE torolt = 0 ORDER BY id").constData(), false);
    std::vector<BugRow> rows;
    while (st.step()) {
        BugRow r;
        r.id = sqlite3_column_int64(st.get(), 0);
        const auto datum = DateTime::parse(columnText(st.get(), 1).toStdString());
        if (!datum)
            throw AppError(errnum::kLocalDbCorrupt,
                           QStringLiteral("Local database %1: row %2 has no valid date")
                               .arg(path_).arg(r.id).toStdString(),
                           path_.toStdString());
        r.datum = *datum;
        r.muvelet = columnText(st.get(), 2);
        r.megjegyzes = columnText(st.get(), 3);
        r.szamlalo = int(sqlite3_column_int64(st.get(), 4));
        r.alkalmazot = int(sqlite3_column_int64(st.get(), 5));
        r.verzio = columnText(st.get(), 6);
        rows.push_back(std::move(r));
    }
    return rows;
}

void LocalDb::setBugTexts(std::int64_t id, const QString &muvelet, const QString &megjegyzes) {
    sqlite3 *db = handle();
    LocalDbStmt st(*this, db, "UPDATE bug SET muvelet = ?1, megjegyzes = ?2 WHERE id = ?3", true);
    st.bind(1, muvelet);
    st.bind(2, megjegyzes);
    st.bind(3, id);
    st.step();
    if (sqlite3_changes(db) == 0)
        throw std::out_of_range("no row " + std::to_string(id) + " in the local error log");
}

void LocalDb::markBugUploaded(std::int64_t id) {
    sqlite3 *db = handle();
    LocalDbStmt st(*this, db, "UPDATE bug SET torolt = 1 WHERE id = ?1", true);
    st.bind(1, id);
    st.step();
    if (sqlite3_changes(db) == 0)
        throw std::out_of_range("no row " + std::to_string(id) + " in the local error log");
}

} // namespace tez
