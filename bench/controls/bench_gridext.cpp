// The grid extension on a million-row cursor: opening a column's filter popup, applying a
// condition, clearing it and a header-click sort, each against building one index tag on the
// same column; and how many rows the grid asks the model for while it scrolls to the end.
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another. bench/run.sh runs it
// and puts its ROW lines into the ratio table; by hand:
//   build/bench/controls/bench_gridext [rows] [memory]
#include "common/memory.h"
#include "common/rows.h"
#include "common/timing.h"
#include "controls/gridext.h"
#include "platform/cursor/compare.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/cursormodel.h"
#include "controls/gridview.h"

#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>
#include <memory>
#include <cstdlib>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace tez;
using namespace tez::cursor;
using benchtiming::best;
using benchtiming::millis;

namespace {

// Counts what the view asks of the model.
class CountingModel : public CursorModel {
public:
    using CursorModel::CursorModel;
    // The counters are mutable because data() is const. A view calls it once for each role of a
    // cell, so calls grows much faster than rows, a set that holds a row once however often it is
    // asked for. main empties both before the scrolling part, the one place that reads them.
    QVariant data(const QModelIndex &index, int role) const override {
        ++calls;
        rows.insert(index.row());
        return CursorModel::data(index, role);
    }
    mutable long calls = 0;
    mutable std::set<int> rows;
};

// processEvents() does not deliver deferred deletions when no event loop is running, as here, so
// they are sent explicitly. Without the second call, objects given to deleteLater() would pile up
// and weigh on the later memory figures.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using benchmemory::heapMb;
using benchmemory::peakMb;
using benchmemory::residentMb;
using benchmemory::resetPeak;

// The grid bound to the model with the extension set up, shown: nullptr when the set-up fails.
std::unique_ptr<gridext> extendedGrid(QTableView &view, CursorModel &model, const QString &key) {
    // The view gets its model before the extension is built on the pair. Callers declare view and
    // model ahead of the returned pointer, so the extension is destroyed first.
    bindGrid(view, model);
    auto ext = std::make_unique<gridext>(view, model, key);
    if (!ext->setup()) {
        std::fprintf(stderr, "the extension did not set up\n");
        return nullptr;
    }
    // A fixed size keeps the number of painted rows the same from run to run, and settle() gets
    // the first layout and painting done before a caller starts measuring.
    view.resize(900, 600);
    view.show();
    settle();
    return ext;
}

// The yardstick of a text sort: Qt's sort keys of the column's texts made, and the rows
// std::sort-ed by them.
double qtKeysMadeAndSorted(const Cursor &c, int field) {
    QCollator hu{QLocale(QLocale::Hungarian, QLocale::Hungary)};
    hu.setCaseSensitivity(Qt::CaseSensitive);
    // Keys and positions live outside the timed lambda: the time covers making the keys and
    // sorting, but not freeing them.
    std::vector<QCollatorSortKey> keys;
    std::vector<std::uint32_t> pos(static_cast<size_t>(c.recordCount()));
    std::iota(pos.begin(), pos.end(), 0u);
    return millis([&] {
        keys.reserve(pos.size());
        for (int r = 0; r < c.recordCount(); ++r) {
            const std::string_view t = trimTrailing(c.textValue(r, field));
            keys.push_back(hu.sortKey(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))));
        }
        // Only the positions move; the keys stay at their row's index, so keys[a] remains the key
        // of row a throughout the sort.
        std::sort(pos.begin(), pos.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; });
    });
}

// One column to measure, with the filter condition and the UTF-8 text put into its popup.
// allDistinct switches on the stricter limits and the comparison with Qt's sort keys.
struct Case {
    const char *what;
    const char *column;
    gridfilter::Condition condition;
    const char *value;
    bool allDistinct = false;
};

} // namespace

