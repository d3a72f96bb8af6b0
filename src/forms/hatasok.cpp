/*
 * Shows the mount rows of one account in a grid and adds or deletes rows through the cursor behind
 * it. Opening makes sure the cursor is loaded, binds the grid to it and sets editing and both
 * buttons by access level. An insert or deletion is made in the cursor first, then sent with
 * table_update; after success the rows are read again. The handlers look the cursor up by name on
 * each run and keep no pointer to it.
 */
#include "forms/hatasok.h"

#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <limits>

namespace tez {

namespace {

constexpr const char *kCursor = "cTPETTABLE";

tgame_tables &game() { return *globals().catgame_tables; }

// The grid's columns in the cursor's order; the account id is hidden, so that a mount cannot
// be moved to another account here.
struct Column {
    const char *field;
    const char *caption;
    bool hidden;
};
// Entries are matched to the grid by position, so their order also fixes kPetColumn and the 2 and
// 3 used for the widths in initgrid.
const Column kColumns[] = {
    {"dwUserID", "Fiók ID", true},
    {"wPetID", "Hátas ID", false},
    {"szName", "Hátas neve", false},
    {"timeUse", "Lejárat ideje", false},
};
constexpr int kPetColumn = 1;  // where the focus goes after a re-read

} // namespace

const QString hatasok::kNewName = QStringLiteral(".");
const DateTime hatasok::kNewExpiry = DateTime::fromParts(1900, 1, 1);
const QString hatasok::kHint = QStringLiteral(
    "Hátas kódok: 1: Barna ló, 2: Fekete ló, 3: Fehér tigris, 4-6: Farkas, 7: Hópárduc, "
    "8: Vaddisznó, 10-12: Öszvér, 15: Páncélos medve, 20: Sárkányteknős");

hatasok::hatasok(QWidget *parent, std::int32_t userId)
    : GameScreen(QStringLiteral("hatasok"), QStringLiteral("Hátasok"),
                 QStringLiteral("1364669042_white_tiger.png"), parent),
      charid(userId) {
    resize(720, 480);
    g = new mygrid(this);
    g->setObjectName(QStringLiteral("g"));
    g->setWordWrap(false);
    lblKodok = new mylabel(kHint, this);
    lblKodok->setObjectName(QStringLiteral("lblKodok"));
    lblKodok->setWordWrap(true);
    cmdUjCucc = button("cmdUjCucc", QStringLiteral("Új hátas"));
    cmdTorol = button("cmdTorol", QStringLiteral("Töröl"));
    cmdBezaras = closeButton();

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdUjCucc);
    buttons->addWidget(cmdTorol);
    // layOutBeside returns the screen's own layout, so the list of codes lands below the grid and
    // its buttons.
    layOutBeside(g, buttons, cmdBezaras)->addWidget(lblKodok);

    connect(cmdUjCucc, &QPushButton::clicked, this, &hatasok::ujHatas);
    connect(cmdTorol, &QPushButton::clicked, this, &hatasok::torol);
    tabChain({g, cmdUjCucc, cmdTorol, cmdBezaras});
}

bool hatasok::openSteps() {
    // Opened by name without its caller: the account's mounts as the accounts screen loads them.
    if (!cursors().isOpen(kCursor))
        game().open_TPETTABLE(QStringLiteral("where dwUserID = ") + QString::number(charid));
    initgrid();
    setupGridExtension(g);
    g->setFocus();
    return true;
}

void hatasok::initgrid() {
    if (cursor::Cursor *c = cursors().find(kCursor)) {
        cursor::CursorModel *m = g->bind(c);
        // Both limits are needed: a cursor with fewer columns than kColumns must not be indexed
        // past its end.
        for (int i = 0; i < int(std::size(kColumns)) && i < m->gridColumnCount(); ++i) {
            m->setCaption(i, QString::fromUtf8(kColumns[i].caption));
            m->setHidden(i, kColumns[i].hidden);
        }
        m->setWidth(2, 200);  // the name
        m->setWidth(3, 130);  // the expiry
    }
    // Set outside the cursor test, so the buttons follow the level even when nothing could be
    // bound.
    const bool mayEdit = globals().alk_jog >= 3;
    g->setReadOnly(!mayEdit);
    cmdUjCucc->setEnabled(mayEdit);
    cmdTorol->setEnabled(mayEdit);
}

void hatasok::ujHatas() {
    cursor::Cursor *c = cursors().find(kCursor);
    if (!c)
        return;
    const std::optional<std::int64_t> code = promptNumber(QStringLiteral("ID: "));
    if (!code)
        return;
    // promptNumber has already turned away zero and negative numbers, so only the upper end is
    // left to test. 2147483647 passes and 2147483648 is refused, which keeps the narrowing to 32
    // bits below exact.
    if (*code > std::numeric_limits<std::int32_t>::max()) {
        // No mount code is that large: the column could not hold it.
        warn(QStringLiteral("Nem sikerült az új hátast hozzáadni!"));
        return;
    }
    // A cancelled or too large code has returned before this point, so it leaves no new row in the
    // cursor.
    c->appendRow();
    c->setField("dwUserID", Cell(charid));
    c->setField("wPetID", Cell(std::int32_t(*code)));
    c->setField("szName", Cell(kNewName.toStdString()));
    c->setField("timeUse", Cell(kNewExpiry));
    if (!game().table_update(QString::fromLatin1(kCursor))) {
        warn(QStringLiteral("Nem sikerült az új hátast hozzáadni!"));
        return;
    }
    rereadMounts();
}

void hatasok::torol() {
    if (!ask(QStringLiteral("Biztos, hogy törlöd?")))
        return;
    cursor::Cursor *c = cursors().find(kCursor);
    // With no mount listed there is nothing to delete.
    if (!hasCurrentRow(c))
        return;
    c->deleteRow();
    if (!game().table_update(QString::fromLatin1(kCursor))) {
        warn(QStringLiteral("Nem sikerült a törlés!"));
        return;
    }
    rereadMounts();
}

void hatasok::rereadMounts() {
    cursor::CursorModel *m = g->cursorModel();
    // The focus column is translated through the bound model; with no model there is nothing to
    // translate and 0 is passed.
    reread(g, game(), "TPETTABLE", true, m ? m->modelColumnOf(kPetColumn) : 0);
}

void hatasok::closeSteps() { game().close_TPETTABLE(); }

} // namespace tez
