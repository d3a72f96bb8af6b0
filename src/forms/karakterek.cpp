/*
 * Shows characters in a grid and starts what can be done with the selected one: its backpack, its
 * account's cabinet, or the game master appointment. The rows come either from the caller, which
 * loaded one account's characters, or from openSteps itself, and the access level decides what is
 * loaded, hidden and editable. The methods share the cTCHARTABLE cursor, found by name at each
 * use, and act on its current row. One name check, nameRefusal, serves both the edit in the grid
 * and the appointment.
 */
#include "forms/karakterek.h"

#include "classes/game_statements.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/cursormodel.h"
#include "platform/cursor/registry.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tez {

namespace {

constexpr const char *kCursor = "cTCHARTABLE";

// Both table managers are dereferenced without a test, so they must exist before this screen is
// opened.
tgame_tables &game() { return *globals().catgame_tables; }
tglobal_tables &global() { return *globals().catglobal_tables; }

// The grid's columns in the cursor's field order: a header caption, or hidden.
struct Column {
    const char *field;
    const char *caption;  // nullptr: hidden
};
// Applied by position: entry i dresses grid column i, and the field name is not compared. A change
// in the cursor's field order has to be followed here, and also in openSteps and nameRefusalAt,
// which address dwCharID as 0, dwUserID as 1 and szNAME as 3.
const Column kColumns[] = {
    {"dwCharID", "CharID"},   {"dwUserID", "UserID"},  {"bSlot", nullptr},
    {"szNAME", "Név"},        {"bStartAct", nullptr},  {"bClass", "Kaszt"},
    {"bRace", "Faj"},         {"bCountry", "Nemzet"},  {"bRealSex", nullptr},
    {"bSex", nullptr},        {"bHair", nullptr},      {"bFace", nullptr},
    {"bBody", nullptr},       {"bPants", nullptr},     {"bHand", nullptr},
    {"bFoot", nullptr},       {"bHelmetHide", nullptr}, {"bLevel", "Szint"},
    {"dwEXP", "TP"},          {"dwHP", "Élet"},        {"dwMP", "Mana"},
    {"wSkillPoint", "Képesség"}, {"dwRegion", nullptr}, {"dwGold", "Arany"},
    {"dwSilver", "Ezüst"},    {"dwCooper", "Bronz"},   {"bGuildLeave", nullptr},
    {"dwGuildLeaveTime", nullptr}, {"wMapID", nullptr}, {"wSpawnID", nullptr},
    {"wLastSpawnID", nullptr}, {"wTemptedMon", nullptr}, {"bAftermath", "Sérülés (%)"},
    {"fPosX", "X"},           {"fPosY", "Y"},          {"fPosZ", "Z"},
    {"wDIR", nullptr},        {"dwRankPoint", nullptr}, {"bDelete", "Törölve"},
    {"dCreateDate", nullptr}, {"dDeleteDate", nullptr}, {"dwLastDestination", nullptr},
    {"bOriCountry", nullptr}, {"dLogoutDate", nullptr},
};

// The name column: a name that another live character bears is refused at the edit.
std::optional<QString> nameRefusalAt(const QModelIndex &index, const QString &before,
                                     const QString &after) {
    auto *rows = qobject_cast<const cursor::CursorModel *>(index.model());
    cursor::Cursor *c = rows ? rows->cursor() : nullptr;
    // A grid row is not a record number, since filtered rows are left out of the grid, so the row
    // is translated first. Without a model, cursor or record there is nothing to check and the
    // edit passes.
    const int record = c ? c->recordAt(index.row()) : -1;
    // An edit that changes only the blanks around the name needs no question to the server.
    if (record < 0 || after.trimmed() == before.trimmed())
        return std::nullopt;
    bool refused = false;
    const QString why = karakterek::nameRefusal(c->intValue(record, 0), after, &refused);
    // The flag decides, not the text: after a failed count the result is an engaged optional with
    // an empty string, which still refuses, whereas nullopt accepts.
    return refused ? std::optional<QString>(why) : std::nullopt;
}

void filterNotDeleted(cursor::Cursor &c) {
    // The column is resolved once and captured by value, because the filter is kept by the cursor
    // and runs after this function has returned.
    const int col = c.requireColumn("bDelete");
    c.setFilter([col](const cursor::Cursor &cur, int r) { return cur.intValue(r, col) == 0; });
}

} // namespace

