/*
 * Builds the input controls that the staff windows share and checks what is typed into them before
 * a save. staffFields makes the controls and hands them over in a struct; the refuse functions
 * show a message, move the focus and return true when the caller must stop; staffDigest turns the
 * password text into the digest to store. Nothing here keeps state between calls.
 */
#include "forms/staff_form.h"

#include "classes/cutils.h"
#include "classes/md5.h"
#include "platform/ui/ui.h"

#include <QFormLayout>

namespace tez {

namespace {
constexpr int kTextLength = 50;     // login_id, full_name, and the password typed
constexpr int kVisibleLength = 24;  // a long login name or name reads whole
} // namespace

// The controls are made with `parent`, but fieldsLayout is made without one, so the caller must
// add it to the window's layout to have it owned and its rows arranged.
StaffFields staffFields(QWidget *parent, int options) {
    StaffFields f;
    auto box = [parent](const char *name) {
        auto *t = new mytextbox(parent);
        t->setObjectName(QString::fromLatin1(name));
        t->setMaxLength(kTextLength);
        return t;
    };
    f.Label1 = new mylabel(QStringLiteral("Felhasználói név:"), parent);
    f.txtID = box("txtID");
    f.Label2 = new mylabel(QStringLiteral("Név:"), parent);
    f.txtName = box("txtName");
    f.Label3 = new mylabel(QStringLiteral("Jelszó:"), parent);
    f.txtPassword = box("txtPassword");
    f.txtPassword->setEchoMode(QLineEdit::Password);
    for (mytextbox *t : {f.txtID, f.txtName, f.txtPassword})
        t->setVisibleLength(kVisibleLength);
    f.ogJog = new myoptiongroup(parent);
    f.ogJog->setObjectName(QStringLiteral("ogJog"));
    f.ogJog->setTitle(QStringLiteral("Jogosultság:"));
    f.ogJog->setButtonCount(options);
    f.fieldsLayout = new QFormLayout;
    f.fieldsLayout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    f.fieldsLayout->addRow(f.Label1, f.txtID);
    f.fieldsLayout->addRow(f.Label2, f.txtName);
    f.fieldsLayout->addRow(f.Label3, f.txtPassword);
    f.fieldsLayout->addRow(f.ogJog);
    return f;
}

// Button i stands for level i + 1: with alk_jog 3, buttons 0 to 2 are enabled and the rest
// disabled. The floor of 2 keeps the first two options enabled even at alk_jog 1.
void limitLevels(myoptiongroup &og, int alk_jog) {
    for (int i = 0; i < og.buttonCount(); ++i)
        og.button(i)->setEnabled(i + 1 <= std::max(alk_jog, 2));
}

bool refuseBlank(mytextbox *box, const QString &message) {
    if (!trimBlanks(box->text()).isEmpty())
        return false;
    ui::message(message, ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
    box->setFocus();
    return true;
}

bool refuseUnstorable(mytextbox *box) {
    const QString refused = cmd5::passwordRefusal(box->text());
    if (refused.isEmpty())
        return false;
    ui::message(refused, ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
    box->setFocus();
    return true;
}

QString staffDigest(const QString &password) {
    return trimBlanks(password).isEmpty() ? QString() : cmd5::digest(password);
}

} // namespace tez
