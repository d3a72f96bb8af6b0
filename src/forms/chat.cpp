/*
 * Shows the chat log of one day in a read-only grid, today's at first. `fillDays` builds the list
 * of days from the names of the log tables. A choice travels through two hidden controls:
 * `dayChosen` writes the day into `txtDatum` and clicks `cmdSzures`, which runs `loadDay`. Both
 * ways of loading fill the same cursor and end in `showLog`, so the old cursor must be unbound and
 * closed before a new day is read. Closing the screen closes every cursor in the shared set.
 */
#include "forms/chat.h"

#include "classes/catables.h"
#include "classes/catalog.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "controls/mycontrols.h"
#include "forms/fitcolumns.h"
#include "platform/ado/connection.h"
#include "platform/ado/dialect.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace tez {

const QString chat::kDayUnavailable = QStringLiteral("A kért dátum naplója nem érhető el!");

namespace {

const QString kDays = QStringLiteral("datumok");
const QString kLog = QStringLiteral("chat");

const std::string &statementText(ado::Statement s) {
    return globals().poconn->dialect().text(s);
}

// Closes a cursor through the manager whose table it holds (so that a pending row is
// committed and the manager's flag and handle are reset); a cursor of no table (a query)
// through close_table. Errors are ignored.
void closeThroughOwner(const std::string &name) {
    Globals &g = globals();
    // A table's cursor is named "c" plus the table name, so "cusers" is looked up as "users". A
    // name without that letter goes straight to the fallback below.
    if (name.size() > 1 && (name[0] == 'c' || name[0] == 'C')) {
        const std::string table = name.substr(1);
        // The shared names (TITEMCHART, TMONSTERCHART) hold the TGame tables.
        const std::pair<catalog::Database, TableManager *> owners[] = {
            {catalog::Database::TGame, g.catgame_tables.get()},
            {catalog::Database::TGlobal, g.catglobal_tables.get()},
            {catalog::Database::Tool, g.catables.get()},
        };
        // Managers that are missing or whose catalog lacks the table are passed over. As one table
        // name may belong to two databases, the next manager is tried if the cursor is still open
        // after the attempt.
        for (const auto &[db, manager] : owners) {
            if (!manager || !catalog::find(db, table))
                continue;
            try {
                manager->closeTable(table);
            } catch (...) {
            }
            if (!cursors().isOpen(name))
                return;
        }
    }
    if (g.catables) {
        g.catables->close_table(QString::fromStdString(name));
        return;
    }
    // Reached only without a tool manager; the cursor is then closed directly in the shared set.
    try {
        cursors().close(name);
    } catch (...) {
    }
}

// Every cursor still open in the shared set, whoever opened it, in the order they were
// opened.
void closeEveryCursor() {
    // The names are copied first because closing changes the set being walked. Each is checked
    // again before its turn, as closing one cursor may have closed another.
    std::vector<std::string> names;
    for (cursor::Cursor *c : cursors().cursors())
        names.push_back(c->name());
    for (const std::string &n : names)
        if (cursors().isOpen(n))
            closeThroughOwner(n);
}

} // namespace

// Takes eight characters from index 9, so "ABCDEFGH_20240131" gives "20240131". Leading blanks are
// removed first because they would shift that index. A name of nine characters or fewer gives an
// empty string.
QString chat::dayOfTable(const QString &tableName) {
    QString t = tableName;
    while (!t.isEmpty() && t.front() == QLatin1Char(' '))
        t.remove(0, 1);
    while (!t.isEmpty() && t.back() == QLatin1Char(' '))
        t.chop(1);
    return t.mid(9, 8);
}

chat::chat(QWidget *parent)
    : GameScreen(QStringLiteral("chat"), QStringLiteral("Chat"), QStringLiteral("chat.png"),
                 parent) {
    Label2 = new mylabel(QStringLiteral("Dátum:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    lst = new mycombobox(this);
    lst->setObjectName(QStringLiteral("lst"));
    lst->setEditable(false);
    lst->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lst->setMinimumContentsLength(10);
    Label2->setBuddy(lst);

    txtDatum = new mytextbox(this);
    txtDatum->setObjectName(QStringLiteral("txtDatum"));
    txtDatum->setMaxLength(8);
    // The validator restricts typing only; text set by the program is held just to the maximum
    // length of 8.
    txtDatum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), txtDatum));
    txtDatum->setVisible(false);
    cmdSzures = button("cmdSzures", QString());
    cmdSzures->setVisible(false);

    g = new mygrid(this);
    g->setObjectName(QStringLiteral("g"));
    g->setReadOnly(true);
    cmdBezaras = closeButton();

    auto *day = new QHBoxLayout;
    day->addWidget(Label2);
    day->addWidget(lst);
    day->addStretch(1);
    day->addWidget(txtDatum);
    day->addWidget(cmdSzures);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdBezaras);

    auto *l = new QVBoxLayout(this);
    l->addLayout(header());
    l->addLayout(day);
    l->addWidget(g, 1);
    l->addLayout(bottom);
    resize(900, 600);

    // The hidden field and button are left out of the tab order.
    tabChain({lst, g, cmdBezaras});

    // `activated` fires only for the user's own choice, so filling the list loads nothing, and
    // choosing the same day again reloads it.
    connect(lst, &QComboBox::activated, this, &chat::dayChosen);
    connect(cmdSzures, &QPushButton::clicked, this, &chat::loadDay);
}

