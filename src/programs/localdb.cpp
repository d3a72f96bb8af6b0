#include "programs/localdb.h"

#include "classes/globals.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include "platform/ui/ui.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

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

QByteArray utf8(const QString &s) { return s.toUtf8(); }

QString columnText(sqlite3_stmt *st, int col) {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}

// What the operation was, for the messages: the file, the operation and the system's words.
const char *operationText(LocalDbOp op) {
    switch (op) {
    case LocalDbOp::Open: return "megnyitása";
    case LocalDbOp::Read: return "olvasása";
    case LocalDbOp::Write: return "írása";
    }
    return "";
}

// A file that is no sound error log of ours: not SQLite, damaged pages, or a `bug` table of
// another shape. Such a file is put aside and a fresh one started.
struct Damaged {
    QString why;
};

bool isDamage(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

} // namespace

// One prepared statement, finalized on every way out.
class LocalDbStmt {
public:
    LocalDbStmt(const LocalDb &owner, sqlite3 *db, const char *sql, LocalDbOp op)
        : owner_(owner), op_(op) {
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
    [[noreturn]] void fail(int rc, const char *sql);

    const LocalDb &owner_;
    LocalDbOp op_;
    sqlite3_stmt *st_ = nullptr;
};

QString LocalDb::defaultPath() { return programFolder() + QStringLiteral("/adatok/tezdesk.db"); }

LocalDb::LocalDb(QString path) : path_(std::move(path)) {}

LocalDb::~LocalDb() { close(); }

void LocalDb::fail(int rc, LocalDbOp op, const char *sql) const {
    int number = errnum::kLocalDbCorrupt;  // a file we cannot make sense of is damaged
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: number = errnum::kRecordLocked; break;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH: number = errnum::kAccessDenied; break;
    case SQLITE_FULL: number = errnum::kWriteError; break;
    case SQLITE_IOERR: number = op == LocalDbOp::Write ? errnum::kWriteError : errnum::kReadError; break;
    default: break;
    }
    QString detail = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    // The operating system's own words where it refused (a folder in the file's place, a
    // read-only folder).
    if (const int sys = db_ ? sqlite3_system_errno(db_) : 0; sys != 0)
        detail += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(sys));
    throw LocalDbError(rc, number,
                       QStringLiteral("A helyi adatbázis %1 nem sikerült: %2 (%3)")
                           .arg(QString::fromUtf8(operationText(op)), path_, detail)
                           .toStdString(),
                       path_.toStdString(), sql ? sql : "");
}

void LocalDbStmt::fail(int rc, const char *sql) { owner_.fail(rc, op_, sql); }

sqlite3 *LocalDb::handle() const {
    if (!db_)
        throw AppError(errnum::kDatabaseNotOpen,
                       QStringLiteral("A helyi adatbázis nincs nyitva: %1").arg(path_).toStdString(),
                       path_.toStdString());
    return db_;
}

void LocalDb::exec(const char *sql, LocalDbOp op) {
    LocalDbStmt st(*this, handle(), sql, op);
    while (st.step()) {
    }
}

void LocalDb::open() {
    if (db_)
        return;
    setAside_.reset();
    const QFileInfo fi(path_);
    std::error_code ec;
    std::filesystem::create_directories(fi.absolutePath().toStdU16String(), ec);
    if (ec || !fi.absoluteDir().exists())
        throw AppError(errnum::kAccessDenied,
                       QStringLiteral("A helyi adatbázis mappája nem hozható létre: %1 (%2)")
                           .arg(fi.absolutePath(),
                                ec ? QString::fromLocal8Bit(ec.message().c_str())
                                   : QStringLiteral("a helyén egy fájl áll"))
                           .toStdString(),
                       fi.absolutePath().toStdString());
    try {
        openChecked();
        return;
    } catch (const Damaged &d) {
        putAside(d.why);
    }
    try {
        openChecked();
    } catch (const Damaged &d) {
        throw AppError(errnum::kLocalDbCorrupt, d.why.toStdString(), path_.toStdString());
    }
    // Once: the damaged file is out of the way and the next open finds a sound one.
    ui::port().message(QStringLiteral("A helyi hibanapló sérült volt, ezért félretettem, és "
                                      "újat kezdtem.\nA sérült fájl: %1")
                           .arg(QDir::toNativeSeparators(*setAside_)),
                       ui::Icon::Exclamation, ui::Buttons::Ok, QString());
}

