// The game parameters screen (parameterek, "Játék paramétereinek beállítása"): the game's
// tuning tables (upgrade chances, experience table, battle times) and the server settings
// (groups, addresses, machines, game managers) in seven editable grids, and the start and
// stop of the game's services. Level 5 edits everything but the two "Szint" columns; below it
// only the battle times stay editable; below 4 the two password columns are hidden, from 4
// they are masked. It has no grid extension.
//
// Rows are written back by the row-buffer rule when the operator leaves them; the screen has
// no write-back, insert or delete of its own. The service buttons ask, show a notice naming
// the latest end of the call, run "EXEC StartServices" / "EXEC StopServices" on the tool
// database with a 300-second time-out (the program waits), remove the notice and report the
// completion, only when the call ran.
#pragma once

#include "forms/gamescreen.h"

#include <array>
#include <memory>

namespace tez {

class mycommandbutton;
class mygrid;
class mylabel;

class parameterek : public GameScreen {
    Q_OBJECT
public:
    static std::unique_ptr<parameterek> create(QWidget *parent) { return make<parameterek>(parent); }
    ~parameterek() override { finish(); }

    // The command time-out of a service call, in seconds.
    static constexpr int kServiceTimeoutSeconds = 300;

    mygrid *gFejlesztes = nullptr;  // TITEMGRADECHART
    mygrid *gFejlodes = nullptr;    // TLEVELCHART
    mygrid *gTGroup = nullptr;      // TGROUP
    mygrid *gIPAddr = nullptr;      // TIPADDR
    mygrid *gMachine = nullptr;     // TMACHINE
    mygrid *gManager = nullptr;     // TMANAGER
    mygrid *gBattle = nullptr;      // TBATTLETIMECHART
    // The grids' labels, in the same order.
    std::array<mylabel *, 7> labels{};
    mycommandbutton *cmdStart = nullptr;
    mycommandbutton *cmdStop = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

    // The seven grids in the order they are opened.
    std::array<mygrid *, 7> grids() const {
        return {gFejlesztes, gFejlodes, gTGroup, gIPAddr, gMachine, gManager, gBattle};
    }

protected:
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    explicit parameterek(QWidget *parent);

    void runService(bool start);
};

} // namespace tez
