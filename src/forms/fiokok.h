// The game accounts screen `fiokok`: the TGlobal accounts (cTACCOUNT) in a grid, a new
// account, a new password, the soft delete ("{DEL}" before the name), suspending and
// re-enabling an account (its TUSERPROTECTED rows), and the selected account's characters,
// cash-item cabinet and mounts. Opened by the toolbar's "  Fiókok kezelése  " and by a
// stored command.
#pragma once

#include "controls/mycontrols.h"
#include "forms/gamescreen.h"

#include <memory>

namespace tez {

class fiokok : public GameScreen {
    Q_OBJECT
public:
    // The prefix of a soft-deleted account's name, and the room the name column has.
    static const QString kDeleted;  // "{DEL}"
    static constexpr int kNameLength = 50;
    // The address the stored procedures are told the action came from.
    static const QString kLoopback;  // "127.0.0.1"

    static std::unique_ptr<fiokok> create(QWidget *parent = nullptr) { return make<fiokok>(parent); }
    ~fiokok() override { finish(); }

    mygrid *gFiokok = nullptr;
    mycommandbutton *cmdUjFiok = nullptr;
    mycommandbutton *cmdJelszo = nullptr;
    mycommandbutton *cmdTorles = nullptr;
    mycommandbutton *cmdFelfuggesztes = nullptr;
    mycommandbutton *cmdUjraenged = nullptr;
    mycommandbutton *cmdKarakterek = nullptr;
    mycommandbutton *cmdHatizsak_hk = nullptr;
    mycommandbutton *Command1 = nullptr;  // "Hátasai"
    mycommandbutton *cmdBezaras = nullptr;

    // The actions, as the buttons run them.
    void ujJelszo();
    void ujFiok();
    void torles();
    void felfuggesztes();
    void ujraengedelyezes();
    void karakterei();
    void hkHatizsak();
    void hatasai();
    // Counts the selected account's blocks and turns the two block buttons over.
    void blockState();

    // Whether an edit of the name from `before` to `after` adds or removes the prefix.
    static bool changesDeletion(const QString &before, const QString &after);

protected:
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    explicit fiokok(QWidget *parent);
    cursor::Cursor *accounts() const;
    // The selected account and the typed reason of a suspend or re-enable.
    struct BlockAction {
        std::int64_t id;
        QString reason;
    };
    std::optional<BlockAction> blockAction() const;
    void blockDone(bool ok, const QString &success, const QString &failure);
    // The selected account's dwUserID, when there is a row the operator sees.
    std::optional<std::int64_t> selectedId() const;
    // Makes the shown account of that dwUserID the current row, in the grid too; false
    // when no shown row has it.
    bool goToAccount(std::int64_t id);
    void applyRights();
};

} // namespace tez
