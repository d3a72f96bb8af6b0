// The data engine on a million rows of the item-instance table TITEMTABLE with its real column
// types (a numeric(20,0) key, int columns, a datetime), each figure a ratio against a bare
// loop measured in the same run: medians of paired runs, the two sides of a pair taking
// turns to go first; times are CPU times of the process. bench/run.sh runs every phase
// and prints the table.
//
//   bench_engine build <file> <rows>
//   bench_engine sqlite|sqlite-values|odbc|query|tag|texttag|commit|commit-many <file> <reps>
//   bench_engine memory-table|memory-query|grid <file>
//
// Each phase prints lines "ROW|what|measured|baseline|ratio|goal" for the table.
#include "common/memory.h"
#include "common/odbc.h"
#include "common/rows.h"
#include "common/timing.h"
#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/catalog.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "platform/cursor/spymodel.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/dialect.h"
#include "platform/cursor/compare.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/cursormodel.h"
#include "platform/cursor/radix.h"
#include "platform/cursor/registry.h"

#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QHeaderView>
#include <QTableView>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tez;

namespace {

// The machine is shared: a figure is the process's CPU time (user and system, page faults
// of fresh memory included), which other processes' load does not stretch as it stretches
// wall-clock time. Nothing measured here waits for anything but the CPU.
template <class F> double millis(F &&f) { return benchtiming::cpuMillis(std::forward<F>(f)); }
using benchtiming::median;

[[noreturn]] void die(const std::string &why) {
    std::fprintf(stderr, "bench_engine: %s\n", why.c_str());
    std::exit(1);
}

void check(int rc, sqlite3 *db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) die(sqlite3_errmsg(db));
}

const catalog::TableInfo &itemTable() {
    return *catalog::find(catalog::Database::TGame, "TITEMTABLE");
}

std::string selectAll() {
    std::string names;
    for (const ColumnDesc &c : itemTable().columns()) names += (names.empty() ? "" : ", ") + c.name;
    return "SELECT " + names + " from TITEMTABLE";
}

using benchrows::row;

using benchtiming::paired;
using benchtiming::Paired;
using benchmemory::peakMb;
using benchmemory::residentMb;
using benchmemory::resetPeak;

// ---- The database ---------------------------------------------------------------------------

std::string sqlType(const ColumnDesc &c) {
    switch (c.letter) {
    case 'T': return "datetime";
    case 'N': return "numeric(" + std::to_string(c.width) + "," + std::to_string(c.scale) + ")";
    default: return "int";
    }
}

void build(const std::string &file, int rows) {
    const auto &cols = itemTable().columns();
    std::filesystem::remove(file);
    sqlite3 *db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db);
    std::string ddl = "CREATE TABLE TITEMTABLE (", marks;
    for (size_t i = 0; i < cols.size(); ++i) {
        ddl += (i ? ", " : "") + cols[i].name + " " + sqlType(cols[i]);
        marks += i ? ", ?" : "?";
    }
    check(sqlite3_exec(db, (ddl + ")").c_str(), nullptr, nullptr, nullptr), db);
    // One row per item id, the key indexed as unique as the embedded default has it: a commit
    // then finds a changed row by its key alone.
    check(sqlite3_exec(db, "CREATE UNIQUE INDEX ix_dlid ON TITEMTABLE (dlID)", nullptr, nullptr,
                       nullptr),
          db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *ins = nullptr;
    check(sqlite3_prepare_v2(db, ("INSERT INTO TITEMTABLE VALUES (" + marks + ")").c_str(), -1,
                             &ins, nullptr), db);
    std::mt19937_64 rng(42);
    std::vector<std::int64_t> ids(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) ids[size_t(r)] = 8718968878589280256LL + r;
    std::shuffle(ids.begin(), ids.end(), rng);
    const std::int64_t from = DateTime::fromParts(2015, 1, 1).ms;
    for (int r = 0; r < rows; ++r) {
        sqlite3_bind_int64(ins, 1, ids[size_t(r)]);
        for (size_t k = 1; k < cols.size(); ++k) {
            if (cols[k].type == CellType::DateTime) {
                if (rng() % 50 == 0) {
                    sqlite3_bind_null(ins, int(k + 1));  // an item that never ends
                } else {
                    const std::string t =
                        DateTime{from + static_cast<std::int64_t>(rng() % 400000000000ULL)}.toIso(true);
                    sqlite3_bind_text(ins, int(k + 1), t.c_str(), -1, SQLITE_TRANSIENT);
                }
            } else {
                sqlite3_bind_int(ins, int(k + 1), int(rng() % 1000));
            }
        }
        check(sqlite3_step(ins), db);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// ---- Bare loops -----------------------------------------------------------------------------

// Adds to a checksum modulo 2^64: the sums of big ids pass the int64 range.
void addTo(std::int64_t &sum, std::int64_t v) {
    sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) + static_cast<std::uint64_t>(v));
}

