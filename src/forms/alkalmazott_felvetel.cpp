#include "forms/alkalmazott_felvetel.h"

#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/cutils.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/md5.h"
#include "forms/staff_form.h"
#include "forms/staff_rows.h"
#include "platform/cursor/cursor.h"
#include "platform/ui/ui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tez {

alkalmazott_felvetel::alkalmazott_felvetel(QWidget *parent)
    : Screen(QStringLiteral("alkalmazott_felvetel"), QStringLiteral("Új alkalmazott"), Frame::Fixed,
             parent) {
    // Assigning to the StaffFields base fills the inherited pointers, such as `ogJog` and
    // `txtPassword`. They are null until then, so this must come before any use of them.
    static_cast<StaffFields &>(*this) = staffFields(this, 4);
    for (int i = 0; i < 4; ++i)
        ogJog->button(i)->setText(QString::number(i + 1));
    ogJog->setValue(1);
    cmdMentes = new mycommandbutton(QStringLiteral("Menté&s"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdMentes);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fieldsLayout);
    layout->addLayout(buttons);

    connect(txtPassword, &QLineEdit::textChanged, this,
            [this](const QString &t) { jelszo_ = staffDigest(t); });
    connect(cmdMentes, &QPushButton::clicked, this, &alkalmazott_felvetel::mentes);
}

bool alkalmazott_felvetel::opening() {
    limitLevels(*ogJog, globals().alk_jog);
    txtID->setFocus();
    return true;
}

void alkalmazott_felvetel::mentes() {
    if (refuseBlank(txtPassword, QStringLiteral("A jelszó nem lehet üres!")) ||
        refuseBlank(txtID, QStringLiteral("A felhasználói név nem lehet üres!")) ||
        refuseBlank(txtName, QStringLiteral("A név nem lehet üres!")) ||
        refuseUnstorable(txtPassword))
        return;
    cursor::Cursor *c = staff::users();
    if (!c || jelszo_.isEmpty())
        return;
    const QString login = trimBlanks(txtID->text());
    const int level = std::max(ogJog->value(), 1);
    QString why;
    staff::Write written = staff::Write::Failed;
    guard(QStringLiteral("ALKALMAZOTT_FELVETEL.MENTES"), [&] {
        const int r = c->appendRow();
        staff::setText(*c, r, "login_id", login);
        staff::setText(*c, r, "full_name", txtName->text());
        staff::setNumber(*c, r, "access_level", level);
        staff::setText(*c, r, "password_hash", jelszo_);
        // Judged by the table as it is at the write: the member's own level may have changed
        // since the list was read, and another workstation may have taken the name.
        written = staff::commitChecked(
            [&](const staff::StoredRows &now) {
                return staff::saveRefusal(now, std::nullopt, level, kManagingLevel, login);
            },
            &why);
    });
    if (written == staff::Write::Refused) {
        c->revertAll();
        ui::message(why, ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
        txtID->setFocus();
        return;
    }
    if (written != staff::Write::Saved) {
        c->revertAll();
        ui::message(QStringLiteral("Az alkalmazott adatait nem lehetett elmenteni!\n") + why,
                    ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
        return;
    }
    // The new row gets the user_id the table gave it.
    if (TableClass *owner = globals().po.get("pousers"))
        owner->reread();
    if (catables *m = globals().catables.get())
        m->reindex_users();
    ui::message(QStringLiteral("Az alkalmazott adatai elmentve"), ui::Icon::Information,
                ui::Buttons::Ok, QString());
    accept();
}

} // namespace tez
