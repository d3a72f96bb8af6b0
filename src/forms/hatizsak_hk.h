// An account's cash-item cabinet screen `hatizsak_hk` ("HK Hátizsák tartalma"): the
// account's cabinet rows (cTCASHITEMCABINETTABLE, loaded by the accounts or the characters
// screen) with the item-name column, a new item, and the item-number lookup. A new row
// gets its item id from the follow-up statement: dlID = 8718968878589280256 + dwID.
#pragma once

#include "forms/itemscreens.h"

#include <cstdint>
#include <memory>

namespace tez {

class hatizsak_hk : public ItemScreen {
    Q_OBJECT
public:
    // `charid`: the account's dwUserID; the caller has loaded its cabinet.
    static std::unique_ptr<hatizsak_hk> create(QWidget *parent, std::int64_t charid) {
        return make<hatizsak_hk>(parent, charid);
    }
    ~hatizsak_hk() override { finish(); }

    // The WHERE text that loads an account's cabinet, the account's dwUserID to follow.
    static QString cabinetWhere();

    void ujCucc() override;

protected:
    bool openSteps() override;
    void closeSteps() override;

private:
    friend class Screen;
    hatizsak_hk(QWidget *parent, std::int64_t charid);
};

} // namespace tez
