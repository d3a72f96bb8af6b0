#include "forms/alkalmazott_kezeles.h"

#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/cutils.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "forms/alkalmazott_felvetel.h"
#include "forms/staff_form.h"
#include "forms/staff_rows.h"
#include "platform/cursor/cursor.h"
#include "platform/ui/ui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tez {

namespace {

catables *tool() { return globals().catables.get(); }

} // namespace

// Levels outside 1 to 5 give a null string. The constructor passes i + 1, so button 0 gets the
// caption of level 1 and button 4 that of level 5.
QString alkalmazott_kezeles::levelCaption(int level) {
    switch (level) {
    case 1:
        return QStringLiteral("1 (Read-only)");
    case 2:
        return QStringLiteral("2 (GM)");
    case 3:
        return QStringLiteral("3 (SGM)");
    case 4:
        return QStringLiteral("4 (GA)");
    case 5:
        return QStringLiteral("5 (Owner)");
    default:
        return {};
    }
}

alkalmazott_kezeles::alkalmazott_kezeles(QWidget *parent)
    : Screen(QStringLiteral("alkalmazott_kezeles"), QStringLiteral("Alkalmazott kezelés"),
             Frame::Fixed, parent) {
    lstUsers = new mygrid(this);
    lstUsers->setObjectName(QStringLiteral("lstUsers"));
    lstUsers->setReadOnly(true);
    lstUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUsers->horizontalHeader()->hide();
    lstUsers->verticalHeader()->hide();
    // 150 and 100 are the widths `opening` gives the two shown columns and must change together
    // with them. With a frame width of 1 the minimum is 150 + 100 + 2 + 20 = 272.
    lstUsers->setMinimumWidth(150 + 100 + 2 * lstUsers->frameWidth() + 20);

    static_cast<StaffFields &>(*this) = staffFields(this, 5);
    for (int i = 0; i < 5; ++i)
        ogJog->button(i)->setText(levelCaption(i + 1));

    auto button = [this](const QString &caption, const char *name) {
        auto *b = new mycommandbutton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // A dialog's push buttons are auto-default unless told otherwise, and Enter in a text
        // field would then click one of them.
        b->setAutoDefault(false);
        return b;
    };
    cmdMentes = button(QStringLiteral("Menté&s"), "cmdMentes");
    cmdTorles = button(QStringLiteral("&Törlés"), "cmdTorles");
    cmdUj = button(QStringLiteral("&Új"), "cmdUj");
    // Stays disabled until `showMember` finds a record that may be changed.
    cmdMentes->setEnabled(false);
    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdMentes);
    buttons->addWidget(cmdTorles);
    buttons->addWidget(cmdUj);
    buttons->addStretch();
    auto *right = new QVBoxLayout;
    right->addLayout(fieldsLayout);
    right->addLayout(buttons);
    right->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(lstUsers, 1);
    body->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(statusBar);

    // `showMember` clears the field for each member, which also empties the digest through this
    // handler. Without that, a password typed for one member could be saved to the next one
    // chosen.
    connect(txtPassword, &QLineEdit::textChanged, this,
            [this](const QString &t) { jelszo_ = staffDigest(t); });
    connect(cmdMentes, &QPushButton::clicked, this, &alkalmazott_kezeles::mentes);
    connect(cmdTorles, &QPushButton::clicked, this, &alkalmazott_kezeles::torles);
    connect(cmdUj, &QPushButton::clicked, this, &alkalmazott_kezeles::uj);
}

bool alkalmazott_kezeles::opening() {
    setWindowTitle(windowTitle() + QStringLiteral(" (SQL)"));
    // The flag filled here tells `closing` whether the staff rows are this screen's to close when
    // opening stops early.
    cursor::Cursor *c = staff::openUsers(&ownsCursor_);
    if (!c)
        return false;
    const int level = c->requireColumn("access_level");
    // The column index is looked up once and captured, as the filter runs per row. Level 0, which
    // a deleted member gets, fails the test; 1 and 98 pass, 99 does not.
    c->setFilter([level](const cursor::Cursor &cur, int r) {
        const std::int64_t l = cur.intValue(r, level);
        return l > 0 && l < kHiddenLevel;
    });
    c->goTop();

    const int jog = globals().alk_jog;
    // An empty list can only be filled by someone who may add members, so the question is put from
    // `kManagingLevel` up. Declining ends the opening. `opened_` is still false here, so `uj`
    // returns right after its dialog and the steps below go on.
    if (c->liveCount() == 0 && jog >= kManagingLevel) {
        if (ui::message(QStringLiteral("Egy felhasználó sincs!\nAkarsz új felhasználót hozzáadni?"),
                        ui::Icon::Question, ui::Buttons::YesNo, QString()) != ui::Answer::Yes)
            return false;
        uj();
    }
    // Someone at level 1 is turned away here, before the grid is bound. Returning false leaves
    // `opened_` false, which `closing` relies on.
    if (jog < kRequiredLevel) {
        ui::message(QStringLiteral("Ehhez a funkcióhoz nincs jogosultságod!"),
                    ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("Figyelmeztetés"), 10);
        return false;
    }
    limitLevels(*ogJog, jog);
    cmdTorles->setEnabled(jog >= kManagingLevel);
    cmdUj->setEnabled(jog >= kManagingLevel);

    cursor::CursorModel *model = lstUsers->bind(c);
    lstUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    // `g` counts grid columns and `boundColumn` turns it into the cursor's column, whose name
    // decides. Everything but the login name and the name is hidden.
    for (int g = 0; g < model->gridColumnCount(); ++g) {
        const std::string &name = c->column(model->boundColumn(g)).name;
        model->setHidden(g, name != "login_id" && name != "full_name");
        if (name == "login_id")
            model->setWidth(g, 150);
        else if (name == "full_name")
            model->setWidth(g, 100);
    }
    // Connected after `goTop`, so the moves made while preparing the list do not reach
    // `showMember`; `selectPosition` below shows the first member.
    connect(c, &cursor::Cursor::currentChanged, this, [this] { showMember(); });
    opened_ = true;
    selectPosition(0);
    lstUsers->setFocus();
    return true;
}

