// A million rows of the item-instance table's shape: resident memory against the raw size of
// the values, building the key tag against a plain stable sort of (key, row) pairs, a filter
// over every row and a column sort through the grid model. Run by hand:
//   build/bench/cursor/bench_cursor [rows]
#include "common/timing.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/cursormodel.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tez;
using namespace tez::cursor;

namespace {

const char *kSchema =
    "dlID N(20,0), bStorageType I, dwStorageID I, bOwnerType I, dwOwnerID I, bItemID I, "
    "wItemID I, bLevel I, bCount I, bGLevel I, dwDuraMax I, dwDuraCur I, bRefineCur I, "
    "dEndTime T, bGradeEffect I, bMagic1 I, bMagic2 I, bMagic3 I, bMagic4 I, bMagic5 I, "
    "bMagic6 I, wValue1 I, wValue2 I, wValue3 I, wValue4 I, wValue5 I, wValue6 I, dwTime1 I, "
    "dwTime2 I, dwTime3 I, dwTime4 I, dwTime5 I, dwTime6 I";

long residentBytes() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

using benchtiming::best;
using benchtiming::millis;

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const auto columns = parseSchema(kSchema);
    std::mt19937_64 rng(42);

    // The source's row buffer, reused for every row as a database client would.
    std::vector<Cell> row(columns.size());
    auto nextRow = [&] {
        row[0] = Cell(static_cast<std::int64_t>(rng() >> 1));
        for (size_t k = 1; k < columns.size(); ++k) {
            if (columns[k].type == CellType::DateTime)
                row[k] = Cell(DateTime{1700000000000LL + static_cast<std::int64_t>(rng() % 100000000)});
            else
                row[k] = Cell(static_cast<std::int32_t>(rng() % 1000));
        }
    };
    const double sourceMs = millis([&] {
        for (int r = 0; r < rows; ++r) nextRow();
    });
    rng.seed(42);
    const long before = residentBytes();
    Cursor c("cTITEMTABLE", columns);
    const double loadMs = millis([&] {
        c.beginLoad();  // row count unknown, as when streaming from SQLite
        for (int r = 0; r < rows; ++r) {
            nextRow();
            c.loadRow(row.data());
        }
        c.endLoad();
    });
    const long after = residentBytes();

    double raw = 0;
    for (const ColumnDesc &d : columns) raw += d.type == CellType::Int32 ? 4 : 8;
    raw *= rows;
    std::printf("rows: %d, columns: %zu\n", rows, columns.size());
    std::printf("load: %.1f ms, of which the row source alone %.1f ms\n", loadMs, sourceMs);
    std::printf("resident: %.1f MB for %.1f MB of values = %.2f x\n", (after - before) / 1e6,
                raw / 1e6, (after - before) / raw);

    // The key tag against a stable sort of (key, row) pairs of the same keys.
    std::vector<std::pair<std::int64_t, std::uint32_t>> pairs;
    const double sortMs = best(3, [&] {
        pairs.clear();
        pairs.reserve(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r)
            pairs.emplace_back(c.intValue(r, 0), static_cast<std::uint32_t>(r));
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    });
    const double tagMs = best(3, [&] { c.addTag("id", "dlID"); });
    std::printf("tag id on dlID: %.1f ms; stable_sort of (key, row) pairs: %.1f ms = %.2f x\n",
                tagMs, sortMs, tagMs / sortMs);
    const double seekMs = best(3, [&] {
        for (int i = 0; i < 1000; ++i) c.seek(Cell(c.intValue(i * 997 % rows, 0)));
    });
    std::printf("1000 seeks: %.2f ms\n", seekMs);

    const int bCount = c.requireColumn("bCount");
    const double filterMs = best(3, [&] {
        c.setFilter([bCount](const Cursor &cur, int r) { return cur.intValue(r, bCount) > 500; });
    });
    std::printf("filter over all rows: %.1f ms (%d rows pass)\n", filterMs, c.count());
    c.clearFilter();

    CursorModel model(&c);
    const int wItemID = model.modelColumnOf(c.requireColumn("wItemID"));
    const double colSortMs = best(3, [&] { model.sort(wItemID, Qt::DescendingOrder); });
    std::printf("column sort (wItemID, descending, through the model): %.1f ms\n", colSortMs);
    const double clearMs = best(1, [&] { model.clearSort(); });
    std::printf("back to the key order: %.1f ms\n", clearMs);
    return 0;
}