// The memory of a text sort and a popup on the accounts' user names, in a process of its own:
// the accounts opened (their cursor in a grid with the extension), a header click that sorts
// the names, the second click, the third (no order), the names' popup opened and closed.
int memoryOfASortAndAPopup(int rows) {
    const auto columns = parseSchema(
        "dwUserID I, szUserID V(50), szPasswd V(50), bCheck I, dFirstLogin T, dLastLogin T");
    const char *stems[] = {"kiraly", "Sárkány", "öreg_harcos", "Csillag", "zsivány", "Gyöngy",
                           "ny\xc3\xadl", "Tündér"};
    // A fixed seed gives the same accounts in each run, so figures of different runs can be
    // compared.
    std::mt19937_64 rng(11);
    Cursor c("cTACCOUNT", columns);
    c.beginLoad(static_cast<size_t>(rows));
    std::vector<Cell> row(columns.size());
    char hex[33];
    for (int r = 0; r < rows; ++r) {
        row[0] = Cell(static_cast<std::int32_t>(r + 1));
        // The multiplication is done in 64 bits, since r * 7919 passes the int range from r =
        // 271,182 on. The multiplier shares no factor with the modulus, so the numbers, and with
        // them the names, do not repeat below 100,000,007 rows: r = 20,000 gives 158,380,000 and
        // leaves 58,379,993.
        row[1] = Cell(std::string(stems[rng() % 8]) + std::to_string(r * 7919LL % 100000007));
        std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                      static_cast<unsigned long long>(rng()));
        row[2] = Cell(std::string(hex));
        row[3] = Cell(static_cast<std::int32_t>(rng() % 2));
        row[4] = Cell(DateTime{1600000000000LL + static_cast<std::int64_t>(rng() % 100000000000LL)});
        row[5] = Cell(DateTime{1700000000000LL + static_cast<std::int64_t>(rng() % 100000000000LL)});
        c.loadRow(row.data());
    }
    c.endLoad();
    c.addTag("id", "dwUserID");
    QTableView view;
    CursorModel model(&c);
    const auto extension = extendedGrid(view, model, QStringLiteral("bench/m"));
    if (!extension) return 1;
    gridext &ext = *extension;
    // The baseline is read with the table loaded and the grid painted, so the ratios below show
    // only what sorting and filtering add.
    const double opened = residentMb(), openedHeap = heapMb();
    const int mc = model.modelColumnOf(c.requireColumn("szUserID"));
    // Loading may have peaked above the present size; without a fresh start that older peak would
    // be reported as the sort's.
    resetPeak();
    ext.headerClicked(mc);
    settle();
    // Read before the other two clicks, so it covers the first click and its repaint alone.
    const double sortPeak = peakMb();
    ext.headerClicked(mc);
    ext.headerClicked(mc);
    // Started again so that the sort's peak does not hide a lower one of the popup.
    resetPeak();
    FilterPopup *p = ext.openFilter(mc);
    settle();
    const double popupPeak = peakMb();
    p->close();
    // Pending deletions run before the closing figures are read. The heap is read beside the
    // resident size because the allocator may keep freed pages, which then still count as
    // resident.
    settle();
    const double after = residentMb(), afterHeap = heapMb();
    std::printf("memory (MB), %d accounts: opened %.1f (heap %.1f), peak of the sort %.1f, peak of "
                "the popup %.1f, after the sort and the popup closed %.1f (heap %.1f)\n",
                rows, opened, openedHeap, sortPeak, popupPeak, after, afterHeap);
    benchrows::row("memory, user names: peak during the header-click sort (MB) / after opening",
                   sortPeak, opened, "<= 1.5");
    benchrows::row("memory, user names: peak of the popup (MB) / after opening", popupPeak, opened,
                   "-");
    benchrows::row("memory, user names: after the sort and the popup closed (MB) / after opening",
                   after, opened, "<= 1.2");
    benchrows::row("heap in use, user names: after the sort and the popup closed (MB) / after "
                   "opening",
                   afterHeap, openedHeap, "<= 1.2");
    return 0;
}

