/*
 * Lists the recorded errors, one line per distinct message, and lets the operator empty the table
 * behind them. Opening checks the access level before any query runs, then load() fills a named
 * cursor and binds the read-only grid to it. Clearing the table runs the same load() again, so the
 * grid follows what the table then holds.
 */
#include "forms/hibak.h"

#include "classes/catables.h"
#include "classes/globals.h"
#include "controls/mycontrols.h"
#include "platform/ado/connection.h"
#include "platform/cursor/registry.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tez {

namespace {

catables *tool() { return globals().catables.get(); }

// "truncate table bug" in the tool database's dialect.
QString truncateBug() {
    if (globals().poconn)
        return QString::fromStdString(globals().poconn->dialect().text(ado::Statement::TruncateBug));
    return QStringLiteral("truncate table bug");
}

} // namespace

// Rows with the same megjegyzes collapse into one: two rows counting 2 and 3 show as a single line
// with Szamlalo 5 and the greater verzio.
const char *const hibak::kQuery =
    "SELECT sum(szamlalo) as Szamlalo, max(verzio) as Verzio, megjegyzes as Hiba FROM bug "
    "group by megjegyzes";
const char *const hibak::kCursor = "bugs";

std::unique_ptr<hibak> hibak::create(QWidget *parent) { return make<hibak>(parent); }

hibak::hibak(QWidget *parent)
    : Screen(QStringLiteral("hibak"), QStringLiteral("Hibák"), Frame::Resizable, parent) {
    resize(800, 500);

    g = new mygrid(this);
    g->setObjectName(QStringLiteral("g"));
    g->setReadOnly(true);
    cmdHibakTorlese = new mycommandbutton(QStringLiteral("Hibák törlése"), this);
    cmdHibakTorlese->setObjectName(QStringLiteral("cmdHibakTorlese"));
    cmdHibakTorlese->setAutoDefault(false);
    cmdBezaras = closeButton();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdHibakTorlese);
    buttons->addStretch();
    buttons->addWidget(cmdBezaras);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(g);
    layout->addLayout(buttons);

    connect(cmdHibakTorlese, &QPushButton::clicked, this, &hibak::torles);
}

bool hibak::opening() {
    if (refusedBelow(kRequiredLevel))
        return false;
    load();
    g->setFocus();
    return true;
}

void hibak::load() {
    catables *m = tool();
    if (!m || !m->sql_query_to_cursor(QString::fromLatin1(kQuery), QString::fromLatin1(kCursor))) {
        // After a failed query the grid lets go of its old cursor instead of showing rows that may
        // no longer be valid.
        if (g->model())
            g->bind(nullptr);
        return;
    }
    cursor::Cursor *c = cursor::registry().find(kCursor);
    if (!c)
        return;
    cursor::CursorModel *model = g->bind(c);
    g->resizeColumnsToContents();
    c->goTop();
    // An empty table has no cell 0,0 to select.
    if (model->rowCount() > 0 && model->columnCount() > 0)
        g->setCurrentIndex(model->index(0, 0));
}

void hibak::torles() {
    catables *m = tool();
    if (m && m->execute_sql_command(truncateBug()))
        load();  // what the table holds now
}

void hibak::closing() {
    // The grid is unbound before the cursor is closed, so it never shows a closed one.
    g->bind(nullptr);
    if (catables *m = tool())
        m->close_table(QString::fromLatin1(kCursor));
}

} // namespace tez
