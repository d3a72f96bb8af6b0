// The chat log screen (chat, "Chat"): the game's chat log of one day, read-only, from access
// level 4. The log database TLOG0 stands on the tool database's server and holds one table
// per day; the screen lists the days for which a table exists, shows today's log when it
// opens and a chosen day's log when the operator picks one in the list.
//
// Opening: the rights test refuses below level 4 before anything is sent; then the day list
// (query cursor `datumok`, closed at once), the hidden date box set to today, today's log in
// the query cursor `chat`, the grid bound read-only with fitted columns, the grid extension.
// Closing: close_table("chat"), then every cursor still open in the shared set, each through
// its owner's close operation.
#pragma once

#include "forms/gamescreen.h"

#include <memory>

namespace tez {

class mycombobox;
class mycommandbutton;
class mygrid;
class mylabel;
class mytextbox;

class chat : public GameScreen {
    Q_OBJECT
public:
    static std::unique_ptr<chat> create(QWidget *parent) { return make<chat>(parent); }
    ~chat() override { finish(); }

    // The day of a TLOG0 table's name: its characters 10 to 17 after trimming blanks, as far
    // as the name reaches (a name shorter than 10 characters gives "").
    static QString dayOfTable(const QString &tableName);
    // "A kért dátum naplója nem érhető el!"
    static const QString kDayUnavailable;

    mylabel *Label2 = nullptr;          // "Dátum:"
    mycombobox *lst = nullptr;          // the days, list only
    mytextbox *txtDatum = nullptr;      // hidden: the day to load (yyyymmdd)
    mycommandbutton *cmdSzures = nullptr;  // hidden: loads the day of txtDatum
    mygrid *g = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

protected:
    bool admitted() override;
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    explicit chat(QWidget *parent);

    void fillDays();
    void dayChosen(int index);
    void loadDay();
    void showLog();
};

} // namespace tez