karakterek::karakterek(QWidget *parent, std::optional<std::int64_t> userId)
    : GameScreen(QStringLiteral("karakterek"), QStringLiteral("Karakterek"),
                 QStringLiteral("users.png"), parent),
      userId_(userId) {
    resize(1100, 620);
    gKarakterek = new mygrid(this);
    gKarakterek->setObjectName(QStringLiteral("gKarakterek"));
    gKarakterek->setWordWrap(false);
    chkToroltek = new mycheckbox(QStringLiteral("A törölt karakterek elrejtése"), this);
    chkToroltek->setObjectName(QStringLiteral("chkToroltek"));
    cmdHatizsak = button("cmdHatizsak", QStringLiteral("Hátizsák"));
    cmdHatizsak_hk = button("cmdHatizsak_hk", QStringLiteral("HK Hátizsák"));
    cmdGM = button("cmdGM", QStringLiteral("GM kinevezés"));
    cmdBezaras = closeButton();

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdHatizsak);
    buttons->addWidget(cmdHatizsak_hk);
    buttons->addSpacing(16);
    buttons->addWidget(cmdGM);
    auto *left = new QVBoxLayout;
    left->addWidget(gKarakterek, 1);
    left->addWidget(chkToroltek);
    layOutBeside(left, buttons, cmdBezaras);

    connect(cmdHatizsak, &QPushButton::clicked, this, &karakterek::hatizsak);
    connect(cmdHatizsak_hk, &QPushButton::clicked, this, &karakterek::hkHatizsak);
    connect(cmdGM, &QPushButton::clicked, this, &karakterek::gmKinevezes);
    // toggled also fires when code changes the box, which is why openSteps blocks the signals
    // while it presets the tick.
    connect(chkToroltek, &QCheckBox::toggled, this, &karakterek::toroltek);

    tabChain({gKarakterek, chkToroltek, cmdHatizsak, cmdHatizsak_hk, cmdGM, cmdBezaras});
}

cursor::Cursor *karakterek::characters() const { return cursors().find(kCursor); }

bool karakterek::openSteps() {
    const int jog = globals().alk_jog;
    chkToroltek->hide();
    // With an account whose cursor is already open neither branch runs, and the caller's rows are
    // used as they are.
    if (userId_ && !cursors().isOpen(kCursor)) {
        // Opened with an account by a stored command rather than by the accounts screen:
        // nobody loaded that account's characters, so the screen loads them as the accounts
        // screen would (and closes them as always when it closes).
        game().open_TCHARTABLE(QStringLiteral("WHERE dwUserID = ") + QString::number(*userId_));
    } else if (!userId_) {
        // Level 4 and above loads deleted characters too and gets the box to hide them. Below that
        // they are not even loaded. With an account given the box stays hidden at every level.
        if (jog >= 4) {
            game().open_TCHARTABLE();
            chkToroltek->show();
            chkToroltek->setChecked(false);
        } else {
            game().open_TCHARTABLE("where bDelete = 0");
        }
    }
    cursor::Cursor *c = characters();
    if (c) {
        cursor::CursorModel *m = gKarakterek->bind(c);
        // Bounded by both the table and the grid, so a cursor with fewer columns is not overrun;
        // columns beyond the table would keep their defaults.
        for (int i = 0; i < int(std::size(kColumns)) && i < m->gridColumnCount(); ++i) {
            if (kColumns[i].caption) {
                m->setCaption(i, QString::fromUtf8(kColumns[i].caption));
                m->setWidth(i, columnWidth(m->caption(i), 70));
            } else
                m->setHidden(i, true);
        }
        m->setColumnReadOnly(0, true);
        m->setColumnReadOnly(1, true);
        m->setWidth(3, columnWidth(m->caption(3), 160));  // the name
        // The view wants a model column, while 3 is a grid position, hence modelColumnOf. A Qt
        // view does not take ownership of a column delegate, so the grid is handed to it as well.
        gKarakterek->setItemDelegateForColumn(m->modelColumnOf(3),
                                              new TextCheckDelegate(nameRefusalAt, gKarakterek));
        setupGridExtension(gKarakterek);
    }
    // The rights grow by level: 2 may only look, 3 may edit but not appoint, 4 may do both.
    gKarakterek->setReadOnly(jog < 3);
    cmdGM->setEnabled(jog >= 4);
    // An account's characters may have been loaded with the deleted ones among them, so the filter
    // is needed here even though the load above leaves them out. Blocking the signal keeps
    // toroltek from setting the same filter a second time.
    if (jog <= 3) {
        const QSignalBlocker quiet(chkToroltek);
        chkToroltek->setChecked(true);
        if (c)
            filterNotDeleted(*c);
    }
    // After the filter, so that the current row is one that the grid shows.
    if (c)
        c->goTop();
    gKarakterek->setFocus();
    return true;
}

