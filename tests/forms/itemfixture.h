// What the tests of the item screens (a character's backpack, an account's cash-item
// cabinet, the item catalogue) share: the screens opened as their callers open them, a way
// to make the server refuse writes, and the rights-table check.
#pragma once

#include "gamefixture.h"

#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "controls/cbitemclass.h"
#include "controls/mycontrols.h"
#include "forms/cuccok.h"
#include "forms/hatizsak.h"
#include "forms/hatizsak_hk.h"
#include "platform/ado/connection.h"

#include <QString>

#include <string>

namespace itemtest {

using tez::Cell;

// The item id of a cabinet row and the first id above what a double holds exactly.
inline constexpr std::int64_t kCabinetBase = 8718968878589280256LL;
inline constexpr std::int64_t kTwoTo53 = std::int64_t{1} << 53;

class ItemScreenTest : public gametest::GameScreenTest {
protected:
    // The backpack of a character as the characters screen opens it: its items loaded
    // with the level's WHERE text, then the screen.
    std::unique_ptr<tez::hatizsak> backpack(int level, int charId) {
        logIn(level);
        tez::globals().catgame_tables->open_TITEMTABLE(tez::hatizsak::itemsWhere(level) +
                                                       QString::number(charId));
        return tez::hatizsak::create(nullptr, charId);
    }
    // An account's cabinet as the accounts and characters screens open it.
    std::unique_ptr<tez::hatizsak_hk> cabinet(int level, int userId) {
        logIn(level);
        tez::globals().catglobal_tables->open_TCASHITEMCABINETTABLE(
            tez::hatizsak_hk::cabinetWhere() + QString::number(userId));
        return tez::hatizsak_hk::create(nullptr, userId);
    }

    // The server refuses every `what` ("INSERT", "UPDATE") on the table from now on.
    static void refuse(tez::ado::Connection &c, const std::string &table, const std::string &what) {
        c.execute("CREATE TRIGGER tilt_" + what + "_" + table + " BEFORE " + what + " ON " + table +
                  " BEGIN SELECT RAISE(ABORT, 'a kiszolgáló elutasította'); END");
    }

    // The grid column bound to a field (the first one: the numeric column, not the name's).
    static int column(tez::mygrid &g, const char *field) {
        tez::cursor::CursorModel *m = g.cursorModel();
        const int f = m->cursor()->requireColumn(field);
        for (int i = 0; i < m->gridColumnCount(); ++i)
            if (m->boundColumn(i) == f) return i;
        return -1;
    }
    // The shown header captions in display order.
    static QStringList headers(tez::mygrid &g) {
        QStringList out;
        for (int c = 0; c < g.model()->columnCount(); ++c)
            out << g.model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    std::int64_t dbInt(tez::ado::Connection &c, const std::string &sql) { return count(c, sql); }
};

} // namespace itemtest