// What a bare loop keeps: every value in a typed vector, nulls as positions, no reserve (the
// row count is not known beforehand, as on a cursor's first load).
struct Kept {
    std::vector<std::vector<std::int32_t>> i32;
    std::vector<std::vector<std::int64_t>> i64;
    std::vector<std::size_t> nulls;
    std::int64_t sum = 0;
    void checksum() {
        for (const auto &v : i32)
            for (auto x : v) addTo(sum, x);
        for (const auto &v : i64)
            for (auto x : v) addTo(sum, x);
    }
};

// The SQLite select read with the C API, opened as the client opens its connections (one
// thread, no mutex per call), every value as its declared type: one sqlite3_column_type and
// one typed read, date-times parsed. keep: into vectors; else summed and dropped.
double bareSqlite(const std::string &file, bool keep, std::int64_t &sum) {
    const auto &cols = itemTable().columns();
    const int n = static_cast<int>(cols.size());
    Kept k;
    k.i32.resize(cols.size()), k.i64.resize(cols.size());
    const double ms = millis([&] {
        sqlite3 *db = nullptr;
        check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                              nullptr), db);
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, selectAll().c_str(), -1, &st, nullptr), db);
        std::size_t at = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c, ++at) {
                const auto kc = static_cast<size_t>(c);
                const bool isNull = sqlite3_column_type(st, c) == SQLITE_NULL;
                std::int64_t v = 0;
                if (isNull) {
                    if (keep) k.nulls.push_back(at);
                } else if (cols[kc].type == CellType::DateTime) {
                    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                    const auto d = DateTime::parse(
                        std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st, c))));
                    v = d ? d->ms : 0;
                } else {
                    v = sqlite3_column_int64(st, c);
                }
                if (!keep)
                    addTo(k.sum, v);
                else if (cols[kc].type == CellType::Int32)
                    k.i32[kc].push_back(static_cast<std::int32_t>(v));
                else
                    k.i64[kc].push_back(v);
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    });
    k.checksum();
    sum = k.sum;
    return ms;  // the kept values are released outside the time
}

// The same select read as the load reads it: one sqlite3_column_value per value and the
// sqlite3_value_* reads of that value (one column look-up instead of two), every value kept
// in a typed vector and the key column's (key, row) pairs sorted afterwards, as the tag "id"
// sorts them.
double bareSqliteValues(const std::string &file, std::int64_t &sum) {
    const auto &cols = itemTable().columns();
    const int n = static_cast<int>(cols.size());
    Kept k;
    k.i32.resize(cols.size()), k.i64.resize(cols.size());
    std::vector<std::pair<std::int64_t, std::uint32_t>> keys;
    const double ms = millis([&] {
        sqlite3 *db = nullptr;
        check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                              nullptr), db);
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, selectAll().c_str(), -1, &st, nullptr), db);
        std::size_t at = 0;
        std::uint32_t r = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c, ++at) {
                const auto kc = static_cast<size_t>(c);
                sqlite3_value *val = sqlite3_column_value(st, c);
                std::int64_t v = 0;
                if (sqlite3_value_type(val) == SQLITE_NULL) {
                    k.nulls.push_back(at);
                } else if (cols[kc].type == CellType::DateTime) {
                    const char *t = reinterpret_cast<const char *>(sqlite3_value_text(val));
                    const auto d = DateTime::parse(
                        std::string_view(t, static_cast<size_t>(sqlite3_value_bytes(val))));
                    v = d ? d->ms : 0;
                } else {
                    v = sqlite3_value_int64(val);
                }
                if (cols[kc].type == CellType::Int32)
                    k.i32[kc].push_back(static_cast<std::int32_t>(v));
                else
                    k.i64[kc].push_back(v);
            }
            ++r;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        keys.reserve(r);
        for (std::uint32_t i = 0; i < r; ++i) keys.emplace_back(k.i64[0][i], i);
        std::sort(keys.begin(), keys.end());
    });
    k.checksum();
    sum = k.sum;
    return ms;
}

