// The characters screen `karakterek`: TGame characters (cTCHARTABLE) in a grid, the game
// master appointment, and the selected character's backpack and its account's cash-item
// cabinet. Opened by the accounts screen with the account's dwUserID over the characters it
// loaded, or by a stored command without one, and then it loads the characters itself.
#pragma once

#include "controls/mycontrols.h"
#include "forms/gamescreen.h"

#include <memory>
#include <optional>

namespace tez {

class karakterek : public GameScreen {
    Q_OBJECT
public:
    // `userId`: the account whose characters the caller loaded; none: the screen loads them.
    static std::unique_ptr<karakterek> create(QWidget *parent = nullptr,
                                              std::optional<std::int64_t> userId = std::nullopt) {
        return make<karakterek>(parent, userId);
    }
    ~karakterek() override { finish(); }

    mygrid *gKarakterek = nullptr;
    mycheckbox *chkToroltek = nullptr;
    mycommandbutton *cmdHatizsak = nullptr;
    mycommandbutton *cmdHatizsak_hk = nullptr;
    mycommandbutton *cmdGM = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

    void hatizsak();
    void hkHatizsak();
    void gmKinevezes();
    // The check box's filter: ticked shows only the characters that are not deleted.
    void toroltek();

    // Why character `charId` may not bear `name` (trimmed): another live character bears it,
    // and "GM kinevezés", which goes by name, could reach that one; empty when it may. A
    // failed count (after the manager's message) refuses too, without a text of its own:
    // then `refused` is set and the text is empty.
    static QString nameRefusal(std::int64_t charId, const QString &name, bool *refused = nullptr);

protected:
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    karakterek(QWidget *parent, std::optional<std::int64_t> userId);
    cursor::Cursor *characters() const;

    std::optional<std::int64_t> userId_;
};

} // namespace tez
