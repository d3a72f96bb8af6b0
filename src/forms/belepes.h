// The login dialog `belepes` ("Belépés"): the staff rows of the tool database are loaded
// into cusers; each change of the user name makes the row of that login_id current (letter
// case counts, as in every comparison of the program), each change of the password compares
// the digest of its trimmed text with the current row's password_hash. A match of a staff
// member above level 0 sets alk_kod, alk_jog and kulcs_rendben; level 0 or below is blocked.
// There is no OK button: Enter in the password field closes the dialog once a password was
// accepted. Esc closes it and ends the program. However it closes, the staff rows are closed
// and, after an acceptance, the login is reported (a failing report is ignored).
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"

#include <functional>

namespace tez {

class belepes : public Screen {
    Q_OBJECT
public:
    // What the dialog takes from the tool database's manager: open_users (leaving the staff
    // rows in cusers), close_users, login. The program's go to globals().catables.
    struct Data {
        std::function<void()> openUsers;
        std::function<void()> closeUsers;
        std::function<void()> login;
    };
    static Data toolData();

    explicit belepes(Data data = toolData(), QWidget *parent = nullptr);
    ~belepes() override { finish(); }

    mylabel *Label1 = nullptr;
    mytextbox *txtID = nullptr;
    mylabel *Label2 = nullptr;
    mytextbox *txtPassword = nullptr;
    mycommandbutton *cmdKilepes = nullptr;  // never shown; Esc does what it would

    // The record of cusers that is current, -1 when none.
    int currentRecord() const { return current_; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closing() override;

private:
    void onUserChanged(const QString &text);
    void onPasswordChanged(const QString &text);

    Data data_;
    int current_ = -1;
};

// Start-up's step: sets kulcs_rendben to false, shows the dialog modally through the ui port
// and gives kulcs_rendben.
bool run_belepes(belepes::Data data = belepes::toolData());

} // namespace tez
