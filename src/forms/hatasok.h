// The mounts screen `hatasok`: one game account's mounts (the TGame cursor cTPETTABLE, which
// the accounts screen loaded with the account's rows) in a grid, a new mount by its code, a
// deletion, and from level 3 the code, name and expiry edited in place. All mounts of an
// account share its dwUserID; every write touches the one mount row concerned.
#pragma once

#include "controls/mycontrols.h"
#include "forms/gamescreen.h"

#include <cstdint>
#include <memory>

namespace tez {

class hatasok : public GameScreen {
    Q_OBJECT
public:
    // The defaults of a new mount besides its account and code.
    static const QString kNewName;   // "."
    static const DateTime kNewExpiry;  // 1900-01-01 00:00:00
    // The mount codes the operators use, as the screen shows them.
    static const QString kHint;

    // `userId`: the account whose mounts the caller loaded into cTPETTABLE.
    static std::unique_ptr<hatasok> create(QWidget *parent, std::int32_t userId) {
        return make<hatasok>(parent, userId);
    }
    ~hatasok() override { finish(); }

    mygrid *g = nullptr;
    mylabel *lblKodok = nullptr;
    mycommandbutton *cmdUjCucc = nullptr;  // "Új hátas"
    mycommandbutton *cmdTorol = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

    // The account id given at opening; new mounts take it as their dwUserID.
    std::int32_t charid = 0;

    // The actions, as the buttons run them.
    void ujHatas();
    void torol();

protected:
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    hatasok(QWidget *parent, std::int32_t userId);
    // Binds the grid and applies the rights.
    void initgrid();
    // The re-read after a committed insert or deletion.
    void rereadMounts();
};

} // namespace tez
