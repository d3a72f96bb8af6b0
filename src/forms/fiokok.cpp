/*
 * Shows the game accounts in a grid over the cursor cTACCOUNT and works on its current row.
 * openSteps() loads what the operator's level allows, binds the grid and sets the buttons; the
 * button handlers take over from there. Names and passwords are changed in the cursor first and
 * then written to the server, while suspending and re-enabling go straight to the server as SQL
 * and leave the cursor alone, after which blockState() asks the server again. The remaining
 * buttons open child screens for the selected account's id.
 */
#include "forms/fiokok.h"

#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/globals.h"
#include "classes/md5.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tez {

const QString fiokok::kDeleted = QStringLiteral("{DEL}");
const QString fiokok::kLoopback = QStringLiteral("127.0.0.1");

namespace {

constexpr const char *kCursor = "cTACCOUNT";
const QString kNoRight = QStringLiteral("Ehhez nincs jogosultságod!");
const QString kTooLongToDelete =
    QStringLiteral("A fiók nem törölhető: a \"{DEL}\" előtaggal együtt a név hosszabb lenne "
                   "50 karakternél, és a név nem vágható le.");
const QString kTooLongName = QStringLiteral("A felhasználó neve legfeljebb 50 karakter lehet!");

tglobal_tables &global() { return *globals().catglobal_tables; }
tgame_tables &game() { return *globals().catgame_tables; }

// Blanks in front do not hide the mark: " {DEL}anna" counts as deleted. The comparison is
// case-sensitive, so "{del}anna" does not.
bool isDeleted(const QString &name) { return name.trimmed().startsWith(fiokok::kDeleted); }

// The name column: an edit that soft-deletes or undeletes the account needs level 5, and a
// name longer than its column is refused whole.
std::optional<QString> nameRefusal(const QModelIndex &, const QString &before,
                                   const QString &after) {
    // An empty result accepts the edit. The right is tested before the length: an operator below
    // level 5 who puts the prefix before a name of 48 characters is told of the missing right, not
    // of the 53 characters.
    if (fiokok::changesDeletion(before, after) && globals().alk_jog < 5)
        return kNoRight;
    if (after.size() > fiokok::kNameLength)
        return kTooLongName;
    return std::nullopt;
}

} // namespace

fiokok::fiokok(QWidget *parent)
    : GameScreen(QStringLiteral("fiokok"), QStringLiteral("Fiókok"), QStringLiteral("keys.png"),
                 parent) {
    resize(980, 600);
    gFiokok = new mygrid(this);
    gFiokok->setObjectName(QStringLiteral("gFiokok"));
    gFiokok->setWordWrap(false);

    cmdUjFiok = button("cmdUjFiok", QStringLiteral("Új fiók"));
    cmdJelszo = button("cmdJelszo", QStringLiteral("Új jelszó"));
    cmdTorles = button("cmdTorles", QStringLiteral("Fiók törlése"));
    cmdFelfuggesztes = button("cmdFelfuggesztes", QStringLiteral("Fiók felfüggesztése"));
    cmdUjraenged = button("cmdUjraenged", QStringLiteral("Fiók újraengedélyezése"));
    cmdKarakterek = button("cmdKarakterek", QStringLiteral("A kijelölt fiók karakterei"));
    cmdHatizsak_hk = button("cmdHatizsak_hk", QStringLiteral("HK Hátizsák"));
    Command1 = button("Command1", QStringLiteral("Hátasai"));
    cmdBezaras = closeButton();

    auto *buttons = new QVBoxLayout;
    for (mycommandbutton *b : {cmdUjFiok, cmdJelszo, cmdTorles, cmdFelfuggesztes, cmdUjraenged})
        buttons->addWidget(b);
    buttons->addSpacing(16);
    for (mycommandbutton *b : {cmdKarakterek, cmdHatizsak_hk, Command1})
        buttons->addWidget(b);
    layOutBeside(gFiokok, buttons, cmdBezaras);

    connect(cmdUjFiok, &QPushButton::clicked, this, &fiokok::ujFiok);
    connect(cmdJelszo, &QPushButton::clicked, this, &fiokok::ujJelszo);
    connect(cmdTorles, &QPushButton::clicked, this, &fiokok::torles);
    connect(cmdFelfuggesztes, &QPushButton::clicked, this, &fiokok::felfuggesztes);
    connect(cmdUjraenged, &QPushButton::clicked, this, &fiokok::ujraengedelyezes);
    connect(cmdKarakterek, &QPushButton::clicked, this, &fiokok::karakterei);
    connect(cmdHatizsak_hk, &QPushButton::clicked, this, &fiokok::hkHatizsak);
    connect(Command1, &QPushButton::clicked, this, &fiokok::hatasai);

    tabChain({gFiokok, cmdUjFiok, cmdJelszo, cmdTorles, cmdFelfuggesztes, cmdUjraenged,
              cmdKarakterek, cmdHatizsak_hk, Command1, cmdBezaras});
}