bool chat::admitted() { return !refusedBelow(4); }

bool chat::openSteps() {
    // `globals().catables` and `globals().poconn` must be set before this runs.
    catables &m = *globals().catables;
    fillDays();

    // Zero-padded to the form used in the day list: 7 March 2024 becomes "20240307".
    const DateTime::Parts today = DateTime::now().parts();
    txtDatum->setText(QStringLiteral("%1%2%3")
                          .arg(today.year, 4, 10, QLatin1Char('0'))
                          .arg(today.month, 2, 10, QLatin1Char('0'))
                          .arg(today.day, 2, 10, QLatin1Char('0')));

    // A log that cannot be read has been told by the query routine: the grid stays empty.
    if (m.sql_query_to_cursor(QString::fromStdString(statementText(ado::Statement::ChatLogToday)),
                              kLog))
        showLog();
    setupGridExtension(g);
    return true;
}

void chat::fillDays() {
    catables &m = *globals().catables;
    if (!m.sql_query_to_cursor(QString::fromStdString(statementText(ado::Statement::ChatLogTables)),
                               kDays))
        return;
    if (cursor::Cursor *c = cursors().find(kDays.toStdString())) {
        // A missing column or a null name adds an empty entry instead of stopping the fill.
        const int col = c->columnIndex("TABLE_NAME");
        for (int p = 0; p < c->count(); ++p) {
            const Cell name = col >= 0 ? c->value(c->recordAt(p), col) : Cell();
            lst->addItem(dayOfTable(QString::fromStdString(name.isNull() ? std::string() : name.toString())));
        }
    }
    // Adding the first item to an empty combo box makes it current; this undoes it, so no day
    // looks chosen while today's log is shown.
    lst->setCurrentIndex(-1);
    m.close_table(kDays);
}

void chat::dayChosen(int index) {
    if (index < 0)
        return;
    txtDatum->setText(lst->itemText(index));
    // `click` works on a hidden button as long as it is enabled.
    cmdSzures->click();
}

void chat::loadDay() {
    catables &m = *globals().catables;
    if (cursors().isOpen(kLog.toStdString())) {
        // The grid lets go of the cursor before it is closed, as its model reads from it.
        g->bind(nullptr);
        m.close_table(kLog);
    }
    const QString day = txtDatum->text();
    std::vector<ado::Parameter> params;
    // The day is passed as a parameter, not put into the statement text; its size of 8 matches the
    // field's maximum length.
    params.push_back({"@datum", ado::ParamType::VarChar, 8, Cell(day.toStdString())});
    if (m.sql_procedure_to_cursor(QString::fromStdString(statementText(ado::Statement::ChatLogOfDay)),
                                  kLog, std::move(params))) {
        showLog();
        return;
    }
    // The previous log is already closed by now, so the grid stays empty behind the message.
    ui::message(kDayUnavailable, ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("Hiba"));
}

void chat::showLog() {
    cursor::Cursor *c = cursors().find(kLog.toStdString());
    if (!c)
        return;
    g->bind(c);
    g->setReadOnly(true);
    // Needs the bound rows, since the widths come from their contents.
    fitColumnsToContents(*g, 20);
    c->goTop();
    g->setFocus();
    // An empty log has no cell (0, 0) to select.
    if (QAbstractItemModel *model = g->model(); model && model->rowCount() > 0 &&
                                                model->columnCount() > 0)
        g->setCurrentIndex(model->index(0, 0));
}

void chat::closeSteps() {
    // Closed by its full name first: `closeThroughOwner` would read "chat" as the cursor of a
    // table "hat" and search the catalogs for it.
    if (catables *m = globals().catables.get())
        m->close_table(kLog);
    closeEveryCursor();
}

} // namespace tez
