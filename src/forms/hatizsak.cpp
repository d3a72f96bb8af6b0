#include "forms/hatizsak.h"

#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/game_statements.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"
#include "forms/itemscreens.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QHBoxLayout>

#include <array>

namespace tez {

namespace {

constexpr const char *kCursor = "cTITEMTABLE";

tgame_tables &game() { return *globals().catgame_tables; }
tglobal_tables &global() { return *globals().catglobal_tables; }

// The header captions of the first fifteen columns (nullptr: hidden); the rest, bMagic1 to
// dwTime6, keep their field names and show from level 4.
const char *const kCaptions[] = {
    nullptr,         nullptr,         "Hátizsák ID", nullptr,     nullptr,
    "Rekesz",        "Cucc",          "Plusz",       "Mennyiség", "Szint",
    "Tartósság Max", "Tartósság Akt.", "Nemesítések", "Lejárat",   "Effekt",
};
constexpr int kItemNumberColumn = 6;  // wItemID
// Equals the number of entries in kCaptions: columns 0 to 14 are captioned or hidden by that
// array, and from 15 on the access level decides.
constexpr int kFirstDetailColumn = 15;

// The online count of a character: whether it is in the game (a failed count: not online).
bool online(std::int64_t charid) {
    // Queried afresh on each call, since the character can enter or leave the game while the
    // screen is open.
    const Cell n = global().execute_scalar_sql_command(
        QStringLiteral("select COUNT(*) from TCURRENTUSER where dwCharID = ") + QString::number(charid));
    return n.toInt64().value_or(0) > 0;
}

// Whether an item row that a button leaves as it was is still in the table; when it is not,
// says so as a failed write-back says it.
bool rowStillThere(int record) {
    TableClass *items = globals().po.get("potitemtable");
    QString why;
    if (items && items->rowExists(record, &why))
        return true;
    TableManager::showCommitFailure(why);
    return false;
}

} // namespace

QString hatizsak::itemsWhere(int level) {
    // Both texts end in "dwOwnerID = " because the caller appends the digits directly. Level 3
    // leaves out storages 0 and 254, level 4 only storage 0.
    return level < 4 ? QStringLiteral("where dwStorageID<>254 and dwStorageID<>0 and dwOwnerID = ")
                     : QStringLiteral("where dwStorageID<>0 and dwOwnerID = ");
}

std::optional<int> hatizsak::firstFreeSlot(const cursor::Cursor &items) {
    const int storage = items.requireColumn("dwStorageID");
    const int slot = items.requireColumn("bItemID");
    std::array<bool, kSlots> taken{};
    // Rows of other storages can carry the same slot numbers, so they are skipped, and a number
    // outside 0 to 15 claims no slot. With slots 0, 1 and 3 taken the result is 2.
    items.scan([&](int record) {
        if (items.intValue(record, storage) != kMainBackpack)
            return;
        const std::int64_t s = items.intValue(record, slot);
        if (s >= 0 && s < kSlots)
            taken[std::size_t(s)] = true;
    });
    for (int s = 0; s < kSlots; ++s)
        if (!taken[std::size_t(s)])
            return s;
    return std::nullopt;
}

hatizsak::hatizsak(QWidget *parent, std::int64_t id)
    : ItemScreen(QStringLiteral("hatizsak"), QStringLiteral("Hátizsák tartalma"),
                 QStringLiteral("hatizsak.png"), QStringLiteral("Hátizsák"), kCursor, id, parent) {
    resize(1150, 620);
    hints = itemHintLabels(this, 2);
    cmdLevel16 = button("cmdLevel16", QStringLiteral("16"));
    cmdLevel16->setToolTip(QStringLiteral("A használati szintet 16-ra állítja"));
    cmdLevel1 = button("cmdLevel1", QStringLiteral("1"));
    cmdLevel1->setToolTip(QStringLiteral("A használati szintet 1-re állítja"));
    auto *levels = new QHBoxLayout;
    levels->addWidget(cmdLevel16);
    levels->addWidget(cmdLevel1);
    layOut(levels, hints);
    tabChain({g, cmdUjCucc, cmdLevel16, cmdLevel1, cmdCuccKereso, cmdBezaras});
    connect(cmdLevel16, &QPushButton::clicked, this, [this] { setUsageLevel(18); });
    connect(cmdLevel1, &QPushButton::clicked, this, [this] { setUsageLevel(33); });
}

bool hatizsak::openSteps() {
    const int jog = globals().alk_jog;
    // Opened by name without its caller: the character's items as the characters screen
    // loads them.
    if (!rows())
        game().open_TITEMTABLE(itemsWhere(jog) + QString::number(charid));
    cursor::Cursor *c = rows();
    // If the load gave no cursor the screen still opens, with nothing bound here; ujCucc then
    // returns at once because rows() is null.
    if (!c)
        return true;
    cursors().setCurrent(c);
    cursor::CursorModel *m = g->bind(c);
    for (int i = 0; i < int(std::size(kCaptions)); ++i) {
        if (kCaptions[i])
            m->setCaption(i, QString::fromUtf8(kCaptions[i]));
        else
            m->setHidden(i, true);
    }
    for (int i = kFirstDetailColumn; i < c->columnCount(); ++i)
        m->setHidden(i, jog < 4);

    // Has to come before the moves below, which put the added column itemid where wItemID stood.
    addItemName(c->columnCount() + 1);
    // The name takes the number's place; the number goes to the end, hidden.
    m->setDisplayPosition(itemid, kItemNumberColumn);
    m->setDisplayPosition(kItemNumberColumn, m->gridColumnCount() - 1);
    m->setHidden(kItemNumberColumn, true);

    const bool editor = jog >= 3;
    g->setReadOnly(!editor);
    cmdUjCucc->setEnabled(editor);
    cmdLevel16->setEnabled(editor);
    cmdLevel1->setEnabled(editor);
    m->setColumnReadOnly(itemid, !editor);

    setupGridExtension(g);

    // Comes after the rights, so that it overrides them: an editor of level 3 or more also gets a
    // read-only grid while the character is online. The level buttons keep their state, because
    // setUsageLevel makes its own online test.
    if (online(charid)) {
        g->setReadOnly(true);
        cmdUjCucc->setEnabled(false);
    }
    c->goTop();
    g->setFocus();
    return true;
}

bool hatizsak::refusedOnline() const {
    if (!online(charid))
        return false;
    warn(QStringLiteral("A karakter online jelenleg, ezért a hátizsákja nem szerkeszthető!"));
    return true;
}

void hatizsak::ujCucc() {
    cursor::Cursor *c = rows();
    if (!c || refusedOnline())
        return;
    // The id first: a prompt cancelled afterwards leaves it without an item.
    const Cell id = game().execute_scalar_sql_command(
        QString::fromStdString(gameStatement(*globals().poconntgame, GameStatement::NewItemId)));
    const bool whole = id.type() == CellType::Int32 || id.type() == CellType::Int64;
    if (!whole || id.toInt64().value_or(0) <= 0)
        return;
    const std::optional<std::int32_t> item = promptItemNumber();
    if (!item)
        return;
    const std::optional<int> slot = firstFreeSlot(*c);
    if (!slot) {
        warn(QStringLiteral("A fő hátizsákban nincs üres hely!"));
        return;
    }
    c->appendRow();
    c->setField("dlID", Cell(*id.toInt64()));
    c->setField("bStorageType", Cell(std::int32_t(0)));
    c->setField("dwStorageID", Cell(kMainBackpack));
    c->setField("bOwnerType", Cell(std::int32_t(0)));
    c->setField("dwOwnerID", Cell(std::int32_t(charid)));
    c->setField("bItemID", Cell(std::int32_t(*slot)));
    c->setField("wItemID", Cell(*item));
    c->setField("bCount", Cell(std::int32_t(1)));
    c->setField("dEndTime", Cell(DateTime::fromParts(1900, 1, 1)));
    // Every other number stays 0, as a new row starts.
    if (!game().table_update(QString::fromLatin1(kCursor))) {
        warn(QStringLiteral("Nem sikerült az új cuccot hozzáadni!"));
        return;
    }
    reread(g, game(), "TITEMTABLE", true, -1);
}

void hatizsak::setUsageLevel(std::int32_t dwTime1) {
    cursor::Cursor *c = rows();
    if (!hasCurrentRow(c) || refusedOnline())
        return;
    const int record = c->recordAt(c->position());
    c->setField("dwTime1", Cell(dwTime1));
    // The value the row already holds writes nothing; its row must still be there.
    const bool written = c->hasPending() ? game().table_update(QString::fromLatin1(kCursor))
                                         : rowStillThere(record);
    if (!written) {
        warn(QStringLiteral("Nem sikerült használati szint módosítása!"));
        return;
    }
    inform(QStringLiteral("A szint módosítása sikerült."));
    g->viewport()->update();
    g->setFocus();
}

void hatizsak::closeSteps() {
    game().close_TITEMTABLE();
    game().close_TITEMCHART();
}

} // namespace tez
