// The monster chart screen over a 100,000-row TMONSTERCHART in SQLite:
//  - opening the screen (the chart loaded through catgame_tables, indexed, bound to the grid,
//    the grid extension set up) against loading the same rows through the table class alone;
//  - the name search against one full filter pass of the cursor over the same rows.
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another. Run by hand:
//   build/bench/forms/bench_szornyek [rows]
#include "common/rows.h"
#include "common/timing.h"
#include "classes/caclasses.h"
#include "classes/catalog.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "controls/mytoolbar.h"
#include "forms/szornyek.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "support/scriptedport.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>

using namespace tez;
using benchtiming::best;

namespace {

void check(int rc, sqlite3 *db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

const char *const kWords[] = {"Erdei", "Barlangi", "Goblin", "Mocsári", "Csontváz", "Vámpír",
                              "Élőhalott", "Árnyék", "Sárkány", "Jég", "Tűz", "Kő"};
const char *const kKinds[] = {"farkas", "medve", "íjász", "sámán", "troll", "pók", "harcos",
                              "denevér", "gólem", "lovag", "mágus", "fióka"};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    // The grid extension's remembered layout goes to the temporary folder, not the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const catalog::TableInfo &t = *catalog::find(catalog::Database::TGame, "TMONSTERCHART");
    const auto &cols = t.columns();
    const std::string file = dir.filePath("tgame.db").toStdString();

    sqlite3 *db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db);
    std::string ddl = "CREATE TABLE TMONSTERCHART (", marks;
    for (size_t i = 0; i < cols.size(); ++i) {
        const char *type = cols[i].type == CellType::Text ? "varchar(50)"
                           : cols[i].type == CellType::Double ? "float" : "int";
        ddl += (i ? ", " : "") + cols[i].name + " " + type;
        marks += i ? ", ?" : "?";
    }
    check(sqlite3_exec(db, (ddl + ")").c_str(), nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *ins = nullptr;
    check(sqlite3_prepare_v2(db, ("INSERT INTO TMONSTERCHART VALUES (" + marks + ")").c_str(), -1,
                             &ins, nullptr), db);
    std::mt19937 rng(7);
    for (int r = 0; r < rows; ++r) {
        for (size_t k = 0; k < cols.size(); ++k) {
            const int at = int(k + 1);
            if (k == 0) {
                sqlite3_bind_int(ins, at, r + 1);
            } else if (cols[k].type == CellType::Text) {
                const std::string name = std::string(kWords[rng() % std::size(kWords)]) + " " +
                                         kKinds[rng() % std::size(kKinds)] + " " + std::to_string(r);
                sqlite3_bind_text(ins, at, name.c_str(), -1, SQLITE_TRANSIENT);
            } else if (cols[k].type == CellType::Double) {
                sqlite3_bind_double(ins, at, 0.5 + double(rng() % 40) / 10.0);
            } else {
                sqlite3_bind_int(ins, at, int(rng() % 1000));
            }
        }
        check(sqlite3_step(ins), db);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);

    resetGlobals();
    globals().poconntgame->open("Provider=SQLite;Data Source=" + file);
    createTableManagers();
    ui::ScriptedPort port;
    ui::PortScope scope(port);
    create_toolbar();
    globals().alk_jog = 5;

    // The table class alone: the statement into the typed cursor.
    const double classMs = best(3, [&] {
        std::unique_ptr<TableClass> obj = ClassModules::create("caTMONSTERCHART");
        if (!obj || !obj->cursor() || obj->cursor()->count() != rows) std::exit(1);
        cursors().close("cTMONSTERCHART");
    });

    // Opening the screen: load, index, bind, grid extension.
    std::unique_ptr<szornyek> screen;
    const double openMs = best(3, [&] {
        screen.reset();
        screen = szornyek::create();
        if (!screen || screen->gSzornyek->model()->rowCount() != rows) std::exit(1);
    });

    // One full filter pass: a predicate that reads the name of every row.
    cursor::Cursor &c = *cursors().find("cTMONSTERCHART");
    const int name = c.requireColumn("szName");
    long long kept = 0;
    const double passMs = best(15, [&] {
        c.setFilter([name](const cursor::Cursor &cur, int r) { return !cur.textValue(r, name).empty(); });
        kept += c.count();
    });
    c.clearFilter();
    // The name search as Enter runs it: a text in the middle of the names.
    int found = 0;
    const double searchMs = best(15, [&] {
        screen->txtKereses->setText(QStringLiteral("  Sárkány lovag "));
        screen->kereses();
        found = c.count();
    });
    screen.reset();

    std::printf("szornyek over %d monsters (%d found by the search)\n", rows, found);
    benchrows::row("szornyek: opening (load + bind) / table class load", openMs, classMs, "<= 1.5");
    benchrows::row("szornyek: name search / one full filter pass", searchMs, passMs, "<= 2");
    dispose_toolbar();
    return kept > 0 ? 0 : 1;
}
