// The item catalogue's name search over a large catalogue (default 100,000 rows of the
// catalogue's 52 columns, Hungarian names, a quarter of them plain ASCII) against one full
// filter pass of the cursor engine over the same rows that reads each row's name and keeps
// the rows the search keeps (what the engine costs by itself: the predicate calls, the reads,
// the visible order); beside it, the engine's filter pass with the grid extension's text
// condition "contains" ignoring case on the same column, and a pass that looks for the text
// in the names as they are stored (bytes, case kept). Each is the fastest of seven runs.
// Run by hand:
//   build/bench/forms/bench_cuccok [rows]
#include "common/rows.h"
#include "common/timing.h"
#include "classes/catalog.h"
#include "controls/gridfilter.h"
#include "forms/cuccok.h"
#include "platform/cursor/cursor.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace tez;
using namespace tez::cursor;
using benchtiming::best;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const catalog::TableInfo *t = catalog::find(catalog::Database::TGame, "TITEMCHART");
    if (!t) return 1;
    Cursor c("cTITEMCHART", parseSchema(t->schema));
    const int nameCol = c.requireColumn("szNAME");
    const int typeCol = c.requireColumn("bType");

    const char *words[] = {"Rozsdás", "kard", "Acél", "Lángoló", "pallos", "Tölgyfa", "íj",
                           "Tünde", "hosszúíj", "Varázsló", "pálca", "Bölcsek", "botja", "Harci",
                           "fejsze", "Orgyilkos", "tőre", "Sárkányölő", "Bőr", "sisak", "Lánc",
                           "ing", "életerő-ital", "manaital", "Fejlesztő", "kő", "köpeny"};
    const char *ascii[] = {"Iron", "sword", "Long", "bow", "Magic", "staff", "Battle", "axe",
                           "Helmet", "Ring", "of", "power", "Potion", "Scroll", "stone"};
    std::mt19937 rng(7);
    std::vector<Cell> row(std::size_t(c.columnCount()));
    c.beginLoad(std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
        std::string name;
        const bool plain = r % 4 == 0;
        const int n = 2 + int(rng() % 3);
        for (int w = 0; w < n; ++w) {
            if (w) name += ' ';
            name += plain ? ascii[rng() % std::size(ascii)] : words[rng() % std::size(words)];
        }
        for (int k = 0; k < c.columnCount(); ++k) {
            const CellType type = c.column(k).type;
            row[std::size_t(k)] = type == CellType::Text     ? Cell(k == nameCol ? name : std::string())
                                  : type == CellType::Double ? Cell(double(rng() % 1000))
                                                             : Cell(std::int32_t(k == 0 ? r + 1 : int(rng() % 100)));
        }
        c.loadRow(row.data());
    }
    c.endLoad();

    std::printf("rows: %d\n", rows);
    const double intPass = best(7, [&] {
        c.setFilter([typeCol](const Cursor &cur, int rec) { return cur.intValue(rec, typeCol) > 50; });
    });
    std::printf("filter pass over an integer column: %.2f ms (%d rows kept)\n\n", intPass, c.count());
    std::printf("%-36s %7s %6s %9s %6s %13s %6s %10s\n", "search", "ms", "rows", "bare ms", "ratio",
                "contains ms", "ratio", "bytes ms");
    struct Search {
        const char *what;
        const char *text;
    };
    const Search searches[] = {{"name search \"kard\"", "kard"},
                               {"name search \"KARD\"", "KARD"},
                               {"name search \"életerő\"", "életerő"},
                               {"name search \"ÉLETERŐ\"", "ÉLETERŐ"},
                               {"name search \"sword\" (ASCII)", "sword"},
                               {"name search \"nincs ilyen\" (no row)", "nincs ilyen"}};
    for (const Search &s : searches) {
        const QString text = QString::fromUtf8(s.text);
        const std::string bytes = s.text;
        const double ms = best(7, [&] { c.setFilter(cuccok::nameFilter(c, text)); });
        const int found = c.count();
        std::vector<char> keep(std::size_t(c.recordCount()), 0);
        for (int p = 0; p < c.count(); ++p) keep[std::size_t(c.recordAt(p))] = 1;
        const double pass = best(7, [&] {
            c.setFilter([nameCol, &keep](const Cursor &cur, int rec) {
                return !cur.textValue(rec, nameCol).empty() && keep[std::size_t(rec)];
            });
        });
        const double stored = best(7, [&] {
            c.setFilter([nameCol, &bytes](const Cursor &cur, int rec) {
                return cur.textValue(rec, nameCol).find(bytes) != std::string_view::npos;
            });
        });
        gridfilter::ColumnFilter contains;
        contains.condition = gridfilter::Condition::Contains;
        contains.first = text;
        QString error;
        const auto test = gridfilter::compile(c, {nameCol, {}}, contains, &error);
        const double engine = best(7, [&] { c.setFilter(*test); });
        std::printf("%-36s %7.2f %6d %9.2f %6.2f %13.2f %6.2f %10.2f\n", s.what, ms, found, pass,
                    ms / pass, engine, ms / engine, stored);
        benchrows::row(std::string("cuccok: ") + s.what + " / one filter pass", ms, pass, "-");
    }
    c.clearFilter();
    return 0;
}
