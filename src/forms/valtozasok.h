// The versions and workstations screen `valtozasok` ("Program verziók"): the program versions
// of the tool database with their descriptions, and the workstations that use the program
// (the view logins) with a heading row; "Csak az aktívak" limits them to those logged in, and
// "A 30 napnál régebbiek törlése" deletes the workstation records more than 30 calendar days
// old. From level 10 a version's description and its mandatory-update flag are edited; the
// changed row is written when another version is chosen (or the screen closes). Level 1 is
// refused without a message. The toolbar is hidden while the screen is open.
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"

#include <memory>

class QPlainTextEdit;

namespace tez {

namespace cursor {
class Cursor;
}

class valtozasok : public Screen {
    Q_OBJECT
public:
    static constexpr int kEditingLevel = 10;
    static const char *const kLogins;        // the workstation records
    static const char *const kActiveLogins;  // only those logged in

    static std::unique_ptr<valtozasok> create(QWidget *parent = nullptr) {
        return make<valtozasok>(parent);
    }
    ~valtozasok() override;

    mylabel *Label1 = nullptr;  // "Program verziók"
    mygrid *List1 = nullptr;
    mylabel *Label2 = nullptr;  // "Leírás"
    QPlainTextEdit *Edit1 = nullptr;
    mycheckbox *Mycheckbox1 = nullptr;  // "Kötelező frissítés"
    mycommandbutton *cmdMentes = nullptr;
    mylabel *Label3 = nullptr;  // "Használatban lévő program verziószámok"
    mygrid *List2 = nullptr;
    mycheckbox *chkCsakazAktivak = nullptr;
    mycommandbutton *cmdLoginInfoTorlese = nullptr;

    // Fills List2 again from the view: a heading row, then the records as text.
    void fill_login_list();
    // List2's rows as shown (the heading row first), for reading them back.
    const cursor::Cursor &loginList() const { return *logins_; }

protected:
    bool opening() override;
    void closing() override;

private:
    friend class Screen;
    explicit valtozasok(QWidget *parent);
    void showVersion();
    void torles();

    cursor::Cursor *logins_ = nullptr;  // owned (a child object)
    bool opened_ = false;
};

} // namespace tez