// Compares the marks, not the texts: "anna" to "{DEL}anna" and the way back both count,
// "{DEL}anna" to "{DEL}bela" does not.
bool fiokok::changesDeletion(const QString &before, const QString &after) {
    return isDeleted(before) != isDeleted(after);
}

cursor::Cursor *fiokok::accounts() const { return cursors().find(kCursor); }

// Empty when no row is current, which the callers use as their test for a selected account.
std::optional<std::int64_t> fiokok::selectedId() const {
    cursor::Cursor *c = accounts();
    if (!hasCurrentRow(c))
        return std::nullopt;
    return c->field("dwUserID").toInt64();
}

bool fiokok::openSteps() {
    // Three cases follow from the two limits: at level 3 the server leaves the deleted accounts
    // out, at 4 and 5 they are in the cursor but filtered from view, and from 6 on they are shown.
    const int jog = globals().alk_jog;
    // Soft-deleted accounts: not loaded below level 4, hidden below 6.
    if (jog < 4)
        global().open_TACCOUNT("where szUserID not like '{DEL}%'");
    else
        global().open_TACCOUNT();
    cursor::Cursor *c = accounts();
    if (!c)
        return false;  // the manager has ended the program
    if (jog < 6) {
        // The column is looked up once and captured, since the filter runs for each record it
        // tests.
        const int name = c->requireColumn("szUserID");
        c->setFilter([name](const cursor::Cursor &cur, int r) {
            return !cur.textValue(r, name).starts_with("{DEL}");
        });
    }
    c->goTop();

    cursor::CursorModel *m = gFiokok->bind(c);
    m->setCaption(0, QStringLiteral("ID"));
    m->setColumnReadOnly(0, true);
    m->setWidth(0, 70);
    m->setCaption(1, QStringLiteral("Felhasználó neve"));
    m->setWidth(1, 220);
    m->setCaption(2, QStringLiteral("Jelszó MD5 hash"));
    m->setWidth(2, 280);  // the 32 digits whole
    m->setHidden(3, true);
    m->setHidden(4, true);
    m->setCaption(5, QStringLiteral("Legutolsó belépés"));
    m->setWidth(5, columnWidth(m->caption(5), 120));
    // Qt's call wants the model's column, so the grid's column 1 is translated first. The delegate
    // puts nameRefusal() in the way of names typed into the grid; ujFiok() and torles() change
    // names without it and test the length themselves.
    gFiokok->setItemDelegateForColumn(m->modelColumnOf(1), new TextCheckDelegate(nameRefusal, gFiokok));
    setupGridExtension(gFiokok);

    // The order counts: applyRights() switches both block buttons off, then blockState() switches
    // on the one that fits the first row. The signal is connected only after bind(), because a Qt
    // view gets its selection model together with its model.
    applyRights();
    blockState();
    // A change of row (not of column alone) counts the blocks again.
    connect(gFiokok->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { blockState(); });
    gFiokok->setFocus();
    return true;
}

// Sets what depends on the level alone: editing and most buttons from 2, deletion from 5. The two
// block buttons also depend on the selected account, so they start disabled and are left to
// blockState().
void fiokok::applyRights() {
    const int jog = globals().alk_jog;
    gFiokok->setReadOnly(jog < 2);
    for (mycommandbutton *b : {cmdUjFiok, cmdJelszo, cmdKarakterek, cmdHatizsak_hk, Command1})
        b->setEnabled(jog >= 2);
    cmdTorles->setEnabled(jog >= 5);
    cmdFelfuggesztes->setEnabled(false);
    cmdUjraenged->setEnabled(false);
}

