// The table class over a million rows of the item-instance table TITEMTABLE in SQLite:
//  - the load through catgame_tables.open_TITEMTABLE (statement, typed cursor, tag "id")
//    against a bare sqlite3_step loop that reads every column of the same select;
//  - the commit of one changed row in that cursor against the commit of one changed row in a
//    cursor of 100 rows of the same table (a commit costs what it changes, not what is loaded).
// Run by hand: build/bench/datalayer/bench_datalayer [rows]
#include "common/timing.h"
#include "classes/catables.h"
#include "classes/catalog.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace tez;

namespace {

using benchtiming::best;
using benchtiming::millis;

void check(int rc, sqlite3 *db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

std::string sqliteType(const ColumnDesc &c) {
    switch (c.letter) {
    case 'T': return "datetime";
    case 'N': return "numeric(" + std::to_string(c.width) + ",0)";
    default: return "int";
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const catalog::TableInfo &t = *catalog::find(catalog::Database::TGame, "TITEMTABLE");
    const auto &cols = t.columns();
    QTemporaryDir dir;
    const std::string file = dir.filePath("tgame.db").toStdString();

    // The table, with a (non-unique) index on its key as the game database has one.
    sqlite3 *db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db);
    std::string ddl = "CREATE TABLE TITEMTABLE (", names, marks;
    for (size_t i = 0; i < cols.size(); ++i) {
        ddl += (i ? ", " : "") + cols[i].name + " " + sqliteType(cols[i]);
        names += (i ? ", " : "") + cols[i].name;
        marks += i ? ", ?" : "?";
    }
    check(sqlite3_exec(db, (ddl + ")").c_str(), nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "CREATE INDEX ix_dlid ON TITEMTABLE (dlID)", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *ins = nullptr;
    check(sqlite3_prepare_v2(db, ("INSERT INTO TITEMTABLE VALUES (" + marks + ")").c_str(), -1,
                             &ins, nullptr), db);
    std::mt19937_64 rng(42);
    std::vector<std::int64_t> ids(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) ids[size_t(r)] = 8718968878589280256LL + r;
    std::shuffle(ids.begin(), ids.end(), rng);
    for (int r = 0; r < rows; ++r) {
        sqlite3_bind_int64(ins, 1, ids[size_t(r)]);
        for (size_t k = 1; k < cols.size(); ++k) {
            if (cols[k].type == CellType::DateTime)
                sqlite3_bind_text(ins, int(k + 1), "2024-03-04 05:06:07.000", -1, SQLITE_STATIC);
            else
                sqlite3_bind_int(ins, int(k + 1), int(rng() % 1000));
        }
        check(sqlite3_step(ins), db);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

    // The bare loop: step through the load's select reading every column.
    const std::string select = "SELECT " + names + " from TITEMTABLE";
    long long sink = 0;
    const double bareMs = best(3, [&] {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr), db);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int k = 0; k < int(cols.size()); ++k) {
                if (cols[size_t(k)].type == CellType::DateTime)
                    sink += sqlite3_column_bytes(st, k), sink += *sqlite3_column_text(st, k);
                else
                    sink += sqlite3_column_int64(st, k);
            }
        }
        sqlite3_finalize(st);
    });
    sqlite3_close(db);

    resetGlobals();
    globals().poconntgame->open("Provider=SQLite;Data Source=" + file);
    createTableManagers();
    tgame_tables &game = *globals().catgame_tables;

    // The database client alone, the rows dropped: what the load cannot go below.
    const double clientMs = best(3, [&] {
        ado::DiscardSink drop;
        ado::Command cmd(*globals().poconntgame, select);
        cmd.execute(drop);
    });
    double loadMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        game.close_TITEMTABLE();  // the release of the last load is not the load's cost
        loadMs = std::min(loadMs, millis([&] { game.open_TITEMTABLE(); }));
    }
    cursor::Cursor *c = cursors().find("cTITEMTABLE");
    if (!c || c->recordCount() != rows) {
        std::fprintf(stderr, "load failed\n");
        return 1;
    }

    // One changed row, committed; the best of many so that the disk's moods even out.
    auto commitOne = [&](int runs) {
        return best(runs, [&] {
            const int rec = c->recordAt(c->count() / 2);
            const Cell v = c->value(rec, 8);
            c->setValue(rec, 8, Cell(std::int32_t(v.i32() == 1 ? 2 : 1)));
            if (!game.table_update("cTITEMTABLE")) std::exit(1);
        });
    };
    const double bigCommitMs = commitOne(50);
    game.close_TITEMTABLE();
    game.open_TITEMTABLE("where dlID < 8718968878589280356");
    c = cursors().find("cTITEMTABLE");
    const int smallRows = c->recordCount();
    const double smallCommitMs = commitOne(50);

    std::printf("rows                       %d (small cursor %d)\n", rows, smallRows);
    std::printf("bare sqlite3_step loop     %9.1f ms\n", bareMs);
    std::printf("client alone (rows dropped)%9.1f ms   ratio %.2f\n", clientMs, clientMs / bareMs);
    std::printf("load + tag id              %9.1f ms   ratio %.2f (goal <= 1.5)\n", loadMs,
                loadMs / bareMs);
    std::printf("commit one row, %7d    %9.3f ms\n", rows, bigCommitMs);
    std::printf("commit one row, %7d    %9.3f ms   ratio %.2f (goal <= 2)\n", smallRows,
                smallCommitMs, bigCommitMs / smallCommitMs);
    return sink == 42 ? 2 : 0;
}
