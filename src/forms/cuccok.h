// The item catalogue screen `cuccok` ("Cuccok"): the TGame item catalogue (cTITEMCHART) in a
// grid with a name search, editable in place from level 4. Two uses, fixed at opening:
//   - opened with no parameter it is the item-number lookup of the item screens: it shows
//     the catalogue its caller has open and leaves it open (its name search still set);
//   - opened with a WHERE text (a stored menu command; the empty text: the whole catalogue)
//     it loads the rows of that condition afresh and closes the catalogue when it closes;
//     the text is read as a condition and written out again by the program.
// Opened with no parameter while no catalogue is open it loads the whole catalogue itself
// and closes it again, as with the empty text.
#pragma once

#include "controls/mycontrols.h"
#include "forms/gamescreen.h"
#include "platform/cursor/cursor.h"

#include <memory>
#include <optional>
#include <vector>

namespace tez {

class cuccok : public GameScreen {
    Q_OBJECT
public:
    // `where`: the WHERE text (own-load use), or none (the lookup).
    static std::unique_ptr<cuccok> create(QWidget *parent = nullptr,
                                          const std::optional<QString> &where = std::nullopt) {
        return make<cuccok>(parent, where);
    }
    ~cuccok() override { finish(); }

    mygrid *g = nullptr;
    mylabel *lblKereses = nullptr;  // "Keresés névre:"
    mytextbox *txtKereses = nullptr;
    std::vector<mylabel *> hints;   // the three lines of game codes
    mycommandbutton *cmdBezaras = nullptr;

    // True when this screen loaded the catalogue and closes it on exit.
    bool close_item_table = false;
    // The last name search, trimmed.
    QString filter;

    // Loads (a text: afresh with that condition) and binds the catalogue. A text that is no
    // condition of the condition language (classes/condition.h) is shown (exclamation icon)
    // and nothing is closed or loaded: false, and the screen does not open.
    bool loadcuccok(const std::optional<QString> &param);
    // The name search with the search box's text (Enter in the box).
    void search();

    // The name search's filter over a catalogue cursor: the rows whose szNAME contains
    // `text` (trimmed by the caller, not empty), both compared in upper case.
    static cursor::Predicate nameFilter(const cursor::Cursor &c, const QString &text);

protected:
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    cuccok(QWidget *parent, const std::optional<QString> &where);

    std::optional<QString> where_;
};

} // namespace tez