void karakterek::toroltek() {
    cursor::Cursor *c = characters();
    if (!c)
        return;
    // The screen's own filter replaces whatever the grid's columns filtered.
    if (chkToroltek->isChecked())
        filterNotDeleted(*c);
    else
        c->clearFilter();
    gKarakterek->viewport()->update();
}

void karakterek::hatizsak() {
    cursor::Cursor *c = characters();
    if (!hasCurrentRow(c))
        return;
    // A row without a character id opens nothing, as there would be no owner to select by.
    const std::optional<std::int64_t> id = c->field("dwCharID").toInt64();
    if (!id)
        return;
    // Below level 4 the rows with storage 254 are left out in addition to those with storage 0.
    // Both texts end in an open comparison, and the id is handed over beside them.
    const QString where = globals().alk_jog < 4
                              ? QStringLiteral("where dwStorageID<>254 and dwStorageID<>0 and dwOwnerID = ")
                              : QStringLiteral("where dwStorageID<>0 and dwOwnerID = ");
    openChild(QStringLiteral("hatizsak"), game(), "TITEMTABLE", where, *id, kCursor);
}

void karakterek::hkHatizsak() {
    cursor::Cursor *c = characters();
    if (!hasCurrentRow(c))
        return;
    // The cabinet is selected by account, not by character, so two characters of one account lead
    // to the same rows. It is loaded through the global tables, not the game tables.
    if (const std::optional<std::int64_t> user = c->field("dwUserID").toInt64())
        openChild(QStringLiteral("hatizsak_hk"), global(), "TCASHITEMCABINETTABLE",
                  QStringLiteral("where dwUserID = "), *user, kCursor);
}

void karakterek::gmKinevezes() {
    cursor::Cursor *c = characters();
    if (!hasCurrentRow(c))
        return;
    const QString chosen = QString::fromStdString(c->field("szNAME").toString()).trimmed();
    const std::optional<std::int64_t> id = c->field("dwCharID").toInt64();
    bool refused = false;
    // Checked again although the grid checks its edits: names that were loaded as duplicates never
    // went through an edit. A missing id is passed as 0.
    const QString why = nameRefusal(id.value_or(0), chosen, &refused);
    if (refused) {
        // An empty text means that the count failed and has already been reported, so no second
        // message follows.
        if (!why.isEmpty())
            warn(why);
        return;
    }
    if (!ask(QStringLiteral("Biztos ki akarod nevezni GM-nek?\nEzzel 95-ös szintű lesz a karakter, "
                            "24-es szetben fegyverrel és italokkal valamint fejlesztési cuccokkal "
                            "és 200 arany zsebpénzzel.")))
        return;
    const QString name = QString::fromStdString(c->field("szNAME").toString()).trimmed();
    // The name is the only argument, so it alone tells the procedure which character is meant;
    // that is why an ambiguous name is turned back above. It is passed as a parameter, not pasted
    // into the statement.
    game().execute_sql_command(QStringLiteral("EXEC TTESTGmItemGive ?"), name);
}

QString karakterek::nameRefusal(std::int64_t charId, const QString &name, bool *refused) {
    const QString trimmed = name.trimmed();
    // The arguments must keep the order of the statement's placeholders: the id first, then the
    // name.
    const Cell others = game().execute_scalar_sql_command(
        QString::fromStdString(
            gameStatement(*globals().poconntgame, GameStatement::OtherLiveCharactersNamed)),
        Cell(charId), trimmed);
    QString why;
    if (others.toInt64().value_or(0) > 0)
        why = QStringLiteral("Ezt a nevet egy másik karakter már viseli: %1").arg(trimmed);
    // Count 0 gives false and no text, count 1 gives true with the text, and a null count gives
    // true without one. Callers that pass no flag see only the text.
    if (refused)
        *refused = others.isNull() || !why.isEmpty();
    return why;
}

// Closes the cursor even when the caller loaded it, so the caller cannot count on those rows after
// this screen.
void karakterek::closeSteps() { game().close_TCHARTABLE(); }

} // namespace tez
