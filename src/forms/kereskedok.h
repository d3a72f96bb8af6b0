// The merchants screen `kereskedok`: what the three merchants Valorian, Derion and Gor sell
// (the TGame cursor cTNPCITEMCHART, one row per merchant and item) in a grid with the items'
// names, the merchant chosen in an option group, a new item by its number, a deletion, the
// item-number lookup through the item catalogue. It has no rights test: every staff member
// who can open it changes the lists. All items of a merchant share its wNpcID; every write
// touches the one row concerned, and a list holds an item once.
#pragma once

#include "forms/itemscreens.h"

#include <cstdint>
#include <memory>

namespace tez {

namespace ado {
class Connection;
}
namespace cursor {
class Cursor;
}

class kereskedok : public ItemScreen {
    Q_OBJECT
public:
    // The merchants, in the order of their options.
    struct Merchant {
        const char *caption;
        std::int32_t wNpcID;
    };
    static const Merchant kMerchants[3];
    // The load: the three merchants' rows.
    static const QString kWhere;  // "where wNpcID IN (22217,20846,26012)"

    static std::unique_ptr<kereskedok> create(QWidget *parent = nullptr) {
        return make<kereskedok>(parent);
    }
    ~kereskedok() override { finish(); }

    myoptiongroup *ogNemzet = nullptr;
    mycommandbutton *cmdTorles = nullptr;

    // The merchant of the selected option.
    std::int32_t merchant() const;

    // The actions, as the controls run them ("Cucc ID keresés" is the base's cuccKereso).
    void valasztas();  // an option chosen: that merchant's rows
    void ujCucc() override;
    void torles();

protected:
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    explicit kereskedok(QWidget *parent);
    // Loads and binds the rows and the catalogue, and adds the item-name column.
    void initgrid();
    // A merchant's list holds an item once: at the write of a new row, or of a row given
    // another merchant or item, the table as it is then must hold no row of that merchant and
    // item; else the write is refused with a message naming the item.
    void refuseSecondRow(ado::Connection &conn, const cursor::Cursor &c, int record) const;
};

} // namespace tez