QString alkalmazott_kezeles::refusal(int record) const {
    const cursor::Cursor *c = staff::users();
    if (!c || record < 0)
        return {};
    const Globals &g = globals();
    if (staff::number(*c, record, "user_id") == g.alk_kod)
        return {};  // their own row: the options above their own level are disabled
    if (staff::number(*c, record, "access_level") < g.alk_jog)
        return {};
    return staff::notBelowText();
}

// Without a current record the fields keep what they show. The password field is emptied because
// the stored value is a digest and cannot be displayed; leaving it empty means the password stays
// as it is.
void alkalmazott_kezeles::showMember() {
    cursor::Cursor *c = staff::users();
    const int r = c ? c->record() : -1;
    if (r < 0)
        return;
    txtPassword->clear();
    txtID->setText(staff::text(*c, r, "login_id"));
    txtName->setText(staff::text(*c, r, "full_name"));
    const int level = staff::number(*c, r, "access_level");
    // A listed level above 5 has no option and selects none: 7 becomes 0 here, and `mentes` then
    // leaves the stored 7 alone.
    ogJog->setValue(level >= 1 && level <= 5 ? level : 0);
    const QString why = refusal(r);
    const QString id = QString::number(staff::number(*c, r, "user_id"));
    statusBar->showMessage(why.isEmpty() ? id : id + QStringLiteral("  ") + why);
    cmdMentes->setEnabled(why.isEmpty());
    cmdTorles->setEnabled(why.isEmpty() && globals().alk_jog >= kManagingLevel);
}

// Accepts a position outside the list: with 5 rows, 7 goes to 4 and -1 to 0. The empty list must
// be handled before the clamp, whose upper bound would be -1 and lie below the lower one.
// `showMember` is called directly, so the fields are filled even when the current record does not
// change.
void alkalmazott_kezeles::selectPosition(int position) {
    cursor::Cursor *c = staff::users();
    if (!c)
        return;
    if (c->count() == 0) {
        for (QWidget *w : std::initializer_list<QWidget *>{cmdTorles, cmdMentes, txtID, txtName,
                                                           txtPassword})
            w->setEnabled(false);
        statusBar->clearMessage();
        return;
    }
    c->goToPosition(std::clamp(position, 0, c->count() - 1));
    showMember();
}

