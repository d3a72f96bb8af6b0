// The item work through the whole program on a freshly built embedded default: log in, the
// toolbar's "  Fiókok kezelése  ", an account's characters, a character's backpack with a new
// item in the first free slot and the item-number lookup, the account's cash-item cabinet
// with a new item numbered by the follow-up statement, and everything closed again; the
// toolbar is usable again and no screen's cursor stays open.
#include "demo_program.h"

#include "forms/cuccok.h"
#include "forms/fiokok.h"
#include "forms/hatizsak.h"
#include "forms/hatizsak_hk.h"
#include "forms/karakterek.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QToolButton>

using namespace tez;
using namespace startup_test;

namespace {

// Makes the row whose `field` is `id` the grid's current row, as a click on it does.
bool selectRow(mygrid &g, const char *field, std::int64_t id) {
    // A grid without a cursor model and a model without a cursor both end in false.
    cursor::Cursor *c = g.cursorModel() ? g.cursorModel()->cursor() : nullptr;
    if (!c) return false;
    const int col = c->requireColumn(field);
    for (int p = 0; p < c->count(); ++p)
        if (c->intValue(c->recordAt(p), col) == id) {
            g.setCurrentIndex(g.model()->index(p, 0));
            // Setting the grid's index must have moved the cursor as well; if the cursor did not
            // follow, the row counts as not selected, though it was found.
            return c->position() == p;
        }
    return false;
}

TEST_F(DemoProgramTest, ItemWorkFromTheToolbarThroughBackpackAndCabinetAndBack) {
    // A cabinet row's dlID is this base plus its dwID: row 107 gets 8718968878589280363.
    constexpr std::int64_t kBase = 8718968878589280256LL;

    QStringList steps;
    std::int64_t itemId = 0, cabinetRow = 0;
    QString shownName, cabinetName;
    bool lookupSawCatalogue = false, catalogueWholeAfterLookup = false;
    ui.onModal([&](QDialog &d) {
        if (logIn(d)) return d.result();
        d.show();
        // Noted before the branches, since a branch opens further screens from within; this way
        // the list holds the order of opening, not of closing.
        steps << d.objectName();
        if (auto *f = qobject_cast<fiokok *>(&d)) {
            EXPECT_TRUE(selectRow(*f->gFiokok, "dwUserID", 1));
            f->cmdKarakterek->click();
            f->cmdBezaras->click();
        } else if (auto *k = qobject_cast<karakterek *>(&d)) {
            EXPECT_TRUE(selectRow(*k->gKarakterek, "dwCharID", 1));
            k->cmdHatizsak->click();
            // Selecting the character again after the backpack has closed also shows that the grid
            // still has its cursor to move.
            EXPECT_TRUE(selectRow(*k->gKarakterek, "dwCharID", 1));
            k->cmdHatizsak_hk->click();
            sendKey(k->gKarakterek, Qt::Key_Escape);
        } else if (auto *h = qobject_cast<hatizsak *>(&d)) {
            EXPECT_FALSE(tbar()->buttons_enabled());
            ui.reply(QStringLiteral("3002"));
            h->cmdUjCucc->click();
            cursor::Cursor *items = cursors().find("cTITEMTABLE");
            const int slot = items->requireColumn("bItemID"), storage = items->requireColumn("dwStorageID");
            // The new item is looked up by its place, storage 255 and slot 2. The lambda gets a
            // record number, not a position. The cursor is then left on the row found, which the
            // id and the shown name below are read from.
            EXPECT_TRUE(items->locate([&](const cursor::Cursor &c, int r) {
                return c.intValue(r, storage) == 255 && c.intValue(r, slot) == 2;
            }));
            itemId = items->field("dlID").toInt64().value_or(0);
            cursor::CursorModel *m = h->g->cursorModel();
            // Takes the text the grid displays, not the field: for item 3002 the column must show
            // the name.
            shownName = m->index(items->position(), m->modelColumnOf(h->itemid)).data().toString();
            h->cmdCuccKereso->click();
            // Read once the lookup has closed, and before the backpack closes: the search for
            // "ital" must not leave a filter on the shared item cursor.
            catalogueWholeAfterLookup = !cursors().find("cTITEMCHART")->hasFilter();
            h->cmdBezaras->click();
        } else if (auto *c = qobject_cast<cuccok *>(&d)) {
            // Counted before anything is typed, so it tells whether the lookup opened on the full
            // list.
            lookupSawCatalogue = c->g->model() && c->g->model()->rowCount() > 30;
            c->txtKereses->setText(QStringLiteral("ital"));
            sendKey(c->txtKereses, Qt::Key_Return);
            sendKey(c->txtKereses, Qt::Key_Escape);
        } else if (auto *hk = qobject_cast<hatizsak_hk *>(&d)) {
            ui.reply(QStringLiteral("6002"));
            hk->cmdUjCucc->click();
            cursor::Cursor *cab = cursors().find("cTCASHITEMCABINETTABLE");
            // The new cabinet row is expected last in the cursor's order.
            cab->goBottom();
            cabinetRow = cab->field("dwID").toInt64().value_or(0);
            // The cursor's own copy must already carry the number; the table is checked separately
            // after the screens have closed.
            EXPECT_EQ(cab->field("dlID"), Cell(std::int64_t(kBase + cabinetRow)));
            cursor::CursorModel *m = hk->g->cursorModel();
            cabinetName = m->index(cab->position(), m->modelColumnOf(hk->itemid)).data().toString();
            hk->cmdBezaras->click();
        }
        return d.result();
    });

    ASSERT_NO_FATAL_FAILURE(start());

    // Returns only when the accounts screen and everything opened from it have closed, so the
    // captured values are final below.
    tbar()->cmdFiokok->click();

    EXPECT_EQ(steps, QStringList({"fiokok", "karakterek", "hatizsak", "cuccok", "hatizsak_hk"}));
    ado::Connection &game = *globals().poconntgame;
    ado::Connection &global = *globals().poconntglobal;
    // Above 2^53 a double can no longer hold every whole number, so an id that passed through one
    // could come back changed and miss its row in the next query.
    EXPECT_GT(itemId, std::int64_t{1} << 53);
    EXPECT_EQ(game.scalar("select wItemID from TITEMTABLE where dlID = ? and dwOwnerID = 1 and bItemID = 2",
                          {Cell(itemId)}).toInt64(), 3002);
    EXPECT_EQ(shownName, QStringLiteral("Nagy életerő-ital"));
    EXPECT_TRUE(lookupSawCatalogue);
    EXPECT_TRUE(catalogueWholeAfterLookup);
    // A dwID that was null has become 0 and fails here.
    EXPECT_GT(cabinetRow, 106);
    EXPECT_EQ(global.scalar("select dlID from TCASHITEMCABINETTABLE where dwID = ?", {Cell(cabinetRow)}),
              Cell(std::int64_t(kBase + cabinetRow)));
    // The statement that numbers the new row must leave the earlier ones alone: row 106 still has
    // the base plus 106.
    EXPECT_EQ(global.scalar("select dlID from TCASHITEMCABINETTABLE where dwID = 106").toInt64(), kBase + 106);
    EXPECT_EQ(cabinetName, QStringLiteral("Visszatérés tekercse"));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(tbar()->buttons_enabled());
    EXPECT_TRUE(tbar()->cmdFiokok->isEnabled());
    for (const char *name : {"cTACCOUNT", "cTCHARTABLE", "cTITEMTABLE", "cTCASHITEMCABINETTABLE",
                             "cTITEMCHART"})
        EXPECT_FALSE(cursors().isOpen(name)) << name;
    program->window().close();
}

} // namespace
