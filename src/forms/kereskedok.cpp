/*
 * Edits the item lists of three merchants, which are loaded together and shown one at a time by a
 * filter on the cursor. Opening loads the rows, binds the grid, hooks a check into the table's
 * writes and then applies the first merchant's filter. Switching merchants only replaces that
 * filter, without a new query. Adding and deleting change the cursor first and then write it with
 * table_update, and the hooked check can stop a write by throwing.
 */
#include "forms/kereskedok.h"

#include "classes/caclasses.h"
#include "classes/game_statements.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "controls/cbitemclass.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "platform/value/error.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace tez {

namespace {

constexpr const char *kCursor = "cTNPCITEMCHART";
constexpr int kItemColumn = 1;  // dwItemID: where the focus goes after a re-read

tgame_tables &game() { return *globals().catgame_tables; }

} // namespace

// The order is that of the option buttons. The numbers are repeated in kWhere, and both must
// change together: a merchant listed only here would show an empty grid, one listed only there
// would be loaded but never shown.
const kereskedok::Merchant kereskedok::kMerchants[3] = {
    {"Valorian", 22217},
    {"Derion", 20846},
    {"Gor", 26012},
};
const QString kereskedok::kWhere = QStringLiteral("where wNpcID IN (22217,20846,26012)");

// The id handed to the base is 0, since these lists belong to no account or character.
kereskedok::kereskedok(QWidget *parent)
    : ItemScreen(QStringLiteral("kereskedok"), QStringLiteral("Kereskedők"),
                 QStringLiteral("1371030777_basket2.png"), QStringLiteral("Kereskedők"), kCursor, 0,
                 parent) {
    resize(760, 540);
    ogNemzet = new myoptiongroup(this);
    ogNemzet->setObjectName(QStringLiteral("ogNemzet"));
    ogNemzet->setButtonCount(int(std::size(kMerchants)));
    for (int i = 0; i < int(std::size(kMerchants)); ++i)
        ogNemzet->button(i)->setText(QString::fromUtf8(kMerchants[i].caption));
    cmdTorles = button("cmdTorles", QStringLiteral("Rekord törlése"));

    auto *actions = new QVBoxLayout;
    actions->addWidget(cmdTorles);
    actions->addSpacing(12);
    actions->addWidget(ogNemzet);
    layOut(actions, {});
    tabChain({g, cmdUjCucc, cmdTorles, ogNemzet->button(0), cmdCuccKereso, cmdBezaras});

    connect(ogNemzet, &myoptiongroup::valueChanged, this, &kereskedok::valasztas);
    connect(cmdTorles, &QPushButton::clicked, this, &kereskedok::torles);
}

// The option value counts from 1: 2 gives index 1, Derion, 20846. A value outside 1 to 3, such as
// 0 for no choice, falls back to the first merchant.
std::int32_t kereskedok::merchant() const {
    const int v = ogNemzet->value();
    return v >= 1 && v <= int(std::size(kMerchants)) ? kMerchants[v - 1].wNpcID
                                                     : kMerchants[0].wNpcID;
}

bool kereskedok::openSteps() {
    initgrid();
    setupGridExtension(g);
    {
        // The preset is silent and valasztas is called once by hand, so the filter is set whether
        // or not the preset changed the value.
        const QSignalBlocker quiet(ogNemzet);
        ogNemzet->setValue(1);
    }
    valasztas();
    g->setFocus();
    return true;
}

void kereskedok::initgrid() {
    game().open_TNPCITEMCHART(kWhere);
    cursor::Cursor *c = rows();
    if (!c)
        return;
    g->bind(c);
    // Inside this if, `rows` is the table object and hides the method of that name; the cursor is
    // already in `c`.
    if (TableClass *rows = globals().po.get("potnpcitemchart"))
        rows->setWriteCheck([this](ado::Connection &conn, const cursor::Cursor &cur, int record) {
            refuseSecondRow(conn, cur, record);
        });
    try {
        // If this call throws, `itemid` keeps its -1.
        itemid = addItemNameColumn(*g, 3, QStringLiteral("cTNPCITEMCHART.dwItemID"));
        // It only shows the names: the number is typed into the prompt or the number column.
        g->cursorModel()->setColumnReadOnly(itemid, true);
    } catch (const AppError &) {
        // The grid works without the names.
    }
}

void kereskedok::refuseSecondRow(ado::Connection &conn, const cursor::Cursor &c, int record) const {
    const int npc = c.requireColumn("wNpcID");
    const int item = c.requireColumn("dwItemID");
    // A changed row that keeps both values is already stored on the server and would be counted as
    // its own duplicate, so editing another field of it would be refused. New rows and rows moved
    // to another merchant or item go on to the count.
    if (c.rowState(record) == cursor::RowState::Changed &&
        c.value(record, npc) == c.original(record, npc) &&
        c.value(record, item) == c.original(record, item))
        return;  // the row keeps its merchant and item
    // The parameters are the merchant, then the item. A count of 0 lets the write go on, 1 or more
    // stops it; a null count is taken as 0.
    const Cell rows = conn.scalar(gameStatement(conn, GameStatement::MerchantItemRowsForWrite),
                                  {c.value(record, npc), c.value(record, item)});
    if (rows.toInt64().value_or(0) == 0)
        return;
    // The drop-down is missing when the name column could not be added. The message then shows
    // just "4001" instead of the name followed by "(4001)".
    const auto *names = g->findChild<cbitemclass *>(QStringLiteral("txtcuccid"));
    const QString number = QString::fromStdString(c.value(record, item).toString());
    const QString name = names ? names->nameOf(c.value(record, item)) : QString();
    throw std::runtime_error(
        QStringLiteral("Ez a cucc már szerepel a kereskedő listáján: %1")
            .arg(name.isEmpty() ? number : QStringLiteral("%1 (%2)").arg(name, number))
            .toStdString());
}

void kereskedok::valasztas() {
    cursor::Cursor *c = rows();
    if (!c)
        return;
    const int col = c->requireColumn("wNpcID");
    // Copied into the filter, which therefore does not follow the buttons by itself; each change
    // has to come through here again.
    const std::int64_t npc = merchant();
    // The merchant's filter replaces any other, the grid's column conditions included.
    c->setFilter([col, npc](const cursor::Cursor &cur, int r) { return cur.intValue(r, col) == npc; });
    g->viewport()->update();
}

void kereskedok::ujCucc() {
    std::int32_t item = 0;
    cursor::Cursor *c = appendItemRow(item);
    if (!c)
        return;
    // The new row goes to the merchant chosen at this moment, so it also passes the filter in
    // force.
    c->setField("wNpcID", Cell(merchant()));
    c->setField("dwItemID", Cell(item));
    if (!game().table_update(QString::fromLatin1(kCursor))) {
        warn(QStringLiteral("Nem sikerült az új cuccot hozzáadni!"));
        return;
    }
    // Reached only after a successful write, so the rows read again include the new one. The grid
    // position is translated to the model column for the focus.
    reread(g, game(), "TNPCITEMCHART", true, g->cursorModel()->modelColumnOf(kItemColumn));
}

void kereskedok::torles() {
    cursor::Cursor *c = rows();
    // `c` may be null here and is used below without a further test, so this check has to cover
    // that case too.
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
    // The catalogue was opened by addItemNameColumn in initgrid, so it is closed along with the
    // merchants' rows.
    game().close_TITEMCHART();
}

} // namespace tez
