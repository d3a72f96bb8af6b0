// Fetch speed of the client against the bare C APIs, in the same run:
// 1,000,000 rows of 33 integer columns (the shape of TITEMTABLE) read through the SQLite
// driver into a sink that keeps every value (in plain typed columns, in the local cursor as
// a table load does, and as cells), against a bare sqlite3_step loop that reads
// every column; and the same through ODBC (the SQLite ODBC driver) against a bare SQLFetch
// loop. Run by hand: bench_ado [rows] [repetitions]
#include "common/odbc.h"
#include "platform/ado/ado.h"
#include "platform/cursor/cursor.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tez;

namespace {

constexpr int kColumns = 33;

// Keeps every cell as it came, in blocks, as a table cursor keeps its rows: 40 bytes a
// value, so the cost of touching that much fresh memory is part of this figure.
class CellSink final : public ado::ResultSink {
public:
    void columns(const std::vector<ColumnDesc> &) override {}
    void row(std::span<Cell> cells) override {
        if (blocks_.empty() || blocks_.back().size() + cells.size() > kBlock) {
            blocks_.emplace_back();
            blocks_.back().reserve(kBlock);
        }
        auto &b = blocks_.back();
        for (Cell &c : cells) b.push_back(std::move(c));
        ++rows_;
    }
    std::size_t rows() const { return rows_; }
    std::int64_t checksum() const {
        std::int64_t s = 0;
        for (const auto &b : blocks_)
            for (const Cell &c : b) s += c.isNull() ? 0 : *c.toInt64();
        return s;
    }

private:
    static constexpr std::size_t kBlock = 33 * 8192;
    std::vector<std::vector<Cell>> blocks_;
    std::size_t rows_ = 0;
};

// Keeps every value in compact typed columns, as the local cursor stores a table's rows:
// 4 bytes an int32, 8 an int64, one byte of null flag.
class TypedSink final : public ado::ResultSink {
public:
    void columns(const std::vector<ColumnDesc> &cols) override {
        i32_.assign(cols.size(), {});
        i64_.assign(cols.size(), {});
        null_.assign(cols.size(), {});
    }
    void row(std::span<Cell> cells) override {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Cell &v = cells[c];
            null_[c].push_back(v.isNull());
            if (v.type() == CellType::Int32)
                i32_[c].push_back(v.i32());
            else
                i64_[c].push_back(v.isNull() ? 0 : *v.toInt64());
        }
        ++rows_;
    }
    std::size_t rows() const { return rows_; }
    std::int64_t checksum() const {
        std::int64_t s = 0;
        for (const auto &col : i32_)
            for (auto v : col) s += v;
        for (const auto &col : i64_)
            for (auto v : col) s += v;
        return s;
    }

private:
    std::vector<std::vector<std::int32_t>> i32_;
    std::vector<std::vector<std::int64_t>> i64_;
    std::vector<std::vector<std::uint8_t>> null_;
    std::size_t rows_ = 0;
};

// Keeps every value in the local data engine's cursor, as a table load does (a first load:
// no row count known beforehand): compact typed columns, 4 bytes an int32.
class CursorSink final : public ado::ResultSink {
public:
    void columns(const std::vector<ColumnDesc> &cols) override {
        cursor_ = std::make_unique<cursor::Cursor>("titemtable", cols);
        cursor_->beginLoad();
    }
    void row(std::span<Cell> cells) override { cursor_->loadRow(cells.data()); }
    ValueSink *values() override { return &cursor_->loader(); }  // as a table load does
    void end() override { cursor_->endLoad(); }
    std::size_t rows() const { return static_cast<std::size_t>(cursor_->recordCount()); }
    std::int64_t checksum() const {
        std::int64_t s = 0;
        for (int r = 0; r < cursor_->recordCount(); ++r)
            for (int c = 0; c < cursor_->columnCount(); ++c) s += cursor_->intValue(r, c);
        return s;
    }

private:
    std::unique_ptr<cursor::Cursor> cursor_;
};

// Counts the rows and drops them: the client's own overhead alone.
class CountingSink final : public ado::ResultSink {
public:
    void columns(const std::vector<ColumnDesc> &) override {}
    void row(std::span<Cell> cells) override {
        for (const Cell &c : cells)
            if (c.type() == CellType::Int32) sum_ += c.i32();
        ++rows_;
    }
    std::size_t rows() const { return rows_; }
    std::int64_t checksum() const { return sum_; }

private:
    std::size_t rows_ = 0;
    std::int64_t sum_ = 0;
};

