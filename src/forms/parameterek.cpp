/*
 * Loads seven server tables into grids and starts or stops the services from two buttons. kTables
 * drives the grids: the constructor makes one grid and label for each entry, openSteps loads each
 * table, binds its cursor to the grid of the same index and applies the access level, and
 * closeSteps closes every table through the manager that opened it. Only the index ties kTables to
 * the constructor's arrays and to grids(), so a new order has to be made in all of them.
 * runService works apart from the grids.
 */
#include "forms/parameterek.h"

#include "classes/catables.h"
#include "classes/cutils.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "controls/mycontrols.h"
#include "forms/fitcolumns.h"
#include "platform/ado/connection.h"
#include "platform/ado/dialect.h"
#include "platform/cursor/cursormodel.h"
#include "platform/cursor/registry.h"
#include "platform/ui/ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tez {

namespace {

enum class Db { TGame, TGlobal };

// The seven tables in the order they are opened, bound and closed.
struct Table {
    Db db;
    const char *table;
    // Handed to openTable as it stands, so the text carries the word "where" itself; null gives an
    // empty TextArg.
    const char *where;     // the WHERE text of the load, or none
    const char *label;
    // Counted from 0 with hidden columns included, so 5 is the sixth column.
    int password;          // the grid column of the password, or -1
    bool editableBelow5;   // the battle times: editable at every level
};

// openSteps picks out entries 0 and 1 by position and shapes them as charts, so these two must
// stay first.
const Table kTables[7] = {
    {Db::TGame, "TITEMGRADECHART", nullptr, "Fejlesztési esélyek", -1, false},
    {Db::TGame, "TLEVELCHART", "where blevel<=99", "Fejlődés", -1, false},
    {Db::TGlobal, "TGROUP", "where bGroupID<>0", "TGroup", 5, false},
    {Db::TGlobal, "TIPADDR", "where bActive=1", "TIPAddr", -1, false},
    {Db::TGlobal, "TMACHINE", "where bMachineID>0", "TMachine", -1, false},
    {Db::TGlobal, "TMANAGER", nullptr, "TManager", 1, false},
    {Db::TGame, "TBATTLETIMECHART", nullptr, "TBattleTimeChart", -1, true},
};

// Dereferences the manager without a test: both must exist in globals() from the opening of the
// screen to its closing.
TableManager &managerOf(Db db) {
    Globals &g = globals();
    if (db == Db::TGame)
        return *g.catgame_tables;
    return *g.catglobal_tables;
}

// The level column "Szint", read-only; `shown` the one other column shown with its caption
// (`width` pixels wide when given); every other column hidden.
void shapeChart(mygrid &g, int shown, const QString &caption, int width = 0) {
    cursor::CursorModel *m = g.cursorModel();
    if (!m)
        return;
    // With shown = 2 and four columns, columns 0 and 2 stay visible while 1 and 3 are hidden.
    for (int c = 0; c < m->gridColumnCount(); ++c)
        m->setHidden(c, c != 0 && c != shown);
    m->setCaption(0, QStringLiteral("Szint"));
    m->setColumnReadOnly(0, true);
    m->setCaption(shown, caption);
    if (width > 0)
        m->setWidth(shown, width);
}

// Wide enough to show its columns whole, as far as that stays within a part of the window.
void widenToColumns(mygrid &g) {
    // The sum starts with both frame edges, the row header and room for a scroll bar, then adds
    // the visible columns. With 2 + 20 + 16 pixels and columns of 64 and 100 the minimum is 202; a
    // sum of 900 is held to 640, and the layout may still give the grid more.
    constexpr int kMostPixels = 640;
    int w = 2 * g.frameWidth() + g.verticalHeader()->sizeHint().width() +
            g.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QHeaderView *h = g.horizontalHeader();
    for (int c = 0; c < h->count(); ++c)
        if (!h->isSectionHidden(c)) w += h->sectionSize(c);
    g.setMinimumWidth(std::min(w, kMostPixels));
}

struct Service {
    const char *question;
    const char *notice;
    const char *done;
    // Holds the kind of statement, not its SQL; runService gets the text from the connection's
    // dialect.
    ado::Statement statement;
};

const Service kStart = {"Biztos el akarod indítani a szolgáltatásokat?",
                        "A szolgáltatások indítása folyamatban",
                        "A szolgáltatások indítása megtörtént.", ado::Statement::StartServices};
const Service kStop = {"Biztos le akarod állítani a szolgáltatásokat?",
                       "A szolgáltatások leállítása folyamatban",
                       "A szolgáltatások leállítása megtörtént.", ado::Statement::StopServices};

} // namespace