// The ODBC select with block fetch (1024 rows a fetch, column-wise), each column bound to the
// C type the client binds it to: whole numbers as 64 bits, date-times as timestamps, a
// numeric the driver reports as double as text.
double bareOdbc(const std::string &cs, bool keep, std::int64_t &sum) {
    Kept k;
    const double ms = millis([&] {
        const benchodbc::Select q(cs, selectAll());
        const SQLHSTMT st = q.st;
        SQLSMALLINT nc = 0;
        SQLNumResultCols(st, &nc);
        const size_t n = static_cast<size_t>(nc);
        constexpr SQLULEN kRows = 1024;
        std::vector<SQLSMALLINT> ctype(n);
        std::vector<size_t> elem(n);
        std::vector<bool> wide32(n);
        for (size_t c = 0; c < n; ++c) {
            SQLCHAR name[128];
            SQLSMALLINT nl, type, digits, nullable;
            SQLULEN size;
            SQLDescribeCol(st, SQLUSMALLINT(c + 1), name, 128, &nl, &type, &size, &digits, &nullable);
            if (type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP)
                ctype[c] = SQL_C_TYPE_TIMESTAMP, elem[c] = sizeof(SQL_TIMESTAMP_STRUCT);
            else if (type == SQL_DOUBLE || type == SQL_FLOAT || type == SQL_REAL)
                ctype[c] = SQL_C_WCHAR, elem[c] = 160;
            else
                ctype[c] = SQL_C_SBIGINT, elem[c] = 8;
            wide32[c] = type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT;
        }
        k.i32.resize(n), k.i64.resize(n);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        std::vector<std::vector<char>> data(n);
        std::vector<std::vector<SQLLEN>> ind(n);
        for (size_t c = 0; c < n; ++c) {
            data[c].assign(elem[c] * kRows, 0);
            ind[c].assign(kRows, 0);
            SQLBindCol(st, SQLUSMALLINT(c + 1), ctype[c], data[c].data(), SQLLEN(elem[c]),
                       ind[c].data());
        }
        std::size_t at = 0;
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            for (SQLULEN r = 0; r < fetched; ++r) {
                for (size_t c = 0; c < n; ++c, ++at) {
                    const char *p = data[c].data() + r * elem[c];
                    std::int64_t v = 0;
                    if (ind[c][r] == SQL_NULL_DATA) {
                        if (keep) k.nulls.push_back(at);
                    } else if (ctype[c] == SQL_C_SBIGINT) {
                        std::memcpy(&v, p, 8);
                    } else if (ctype[c] == SQL_C_TYPE_TIMESTAMP) {
                        SQL_TIMESTAMP_STRUCT ts;
                        std::memcpy(&ts, p, sizeof ts);
                        v = DateTime::fromParts(ts.year, ts.month, ts.day, ts.hour, ts.minute,
                                                ts.second, int(ts.fraction / 1000000)).ms;
                    } else {
                        // A whole number in UTF-16 digits.
                        const auto *u = reinterpret_cast<const char16_t *>(p);
                        for (SQLLEN i = 0; i < ind[c][r] / 2; ++i) v = v * 10 + (u[i] - u'0');
                    }
                    if (!keep)
                        addTo(k.sum, v);
                    else if (wide32[c])
                        k.i32[c].push_back(static_cast<std::int32_t>(v));
                    else
                        k.i64[c].push_back(v);
                }
            }
        }
    });
    k.checksum();
    sum = k.sum;
    return ms;
}

// ---- The client -----------------------------------------------------------------------------

tgame_tables &openClient(const std::string &connectionString) {
    resetGlobals();
    globals().poconntgame->open(connectionString);
    createTableManagers();
    return *globals().catgame_tables;
}

cursor::Cursor &items() {
    cursor::Cursor *c = cursors().find("cTITEMTABLE");
    if (!c) die("cTITEMTABLE is not open");
    return *c;
}