void fiokok::blockState() {
    const int jog = globals().alk_jog;
    // Below level 2 the buttons stay as applyRights() left them, and no query is sent for each
    // change of row.
    if (jog < 2)
        return;
    const std::optional<std::int64_t> id = selectedId();
    if (!id) {
        cmdFelfuggesztes->setEnabled(false);
        cmdUjraenged->setEnabled(false);
        return;
    }
    const Cell n = global().execute_scalar_sql_command(
        QStringLiteral("select COUNT(*) from tuserprotected where dwUserID = ") +
        QString::number(*id));
    // The buttons exclude each other. With no block, suspending is offered from level 2; with two
    // blocks, re-enabling is offered from level 4, and at level 3 both buttons are off.
    const std::int64_t blocks = n.toInt64().value_or(0);
    cmdFelfuggesztes->setEnabled(blocks == 0);
    cmdUjraenged->setEnabled(blocks > 0 && jog >= 4);
}

// Works on the cursor's current row, so ujFiok() must have moved to the new account before calling
// it. A cancelled prompt or a refused password leaves the row as it was.
void fiokok::ujJelszo() {
    cursor::Cursor *c = accounts();
    if (!hasCurrentRow(c))
        return;
    const std::optional<QString> password = promptText(QStringLiteral("Jelszó: "));
    if (!password)
        return;
    if (const QString refused = cmd5::passwordRefusal(*password); !refused.isEmpty()) {
        warn(refused);  // nothing changes, as with a cancelled prompt
        return;
    }
    // The digest is stored in small letters, the form in which the hash column shows it; the typed
    // text itself is not stored.
    c->setField("szPasswd", Cell(cmd5::digest(*password).toLower().toStdString()));
    gFiokok->setFocus();
    // The grid is set to the row the cursor stands on, so that both mean the same account when the
    // change is written.
    if (gFiokok->model() && c->position() >= 0)
        gFiokok->setCurrentIndex(gFiokok->model()->index(c->position(), 1));
    if (!global().table_update(QString::fromLatin1(kCursor)))
        warn(QStringLiteral("Nem sikerült az új jelszót elmenteni!"));
}

void fiokok::ujFiok() {
    cursor::Cursor *c = accounts();
    if (!c)
        return;
    const std::optional<QString> name = promptText(QStringLiteral("Felhasználó neve: "));
    if (!name)
        return;
    if (name->size() > kNameLength) {
        warn(kTooLongName);
        return;
    }
    const Cell taken = global().execute_scalar_sql_command(
        QStringLiteral("select COUNT(*) from TACCOUNT where szUserID = ?"), *name);
    // A null count is no answer to whether the name is free, so no row is added.
    if (taken.isNull())
        return;
    if (taken.toInt64().value_or(0) > 0) {
        warn(QStringLiteral("A felhasználónév már foglalt!"));
        return;
    }
    // The key of an earlier insert is dropped first. If this insert fails, insertedKey() below
    // then gives null instead of the id of an account added before, and the password prompt is not
    // reached.
    TableClass *handle = globals().po.get("potaccount");
    if (handle)
        handle->forgetInsertedKey();
    c->appendRow();
    c->setField("szUserID", Cell(name->toStdString()));
    c->setField("szPasswd", Cell(""));
    c->setField("bCheck", Cell(0));
    // Leaving the new row writes it; the read-back shows the id the server gave it.
    reread(gFiokok, global(), "TACCOUNT", true);
    // Looked up again instead of using the pointer from before reread(), and tested, because the
    // cursor may be gone by now.
    c = accounts();
    if (!c)
        return;
    c->goBottom();
    // The password goes only to the row this insert wrote, found by the id the server gave
    // it: after a failed insert (another workstation took the name between the check and the
    // write) the bottom row may well carry the same name and be someone else's account.
    const Cell written = handle ? handle->insertedKey() : Cell();
    if (written.isNull() || !goToAccount(written.toInt64().value_or(0)))
        return;
    ujJelszo();
}

// Moves cursor and grid together to the account with this id. False when there is no cursor or the
// id is not among its rows, and then neither is moved.
bool fiokok::goToAccount(std::int64_t id) {
    cursor::Cursor *c = accounts();
    const int col = c ? c->requireColumn("dwUserID") : -1;
    // p counts positions in the cursor's present order, and recordAt() turns each into the record
    // number that intValue() needs. Without a cursor the loop does not run, so the column -1 is
    // never used.
    for (int p = 0; c && p < c->count(); ++p) {
        if (c->intValue(c->recordAt(p), col) != id)
            continue;
        c->goToPosition(p);
        if (gFiokok->model())
            gFiokok->setCurrentIndex(gFiokok->model()->index(p, 1));
        return hasCurrentRow(c);
    }
    return false;
}

