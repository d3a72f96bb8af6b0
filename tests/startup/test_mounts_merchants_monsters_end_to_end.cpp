// The mounts, the merchants' lists and the monster chart through the whole program on a freshly
// built embedded default: log in, the menu's "Kereskedők" and "Szörnyek", the toolbar's
// "  Fiókok kezelése  " and the account's "Hátasai"; each screen does its work and closes, the
// toolbar is usable again afterwards and no screen's cursor stays open.
#include "env.h"

#include "controls/mytoolbar.h"
#include "embedded/demo.h"
#include "embedded/standins.h"
#include "forms/fiokok.h"
#include "forms/hatasok.h"
#include "forms/kereskedok.h"
#include "forms/szornyek.h"
#include "forms/tezdesk_program.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolButton>

using namespace tez;
using namespace startup_test;

namespace {

// sendEvent() delivers at once and does not take ownership, so the event may live on the stack and
// its handlers have finished on return.
void pressKey(QWidget *w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The menu item of that caption (its hot-key mark included), or nullptr.
QAction *menuItem(QMenuBar &bar, const QString &text) {
    // Searches one level below the menu bar only; an item inside a nested submenu is not found.
    // The text must match exactly, "&" included.
    for (QAction *pad : bar.actions())
        if (pad->menu())
            for (QAction *item : pad->menu()->actions())
                if (item->text() == text) return item;
    return nullptr;
}

// The modal callback plays the user: it recognises each screen, works it and closes it, while the
// test body only opens screens from the menu and toolbar.
TEST_F(HomeTest, MountsMerchantsAndMonstersFromTheMenuAndTheAccountsScreen) {
    // setPath() does not affect QSettings objects that already exist, so it comes before the
    // program is created.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    const auto demo = embedded::buildDemo(home.path());
    embedded::registerStandIns(*globals().poconn, catalog::Database::Tool);
    embedded::registerStandIns(*globals().poconntgame, catalog::Database::TGame);
    embedded::registerStandIns(*globals().poconntglobal, catalog::Database::TGlobal);

    // The callback holds these by reference, so they must outlive every modal screen. A count
    // still at -1 means its screen never ran.
    QStringList steps;
    std::vector<bool> toolbarOff;
    int merchantRows = -1, monstersFound = -1, mounts = -1;
    ui.onModal([&](QDialog &d) {
        // The login is left out before tbar() is dereferenced; each later screen records whether
        // the toolbar was off while it was open.
        if (d.objectName() != "belepes") toolbarOff.push_back(!tbar()->buttons_enabled());
        d.show();
        if (d.objectName() == "belepes") {
            d.findChild<QLineEdit *>("txtID")->setText(demo.adminLogin);
            auto *pw = d.findChild<QLineEdit *>("txtPassword");
            pw->setText(demo.adminPassword);
            pressKey(pw, Qt::Key_Return);
        } else if (auto *k = qobject_cast<kereskedok *>(&d)) {
            steps << "kereskedok";
            k->ogNemzet->button(2)->click();  // Gor
            // The reply is queued before the click because the prompt is answered during it; with
            // an empty queue the prompt would count as cancelled.
            ui.reply(QStringLiteral("1009"));
            k->cmdUjCucc->click();
            merchantRows = k->g->model()->rowCount();
            pressKey(k->g, Qt::Key_Escape);
        } else if (auto *s = qobject_cast<szornyek *>(&d)) {
            steps << "szornyek";
            s->txtKereses->setText(QStringLiteral("Goblin"));
            pressKey(s->txtKereses, Qt::Key_Return);
            monstersFound = s->gSzornyek->model()->rowCount();
            s->cmdBezaras->click();
        } else if (auto *f = qobject_cast<fiokok *>(&d)) {
            steps << "fiokok";
            cursor::Cursor *a = cursors().find("cTACCOUNT");
            const int id = a->requireColumn("dwUserID");
            // Walks positions, not record numbers: recordAt(p) gives the record to read, and p
            // itself is the grid row to select for user 2.
            for (int p = 0; p < a->count(); ++p)
                if (a->intValue(a->recordAt(p), id) == 2) f->gFiokok->setCurrentIndex(f->gFiokok->model()->index(p, 1));
            // Opens the mounts screen for the selected account, which re-enters this callback. The
            // click returns only after that screen has closed, and then this one is closed.
            f->Command1->click();
            f->cmdBezaras->click();
        } else if (auto *h = qobject_cast<hatasok *>(&d)) {
            steps << "hatasok";
            ui.reply(QStringLiteral("15"));
            h->cmdUjCucc->click();
            mounts = h->g->model()->rowCount();
            pressKey(h->g, Qt::Key_Escape);
        }
        // No dialog loop runs here, so the result stored when the screen closed is handed back as
        // the modal result.
        return d.result();
    });

    TezdeskProgram program(QStringLiteral("1.2.3"));
    // Empty hooks keep the program's shutdown from ending the test process when the window closes
    // at the end.
    program.shutdown.endEventLoop = [] {};
    program.shutdown.endProcess = [] {};
    // run() comes back at the point where the event loop would start; the test does not enter one
    // and drives the window directly.
    ASSERT_EQ(program.run(), StartupResult::EventLoop);
    ASSERT_NE(tbar(), nullptr);
    ASSERT_TRUE(tbar()->buttons_enabled());

    QMenuBar &bar = *program.window().menuBar();
    for (const char *caption : {"K&ereskedők", "&Szörnyek"}) {
        QAction *item = menuItem(bar, QString::fromUtf8(caption));
        ASSERT_NE(item, nullptr) << caption;
        item->trigger();
        EXPECT_TRUE(tbar()->buttons_enabled()) << caption;
    }
    tbar()->cmdFiokok->click();

    // "hatasok" comes last because it is opened from within "fiokok", whose step was noted first.
    EXPECT_EQ(steps, QStringList({"kereskedok", "szornyek", "fiokok", "hatasok"}));
    for (bool off : toolbarOff) EXPECT_TRUE(off);
    EXPECT_EQ(merchantRows, 5);
    EXPECT_EQ(monstersFound, 2);
    EXPECT_EQ(mounts, 2);
    ado::Connection &game = *globals().poconntgame;
    // Asks the database itself, so the typed 1009 and 15 are shown to be stored once each, not
    // merely listed in the grids.
    EXPECT_EQ(game.scalar("select count(*) from TNPCITEMCHART where wNpcID = 26012 and dwItemID = 1009").toInt64(), 1);
    EXPECT_EQ(game.scalar("select count(*) from TPETTABLE where dwUserID = 2 and wPetID = 15").toInt64(), 1);
    EXPECT_TRUE(tbar()->buttons_enabled());
    for (const char *name : {"cTACCOUNT", "cTPETTABLE", "cTNPCITEMCHART", "cTITEMCHART", "cTMONSTERCHART"})
        EXPECT_FALSE(cursors().isOpen(name)) << name;
    // Covers message boxes only; the two answered prompts are not counted by messages().
    EXPECT_TRUE(ui.messages().empty());
    program.window().close();
}

} // namespace