// The real path: the table's load through its manager, the tag "id" included. The release
// of the last load is not part of it.
double tableLoad(tgame_tables &game, int rows) {
    game.close_TITEMTABLE();
    const double ms = millis([&] { game.open_TITEMTABLE(); });
    if (items().recordCount() != rows) die("the table load gave another row count");
    return ms;
}

int rowCount(const std::string &file) {
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM TITEMTABLE", -1, &st, nullptr), db);
    sqlite3_step(st);
    const int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

void phaseLoad(const std::string &label, const std::string &file, const std::string &cs,
               int reps, const std::string &goal, const std::string &bareWhat,
               const std::function<double(bool, std::int64_t &)> &bare) {
    const int rows = rowCount(file);
    tgame_tables &game = openClient(cs);
    std::int64_t s1 = 0, s2 = 0;
    bare(true, s1), tableLoad(game, rows);  // warm the page cache and the allocator
    const Paired keep = paired(reps, [&] { return tableLoad(game, rows); },
                               [&] { return bare(true, s1); });
    const Paired drop = paired(reps, [&] { return tableLoad(game, rows); },
                               [&] { return bare(false, s2); });
    if (s1 != s2) die("the bare loops disagree");
    // The cursor holds what the bare loops read.
    std::int64_t held = 0;
    const cursor::Cursor &c = items();
    for (int r = 0; r < c.recordCount(); ++r)
        for (int k = 0; k < c.columnCount(); ++k) addTo(held, c.intValue(r, k));
    if (held != s1) die("the cursor holds other values than the bare loops read");
    row(label + ": table load + tag id / " + bareWhat + " keeping the values", keep.a, keep.b,
        keep.ratio, goal);
    row(label + ": table load + tag id / " + bareWhat + " dropping the values", drop.a, drop.b,
        drop.ratio, "-");
    row(label + ": bare loop keeping / bare loop dropping", keep.b, drop.b, keep.b / drop.b, "-");
}

// The load against the bare loop that reads as the load reads (one column look-up per value)
// and sorts the key, with the loop of a type query and a typed read per value beside it.
void phaseSqliteValues(const std::string &file, int reps) {
    const int rows = rowCount(file);
    tgame_tables &game = openClient("Provider=SQLite;Data Source=" + file);
    std::int64_t s1 = 0, s2 = 0;
    bareSqliteValues(file, s1), tableLoad(game, rows);
    const Paired p = paired(reps, [&] { return tableLoad(game, rows); },
                            [&] { return bareSqliteValues(file, s1); });
    const Paired typed = paired(reps, [&] { return bareSqlite(file, true, s2); },
                                [&] { return bareSqliteValues(file, s1); });
    if (s1 != s2) die("the bare loops disagree");
    row("SQLite: open_TITEMTABLE (load + tag id) / bare loop reading each cell once, keeping "
        "the values + sorting the key",
        p.a, p.b, p.ratio, "<= 1.1");
    row("SQLite: loop reading each cell twice (type, then typed read) / loop reading it once", typed.a,
        typed.b, typed.ratio, "-");
}

// Text tags over rows made for them (TITEMTABLE holds no text): names with 20,000 distinct
// values and notes that differ on every row, Hungarian letters and both cases, some nulls,
// blanks and trailing blanks; an integer column with repeats beside them.
void phaseTextTag(const std::string &file, int reps) {
    const int rows = rowCount(file);
    const char *words[] = {"kard", "Pajzs", "\xc3\xadj", "Sisak", "\xc3\xb6v", "Gy\xc5\xb1r\xc5\xb1",
                           "p\xc3\xa1nc\xc3\xa9l", "Csizma", "csat", "\xc5\x90r", "cukor ", ""};
    cursor::Cursor c("bench_text", parseSchema("k I, name V(50), note V(60)"));
    std::mt19937_64 rng(42);
    c.beginLoad(static_cast<size_t>(rows));
    std::vector<Cell> cells(3);
    for (int r = 0; r < rows; ++r) {
        const auto name = rng() % 20000;
        cells[0] = Cell(static_cast<std::int32_t>(rng() % 50000));
        cells[1] = name == 0 ? Cell() : Cell(std::string(words[name % 12]) + " " + std::to_string(name));
        cells[2] = Cell("T\xc3\xa1rgy " + std::to_string(r * 7919LL % 100000007) + " " + words[r % 12]);
        c.loadRow(cells.data());
    }
    c.endLoad();
    auto tag = [&](int col) { return [&c, col] { return millis([&] { c.addTag("bench", col); }); }; };
    cursor::CursorModel model(&c);
    auto sort = [&](int col) {
        const int mc = model.modelColumnOf(col);
        return [&model, mc] {
            const double ms = millis([&] { model.sort(mc, Qt::AscendingOrder); });
            model.clearSort();
            return ms;
        };
    };
    // The baseline of the distinct texts: the rows' sort keys made beforehand, outside the
    // time, and a std::sort of the rows by them.
    const QCollator *coll = nullptr;
    QCollator hu{QLocale(QLocale::Hungarian, QLocale::Hungary)};
    hu.setCaseSensitivity(Qt::CaseSensitive);
    if (cursor::sortOrder() == cursor::SortOrder::Hungarian) coll = &hu;
    std::vector<QCollatorSortKey> keys;
    std::vector<std::uint32_t> live;
    for (int r = 0; r < rows; ++r) {
        if (c.isNull(r, 2)) continue;
        const std::string_view t = cursor::trimTrailing(c.textValue(r, 2));
        const QString q = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        if (coll) keys.push_back(coll->sortKey(q));
        live.push_back(static_cast<std::uint32_t>(r));
    }
    auto keySort = [&] {
        std::vector<std::uint32_t> pos(live.size());
        std::iota(pos.begin(), pos.end(), 0u);
        return millis([&] {
            if (coll)
                std::sort(pos.begin(), pos.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return keys[a].compare(keys[b]) < 0;
                });
            else
                std::sort(pos.begin(), pos.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return c.textValue(int(live[a]), 2) < c.textValue(int(live[b]), 2);
                });
        });
    };
    // The same with the keys' making inside the time: what any sort by sort keys costs.
    auto keyedSort = [&] {
        std::vector<QCollatorSortKey> made;
        std::vector<std::uint32_t> pos(live.size());
        std::iota(pos.begin(), pos.end(), 0u);
        return millis([&] {
            made.reserve(live.size());
            for (std::uint32_t r : live) {
                const std::string_view t = cursor::trimTrailing(c.textValue(int(r), 2));
                const QString q = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
                if (coll) made.push_back(coll->sortKey(q));
            }
            if (coll)
                std::sort(pos.begin(), pos.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return made[a].compare(made[b]) < 0;
                });
        });
    };
    // The second click on the header: descending after ascending, against the first.
    auto secondClick = [&](int col) {
        const int mc = model.modelColumnOf(col);
        return [&model, mc] {
            double first = 0, second = 0;
            first = millis([&] { model.sort(mc, Qt::AscendingOrder); });
            second = millis([&] { model.sort(mc, Qt::DescendingOrder); });
            model.clearSort();
            return second / first;
        };
    };
    tag(0)(), tag(1)(), tag(2)(), keySort(), keyedSort();
    const Paired few = paired(reps, tag(1), tag(0));
    const Paired all = paired(reps, tag(2), keySort);
    const Paired fewSort = paired(reps, sort(1), tag(0));
    const Paired allSort = paired(reps, sort(2), keyedSort);
    const Paired allMade = paired(reps, tag(2), keyedSort);
    std::vector<double> turns;
    for (int i = 0; i < reps; ++i) turns.push_back(secondClick(2)());
    row("text tag, 20,000 distinct values / integer tag", few.a, few.b, few.ratio, "<= 3");
    row("text tag, every value distinct / Qt's sort keys made and std::sort-ed", allMade.a,
        allMade.b, allMade.ratio, "<= 0.6");
    row("text tag, every value distinct / std::sort of Qt's sort keys made beforehand", all.a,
        all.b, all.ratio, "-");
    row("header-click sort, text of 20,000 values / integer tag", fewSort.a, fewSort.b,
        fewSort.ratio, "<= 3");
    row("header-click sort, distinct texts / Qt's sort keys made and std::sort-ed", allSort.a,
        allSort.b, allSort.ratio, "<= 0.6");
    row("second header click (descending), distinct texts / the first (ascending)", median(turns),
        1, median(turns), "<= 0.05");
}

