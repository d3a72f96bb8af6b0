#include "forms/kereskedok.h"

#include "classes/globals.h"
#include "classes/screens.h"
#include "classes/tgame_tables.h"
#include "controls/cbitemclass.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "platform/value/error.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <limits>

namespace tez {

namespace {

constexpr const char *kCursor = "cTNPCITEMCHART";
constexpr const char *kCatalogue = "cTITEMCHART";
constexpr int kItemColumn = 1;  // dwItemID: where the focus goes after a re-read

tgame_tables &game() { return *globals().catgame_tables; }

} // namespace

const kereskedok::Merchant kereskedok::kMerchants[3] = {
    {"Valorian", 22217},
    {"Derion", 20846},
    {"Gor", 26012},
};
const QString kereskedok::kWhere = QStringLiteral("where wNpcID IN (22217,20846,26012)");

kereskedok::kereskedok(QWidget *parent)
    : GameScreen(QStringLiteral("kereskedok"), QStringLiteral("Kereskedők"),
                 QStringLiteral("1371030777_basket2.png"), parent) {
    resize(760, 540);
    g = new mygrid(this);
    g->setObjectName(QStringLiteral("g"));
    g->setWordWrap(false);
    ogNemzet = new myoptiongroup(this);
    ogNemzet->setObjectName(QStringLiteral("ogNemzet"));
    ogNemzet->setButtonCount(int(std::size(kMerchants)));
    for (int i = 0; i < int(std::size(kMerchants)); ++i)
        ogNemzet->button(i)->setText(QString::fromUtf8(kMerchants[i].caption));
    cmdUjCucc = button("cmdUjCucc", QStringLiteral("Új cucc"));
    cmdCuccKereso = button("cmdCuccKereso", QStringLiteral("Cucc ID keresés"));
    cmdTorles = button("cmdTorles", QStringLiteral("Rekord törlése"));
    cmdBezaras = closeButton();

    auto *side = new QVBoxLayout;
    side->addWidget(ogNemzet);
    side->addSpacing(12);
    side->addWidget(cmdUjCucc);
    side->addWidget(cmdCuccKereso);
    side->addWidget(cmdTorles);
    side->addStretch();
    side->addWidget(cmdBezaras);
    auto *body = new QHBoxLayout;
    body->addWidget(g, 1);
    body->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header());
    layout->addLayout(body, 1);

    connect(ogNemzet, &myoptiongroup::valueChanged, this, &kereskedok::valasztas);
    connect(cmdUjCucc, &QPushButton::clicked, this, &kereskedok::ujCucc);
    connect(cmdCuccKereso, &QPushButton::clicked, this, &kereskedok::cuccIdKereses);
    connect(cmdTorles, &QPushButton::clicked, this, &kereskedok::torles);
    tabChain({g, ogNemzet->button(0), cmdUjCucc, cmdCuccKereso, cmdTorles, cmdBezaras});
}

std::int32_t kereskedok::merchant() const {
    const int v = ogNemzet->value();
    return v >= 1 && v <= int(std::size(kMerchants)) ? kMerchants[v - 1].wNpcID
                                                     : kMerchants[0].wNpcID;
}

bool kereskedok::openSteps() {
    initgrid();
    setupGridExtension(g);
    {
        const QSignalBlocker quiet(ogNemzet);
        ogNemzet->setValue(1);
    }
    valasztas();
    g->setFocus();
    return true;
}

void kereskedok::initgrid() {
    game().open_TNPCITEMCHART(kWhere);
    cursor::Cursor *c = cursors().find(kCursor);
    if (!c)
        return;
    g->bind(c);
    game().open_TITEMCHART();
    cursors().select(kCursor);
    try {
        itemNameColumn = addcolumntogrid(*g, 3, QStringLiteral("itemid"), QStringLiteral("Cucc"),
                                         QStringLiteral("txtcuccid"), QStringLiteral("cbitemclass"),
                                         QStringLiteral("cTNPCITEMCHART.dwItemID"));
        cursor::CursorModel *m = g->cursorModel();
        m->setWidth(itemNameColumn, 250);
        // It only shows the names: the number is typed into the prompt or the number column.
        m->setColumnReadOnly(itemNameColumn, true);
    } catch (const AppError &) {
        // The grid works without the names.
    }
}

void kereskedok::valasztas() {
    cursor::Cursor *c = cursors().find(kCursor);
    if (!c)
        return;
    const int col = c->requireColumn("wNpcID");
    const std::int64_t npc = merchant();
    // The merchant's filter replaces any other, the grid's column conditions included.
    c->setFilter([col, npc](const cursor::Cursor &cur, int r) { return cur.intValue(r, col) == npc; });
    g->viewport()->update();
}

void kereskedok::ujCucc() {
    cursor::Cursor *c = cursors().find(kCursor);
    if (!c)
        return;
    const std::optional<std::int64_t> item = promptNumber(QStringLiteral("Cucc ID: "));
    if (!item)
        return;
    if (*item > std::numeric_limits<std::int32_t>::max()) {
        // No item number is that large: the column could not hold it.
        warn(QStringLiteral("Nem sikerült az új cuccot hozzáadni!"));
        return;
    }
    c->appendRow();
    c->setField("wNpcID", Cell(merchant()));
    c->setField("dwItemID", Cell(std::int32_t(*item)));
    if (!game().table_update(QString::fromLatin1(kCursor))) {
        warn(QStringLiteral("Nem sikerült az új cuccot hozzáadni!"));
        return;
    }
    cursor::CursorModel *m = g->cursorModel();
    reread(g, game(), "TNPCITEMCHART", true, m ? m->modelColumnOf(kItemColumn) : 0);
}

void kereskedok::cuccIdKereses() {
    if (cursors().isOpen(kCatalogue))
        cursors().select(kCatalogue);
    screens().open(QStringLiteral("cuccok"));
    // Whatever was searched there, the item names find every item again.
    if (cursor::Cursor *cat = cursors().find(kCatalogue))
        cat->clearFilter();
    if (cursors().isOpen(kCursor))
        cursors().select(kCursor);
}

void kereskedok::torles() {
    cursor::Cursor *c = cursors().find(kCursor);
    if (!hasCurrentRow(c))
        return;
    if (!ask(QStringLiteral("Biztos törölni akarod?")))
        return;
    c->deleteRow();
    // One row back, to the row above; from the first row the pointer stays at the top.
    // Leaving the deleted row writes the deletion.
    c->skip(-1);
    if (c->bof())
        c->goTop();
    if (!game().table_update(QString::fromLatin1(kCursor)))
        warn(QStringLiteral("Nem sikerült a törlés!"));
    g->viewport()->update();
}

void kereskedok::closeSteps() {
    game().close_TNPCITEMCHART();
    game().close_TITEMCHART();
}

} // namespace tez