double seconds(const std::function<void()> &fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string selectAll() {
    std::string s = "select ";
    for (int c = 0; c < kColumns; ++c) s += (c ? ", c" : "c") + std::to_string(c);
    return s + " from TITEMTABLE";
}

void build(const std::string &file, int rows) {
    ado::Connection conn;
    ado::OpenOptions o;
    o.createSqliteFile = true;
    conn.open("Provider=SQLite;Data Source=" + file, o);
    std::string ddl = "create table TITEMTABLE (";
    std::string ins = "insert into TITEMTABLE values (";
    for (int c = 0; c < kColumns; ++c) {
        ddl += (c ? ", c" : "c") + std::to_string(c) + " INTEGER";
        ins += c ? ",?" : "?";
    }
    conn.execute(ddl + ")");
    conn.close();
    ins += ")";
    // One prepared insert of the C API keeps the build short.
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr);
    std::uint64_t x = 88172645463325252ull;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            sqlite3_bind_int(st, c + 1, static_cast<int>(x % 2000000000));
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::int64_t bareSqlite(const std::string &file, std::size_t &rows) {
    sqlite3 *db = nullptr;
    // Opened as the client opens its connections: one thread, no mutex per call.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, selectAll().c_str(), -1, &st, nullptr);
    std::int64_t sum = 0;
    rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < kColumns; ++c) sum += sqlite3_column_int64(st, c);
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return sum;
}

std::int64_t bareOdbc(const std::string &cs, std::size_t &rows) {
    const benchodbc::Select q(cs, selectAll());
    const SQLHSTMT st = q.st;
    SQLBIGINT v[kColumns];
    SQLLEN ind[kColumns];
    for (int c = 0; c < kColumns; ++c)
        SQLBindCol(st, static_cast<SQLUSMALLINT>(c + 1), SQL_C_SBIGINT, &v[c], 0, &ind[c]);
    std::int64_t sum = 0;
    rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(st))) {
        for (int c = 0; c < kColumns; ++c) sum += ind[c] == SQL_NULL_DATA ? 0 : v[c];
        ++rows;
    }
    return sum;
}

// The load alone is timed; summing and freeing the kept values are not part of it.
template <class Sink> std::unique_ptr<Sink> viaClient(const std::string &cs) {
    ado::Connection conn;
    conn.open(cs);
    auto sink = std::make_unique<Sink>();
    ado::Command cmd(conn, selectAll());
    cmd.setTimeout(0);
    cmd.execute(*sink);
    return sink;
}

void compare(const char *label, int reps, const std::function<std::int64_t(std::size_t &)> &bare,
             const std::string &cs) {
    std::vector<double> tb, tk, tt, tc, td;
    std::int64_t sb = 0, sk = 0, st = 0, sc = 0, sd = 0;
    std::size_t rb = 0, rk = 0, rt = 0, rc = 0, rd = 0;
    for (int i = 0; i < reps; ++i) {
        tb.push_back(seconds([&] { sb = bare(rb); }));
        std::unique_ptr<CellSink> kept;
        tk.push_back(seconds([&] { kept = viaClient<CellSink>(cs); }));
        rk = kept->rows();
        sk = kept->checksum();
        kept.reset();
        std::unique_ptr<TypedSink> typed;
        tt.push_back(seconds([&] { typed = viaClient<TypedSink>(cs); }));
        rt = typed->rows();
        st = typed->checksum();
        typed.reset();
        std::unique_ptr<CursorSink> loaded;
        tc.push_back(seconds([&] { loaded = viaClient<CursorSink>(cs); }));
        rc = loaded->rows();
        sc = loaded->checksum();
        loaded.reset();
        std::unique_ptr<CountingSink> counted;
        td.push_back(seconds([&] { counted = viaClient<CountingSink>(cs); }));
        rd = counted->rows();
        sd = counted->checksum();
    }
    const double mb = median(tb), mk = median(tk), mt = median(tt), mc = median(tc),
                 md = median(td);
    std::printf("%-6s bare loop %.3f s | client keeping every value: in typed columns %.3f s,"
                " ratio %.2f; in the cursor %.3f s, ratio %.2f; as cells %.3f s, ratio %.2f"
                " | rows dropped %.3f s, ratio %.2f   (rows %zu/%zu/%zu/%zu/%zu, sums %s)\n",
                label, mb, mt, mt / mb, mc, mc / mb, mk, mk / mb, md, md / mb, rb, rt, rc, rk,
                rd, sb == sk && sb == sd && sb == st && sb == sc ? "equal" : "DIFFER");
}

} // namespace

int main(int argc, char **argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string only = argc > 3 ? argv[3] : ""; // "sqlite" or "odbc"
    std::string tmpl = (std::filesystem::temp_directory_path() / "tezbench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(tmpl.data());
    const std::string file = (dir / "titemtable.db").string();
    {
        std::ofstream ini(dir / "odbcinst.ini");
        ini << "[TezSQLite3]\nDriver=" << TEZ_SQLITE_ODBC_DRIVER << "\n";
    }
    ::setenv("ODBCSYSINI", dir.c_str(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);

    std::printf("building %d rows x %d integer columns...\n", rows, kColumns);
    build(file, rows);
    const std::string sqliteCs = "Provider=SQLite;Data Source=" + file;
    const std::string odbcCs = "Driver=TezSQLite3;Database=" + file;
    std::printf("median of %d runs each\n", reps);
    if (only != "odbc")
        compare("SQLite", reps, [&](std::size_t &r) { return bareSqlite(file, r); }, sqliteCs);
    if (only != "sqlite")
        compare("ODBC", reps, [&](std::size_t &r) { return bareOdbc(odbcCs, r); }, odbcCs);
    std::filesystem::remove_all(dir);
    return 0;
}
