// The mounts, the merchants' lists and the monster chart through the whole program on a freshly
// built embedded default: log in, the menu's "Kereskedők" and "Szörnyek", the toolbar's
// "  Fiókok kezelése  " and the account's "Hátasai"; each screen does its work and closes, the
// toolbar is usable again afterwards and no screen's cursor stays open.
#include "demo_program.h"

#include "forms/fiokok.h"
#include "forms/hatasok.h"
#include "forms/kereskedok.h"
#include "forms/szornyek.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QToolButton>

using namespace tez;
using namespace startup_test;

namespace {

TEST_F(DemoProgramTest, MountsMerchantsAndMonstersFromTheMenuAndTheAccountsScreen) {
    QStringList steps;
    std::vector<bool> toolbarOff;
    int merchantRows = -1, monstersFound = -1, mounts = -1;
    ui.onModal([&](QDialog &d) {
        if (logIn(d)) return d.result();
        // One entry for each screen after the login, taken on entry while the toolbar should be
        // off.
        toolbarOff.push_back(!tbar()->buttons_enabled());
        d.show();
        if (auto *k = qobject_cast<kereskedok *>(&d)) {
            steps << "kereskedok";
            // The nation is chosen before the item is added, so that 1009 lands in the list of
            // wNpcID 26012, where the table is checked at the end.
            k->ogNemzet->button(2)->click();  // Gor
            ui.reply(QStringLiteral("1009"));
            k->cmdUjCucc->click();
            // Counted after the insert, so the 5 rows expected include the new item.
            merchantRows = k->g->model()->rowCount();
            sendKey(k->g, Qt::Key_Escape);
        } else if (auto *s = qobject_cast<szornyek *>(&d)) {
            steps << "szornyek";
            s->txtKereses->setText(QStringLiteral("Goblin"));
            sendKey(s->txtKereses, Qt::Key_Return);
            // The Return key has already run the search when this is read, so it counts the
            // matches and not the whole chart.
            monstersFound = s->gSzornyek->model()->rowCount();
            s->cmdBezaras->click();
        } else if (auto *f = qobject_cast<fiokok *>(&d)) {
            steps << "fiokok";
            cursor::Cursor *a = cursors().find("cTACCOUNT");
            const int id = a->requireColumn("dwUserID");
            // Nothing reports a missing account 2 here; the current row would stay as it was, and
            // the check for the new mount under dwUserID 2 would fail instead.
            for (int p = 0; p < a->count(); ++p)
                if (a->intValue(a->recordAt(p), id) == 2) f->gFiokok->setCurrentIndex(f->gFiokok->model()->index(p, 1));
            // Opens the mounts screen; its branch below runs to the end before this click returns.
            f->Command1->click();
            f->cmdBezaras->click();
        } else if (auto *h = qobject_cast<hatasok *>(&d)) {
            steps << "hatasok";
            ui.reply(QStringLiteral("15"));
            h->cmdUjCucc->click();
            // Includes the mount just added with the answer 15.
            mounts = h->g->model()->rowCount();
            sendKey(h->g, Qt::Key_Escape);
        }
        return d.result();
    });

    ASSERT_NO_FATAL_FAILURE(start());

    QMenuBar &bar = *program->window().menuBar();
    // The captions keep their & mnemonic marks and are UTF-8, hence fromUtf8 for the accented
    // letters.
    for (const char *caption : {"K&ereskedők", "&Szörnyek"}) {
        QAction *item = menuItem(bar, QString::fromUtf8(caption));
        ASSERT_NE(item, nullptr) << caption;
        // The screen opens and closes within this call, so the toolbar must be usable again before
        // the next caption is tried.
        item->trigger();
        EXPECT_TRUE(tbar()->buttons_enabled()) << caption;
    }
    tbar()->cmdFiokok->click();

    EXPECT_EQ(steps, QStringList({"kereskedok", "szornyek", "fiokok", "hatasok"}));
    // An empty list would pass this loop; the check of the steps above rules that out, as each
    // screen named there added an entry.
    for (bool off : toolbarOff) EXPECT_TRUE(off);
    EXPECT_EQ(merchantRows, 5);
    EXPECT_EQ(monstersFound, 2);
    EXPECT_EQ(mounts, 2);
    ado::Connection &game = *globals().poconntgame;
    // Exactly 1, so an item stored twice fails as much as one not stored.
    EXPECT_EQ(game.scalar("select count(*) from TNPCITEMCHART where wNpcID = 26012 and dwItemID = 1009").toInt64(), 1);
    EXPECT_EQ(game.scalar("select count(*) from TPETTABLE where dwUserID = 2 and wPetID = 15").toInt64(), 1);
    EXPECT_TRUE(tbar()->buttons_enabled());
    for (const char *name : {"cTACCOUNT", "cTPETTABLE", "cTNPCITEMCHART", "cTITEMCHART", "cTMONSTERCHART"})
        EXPECT_FALSE(cursors().isOpen(name)) << name;
    EXPECT_TRUE(ui.messages().empty());
    program->window().close();
}

} // namespace
