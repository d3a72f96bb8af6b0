/*
 * Changes the password of the logged-in member in steps that unlock one another. Opening finds the
 * member's record in the users cursor and disables everything but the current password; typing
 * that one correctly enables the two new boxes, and two matching texts enable the save button.
 * Saving writes the digest into the record and commits it, and the window closes only on success.
 * All steps share `record_`, which is negative while there is no row to work on, and
 * `jelszo_rendben_`, which is never reset once set.
 */
#include "forms/jelszo_modositas.h"

#include "classes/catables.h"
#include "classes/cutils.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/md5.h"
#include "forms/staff_rows.h"
#include "platform/cursor/cursor.h"
#include "platform/ui/ui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tez {

namespace {

constexpr int kPasswordLength = 50;
constexpr int kVisibleLength = 24;

// The texts of the two new-password boxes are the same one, trailing blanks aside.
QString withoutTrailingBlanks(QString s) {
    // Cuts blanks at the end only: "abc  " becomes "abc", while " abc" keeps its leading blank.
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

} // namespace

jelszo_modositas::jelszo_modositas(QWidget *parent)
    : Screen(QStringLiteral("jelszo_modositas"), QStringLiteral("Jelszó módosítás"), Frame::Fixed,
             parent) {
    auto box = [this](const char *name) {
        auto *t = new mytextbox(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setMaxLength(kPasswordLength);
        t->setEchoMode(QLineEdit::Password);
        t->setVisibleLength(kVisibleLength);
        return t;
    };
    Label1 = new mylabel(QStringLiteral("Jelenlegi jelszó:"), this);
    txtPassword = box("txtPassword");
    Label2 = new mylabel(QStringLiteral("Új jelszó:"), this);
    txtUjJelszo1 = box("txtUjJelszo1");
    Label3 = new mylabel(QStringLiteral("Új jelszó ismét:"), this);
    txtUjJelszo2 = box("txtUjJelszo2");
    Command1 = new mycommandbutton(QStringLiteral("&Mentés"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(Label1, txtPassword);
    form->addRow(Label2, txtUjJelszo1);
    form->addRow(Label3, txtUjJelszo2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(statusBar);

    // textChanged comes with every edit, so the boxes and the button follow the typing and no
    // separate check button is needed.
    connect(txtPassword, &QLineEdit::textChanged, this, &jelszo_modositas::onCurrentChanged);
    connect(txtUjJelszo1, &QLineEdit::textChanged, this, [this] { onNewChanged(txtUjJelszo1); });
    connect(txtUjJelszo2, &QLineEdit::textChanged, this, [this] { onNewChanged(txtUjJelszo2); });
    connect(Command1, &QPushButton::clicked, this, &jelszo_modositas::mentes);
}

bool jelszo_modositas::opening() {
    // `ownsCursor_` is filled in here and read in closing: users may already be open for someone
    // else, and then it must stay open.
    cursor::Cursor *c = staff::openUsers(&ownsCursor_);
    if (!c)
        return false;
    // `record_` is the record's place in the cursor, not the member's id; later steps address the
    // row by it.
    record_ = c->findRecord(Cell(std::int32_t(globals().alk_kod)), "id");
    if (record_ < 0)
        return false;  // no row of the logged-in member: the window does not open
    statusBar->showMessage(staff::text(*c, record_, "full_name"));
    Command1->setEnabled(false);
    txtUjJelszo1->setEnabled(false);
    txtUjJelszo2->setEnabled(false);
    txtPassword->setFocus();
    return true;
}

void jelszo_modositas::onCurrentChanged(const QString &text) {
    cursor::Cursor *c = staff::users();
    // Once proven, later edits of the current password change nothing. Empty or blank text is not
    // worth a digest.
    if (jelszo_rendben_ || text.isEmpty() || !c || record_ < 0 || trimBlanks(text).isEmpty())
        return;
    if (!cmd5::sameDigest(cmd5::digest(text), staff::text(*c, record_, "password_hash")))
        return;  // a wrong password is not reported: the boxes stay disabled
    jelszo_rendben_ = true;
    // Enabled before the focus is set, because a disabled widget cannot take the focus.
    txtUjJelszo1->setEnabled(true);
    txtUjJelszo2->setEnabled(true);
    txtUjJelszo1->setFocus();
}

void jelszo_modositas::onNewChanged(mytextbox *box) {
    // Testing the edited box for blanks is enough, since the other must equal it apart from
    // trailing blanks. "abc" and "abc " are ready; " abc" and "abc" are not. The button is
    // disabled again as soon as the texts differ.
    const bool ready = jelszo_rendben_ && !trimBlanks(box->text()).isEmpty() &&
                       withoutTrailingBlanks(txtUjJelszo1->text()) ==
                           withoutTrailingBlanks(txtUjJelszo2->text());
    Command1->setEnabled(ready);
    if (ready && box == txtUjJelszo2)
        Command1->setFocus();
}

void jelszo_modositas::mentes() {
    cursor::Cursor *c = staff::users();
    // Trimmed at both ends, unlike the comparison while typing; this trimmed text is what gets
    // checked and digested.
    const QString fresh = trimBlanks(txtUjJelszo1->text());
    if (!c || record_ < 0 || !jelszo_rendben_ || fresh.isEmpty() ||
        fresh != trimBlanks(txtUjJelszo2->text()))
        return;
    if (const QString refused = cmd5::passwordRefusal(fresh); !refused.isEmpty()) {
        ui::message(refused, ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
        txtUjJelszo1->setFocus();
        return;
    }
    QString why;
    // Starts false, so a save that ends before commit has answered is treated as failed.
    bool saved = false;
    guard(QStringLiteral("JELSZO_MODOSITAS.MENTES"), [&] {
        staff::setText(*c, record_, "password_hash", cmd5::digest(fresh));
        saved = staff::commit(&why);
    });
    if (!saved) {
        // Takes the new digest back out of the cursor, so that the row does not keep a password
        // that was not stored. The window stays open for another try.
        c->revertRow(record_);
        ui::message(QStringLiteral("A jelszót nem sikerült tárolni!!!"), ui::Icon::Stop,
                    ui::Buttons::Ok, QStringLiteral("HIBA"));
        return;
    }
    ui::message(QStringLiteral("A jelszó sikeresen megváltoztatva."), ui::Icon::Information,
                ui::Buttons::Ok, QString());
    accept();
}

void jelszo_modositas::closing() {
    // Reset whoever owns the cursor; from here on the edit handler and the save return early for
    // want of a record.
    record_ = -1;
    if (!ownsCursor_)
        return;
    if (catables *m = globals().catables.get())
        guard(QStringLiteral("JELSZO_MODOSITAS.DESTROY"), [m] { m->close_users(); });
}

} // namespace tez
