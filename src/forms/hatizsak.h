// A character's items screen `hatizsak` ("Hátizsák tartalma"): the character's item rows
// (cTITEMTABLE, loaded by the characters screen) with the item-name column, a new item in
// the first free slot of the main backpack, the two usage-level buttons and the item-number
// lookup. While the character is in the game the grid and "Új cucc" are locked.
#pragma once

#include "forms/itemscreens.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tez {

class hatizsak : public ItemScreen {
    Q_OBJECT
public:
    // The main backpack: its storage number and its slots 0..15.
    static constexpr std::int32_t kMainBackpack = 255;
    static constexpr int kSlots = 16;

    // `charid`: the character's dwCharID; the caller has loaded its items into cTITEMTABLE.
    static std::unique_ptr<hatizsak> create(QWidget *parent, std::int64_t charid) {
        return make<hatizsak>(parent, charid);
    }
    ~hatizsak() override { finish(); }

    std::vector<mylabel *> hints;  // the three lines of game codes
    mycommandbutton *cmdLevel16 = nullptr;
    mycommandbutton *cmdLevel1 = nullptr;

    // The WHERE text that loads a character's items at an access level (storage 0 never,
    // storage 254 from level 4), the character's dwCharID to follow.
    static QString itemsWhere(int level);
    // The smallest slot 0..15 of the main backpack that no live row of the cursor takes,
    // whatever its filter; none when all sixteen are taken.
    static std::optional<int> firstFreeSlot(const cursor::Cursor &items);

    void ujCucc() override;
    void setUsageLevel(std::int32_t dwTime1);  // 18 for "16", 33 for "1"

protected:
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    hatizsak(QWidget *parent, std::int64_t charid);
    // The online check of the buttons: true (after the message) when the character is in
    // the game; a failed count counts as not online.
    bool refusedOnline() const;
};

} // namespace tez