void phaseQuery(const std::string &file, int reps) {
    const int rows = rowCount(file);
    tgame_tables &game = openClient("Provider=SQLite;Data Source=" + file);
    const QString sql = QString::fromStdString(selectAll());
    auto query = [&] {
        const double ms = millis([&] {
            if (!game.sql_query_to_cursor(sql, QStringLiteral("qitems"))) die("query failed");
        });
        if (cursors().get("qitems").recordCount() != rows) die("the query gave another row count");
        game.close_table(QStringLiteral("qitems"));
        return ms;
    };
    query(), tableLoad(game, rows);
    const Paired p = paired(reps, query, [&] { return tableLoad(game, rows); });
    row("sql_query_to_cursor / table load + tag id, same rows", p.a, p.b, p.ratio, "<= 1.2");
}

// Memory of the real path after the tag against the raw size of the values.
void phaseMemoryTable(const std::string &file) {
    tgame_tables &game = openClient("Provider=SQLite;Data Source=" + file);
    const double before = residentMb();
    game.open_TITEMTABLE();
    const double after = residentMb();
    double raw = 0;
    for (const ColumnDesc &d : itemTable().columns()) raw += d.type == CellType::Int32 ? 4 : 8;
    raw = raw * items().recordCount() / (1024.0 * 1024.0);
    row("table cursor after the tag (MB) / raw values (MB)", after - before, raw,
        (after - before) / raw, "-");
}