void alkalmazott_kezeles::mentes() {
    cursor::Cursor *c = staff::users();
    const int r = c ? c->record() : -1;
    if (r < 0 || !refusal(r).isEmpty())
        return;
    if (refuseBlank(txtID, QStringLiteral("A felhasználói név nem lehet üres!")) ||
        refuseBlank(txtName, QStringLiteral("A név nem lehet üres!")))
        return;
    // A password of blanks only is no password: it is refused rather than hashed.
    if (!txtPassword->text().isEmpty() &&
        refuseBlank(txtPassword, QStringLiteral("A jelszó nem lehet üres!")))
        return;
    if (refuseUnstorable(txtPassword))
        return;
    const int target = staff::number(*c, r, "user_id");
    const QString login = trimBlanks(txtID->text());
    // Only a level whose option is enabled: never one above the member's own.
    std::optional<int> level;
    if (const int v = ogJog->value(); v > 0 && ogJog->button(v - 1)->isEnabled())
        level = v;
    QString why;
    staff::Write written = staff::Write::Failed;
    bool takenName = false;
    guard(QStringLiteral("ALKALMAZOTT_KEZELES.MENTES"), [&] {
        staff::setText(*c, r, "login_id", login);
        staff::setText(*c, r, "full_name", txtName->text());
        if (level)
            staff::setNumber(*c, r, "access_level", *level);
        if (!jelszo_.isEmpty())
            staff::setText(*c, r, "password_hash", jelszo_);
        // The rights and the name are judged by what the table holds at the write, not by
        // what it held when the list was read: another workstation may have changed it.
        written = staff::commitChecked(
            [&](const staff::StoredRows &now) {
                return staff::saveRefusal(now, target, level, kRequiredLevel, login, &takenName);
            },
            &why);
    });
    if (written == staff::Write::Refused) {
        c->revertAll();
        ui::message(why, ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
        if (takenName)
            txtID->setFocus();
        else
            reread(target);
        return;
    }
    if (written != staff::Write::Saved) {
        c->revertAll();
        ui::message(QStringLiteral("Az alkalmazott adatait nem lehetett elmenteni!") + why,
                    ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
        return;
    }
    lstUsers->viewport()->update();
    // A member lifted to one's own level is no longer one's to change: the buttons and the
    // status line say so at once, as for any other member at that level.
    showMember();
    ui::message(QStringLiteral("Az alkalmazott adatai elmentve"), ui::Icon::Information,
                ui::Buttons::Ok, QString());
}

void alkalmazott_kezeles::torles() {
    cursor::Cursor *c = staff::users();
    const int r = c ? c->record() : -1;
    if (r < 0 || !refusal(r).isEmpty() || globals().alk_jog < kManagingLevel)
        return;
    const QString login = staff::text(*c, r, "login_id");
    if (ui::message(QStringLiteral("Biztos, hogy töröljem a ") + trimBlanks(login) +
                        QStringLiteral(" felhasználót?"),
                    ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Figyelem!")) !=
        ui::Answer::Yes)
        return;
    const int position = c->position();
    const int target = staff::number(*c, r, "user_id");
    const QString marked = QStringLiteral("!") + login;
    // A name that cannot take the prefix keeps its letters; the member is blocked all the same.
    const bool prefixed = marked.size() <= staff::width(*c, "login_id");
    QString why;
    staff::Write written = staff::Write::Failed;
    guard(QStringLiteral("ALKALMAZOTT_KEZELES.TORLES"), [&] {
        staff::setNumber(*c, r, "access_level", 0);
        if (prefixed)
            staff::setText(*c, r, "login_id", marked);
        written = staff::commitChecked(
            [&](const staff::StoredRows &now) {
                return staff::rightsRefusal(now, target, std::nullopt,
                                            kManagingLevel);
            },
            &why);
    });
    if (written == staff::Write::Refused) {
        c->revertRow(r);
        ui::message(why, ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("Fontos"));
        reread(target);
        return;
    }
    if (written != staff::Write::Saved) {
        c->revertRow(r);
        ui::message(QStringLiteral("A kijelölt felhasználót nem szabad törölni!\n") + why,
                    ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("Fontos"));
        return;
    }
    c->refresh();  // the member leaves the list; the row stays in the table
    selectPosition(position < c->count() ? position : c->count() - 1);
    if (!prefixed)
        ui::message(QStringLiteral("A(z) %1 felhasználó le van tiltva, de a neve nem kaphatta meg "
                                   "a \"!\" jelet (legfeljebb %2 karakter lehet), ezért ez a "
                                   "felhasználói név foglalt marad.")
                        .arg(trimBlanks(login))
                        .arg(staff::width(*c, "login_id")),
                    ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("Figyelem!"));
}

void alkalmazott_kezeles::rereadList() {
    if (TableClass *owner = globals().po.get("pousers"))
        owner->reread();
    if (catables *m = tool())
        m->reindex_users();
}

void alkalmazott_kezeles::reread(int userId) {
    cursor::Cursor *c = staff::users();
    if (!c)
        return;
    const int position = c->position();
    rereadList();
    c = staff::users();
    if (!c)
        return;
    for (int p = 0; p < c->count(); ++p)
        if (staff::number(*c, c->recordAt(p), "user_id") == userId) {
            selectPosition(p);
            return;
        }
    selectPosition(position);  // the member has left the list
}

void alkalmazott_kezeles::uj() {
    cursor::Cursor *c = staff::users();
    const int position = c ? c->position() : 0;
    // The dialog takes this window's place; this window's run goes on underneath.
    hiddenWhile([this] { Screen::run(alkalmazott_felvetel::create(this)); });
    if (!opened_)
        return;  // opening goes on and shows the first member itself
    // As the table holds it now: other workstations may have changed it meanwhile.
    if (c)
        rereadList();
    selectPosition(position);
    lstUsers->setFocus();
}

// After a full opening `close_tables` is called. An opening that stopped early closes just the
// staff rows, and only if `openUsers` set the flag; otherwise they are left to whoever had them
// open.
void alkalmazott_kezeles::closing() {
    catables *m = tool();
    if (!m)
        return;
    if (opened_)
        guard(QStringLiteral("ALKALMAZOTT_KEZELES.DESTROY"), [m] { m->close_tables(); });
    else if (ownsCursor_)
        guard(QStringLiteral("ALKALMAZOTT_KEZELES.DESTROY"), [m] { m->close_users(); });
}

} // namespace tez
