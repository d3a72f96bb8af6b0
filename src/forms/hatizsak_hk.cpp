#include "forms/hatizsak_hk.h"

#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

namespace tez {

namespace {

constexpr const char *kCursor = "cTCASHITEMCABINETTABLE";
constexpr int kHiddenColumns = 3;  // dwID, dwUserID, wItemID

tgame_tables &game() { return *globals().catgame_tables; }
tglobal_tables &global() { return *globals().catglobal_tables; }

} // namespace

QString hatizsak_hk::cabinetWhere() { return QStringLiteral("where dwUserID = "); }

hatizsak_hk::hatizsak_hk(QWidget *parent, std::int64_t id)
    : ItemScreen(QStringLiteral("hatizsak_hk"), QStringLiteral("HK Hátizsák tartalma"),
                 QStringLiteral("backpack.png"), QStringLiteral("HK Hátizsák"), kCursor, id, parent) {
    resize(1150, 560);
    layOut(nullptr, {});
    tabChain({g, cmdUjCucc, cmdCuccKereso, cmdBezaras});
}

bool hatizsak_hk::openSteps() {
    // Opened by name without its caller: the account's cabinet as its callers load it.
    if (!rows())
        global().open_TCASHITEMCABINETTABLE(cabinetWhere() + QString::number(charid));
    cursor::Cursor *c = rows();
    if (!c)
        return true;
    cursors().setCurrent(c);
    cursor::CursorModel *m = g->bind(c);
    for (int i = 0; i < kHiddenColumns; ++i)
        m->setHidden(i, true);
    addItemName(c->columnCount() + 1);

    const bool editor = globals().alk_jog >= 3;
    g->setReadOnly(!editor);
    cmdUjCucc->setEnabled(editor);
    m->setColumnReadOnly(itemid, !editor);

    setupGridExtension(g);
    c->goTop();
    g->setFocus();
    return true;
}

void hatizsak_hk::ujCucc() {
    std::int32_t item = 0;
    cursor::Cursor *c = appendItemRow(item);
    if (!c)
        return;
    c->setField("dwUserID", Cell(std::int32_t(charid)));
    c->setField("wItemID", Cell(item));
    c->setField("bCount", Cell(std::int32_t(1)));
    c->setField("dEndTime", Cell(DateTime::fromParts(1900, 1, 1)));
    // Every other number stays 0, bWorldID and dlID included; the server gives dwID.
    if (!global().table_update(QString::fromLatin1(kCursor))) {
        warn(QStringLiteral("Nem sikerült az új cuccot hozzáadni!"));
        return;
    }
    // Numbers every row still without an item id, of whatever account; a failure has shown
    // the manager's message and the row waits for a later one.
    global().execute_sql_command(
        QStringLiteral("UPDATE TCASHITEMCABINETTABLE SET dlID = 8718968878589280256+dwID WHERE dlID=0"));
    reread(g, global(), "TCASHITEMCABINETTABLE", true, -1);
}

void hatizsak_hk::closeSteps() {
    global().close_TCASHITEMCABINETTABLE();
    game().close_TITEMCHART();
}

} // namespace tez
