// The monster chart screen `szornyek`: the whole TGame monster chart (cTMONSTERCHART, one row
// per monster kind) in one grid, a name search that every staff member may use, and from
// level 4 every column but the key edited in place (written when the operator leaves the
// row). No insert, no delete.
#pragma once

#include "controls/mycontrols.h"
#include "forms/gamescreen.h"

#include <memory>

namespace tez {

class szornyek : public GameScreen {
    Q_OBJECT
public:
    static std::unique_ptr<szornyek> create(QWidget *parent = nullptr) {
        return make<szornyek>(parent);
    }
    ~szornyek() override { finish(); }

    mygrid *gSzornyek = nullptr;
    mylabel *Label2 = nullptr;  // "Keresés névre:"
    mytextbox *txtKereses = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

    // The text of the last name search, trimmed; empty until the first search.
    QString filter;

    // The name search, as Enter in the search box runs it: the monsters whose name holds
    // the text, letters compared exactly as typed; an empty text shows every monster.
    void kereses();

protected:
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    explicit szornyek(QWidget *parent);
    // Loads the chart and binds the grid.
    void loadszornyek();
};

} // namespace tez