void phaseMemoryQuery(const std::string &file) {
    tgame_tables &game = openClient("Provider=SQLite;Data Source=" + file);
    // The connection's first statement aside (the schema read).
    ado::Command(*globals().poconntgame, "SELECT COUNT(*) FROM TITEMTABLE").scalar();
    const double before = residentMb();
    resetPeak();
    if (!game.sql_query_to_cursor(QString::fromStdString(selectAll()), QStringLiteral("qitems")))
        die("query failed");
    const double peak = peakMb(), done = residentMb();
    game.close_table(QStringLiteral("qitems"));
    const double closed = residentMb();
    row("sql_query_to_cursor: peak (MB) / finished cursor (MB)", peak - before, done - before,
        (peak - before) / (done - before), "<= 1.2");
    row("process after closing it (MB) / before the query (MB)", closed, before, closed / before,
        "<= 1.2");
}

// The tag on the key and on the date-time against std::sort of the same (key, row) pairs.
void phaseTag(const std::string &file, int reps) {
    tgame_tables &game = openClient("Provider=SQLite;Data Source=" + file);
    game.open_TITEMTABLE();
    cursor::Cursor &c = items();
    const int rows = c.recordCount();
    for (const char *column : {"dlID", "dEndTime"}) {
        const int col = c.requireColumn(column);
        auto tag = [&] { return millis([&] { c.addTag("bench", col); }); };
        auto sorted = [&] {
            std::vector<std::pair<std::int64_t, std::uint32_t>> pairs;
            const double ms = millis([&] {
                pairs.reserve(static_cast<size_t>(rows));
                for (int r = 0; r < rows; ++r)
                    pairs.emplace_back(c.intValue(r, col), static_cast<std::uint32_t>(r));
                std::sort(pairs.begin(), pairs.end());
            });
            return ms;
        };
        // A plain LSD radix sort of the same pairs (the tag is one): what the tag adds to it.
        auto radix = [&] {
            std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
            return millis([&] {
                pairs.reserve(static_cast<size_t>(rows));
                for (int r = 0; r < rows; ++r)
                    pairs.emplace_back(static_cast<std::uint64_t>(c.intValue(r, col)) ^ (1ULL << 63),
                                       static_cast<std::uint32_t>(r));
                cursor::radixSort(pairs, [](const auto &p) { return p.first; });
            });
        };
        tag(), sorted(), radix();
        const Paired p = paired(reps, tag, sorted);
        const Paired q = paired(reps, tag, radix);
        row(std::string("tag on ") + column + " / std::sort of (key, row) pairs", p.a, p.b,
            p.ratio, "<= 1.0");
        row(std::string("tag on ") + column + " / plain LSD radix sort of (key, row) pairs", q.a,
            q.b, q.ratio, "-");
    }
    // Nearly sorted keys (one in a hundred out of place), in a cursor of their own.
    cursor::Cursor near("bench_near", parseSchema("k N(20)"));
    near.beginLoad(static_cast<size_t>(rows));
    std::mt19937_64 rng(7);
    std::vector<std::int64_t> keys(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) keys[size_t(r)] = 8718968878589280256LL + r;
    for (int i = 0; i < rows / 100; ++i)
        std::swap(keys[rng() % keys.size()], keys[rng() % keys.size()]);
    for (int r = 0; r < rows; ++r) {
        const Cell v(keys[size_t(r)]);
        near.loadRow(&v);
    }
    near.endLoad();
    auto nearTag = [&] { return millis([&] { near.addTag("bench", 0); }); };
    auto nearSorted = [&] {
        std::vector<std::pair<std::int64_t, std::uint32_t>> pairs;
        return millis([&] {
            pairs.reserve(keys.size());
            for (int r = 0; r < rows; ++r) pairs.emplace_back(near.intValue(r, 0), std::uint32_t(r));
            std::sort(pairs.begin(), pairs.end());
        });
    };
    nearTag(), nearSorted();
    const Paired n = paired(reps, nearTag, nearSorted);
    row("tag on nearly sorted keys (1 in 100 out of place) / std::sort of (key, row) pairs", n.a,
        n.b, n.ratio, "-");
}