parameterek::parameterek(QWidget *parent)
    : GameScreen(QStringLiteral("parameterek"), QStringLiteral("Játék paramétereinek beállítása"),
                 QStringLiteral("parameterek.png"), parent) {
    const char *names[7] = {"gFejlesztes", "gFejlodes", "gTGroup", "gIPAddr",
                            "gMachine",    "gManager",  "gBattle"};
    // Addresses of the members, so that the loop can store each new grid in its own field.
    mygrid **made[7] = {&gFejlesztes, &gFejlodes, &gTGroup, &gIPAddr,
                         &gMachine,    &gManager,  &gBattle};
    QVBoxLayout *boxes[7];
    for (int i = 0; i < 7; ++i) {
        *made[i] = new mygrid(this);
        (*made[i])->setObjectName(QString::fromLatin1(names[i]));
        labels[std::size_t(i)] = new mylabel(QString::fromUtf8(kTables[i].label), this);
        // The numbers start at 2: index 0 becomes Label2 and index 6 becomes Label8.
        labels[std::size_t(i)]->setObjectName(QStringLiteral("Label%1").arg(i + 2));
        labels[std::size_t(i)]->setBuddy(*made[i]);
        boxes[i] = new QVBoxLayout;
        boxes[i]->addWidget(labels[std::size_t(i)]);
        boxes[i]->addWidget(*made[i], 1);
    }

    cmdStart = button("cmdStart", QStringLiteral("Szolgáltatások indítása"));
    cmdStop = button("cmdStop", QStringLiteral("Szolgáltatások leállítása"));
    cmdBezaras = closeButton();

    // The narrow tables side by side on top, the server groups across the whole width, the
    // managers beside the battle times below.
    auto *grid = new QGridLayout;
    grid->addLayout(boxes[0], 0, 0);
    grid->addLayout(boxes[1], 0, 1);
    grid->addLayout(boxes[3], 0, 2);
    grid->addLayout(boxes[4], 0, 3);
    // Entry 2 leaves the table order here to span all four columns, which is why the top row takes
    // boxes 0, 1, 3 and 4.
    grid->addLayout(boxes[2], 1, 0, 1, 4);
    grid->addLayout(boxes[5], 2, 0, 1, 2);
    grid->addLayout(boxes[6], 2, 2, 1, 2);
    grid->setRowStretch(0, 3);
    grid->setRowStretch(1, 2);
    grid->setRowStretch(2, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdStop);
    buttons->addStretch(1);
    buttons->addWidget(cmdBezaras);

    auto *l = new QVBoxLayout(this);
    l->addLayout(header());
    l->addLayout(grid, 1);
    l->addLayout(buttons);
    resize(1280, 820);

    // Tab follows the table order, not the layout: gTGroup comes before gIPAddr although it stands
    // a row lower.
    tabChain({gFejlesztes, gFejlodes, gTGroup, gIPAddr, gMachine, gManager, gBattle, cmdStart,
              cmdStop, cmdBezaras});

    connect(cmdStart, &QPushButton::clicked, this, [this] { runService(true); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { runService(false); });
}

bool parameterek::openSteps() {
    const int level = globals().alk_jog;
    const std::array<mygrid *, 7> gs = grids();
    for (std::size_t i = 0; i < gs.size(); ++i) {
        const Table &t = kTables[i];
        TableManager &m = managerOf(t.db);
        m.openTable(t.table, t.where ? TextArg(t.where) : TextArg());
        mygrid &g = *gs[i];
        // The cursor is looked up by "c" plus the table's name, such as cTGROUP, so the lookup has
        // to follow openTable.
        g.bind(cursors().find(std::string("c") + t.table));
        cursor::CursorModel *model = g.cursorModel();
        if (!model)
            continue;
        if (i == 0)
            shapeChart(g, 2, QStringLiteral("Esély (%)"));  // bGrade, dwMoney hidden
        else if (i == 1)
            shapeChart(g, 1, QStringLiteral("Tapasztalat"),
                       columnWidth(QStringLiteral("Tapasztalat"), 64));
        // Done before the widths are measured, so a hidden password column takes no room. At level
        // 4 the column is masked and the grid is still read-only; at level 5 it is masked and can
        // be edited.
        if (t.password >= 0) {
            if (level < 4)
                model->setHidden(t.password, true);
            else
                model->setPasswordMask(t.password, true);
        }
        // The two charts got their columns from shapeChart; the other grids are fitted to the
        // loaded contents, so the rows must be there first.
        if (i >= 2)
            fitColumnsToContents(g);
        // Reads the final column sizes, so it comes after all hiding and fitting.
        widenToColumns(g);
        if (level < 5 && !t.editableBelow5)
            g.setReadOnly(true);
    }
    return true;
}

void parameterek::closeSteps() {
    for (const Table &t : kTables)
        managerOf(t.db).closeTable(t.table);
}

// Both buttons share this path and differ only in the Service entry. A refused question leaves
// before anything is sent.
void parameterek::runService(bool start) {
    const Service &s = start ? kStart : kStop;
    if (!ask(QString::fromUtf8(s.question)))
        return;
    // The latest moment the call can end: the press plus the time-out.
    const DateTime until{DateTime::now().ms + qint64(kServiceTimeoutSeconds) * 1000};
    // A press at 10:00:00 gives 10:05:00, from 300 seconds times 1000 milliseconds. The "5 perc"
    // is fixed text and has to be changed together with kServiceTimeoutSeconds.
    const QString notice = QString::fromUtf8(s.notice) + QStringLiteral(" (max 5 perc: ") +
                           cutils::ToString(Cell(until)).value_or(QString()) +
                           QStringLiteral(")...");
    bool ran = false;
    {
        // Lives only in this block, so the notice ends before the completion message comes up.
        ui::WaitNotice wait(notice);
        catables &m = *globals().catables;
        ran = m.execute_sql_command(
            QString::fromStdString(globals().poconn->dialect().text(s.statement)),
            kServiceTimeoutSeconds);
    }
    // A call that failed or timed out has shown its error: it did not happen.
    if (ran)
        inform(QString::fromUtf8(s.done));
}

} // namespace tez
