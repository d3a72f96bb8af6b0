// The daily account work through the whole program on a freshly built embedded default: log
// in, the toolbar's "  Fiókok kezelése  ", a new account with its password, a suspend and a
// re-enable, the account's characters, and back; the toolbar is usable again and no screen's
// cursor stays open.
#include "demo_program.h"

#include "classes/md5.h"
#include "forms/fiokok.h"
#include "forms/karakterek.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QToolButton>

using namespace tez;
using namespace startup_test;

namespace {

// Selects the account's row in the accounts grid as the operator would.
bool selectAccount(fiokok &f, std::int64_t id) {
    // Returns false when the accounts cursor is not open or holds no such id, so the caller's
    // EXPECT_TRUE covers both cases.
    cursor::Cursor *c = cursors().find("cTACCOUNT");
    if (!c) return false;
    const int col = c->requireColumn("dwUserID");
    // p is a position in the cursor's order and recordAt(p) turns it into the record that intValue
    // reads. The same p then serves as the grid row, so the two must stay in step.
    for (int p = 0; p < c->count(); ++p)
        if (c->intValue(c->recordAt(p), col) == id) {
            f.gFiokok->setCurrentIndex(f.gFiokok->model()->index(p, 1));
            return true;
        }
    return false;
}

TEST_F(DemoProgramTest, AccountWorkFromTheToolbarToTheCharactersAndBack) {
    std::int64_t newId = 0;
    int characterRows = -1;
    bool toolbarOffInAccounts = false;
    bool toolbarOffAfterChild = false;
    QStringList steps;
    ui.onModal([&](QDialog &d) {
        if (logIn(d)) return d.result();
        if (auto *f = qobject_cast<fiokok *>(&d)) {
            d.show();
            steps << "fiokok";
            toolbarOffInAccounts = !tbar()->buttons_enabled();
            ado::Connection &g = *globals().poconntglobal;

            ui.reply(QStringLiteral("vegpont.jatekos"));
            ui.reply(QStringLiteral("Jelszo-2026"));
            f->cmdUjFiok->click();
            newId = cursors().find("cTACCOUNT")->field("dwUserID").toInt64().value_or(0);
            EXPECT_EQ(QString::fromStdString(
                          g.scalar("select szPasswd from TACCOUNT where dwUserID = ?", {Cell(newId)}).toString()),
                      cmd5::digest(QStringLiteral("Jelszo-2026")).toLower());

            EXPECT_TRUE(f->cmdFelfuggesztes->isEnabled());
            ui.reply(QStringLiteral("Próba felfüggesztés"));
            f->cmdFelfuggesztes->click();
            EXPECT_EQ(g.scalar("select count(*) from TUSERPROTECTED where dwUserID = ?", {Cell(newId)}).toInt64(), 1);
            EXPECT_TRUE(f->cmdUjraenged->isEnabled());

            ui.reply(QStringLiteral("Próba vége"));
            f->cmdUjraenged->click();
            EXPECT_EQ(g.scalar("select count(*) from TUSERPROTECTED where dwUserID = ?", {Cell(newId)}).toInt64(), 0);
            EXPECT_EQ(g.scalar("select count(*) from TMANAGERLOG where szCommand = 'BLOCK DELETE' and szLog = ?",
                               {Cell(QStringLiteral("  UserID: %1, Reason: Próba vége").arg(newId).toStdString())})
                          .toInt64(),
                      1);

            EXPECT_TRUE(selectAccount(*f, 1));
            f->cmdKarakterek->click();
            toolbarOffAfterChild = !tbar()->buttons_enabled();
            EXPECT_EQ(cursors().current() ? cursors().current()->name() : "", "cTACCOUNT");
            f->cmdBezaras->click();
        } else if (auto *k = qobject_cast<karakterek *>(&d)) {
            d.show();
            steps << "karakterek";
            characterRows = k->gKarakterek->model() ? k->gKarakterek->model()->rowCount() : -1;
            sendKey(k->gKarakterek, Qt::Key_Escape);
        }
        return d.result();
    });

    ASSERT_NO_FATAL_FAILURE(start());

    tbar()->cmdFiokok->click();

    EXPECT_EQ(steps, QStringList({"fiokok", "karakterek"}));
    EXPECT_TRUE(toolbarOffInAccounts);
    EXPECT_TRUE(toolbarOffAfterChild) << "the accounts screen is still up after its child closed";
    EXPECT_GT(newId, 10);
    EXPECT_EQ(characterRows, 3);
    EXPECT_TRUE(tbar()->buttons_enabled());
    EXPECT_TRUE(tbar()->cmdFiokok->isEnabled());
    for (const char *name : {"cTACCOUNT", "cTCHARTABLE", "cTITEMTABLE", "cTCASHITEMCABINETTABLE",
                             "cTPETTABLE", "cTITEMCHART"})
        EXPECT_FALSE(cursors().isOpen(name)) << name;
    QStringList said;
    for (const auto &m : ui.messages()) said << m.text;
    EXPECT_EQ(said, QStringList({QStringLiteral("A felfüggesztés sikeresen végrehajtva."),
                                 QStringLiteral("Az újra engedélyzés sikeresen végrehajtva.")}));
    program->window().close();
}

} // namespace