// A commit of 100,000 changed rows of the million-row cursor against a bare C loop on a
// connection of its own that prepares the same statement once (the update of the row found by
// its unique key) and binds, steps, checks the rows it touched and resets it per row, in one
// transaction too.
void phaseCommitMany(const std::string &file, int reps) {
    tgame_tables &game = openClient("Provider=SQLite;Data Source=" + file);
    game.open_TITEMTABLE();
    cursor::Cursor &c = items();
    const int rows = c.recordCount();
    const int changed = std::min(100000, rows / 10 > 0 ? rows / 10 : rows);
    const int col = c.requireColumn("bCount");
    const ColumnDesc &key = itemTable().columns()[0];
    const std::string where = TableClass::equalsBound(ado::DialectKind::Sqlite, key);
    const std::string update = ado::Dialect::sqlite().updateOne(
        "TITEMTABLE", itemTable().columns()[static_cast<size_t>(col)].name + " = ?", where);
    int round = 0;
    auto commit = [&] {
        ++round;
        for (int i = 0; i < changed; ++i)
            c.setValue(int(std::int64_t(i) * rows / changed), col, Cell(std::int32_t(2000 + round)));
        return millis([&] {
            if (!game.table_update("cTITEMTABLE")) die("the commit failed");
        });
    };
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
    std::vector<std::int64_t> ids(static_cast<size_t>(changed));
    for (int i = 0; i < changed; ++i)
        ids[size_t(i)] = c.intValue(int(std::int64_t(i) * rows / changed), 0);
    auto bare = [&] {
        ++round;
        return millis([&] {
            check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            sqlite3_stmt *us = nullptr;
            check(sqlite3_prepare_v2(db, update.c_str(), -1, &us, nullptr), db);
            for (std::int64_t id : ids) {
                sqlite3_bind_int(us, 1, 2000 + round);
                sqlite3_bind_int64(us, 2, id);
                check(sqlite3_step(us), db);
                if (sqlite3_changes(db) != 1) die("the bare loop touched another count of rows");
                sqlite3_reset(us);
            }
            sqlite3_finalize(us);
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        });
    };
    // The client's command layer alone: what the commit adds to it is the rest.
    auto adoLoop = [&] {
        ++round;
        ado::Connection &conn = *globals().poconntgame;
        return millis([&] {
            ado::Transaction unit(conn);
            for (std::int64_t id : ids) {
                ado::Command up(conn, update);
                up.bind(Cell(std::int32_t(2000 + round)));
                up.bind(Cell(id));
                if (up.execute() != 1) die("ado: another count of rows touched");
            }
            unit.commit();
        });
    };
    commit(), bare(), adoLoop();
    const Paired x = paired(reps, adoLoop, bare);
    const Paired p = paired(reps, commit, bare);
    sqlite3_close(db);
    row("commit of " + std::to_string(changed) + " changed rows of a " + std::to_string(rows) +
            "-row cursor / bare C loop preparing once, binding + stepping + resetting per row",
        p.a, p.b, p.ratio, "<= 1.3");
    row("the same statement per row through ado::Command / the bare C loop", x.a, x.b,
        x.ratio, "-");
}