void LocalDb::openChecked() {
    const QByteArray file = utf8(path_);
    const int rc = sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr);
    try {
        if (rc != SQLITE_OK)
            fail(rc, LocalDbOp::Open, nullptr);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        auto damaged = [this](const QString &what) {
            return Damaged{QStringLiteral("A helyi adatbázis sérült: %1 (%2)").arg(path_, what)};
        };
        try {
            // A file that is no database, or one whose pages are damaged, is refused here
            // rather than half-read later.
            LocalDbStmt check(*this, db_, "PRAGMA quick_check", LocalDbOp::Open);
            if (!check.step())
                throw damaged(QStringLiteral("az ellenőrzés nem adott választ"));
            if (const QString result = columnText(check.get(), 0); result != QLatin1String("ok"))
                throw damaged(result);
            exec(kCreateBug, LocalDbOp::Write);
        } catch (const LocalDbError &e) {
            if (!isDamage(e.rc()))
                throw;
            throw damaged(QString::fromUtf8(sqlite3_errstr(e.rc())));
        }
        try {
            // A `bug` table of another shape (a foreign file under our name) fails here.
            LocalDbStmt shape(*this, db_, "SELECT id, datum, muvelet, megjegyzes, szamlalo, "
                                          "alkalmazot, verzio, torolt FROM bug LIMIT 0",
                              LocalDbOp::Open);
        } catch (const LocalDbError &e) {
            if ((e.rc() & 0xff) != SQLITE_ERROR && !isDamage(e.rc()))
                throw;
            throw damaged(QStringLiteral("a bug tábla nem a hibanaplóé: %1")
                              .arg(QString::fromUtf8(sqlite3_errmsg(db_))));
        }
    } catch (...) {
        close();
        throw;
    }
}

void LocalDb::putAside(const QString &why) {
    // Kept beside the new one, the date and time in its name, with the journal files that
    // belong to it (left in place, they would be played into the fresh file).
    const QFileInfo fi(path_);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString target;
    for (int n = 1;; ++n) {
        target = fi.absoluteDir().filePath(
            QStringLiteral("%1_serult_%2%3.%4")
                .arg(fi.completeBaseName(), stamp,
                     n == 1 ? QString() : QStringLiteral("_%1").arg(n), fi.suffix()));
        if (!QFileInfo::exists(target))
            break;
    }
    if (!QFile::rename(path_, target))
        throw AppError(errnum::kLocalDbCorrupt,
                       QStringLiteral("%1; félre sem tehető: %2 -> %3 (%4)")
                           .arg(why, path_, target, QFile(path_).errorString())
                           .toStdString(),
                       path_.toStdString());
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        if (QFileInfo::exists(path_ + QLatin1String(suffix)))
            QFile::rename(path_ + QLatin1String(suffix), target + QLatin1String(suffix));
    setAside_ = target;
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
    const QString datum = QString::fromStdString((when ? *when : DateTime::now()).toIso(true));

    // Taken before the search, so a second copy of the program cannot add the same key too.
    exec("BEGIN IMMEDIATE", LocalDbOp::Write);
    try {
        std::int64_t found = 0;
        {
            // Compared in full and exactly; the table holds only rows not yet uploaded, so
            // it stays small.
            LocalDbStmt find(*this, db, "SELECT id, muvelet, megjegyzes FROM bug "
                                        "WHERE torolt = 0 ORDER BY id", LocalDbOp::Read);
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
                                      "WHERE id = ?2", LocalDbOp::Write);
            up.bind(1, datum);
            up.bind(2, found);
            up.step();
        } else {
            LocalDbStmt ins(*this, db, "INSERT INTO bug (datum, muvelet, megjegyzes, szamlalo, "
                                       "alkalmazot, verzio) VALUES (?1, ?2, ?3, 1, ?4, ?5)", LocalDbOp::Write);
            ins.bind(1, datum);
            ins.bind(2, op);
            ins.bind(3, key);
            ins.bind(4, std::int64_t{alkalmazot});
            ins.bind(5, verzio);
            ins.step();
        }
        exec("COMMIT", LocalDbOp::Write);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<BugRow> LocalDb::pendingBugs() const {
    LocalDbStmt st(*this, handle(),
                   (QByteArray(kBugColumns) + " WHERE torolt = 0 ORDER BY id").constData(),
                   LocalDbOp::Read);
    std::vector<BugRow> rows;
    while (st.step()) {
        BugRow r;
        r.id = sqlite3_column_int64(st.get(), 0);
        // A date that cannot be read is no reason to hold back this row or the ones after it.
        r.datum = DateTime::parse(columnText(st.get(), 1).toStdString());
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
    LocalDbStmt st(*this, db, "UPDATE bug SET muvelet = ?1, megjegyzes = ?2 WHERE id = ?3",
                   LocalDbOp::Write);
    st.bind(1, muvelet);
    st.bind(2, megjegyzes);
    st.bind(3, id);
    st.step();
    if (sqlite3_changes(db) == 0)
        throw std::out_of_range("no row " + std::to_string(id) + " in the local error log");
}

void LocalDb::markBugUploaded(std::int64_t id) {
    sqlite3 *db = handle();
    LocalDbStmt st(*this, db, "UPDATE bug SET torolt = 1 WHERE id = ?1", LocalDbOp::Write);
    st.bind(1, id);
    st.step();
    if (sqlite3_changes(db) == 0)
        throw std::out_of_range("no row " + std::to_string(id) + " in the local error log");
}

} // namespace tez
