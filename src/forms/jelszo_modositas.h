// The password change `jelszo_modositas` ("Jelszó módosítás"): the logged-in staff member
// proves their current password, types the new one twice and saves it; the row of users whose
// user_id is alk_kod gets the digest of the trimmed new password. Opened by a stored command.
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"

#include <memory>

class QStatusBar;

namespace tez {

class jelszo_modositas : public Screen {
    Q_OBJECT
public:
    // The window, or nullptr when the logged-in member has no staff row (no message).
    static std::unique_ptr<jelszo_modositas> create(QWidget *parent = nullptr) {
        return make<jelszo_modositas>(parent);
    }
    ~jelszo_modositas() override { finish(); }

    mylabel *Label1 = nullptr;
    mytextbox *txtPassword = nullptr;
    mylabel *Label2 = nullptr;
    mytextbox *txtUjJelszo1 = nullptr;
    mylabel *Label3 = nullptr;
    mytextbox *txtUjJelszo2 = nullptr;
    mycommandbutton *Command1 = nullptr;  // "Mentés"
    QStatusBar *statusBar = nullptr;       // the member's full name

    // The current password has been proven (stays so while the window is open).
    bool jelszo_rendben() const { return jelszo_rendben_; }

protected:
    bool opening() override;
    void closing() override;

private:
    friend class Screen;
    explicit jelszo_modositas(QWidget *parent);
    void onCurrentChanged(const QString &text);
    void onNewChanged(mytextbox *box);
    void mentes();

    int record_ = -1;
    bool ownsCursor_ = false;
    bool jelszo_rendben_ = false;
};

} // namespace tez
