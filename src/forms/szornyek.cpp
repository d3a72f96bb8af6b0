/*
 * Shows the monster chart in a grid and narrows it by a name search. Opening loads the table
 * through the game table manager, binds the grid to its cursor and then applies the member's
 * rights; closing hands the table back to the same manager. The search sets a filter on that
 * cursor instead of copying rows, so the grid and the search work on the same data.
 */
#include "forms/szornyek.h"

#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <string>

namespace tez {

namespace {

constexpr const char *kCursor = "cTMONSTERCHART";

tgame_tables &game() { return *globals().catgame_tables; }

} // namespace

szornyek::szornyek(QWidget *parent)
    : GameScreen(QStringLiteral("szornyek"), QStringLiteral("Szörnyek"),
                 QStringLiteral("monster_angry.png"), parent) {
    resize(1000, 600);
    gSzornyek = new mygrid(this);
    gSzornyek->setObjectName(QStringLiteral("gSzornyek"));
    gSzornyek->setWordWrap(false);
    Label2 = new mylabel(QStringLiteral("Keresés névre:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtKereses = new mytextbox(this);
    txtKereses->setObjectName(QStringLiteral("txtKereses"));
    txtKereses->setVisibleLength(30);
    Label2->setBuddy(txtKereses);
    cmdBezaras = closeButton();

    auto *search = new QHBoxLayout;
    search->addWidget(Label2);
    search->addWidget(txtKereses);
    search->addStretch();
    search->addWidget(cmdBezaras);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header());
    layout->addWidget(gSzornyek, 1);
    layout->addLayout(search);

    // Only Enter searches, not every key typed.
    connect(txtKereses, &QLineEdit::returnPressed, this, &szornyek::kereses);
    tabChain({gSzornyek, txtKereses, cmdBezaras});
}

bool szornyek::openSteps() {
    loadszornyek();
    setupGridExtension(gSzornyek);
    if (globals().alk_jog < 4)
        gSzornyek->setReadOnly(true);
    gSzornyek->setFocus();
    return true;
}

void szornyek::loadszornyek() {
    game().open_TMONSTERCHART();
    // Without the cursor the grid stays unbound, yet the screen still opens, since openSteps
    // returns true either way.
    if (cursor::Cursor *c = cursors().find(kCursor)) {
        cursor::CursorModel *m = gSzornyek->bind(c);
        m->setColumnReadOnly(0, true);  // wID names the monster kind
        m->setWidth(1, 170);  // the names whole
        m->setWidth(2, 120);
        widenToCaptions(*gSzornyek);
    }
}

void szornyek::kereses() {
    // Kept even when no cursor is open, so `filter` tells the last text searched, not the filter
    // in force.
    filter = txtKereses->text().trimmed();
    cursor::Cursor *c = cursors().find(kCursor);
    if (!c)
        return;
    // The search replaces any filter, the grid's column conditions included.
    if (filter.isEmpty()) {
        c->clearFilter();
    } else {
        // The column number and the text are captured by value, because the cursor uses the filter
        // after this call has returned. A search for "ork" finds "Nagy ork" but not "Ork".
        const int col = c->requireColumn("szName");
        // Compared as stored: the same letters in the same case, anywhere in the name.
        c->setFilter([col, needle = filter.toStdString()](const cursor::Cursor &cur, int r) {
            return cur.textValue(r, col).find(needle) != std::string_view::npos;
        });
    }
    gSzornyek->viewport()->update();
}

void szornyek::closeSteps() { game().close_TMONSTERCHART(); }

} // namespace tez
