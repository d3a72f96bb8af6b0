// The chat log over a day of a million log rows on the embedded default:
//   - today's log read into the query cursor `chat` (the result streams into the cursor),
//     its time and the memory it takes at its peak, beside the former way of holding the
//     whole result as a recordset of cells first;
//   - the grid bound to the cursor and its columns fitted (a bounded sample of rows), beside
//     the same over a thousand rows;
//   - the whole opening of the screen.
//     bench_chat [rows]     (1000000 by default)
#include "common/rows.h"
#include "common/timing.h"

#include "classes/catables.h"
#include "classes/errors.h"
#include "classes/game_statements.h"
#include "classes/globals.h"
#include "controls/mycontrols.h"
#include "controls/mytoolbar.h"
#include "embedded/demo.h"
#include "embedded/standins.h"
#include "forms/chat.h"
#include "forms/fitcolumns.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace tez;

namespace {

long statusKb(const char *field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// Runs `work` in a child process and gives its peak memory above what it started with (MB)
// and its time (ms).
template <class F> std::pair<double, double> inChild(F &&work) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return {-1, -1};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again here
        const long base = statusKb("VmRSS");
        const double ms = benchtiming::millis(work);
        const double peak = double(statusKb("VmHWM") - base) / 1024.0;
        const double out[2] = {peak, ms};
        if (write(pipeFd[1], out, sizeof out) != sizeof out) _exit(1);
        _exit(0);
    }
    close(pipeFd[1]);
    double in[2] = {-1, -1};
    if (read(pipeFd[0], in, sizeof in) != sizeof in) in[0] = in[1] = -1;
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {in[0], in[1]};
}

std::string today() {
    const DateTime::Parts p = DateTime::now().parts();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.year, p.month, p.day);
    return buf;
}

void fillDay(ado::Connection &tool, const std::string &table, long rows) {
    tool.execute("DELETE FROM TLOG0." + table);
    tool.execute("INSERT INTO TLOG0." + table +
                     " (dDate, bType, szSender, szTarget, szMessage) "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                     "SELECT datetime('now', 'start of day', '+' || (i % 86400) || ' seconds'), "
                     "i % 4, 'Küldő ' || (i % 997), CASE WHEN i % 5 = 0 THEN 'Címzett' ELSE '' END, "
                     "'Üzenet a chaten, sorszáma ' || i FROM n",
                 {Cell(std::int64_t(rows))});
}

// The former way: the whole result as a recordset of cells, then the cursor from it.
void loadThroughRecordset(const std::string &sql) {
    ado::Command cmd(*globals().poconn, sql);
    ado::Recordset rs = cmd.query();
    cursor::Cursor &c = cursors().open("chat_rs", rs.columns());
    c.beginLoad(rs.rowCount());
    for (auto &row : rs.rows()) c.loadRow(row.data());
    c.endLoad();
}

struct GridFigures {
    double bind, fit;
};

GridFigures gridOver(cursor::Cursor &c) {
    GridFigures f{};
    mygrid g;
    g.resize(900, 500);
    f.bind = benchtiming::millis([&] { g.bind(&c); });
    f.fit = benchtiming::millis([&] { fitColumnsToContents(g, 20); });
    return f;
}

} // namespace

int main(int argc, char **argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir dir;
    const embedded::DemoFiles files = embedded::buildDemo(dir.path()).files;
    qputenv("TEZDESK_HOME", QFile::encodeName(dir.path()));
    resetGlobals();
    setErrorHandler([](const ErrorInfo &) { return Reaction::CarryOn; });
    createTableManagers();
    globals().poconn->open(embedded::toolConnectionString(files));
    globals().poconntgame->open(embedded::connectionString(files, embedded::Catalog::TGame));
    globals().poconntglobal->open(embedded::connectionString(files, embedded::Catalog::TGlobal));
    embedded::registerStandIns(*globals().poconn, catalog::Database::Tool);
    globals().alk_kod = 1;
    globals().alk_jog = 5;
    globals().kulcs_rendben = true;

    ado::Connection &tool = *globals().poconn;
    const std::string table = "\"TCHATLOG_" + today() + "\"";
    const std::string todaySql = gameStatement(tool, GameStatement::ChatLogToday);
    std::printf("chat log of today, %ld rows\n", rows);
    const double fill = benchtiming::millis([&] { fillDay(tool, table, rows); });
    std::printf("  filling the day (not the program's):          %9.0f ms\n", fill);

    const auto streamed = inChild([&] {
        if (!globals().catables->sql_query_to_cursor(QString::fromStdString(todaySql), "chat"))
            std::_Exit(2);
    });
    std::printf("  sql_query_to_cursor, streamed into the cursor: %9.0f ms, peak +%7.1f MB\n",
                streamed.second, streamed.first);
    const auto gathered = inChild([&] { loadThroughRecordset(todaySql); });
    std::printf("  the same through a whole recordset first:      %9.0f ms, peak +%7.1f MB\n",
                gathered.second, gathered.first);

    QApplication app(argc, argv);
    create_toolbar();
    globals().catables->sql_query_to_cursor(QString::fromStdString(todaySql), "chat");
    const GridFigures big = gridOver(*cursors().find("chat"));
    globals().catables->close_table("chat");

    fillDay(tool, table, 1000);
    globals().catables->sql_query_to_cursor(QString::fromStdString(todaySql), "chat");
    const GridFigures small = gridOver(*cursors().find("chat"));
    globals().catables->close_table("chat");
    std::printf("  grid bound (lazy):            %ld rows %7.1f ms, 1000 rows %7.1f ms\n", rows,
                big.bind, small.bind);
    std::printf("  columns fitted (at most %d rows read): %ld rows %7.1f ms, 1000 rows %7.1f ms\n",
                kFitSampleRows, rows, big.fit, small.fit);

    fillDay(tool, table, rows);
    // The screen's opening against the day's query into the cursor, in this process, the two
    // taking turns at going first: the median of the pairs' ratios.
    auto openScreen = [&] {
        std::unique_ptr<chat> s;
        const double ms = benchtiming::millis([&] { s = chat::create(nullptr); });
        if (!s) std::_Exit(3);
        return ms;
    };
    auto query = [&] {
        const double ms = benchtiming::millis([&] {
            if (!globals().catables->sql_query_to_cursor(QString::fromStdString(todaySql), "chat"))
                std::_Exit(2);
        });
        globals().catables->close_table("chat");
        return ms;
    };
    openScreen(), query();  // the page cache and the allocator warm
    const benchtiming::Paired p = benchtiming::paired(5, openScreen, query);
    const double open = p.a;
    std::printf("  the screen's whole opening over %ld rows:     %9.0f ms\n", rows, open);
    benchrows::row("chat: opening over the day / the day's query streamed into the cursor "
                   "(median of 5 alternated pairs)",
                   p.a, p.b, p.ratio, "-");
    benchrows::row("chat: peak memory of the query, streamed / through a recordset (MB)",
                   streamed.first, gathered.first, "-");
    dispose_toolbar();
    resetGlobals();
    return 0;
}