void fiokok::torles() {
    cursor::Cursor *c = accounts();
    if (!hasCurrentRow(c))
        return;
    const QString name = QString::fromStdString(c->field("szUserID").toString());
    // An account already marked is left alone; a second pass would put another prefix before the
    // name.
    if (isDeleted(name))
        return;
    // The prefix takes 5 of the 50 characters: a name of 45 just fits, one of 46 would make 51 and
    // is refused before the question is asked.
    if (kDeleted.size() + name.size() > kNameLength) {
        warn(kTooLongToDelete);
        return;
    }
    if (!ask(QStringLiteral("Biztos, hogy törölni akarod a fiókot?")))
        return;
    // Deleting only renames: "anna" becomes "{DEL}anna" and the row stays in the table, so taking
    // the prefix off again in the grid restores the account.
    c->setField("szUserID", Cell((kDeleted + name).toStdString()));
    if (!global().table_update(QString::fromLatin1(kCursor)))
        return;
    reread(gFiokok, global(), "TACCOUNT", false);
    gFiokok->viewport()->update();
}

// The id is read before the prompt and returned with the reason, so the caller acts on the account
// that was selected when the button was pressed. Empty when no account is selected or the prompt
// is cancelled.
std::optional<fiokok::BlockAction> fiokok::blockAction() const {
    const std::optional<std::int64_t> id = selectedId();
    if (!id)
        return std::nullopt;
    const std::optional<QString> reason = promptText(QStringLiteral("Indok: "));
    if (!reason)
        return std::nullopt;
    return BlockAction{*id, *reason};
}

// Reports the outcome of a suspend or re-enable and counts the blocks again.
void fiokok::blockDone(bool ok, const QString &success, const QString &failure) {
    if (ok)
        inform(success);
    else
        warn(failure);
    blockState();
}

void fiokok::felfuggesztes() {
    const std::optional<BlockAction> a = blockAction();
    if (!a)
        return;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The procedure takes its 14 values by position, so their order must stay as it is. The time
    // comes from this computer's clock, cut to the minute.
    const bool ok = global().execute_sql_command(
        QStringLiteral("EXEC OPTool_GameCharBlock ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"),
        kLoopback, "I", 0, Cell(std::int32_t(a->id)), 1, 0, 0, "", now, 1, 0, 0, a->reason, "GM");
    blockDone(ok, QStringLiteral("A felfüggesztés sikeresen végrehajtva."),
              QStringLiteral("A felfüggesztés nem sikerült!"));
}

void fiokok::ujraengedelyezes() {
    const std::optional<BlockAction> a = blockAction();
    if (!a)
        return;
    // Removes all of the account's rows at once, the same rows blockState() counts: an account
    // with three blocks is free after one call. The id is a number, so it can stand in the
    // statement's text without quoting.
    const bool ok = global().execute_sql_command(
        QStringLiteral("delete from tuserprotected where dwUserID = ") + QString::number(a->id));
    blockDone(ok, QStringLiteral("Az újra engedélyzés sikeresen végrehajtva."),
              QStringLiteral("Az újra engedélyzés nem sikerült!"));
    // The log records the attempt whether the removal succeeded or not.
    global().execute_sql_command(QStringLiteral("EXEC OPTool_ManagerLog ?, ?, ?, ?"), kLoopback,
                                 "GM", "BLOCK DELETE",
                                 QStringLiteral("  UserID: ") + QString::number(a->id) +
                                     QStringLiteral(", Reason: ") + a->reason);
}

// Like the two handlers after it, does nothing without a selected account. The condition is built
// from the id, so the child screen loads the rows of this account only.
void fiokok::karakterei() {
    if (const std::optional<std::int64_t> id = selectedId())
        openChild(QStringLiteral("karakterek"), game(), "TCHARTABLE",
                  QStringLiteral("WHERE dwUserID = "), *id, kCursor);
}

void fiokok::hkHatizsak() {
    // This table is reached through global(), whereas the characters and the table behind
    // hatasai() are reached through game().
    if (const std::optional<std::int64_t> id = selectedId())
        openChild(QStringLiteral("hatizsak_hk"), global(), "TCASHITEMCABINETTABLE",
                  QStringLiteral("where dwUserID = "), *id, kCursor);
}

void fiokok::hatasai() {
    if (const std::optional<std::int64_t> id = selectedId())
        openChild(QStringLiteral("hatasok"), game(), "TPETTABLE",
                  QStringLiteral("where dwUserID = "), *id, kCursor);
}

// Closes the cursor that openSteps() opened; it is the only one this screen opens for itself.
void fiokok::closeSteps() {
    global().close_TACCOUNT();
}

} // namespace tez
