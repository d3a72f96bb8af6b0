// The cost of a commit against the number of rows it writes: one table_update of 20,000
// changed rows against twenty of 1,000 each, in the same 20,000-row cursor of TITEMTABLE
// (its real column types, the key tag "id" built as the manager builds it). Linear cost
// gives a ratio near 1; a cost that grows with the square of the rows gives about 20.
// Times are CPU times of the process, medians of paired runs whose two sides take turns at
// going first.
//
//   bench_commit <file> [reps]
//
// Prints lines "ROW|what|measured|baseline|ratio|goal" for bench/run.sh's table.
#include "common/timing.h"
#include "classes/catables.h"
#include "classes/catalog.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "embedded/schema.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace tez;
using benchtiming::cpuMillis;

namespace {

constexpr int kRows = 20000;
constexpr int kSlices = 20;

[[noreturn]] void die(const std::string &why) {
    std::fprintf(stderr, "bench_commit: %s\n", why.c_str());
    std::exit(1);
}

const catalog::TableInfo &itemTable() {
    return *catalog::find(catalog::Database::TGame, "TITEMTABLE");
}

// TITEMTABLE with kRows rows, the key indexed as unique as the embedded default has it.
void build(ado::Connection &conn) {
    const auto &cols = itemTable().columns();
    std::string ddl = "CREATE TABLE TITEMTABLE (", names, marks;
    for (size_t i = 0; i < cols.size(); ++i) {
        ddl += (i ? ", " : "") + cols[i].name + " " + embedded::sqlType(cols[i]);
        names += (i ? ", " : "") + cols[i].name;
        marks += i ? ", ?" : "?";
    }
    conn.execute(ddl + ")");
    conn.execute("CREATE UNIQUE INDEX ix_dlid ON TITEMTABLE (dlID)");
    ado::Transaction unit(conn);
    for (int r = 0; r < kRows; ++r) {
        std::vector<Cell> values;
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k == 0) values.emplace_back(std::int64_t(8718968878589280256LL + r));
            else if (cols[k].type == CellType::DateTime) values.emplace_back(DateTime::fromParts(2030, 1, 1));
            else values.emplace_back(std::int32_t(r % 100));
        }
        conn.execute("INSERT INTO TITEMTABLE (" + names + ") VALUES (" + marks + ")", values);
    }
    unit.commit();
}

cursor::Cursor &items() {
    cursor::Cursor *c = cursors().find("cTITEMTABLE");
    if (!c) die("cTITEMTABLE is not open");
    return *c;
}

// Changes bCount of records [from, to) to a value none of them holds yet.
void change(cursor::Cursor &c, int from, int to, int round) {
    const int col = c.requireColumn("bCount");
    for (int r = from; r < to; ++r) c.setValue(r, col, Cell(std::int32_t(1000 + round)));
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) die("usage: bench_commit <file> [reps]");
    const std::string file = argv[1];
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::filesystem::remove(file);

    resetGlobals();
    ado::Connection &conn = *globals().poconntgame;
    ado::OpenOptions create;
    create.createSqliteFile = true;
    conn.open("Provider=SQLite;Data Source=" + file, create);
    // The disk is not what is measured: both sides would wait for it, one of them 20 times.
    conn.execute("PRAGMA synchronous = OFF");
    conn.execute("PRAGMA journal_mode = MEMORY");
    build(conn);
    createTableManagers();
    tgame_tables &game = *globals().catgame_tables;
    game.open_TITEMTABLE();
    cursor::Cursor &c = items();
    if (c.recordCount() != kRows) die("the cursor has another row count");

    int round = 0;
    auto all = [&] {
        ++round;
        change(c, 0, kRows, round);
        return cpuMillis([&] {
            if (!game.table_update("cTITEMTABLE")) die("the commit of every row failed");
        });
    };
    auto slices = [&] {
        ++round;
        double ms = 0;
        const int per = kRows / kSlices;
        for (int s = 0; s < kSlices; ++s) {
            change(c, s * per, (s + 1) * per, round);
            ms += cpuMillis([&] {
                if (!game.table_update("cTITEMTABLE")) die("the commit of a slice failed");
            });
        }
        return ms;
    };
    all(), slices();  // warm the page cache and the allocator
    const benchtiming::Paired p = benchtiming::paired(reps, all, slices);
    std::printf("ROW|commit of 20,000 changed rows / 20 commits of 1,000 (20,000-row cursor)|"
                "%.1f|%.1f|%.3f|<= 1.3\n",
                p.a, p.b, p.ratio);
    game.close_TITEMTABLE();
    resetGlobals();
    return 0;
}
