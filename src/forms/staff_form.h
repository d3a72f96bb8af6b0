// The controls the staff administration and the new-member dialog share: the boxes
// "Felhasználói név:", "Név:", "Jelszó:" and the level options "Jogosultság:".
#pragma once

#include "controls/mycontrols.h"

class QFormLayout;
class QWidget;

namespace tez {

struct StaffFields {
    mylabel *Label1 = nullptr;
    mytextbox *txtID = nullptr;
    mylabel *Label2 = nullptr;
    mytextbox *txtName = nullptr;
    mylabel *Label3 = nullptr;
    mytextbox *txtPassword = nullptr;
    myoptiongroup *ogJog = nullptr;
    QFormLayout *fieldsLayout = nullptr;  // the three boxes and the options, for the window's layout
};

// The fields, the option group holding `options` buttons.
StaffFields staffFields(QWidget *parent, int options);

// Disables the level options above the member's own level (`alk_jog`).
void limitLevels(myoptiongroup &og, int alk_jog);

// An empty or blank box: its message (exclamation, "HIBA"), the focus, and true.
bool refuseBlank(mytextbox *box, const QString &message);

// A password holding a character the digest cannot tell apart (outside Windows-1250): its
// message (exclamation, "HIBA"), the focus, and true.
bool refuseUnstorable(mytextbox *box);

// The digest of the trimmed password; the empty text for an empty or blank one (a blank
// password is never hashed into a row).
QString staffDigest(const QString &password);

} // namespace tez
