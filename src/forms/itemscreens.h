// What the screens that put items somewhere share (a character's backpack, an account's
// cash-item cabinet, the merchants' lists) with the item catalogue screen: the item-name
// column over the catalogue, the item-number lookup, and the reference lines of game codes;
// and the base of the item screens themselves.
#pragma once

#include "controls/mycontrols.h"
#include "forms/gamescreen.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLayout;

namespace tez {

namespace cursor {
class Cursor;
}

// The width of the item-name column.
inline constexpr int kItemNameWidth = 250;

// Loads the item catalogue (open_TITEMCHART of catgame_tables, no WHERE text: the drop-down
// takes its rows from it) and adds the item-name column `itemid` ("Cucc", its drop-down
// `txtcuccid`) over `field` ("cTITEMTABLE.wItemID") at the 1-based display position
// `position`, 250 pixels wide. The grid's cursor is current again afterwards. Gives the
// column's grid index.
int addItemNameColumn(mygrid &grid, int position, const QString &field);

// "Cucc ID keresés": makes the catalogue current, opens the item catalogue screen over it
// (modal; it hands nothing back), then removes every filter of the catalogue (its name
// search or column filters would thin out the item-name column's list) and makes
// `ownCursor` current again.
void lookupItemNumber(const std::string &ownCursor);

// The three reference lines of game codes the operators type from (effect and option
// numbers; upgrade items; cloaks and two other items), as labels Label<first>.. of `parent`.
std::vector<mylabel *> itemHintLabels(QWidget *parent, int first);

// The base of the item screens: a grid over the rows the screen works on (`cursorName`),
// "Új cucc", "Cucc ID keresés" and "Bezárás" beside it, the item-name column, the lookup,
// and the "Cucc ID: " prompt.
class ItemScreen : public GameScreen {
    Q_OBJECT
public:
    mygrid *g = nullptr;
    mycommandbutton *cmdUjCucc = nullptr;
    mycommandbutton *cmdCuccKereso = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

    // The account's or the character's id the screen was opened for (its inserts and checks).
    std::int64_t charid = 0;
    // The grid column of the item name (its drop-down `txtcuccid`).
    int itemid = -1;

    // "Új cucc".
    virtual void ujCucc() = 0;
    // "Cucc ID keresés": the item-number lookup.
    void cuccKereso();

protected:
    // `title`: the title label beside the picture.
    ItemScreen(const QString &name, const QString &caption, const QString &picture,
               const QString &title, const char *cursorName, std::int64_t charid, QWidget *parent);

    // The rows the screen works on, while open.
    cursor::Cursor *rows() const;
    const char *cursorName() const { return cursorName_; }

    // Lays the screen out: the header; the grid with the buttons beside it (`actions` between
    // "Új cucc" and the lookup); `below` under them.
    void layOut(QLayout *actions, const std::vector<mylabel *> &below);

    // The item-name column over the item number of the rows (`cursorName`.wItemID), and the
    // columns of date-times and 64-bit ids wide enough for their values.
    void addItemName(int position);

    // The "Cucc ID: " prompt: the typed item number, or none (the action ends; a number that
    // no item can have is told).
    static std::optional<std::int32_t> promptItemNumber();
    // The start of a new item row: the item number asked (promptItemNumber) and a row
    // appended to the rows, the number in `item`. Null, nothing appended, when the screen has
    // no rows or the prompt gave no number.
    cursor::Cursor *appendItemRow(std::int32_t &item);

private:
    const char *cursorName_;
};

} // namespace tez