// One changed row committed in the million-row cursor against the same in a cursor of 100
// rows of the table, the two phases taking turns.
void phaseCommit(const std::string &file, int reps) {
    tgame_tables &game = openClient("Provider=SQLite;Data Source=" + file);
    auto commits = [&](bool big) {
        game.close_TITEMTABLE();
        if (big)
            game.open_TITEMTABLE();
        else
            game.open_TITEMTABLE("where dlID < 8718968878589280356");
        cursor::Cursor &c = items();
        if (!big && c.recordCount() != 100) die("the small cursor has another row count");
        std::vector<double> t;
        for (int i = 0; i < 21; ++i) {
            t.push_back(millis([&] {
                const int rec = c.recordAt(c.count() / 2);
                const Cell v = c.value(rec, 8);
                c.setValue(rec, 8, Cell(std::int32_t(v.i32() == 1 ? 2 : 1)));
                if (!game.table_update("cTITEMTABLE")) die("commit failed");
            }));
        }
        return median(t);
    };
    const Paired p = paired(reps, [&] { return commits(true); }, [&] { return commits(false); });
    row("one-row commit: 1,000,000-row cursor / 100-row cursor", p.a, p.b, p.ratio, "<= 2");
}

// A repaint of a grid over the million-row cursor asks for the rows it shows, no others.
void phaseGrid(const std::string &file) {
    tgame_tables &game = openClient("Provider=SQLite;Data Source=" + file);
    game.open_TITEMTABLE();
    cursor::test::SpyModel model(&items());
    QTableView view;
    view.setModel(&model);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    model.rows.clear();
    view.viewport()->repaint();
    const int first = view.rowAt(0);
    int last = view.rowAt(view.viewport()->height() - 1);
    if (last < 0) last = model.rowCount() - 1;
    const int visible = last - first + 1;
    row("grid repaint: rows asked for / rows visible", double(model.rows.size()), double(visible),
        double(model.rows.size()) / visible, "<= 1");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) die("usage: bench_engine <phase> <file> [rows|reps]");
    const std::string phase = argv[1], file = argv[2];
    const int n = argc > 3 ? std::atoi(argv[3]) : 5;
    if (phase == "build") {
        build(file, n);
        return 0;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string sqliteCs = "Provider=SQLite;Data Source=" + file;
    if (phase == "sqlite") {
        // Its headline is the sqlite-values phase (a loop reading each cell once).
        phaseLoad("SQLite", file, sqliteCs, n, "-",
                  "bare loop reading each cell twice (a type query, then a typed read),", [&](bool keep, std::int64_t &s) { return bareSqlite(file, keep, s); });
    } else if (phase == "odbc") {
        // The SQLite ODBC driver, registered in an odbcinst.ini of our own.
        const std::filesystem::path dir = std::filesystem::path(file).parent_path();
        {
            std::ofstream ini(dir / "odbcinst.ini");
            ini << "[TezSQLite3]\nDriver=" << TEZ_SQLITE_ODBC_DRIVER << "\n";
        }
        ::setenv("ODBCSYSINI", dir.c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        const std::string odbcCs = "Driver=TezSQLite3;Database=" + file;
        phaseLoad("ODBC", file, odbcCs, n, "<= 1.25", "bare block-fetch loop", [&](bool keep, std::int64_t &s) { return bareOdbc(odbcCs, keep, s); });
    } else if (phase == "query") {
        phaseQuery(file, n);
    } else if (phase == "sqlite-values") {
        phaseSqliteValues(file, n);
    } else if (phase == "tag") {
        phaseTag(file, n);
    } else if (phase == "texttag") {
        phaseTextTag(file, n);
    } else if (phase == "commit") {
        phaseCommit(file, n);
    } else if (phase == "commit-many") {
        phaseCommitMany(file, n);
    } else if (phase == "memory-table") {
        phaseMemoryTable(file);
    } else if (phase == "memory-query") {
        phaseMemoryQuery(file);
    } else if (phase == "grid") {
        phaseGrid(file);
    } else {
        die("unknown phase " + phase);
    }
    resetGlobals();
    return 0;
}