int main(int argc, char **argv) {
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (argc > 2 && std::string(argv[2]) == "memory") return memoryOfASortAndAPopup(rows);

    // Items: a number with many repeats, a catalogue-like name (20,000 names) and a text
    // that is different on every row.
    const auto columns = parseSchema("dwID I, wItemID I, szNAME V(50), szNote V(50), dEnd T");
    const char *words[] = {"kard", "Pajzs", "íj", "Sisak", "öv", "Gyűrű", "páncél", "Csizma"};
    std::mt19937_64 rng(42);
    Cursor c("cTITEMTABLE", columns);
    c.beginLoad(static_cast<size_t>(rows));
    std::vector<Cell> row(columns.size());
    for (int r = 0; r < rows; ++r) {
        // One number picks both the word and the suffix, which holds the column to 20,000 names: 8
        // gives "kard 8", 9 gives "Pajzs 9". The word "kard" thus falls on every eighth name,
        // about an eighth of the rows.
        const auto name = rng() % 20000;
        row[0] = Cell(static_cast<std::int32_t>(r + 1));
        row[1] = Cell(static_cast<std::int32_t>(rng() % 50000));
        row[2] = Cell(std::string(words[name % 8]) + " " + std::to_string(name));
        row[3] = Cell("Tárgy " + std::to_string(rng() % 100000000));
        row[4] = Cell(DateTime{1700000000000LL + static_cast<std::int64_t>(rng() % 100000000000LL)});
        c.loadRow(row.data());
    }
    c.endLoad();
    c.addTag("id", "dwID");

    QTableView view;
    CountingModel model(&c);
    const auto extension = extendedGrid(view, model, QStringLiteral("bench/g"));
    if (!extension) return 1;
    gridext &ext = *extension;

    std::printf("rows: %d\n", rows);
    std::printf("%-24s %10s %10s %10s %10s %10s\n", "column", "tag ms", "popup", "apply",
                "clear", "sort");
    const Case cases[] = {
        {"integer (wItemID)", "wItemID", gridfilter::Condition::Greater, "25000"},
        {"text, 20000 values", "szNAME", gridfilter::Condition::Contains, "kard"},
        {"text, all different", "szNote", gridfilter::Condition::BeginsWith, "tárgy 1", true},
        {"date-time (dEnd)", "dEnd", gridfilter::Condition::Less, "2025.06.01"},
    };
    for (const Case &k : cases) {
        const int field = c.requireColumn(k.column);
        const int mc = model.modelColumnOf(field);
        const double tagMs = best(3, [&] { c.addTag("bench", field); });
        // The order moves to "id" first, so the tag being dropped is not the current one. The tag
        // goes before the popup and the sort are timed, so they do not run beside a ready index on
        // their column.
        c.setOrder("id");
        c.dropTag("bench");

        int values = 0;
        const double popupMs = best(3, [&] {
            FilterPopup *p = ext.openFilter(mc);
            values = p->valueCount();
            settle();  // painted
            p->close();
        });
        // Whatever the last close left pending is handled here, outside the timings.
        settle();
        int shown = 0;
        double applyOnly = 1e300;
        for (int i = 0; i < 3; ++i) {
            FilterPopup *p = ext.openFilter(mc);
            p->setCondition(k.condition, QString::fromUtf8(k.value));
            // Only apply() is timed; opening the popup and setting the condition are left out. The
            // row count is taken before the filter is cleared, and clearing lets the next pass
            // start from all rows again.
            applyOnly = std::min(applyOnly, millis([&] { p->apply(); }));
            shown = c.count();
            settle();
            ext.clearFilters();
            settle();
        }
        // The mirror image of the loop above: the filter is applied and painted untimed, then its
        // removal is timed.
        double clearOnly = 1e300;
        for (int i = 0; i < 3; ++i) {
            FilterPopup *p = ext.openFilter(mc);
            p->setCondition(k.condition, QString::fromUtf8(k.value));
            p->apply();
            settle();
            clearOnly = std::min(clearOnly, millis([&] { ext.clearFilters(); }));
        }
        double sortMs = 1e300, secondMs = 1e300;
        // The untimed third click closes the cycle. Without it the next pass would begin with the
        // click that removes the order, and sortMs would keep that much shorter time.
        for (int i = 0; i < 3; ++i) {
            sortMs = std::min(sortMs, millis([&] { ext.headerClicked(mc); }));    // ascending
            secondMs = std::min(secondMs, millis([&] { ext.headerClicked(mc); }));  // descending
            ext.headerClicked(mc);                                                 // none
        }
        std::printf("%-24s %10.1f %6.1f ms %6.1f ms %6.1f ms %6.1f ms   (%d values, %d rows pass)\n",
                    k.what, tagMs, popupMs, applyOnly, clearOnly, sortMs, values, shown);
        const std::string what = std::string("grid extension, ") + k.what + ": ";
        benchrows::row(what + "popup / tag", popupMs, tagMs, "<= 2");
        benchrows::row(what + "apply / tag", applyOnly, tagMs, "<= 2");
        benchrows::row(what + "clear / tag", clearOnly, tagMs, "<= 2");
        benchrows::row(what + "header-click sort / tag", sortMs, tagMs, "<= 2");
        // The limit holds only for the all-different column: if the first click took 400 ms, the
        // second may take 20 ms.
        benchrows::row(what + "second header click (descending) / the first", secondMs, sortMs,
                       k.allDistinct ? "<= 0.05" : "-");
        if (k.allDistinct) {  // a second for a million distinct texts, less for fewer rows
            // The allowance grows with the rows: 250,000 rows give 250 ms. Writing 1000.0 keeps
            // the product out of int arithmetic.
            benchrows::row(what + "popup (ms) / 1000 ms per million rows", popupMs,
                           1000.0 * rows / 1e6, "<= 1");
            // The yardstick also gets the better of two runs, as the measured side keeps its
            // fastest of three. It takes the cursor's field, not the model column the clicks use.
            const double yard = std::min(qtKeysMadeAndSorted(c, field), qtKeysMadeAndSorted(c, field));
            benchrows::row(what + "popup / Qt's sort keys made and std::sort-ed", popupMs, yard,
                           "<= 0.5");
            benchrows::row(what + "header-click sort / Qt's sort keys made and std::sort-ed",
                           sortMs, yard, "<= 0.6");
        }
    }

    // Scrolling to the end: what the view asks for.
    settle();
    // Emptied after settle(), so painting left over from the cases above is not counted as
    // scrolling.
    model.calls = 0;
    model.rows.clear();
    QScrollBar *bar = view.verticalScrollBar();
    constexpr int kSteps = 50;
    for (int step = 1; step <= kSteps; ++step) {
        // Widened before multiplying: at step 50 an int would overflow once the bar's maximum
        // passed 42,949,672. A maximum of 999,980 puts step 25 at 499,990.
        bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * step / kSteps));
        // repaint() paints at once, whereas update() could merge several steps into one painting
        // and hide what they ask for.
        view.viewport()->repaint();
    }
    view.scrollToBottom();
    view.viewport()->repaint();
    settle();
    // The max guards against dividing by a row height of 0, and the added row stands for one cut
    // off at the edge: 600 pixels at 30 a row give 21. Fifty such screens come to about 1,050
    // rows, the scale to read the printed row count against.
    const int perScreen = view.viewport()->height() / std::max(1, view.rowHeight(0)) + 1;
    std::printf("scrolling to the end in %d steps: %ld data() calls for %zu rows (about %d rows "
                "a screen, %d columns); last row asked: %s\n",
                kSteps, model.calls, model.rows.size(), perScreen, model.columnCount(),
                model.rows.count(c.count() - 1) ? "yes" : "no");
    return 0;
}
