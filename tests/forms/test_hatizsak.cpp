// A character's backpack: rights, columns, the new item in the first free slot, the usage
// levels, the online lock, the lookup, closing.
#include "common/widgets.h"
#include "itemfixture.h"

#include "classes/game_statements.h"
#include "classes/screens.h"
#include "embedded/schema.h"
#include "forms/fiokok.h"
#include "forms/karakterek.h"
#include "platform/cursor/registry.h"

#include <set>

using namespace tez;
using itemtest::ItemScreenTest;

namespace {

TEZ_TEST_QAPPLICATION("test_itemscreens");

// The empty subclass gives these tests a suite name of their own; opening the screen, the scripted
// port and the databases come from ItemScreenTest. GoogleTest builds a new fixture object for each
// test, so a port reply queued in one test is not there in the next.
class Hatizsak : public ItemScreenTest {};

// Character 1: slots 0, 1, 3 and 20 of the main backpack, one item in storage 254; not online.
// Character 3: a full main backpack, in the game.
constexpr int kFreeChar = 1;
constexpr int kOnlineChar = 3;

// Two things decide the rights independently. The level opens editing at 3, and the detail columns
// and storage 254 at 4. The character being online takes away grid editing and the new item, but
// leaves the usage buttons enabled; those refuse when clicked, which
// AnOnlineCharacterRefusesTheButtons covers.
TEST_F(Hatizsak, RightsByLevelAndTheOnlineLock) {
    struct Case {
        int level;
        int charId;
        bool gridReadOnly;
        bool newItem;
        bool usageButtons;  // "16", "1" and the item-name drop-down
        bool detailColumns; // bMagic1 .. dwTime6
        bool storage254;  // character 1's item in storage 254 loaded (character 3 has none)
    };
    const Case cases[] = {
        {1, kFreeChar, true, false, false, false, false},
        {2, kFreeChar, true, false, false, false, false},
        {3, kFreeChar, false, true, true, false, false},
        {4, kFreeChar, false, true, true, true, true},
        {5, kFreeChar, false, true, true, true, true},
        {3, kOnlineChar, true, false, true, false, false},
        {4, kOnlineChar, true, false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", character " << c.charId);
        // Each case opens a screen of its own, because rights are compared right after opening and
        // nothing here changes level or character on an open screen.
        auto s = backpack(c.level, c.charId);
        ASSERT_TRUE(s);
        cursor::CursorModel *m = s->g->cursorModel();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(s->g->isReadOnly(), c.gridReadOnly);
        EXPECT_EQ(s->cmdUjCucc->isEnabled(), c.newItem);
        EXPECT_EQ(s->cmdLevel16->isEnabled(), c.usageButtons);
        EXPECT_EQ(s->cmdLevel1->isEnabled(), c.usageButtons);
        // The item-name column has a read-only flag separate from the grid's: for the online
        // character at level 3 the grid is read-only while this column's own flag stays off.
        EXPECT_EQ(m->isColumnReadOnly(s->itemid), !c.usageButtons);
        EXPECT_TRUE(s->cmdCuccKereso->isEnabled());
        EXPECT_TRUE(s->cmdBezaras->isEnabled());
        // Samples from the detail columns: both ends of the range and two in between. They are
        // looked up by field name and must be hidden or shown together.
        for (const char *f : {"bMagic1", "wValue3", "dwTime1", "dwTime6"})
            EXPECT_EQ(m->isHidden(column(*s->g, f)), !c.detailColumns) << f;
        bool has254 = false;
        cursor::Cursor *items = cursor("cTITEMTABLE");
        // The scan goes over the loaded rows and the flag stays true once a match is found, so the
        // position of the 254 row among the others does not matter.
        items->scan([&](int r) { has254 = has254 || items->intValue(r, items->requireColumn("dwStorageID")) == 254; });
        // The last case loads storage 254 by level, but character 3 owns nothing there, so the
        // expectation becomes true && false, which is false.
        EXPECT_EQ(has254, c.storage254 && c.charId == kFreeChar);
        EXPECT_TRUE(port.messages().empty());
        // The screen has to be gone before the check below: closing it must also close its
        // cursors, or the next case would start with rows loaded for another level.
        s.reset();
        EXPECT_TRUE(openCursors().empty());
    }
}

// Level 4 is needed here: at level 3 the eighteen detail columns are hidden and the row from
// storage 254 is not loaded, so both the header list and the set of names would be shorter.
TEST_F(Hatizsak, ColumnsCaptionsAndTheItemNameInTheNumbersPlace) {
    auto s = backpack(4, kFreeChar);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Hátizsák tartalma"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Hátizsák"));
    EXPECT_TRUE(s->hasPicture());
    EXPECT_EQ(s->cmdLevel16->toolTip(), QStringLiteral("A használati szintet 16-ra állítja"));
    EXPECT_EQ(s->cmdLevel1->toolTip(), QStringLiteral("A használati szintet 1-re állítja"));
    ASSERT_EQ(s->hints.size(), 3u);
    // Eleven fixed captions, then the loop below adds bMagic1 to bMagic6, wValue1 to wValue6 and
    // dwTime1 to dwTime6, which makes 29 in display order.
    QStringList expected = {"Hátizsák ID", "Rekesz", "Cucc", "Plusz", "Mennyiség", "Szint",
                            "Tartósság Max", "Tartósság Akt.", "Nemesítések", "Lejárat", "Effekt"};
    for (const char *p : {"bMagic", "wValue", "dwTime"})
        for (int i = 1; i <= 6; ++i) expected << QStringLiteral("%1%2").arg(p).arg(i);
    EXPECT_EQ(headers(*s->g), expected);
    cursor::CursorModel *m = s->g->cursorModel();
    // Positions count from zero and include hidden columns. That is why 6 is right here although
    // "Cucc" is the third caption in the visible list above.
    EXPECT_EQ(m->displayPosition(s->itemid), 6);  // the seventh, where wItemID stood
    EXPECT_EQ(m->width(s->itemid), 250);
    const int number = column(*s->g, "wItemID");
    EXPECT_TRUE(m->isHidden(number));
    // The hidden number column is not removed: it keeps a display position, the very last one, so
    // the name column can take its old place.
    EXPECT_EQ(m->displayPosition(number), m->gridColumnCount() - 1);
    // Every row shows its catalogue name; slot 20 holds 6003 "Aranyrúd".
    cursor::Cursor *items = cursor("cTITEMTABLE");
    // The delegate and the model index both need the model's column number, which is not the same
    // as the column object or its display position.
    const int mc = m->modelColumnOf(s->itemid);
    // A set drops duplicates and ignores row order, so this compares which names appear, not how
    // many rows there are. The five names belong to the four rows of storage 255 and the one of
    // storage 254.
    std::set<QString> names;
    for (int r = 0; r < m->rowCount(); ++r) names.insert(m->index(r, mc).data().toString());
    EXPECT_EQ(names, (std::set<QString>{"Acélkard", "Tölgyfa íj", "Kis életerő-ital", "Vörös köpeny",
                                        "Aranyrúd"}));
    // The drop-down that edits the column is the grid's child named txtcuccid; the lookup test
    // finds it by that name to check its rows.
    EXPECT_EQ(qobject_cast<cbitemclass *>(s->g->itemDelegateForColumn(mc)),
              s->g->findChild<cbitemclass *>("txtcuccid"));
    // In key order.
    for (int p = 1; p < items->count(); ++p)
        EXPECT_LT(items->value(items->recordAt(p - 1), 0).toInt64().value(),
                  items->value(items->recordAt(p), 0).toInt64().value());
}

TEST_F(Hatizsak, AnItemNumberMissingFromTheCatalogueShowsAnEmptyName) {
    // The change must come before the screen opens, because the screen reads its rows at that
    // point. Slot 3 of storage 255 is one of the slots character 1 has filled.
    tgame().execute("UPDATE TITEMTABLE SET wItemID = 9999 WHERE dwOwnerID = 1 AND bItemID = 3 AND dwStorageID = 255");
    auto s = backpack(3, kFreeChar);
    cursor::CursorModel *m = s->g->cursorModel();
    cursor::Cursor *items = cursor("cTITEMTABLE");
    // locate moves the cursor to the matching row, so position() on the next line is the row to
    // ask the model for.
    ASSERT_TRUE(items->locate([](const cursor::Cursor &c, int r) { return c.intValue(r, c.requireColumn("wItemID")) == 9999; }));
    EXPECT_EQ(m->index(items->position(), m->modelColumnOf(s->itemid)).data().toString(), QString());
}

// The rule these cases pin down: the answer is the lowest number from 0 to 15 that no undeleted
// row of storage 255 holds, or no value when there is none. The function works on a cursor alone,
// so this is a plain TEST with no screen and no database.
TEST(HatizsakSlots, FirstFreeSlotCases) {
    struct Row {
        int storage;
        int slot;
        bool deleted = false;
    };
    struct Case {
        const char *what;
        std::vector<Row> rows;
        std::optional<int> expected;
        bool filterAll = false;  // a filter hides every row
    };
    std::vector<Row> full;
    // Exactly the slots 0 to 15 of storage 255, so one slot fewer would already give a number
    // instead of std::nullopt.
    for (int i = 0; i < 16; ++i) full.push_back({255, i});
    // Traced through: with 0, 1 and 3 taken the first gap is 2. With 16, 20, -1 and 0 present,
    // just 0 lies in the range, so the answer is 1. Rows of storages 254, 0 and 1 do not count at
    // all, so even slot 0 stays free.
    const Case cases[] = {
        {"empty backpack", {}, 0},
        {"0, 1, 3 taken", {{255, 0}, {255, 1}, {255, 3}}, 2},
        {"all sixteen", full, std::nullopt},
        {"slots outside 0..15 block nothing", {{255, 16}, {255, 20}, {255, -1}, {255, 0}}, 1},
        {"other storages block nothing", {{254, 0}, {0, 1}, {1, 2}}, 0},
        {"a deleted row frees its slot", {{255, 0}, {255, 1, true}}, 1},
        {"hidden by the filter, still taken", {{255, 0}, {255, 1}}, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cursor::Cursor items("cTITEMTABLE", parseSchema("dlID N(20,0), dwStorageID I, bItemID I"));
        items.beginLoad();
        // Gives the rows distinct ids 1, 2, 3 and so on; the slot search does not depend on them.
        std::int64_t id = 1;
        for (const Row &r : c.rows) {
            const Cell cells[] = {Cell(id++), Cell(std::int32_t(r.storage)), Cell(std::int32_t(r.slot))};
            items.loadRow(cells);
        }
        items.endLoad();
        // Rows are deleted after loading, by record number. Records were loaded in the order of
        // c.rows, so the same index names the same row in both.
        for (int rec = 0; rec < int(c.rows.size()); ++rec)
            if (c.rows[size_t(rec)].deleted) items.deleteRecord(rec);
        // The filter hides every row, yet slots 0 and 1 are still occupied. A search that looked
        // at visible rows alone would answer 0 and put two items in one slot.
        if (c.filterAll) items.setFilter([](const cursor::Cursor &, int) { return false; });
        EXPECT_EQ(hatizsak::firstFreeSlot(items), c.expected);
    }
}

// Character 1 has slots 0, 1 and 3 taken, so the new row must appear in slot 2. The test checks
// the row twice: first as the database stores it, then as the cursor and the grid show it after
// the reload.
TEST_F(Hatizsak, ANewItemGoesToTheFirstFreeSlotWithAGeneratedIdAndItsCatalogueName) {
    auto s = backpack(3, kFreeChar);
    ASSERT_TRUE(s);
    const std::int64_t before = count(tgame(), "select count(*) from TITEMTABLE");
    // The reply is queued before the click because the prompt is answered while click() is still
    // running. The text after the number is ignored: "3002 nagy ital" is stored as 3002.
    port.reply(QStringLiteral("3002 nagy ital"));
    s->cmdUjCucc->click();
    EXPECT_TRUE(port.messages().empty()) << messageTexts().join('|').toStdString();
    ASSERT_EQ(port.prompts().size(), 1u);
    EXPECT_EQ(port.prompts()[0].title, QStringLiteral("Tez Tool"));
    EXPECT_EQ(port.prompts()[0].text, QStringLiteral("Cucc ID: "));
    EXPECT_EQ(count(tgame(), "select count(*) from TITEMTABLE"), before + 1);
    // Looking the row up by owner, storage and slot is itself the test of the slot: had the item
    // landed elsewhere, no row would come back and the size check would stop the test.
    const ado::Recordset row = tgame().query(
        "select dlID, bStorageType, dwStorageID, bOwnerType, dwOwnerID, bItemID, wItemID, bCount, "
        "bLevel, dwDuraMax, dwTime1 from TITEMTABLE where dwOwnerID = 1 and dwStorageID = 255 "
        "and bItemID = 2");
    ASSERT_EQ(row.rows().size(), 1u);
    const std::int64_t id = row.at(0, 0).toInt64().value();
    // Above 2^53 a double can no longer hold every whole number. An id in this range would show up
    // any step on its way that rounds it, which small ids would not.
    EXPECT_GT(id, itemtest::kTwoTo53);
    EXPECT_EQ(row.at(0, 1).toInt64(), 0);
    EXPECT_EQ(row.at(0, 3).toInt64(), 0);
    EXPECT_EQ(row.at(0, 4).toInt64(), 1);
    EXPECT_EQ(row.at(0, 6).toInt64(), 3002);
    EXPECT_EQ(row.at(0, 7).toInt64(), 1);
    EXPECT_EQ(row.at(0, 8).toInt64(), 0);
    EXPECT_EQ(row.at(0, 9).toInt64(), 0);
    EXPECT_EQ(row.at(0, 10).toInt64(), 0);
    // Read again: the row in key order with its exact id and its name.
    cursor::Cursor *items = cursor("cTITEMTABLE");
    ASSERT_NE(items, nullptr);
    // Nothing pending, together with the order and the lookup by key below, shows that the screen
    // holds the saved row and not an unsaved copy of it.
    EXPECT_FALSE(items->hasPending());
    EXPECT_EQ(items->order(), "id");
    const int rec = items->findRecord(Cell(id));
    ASSERT_GE(rec, 0);
    EXPECT_EQ(items->value(rec, 0), Cell(id));
    // The insert gives the new item an end date of 1 January 1900, not null.
    EXPECT_EQ(items->value(rec, items->requireColumn("dEndTime")), Cell(DateTime::fromParts(1900, 1, 1)));
    cursor::CursorModel *m = s->g->cursorModel();
    // rec is a record number while the model counts rows by position, so it goes through
    // positionOf first.
    EXPECT_EQ(m->index(items->positionOf(rec), m->modelColumnOf(s->itemid)).data().toString(),
              QStringLiteral("Nagy életerő-ital"));
    EXPECT_EQ(items->positionOf(rec), items->count() - 1) << "the largest id comes last";
}

// Asking for the id first means that an answer which is refused still uses up an id. What must not
// happen is a row in the table or a pending row in the cursor.
TEST_F(Hatizsak, TheIdIsAskedForBeforeThePromptAndAnAnswerWithoutANumberChangesNothing) {
    struct Case {
        const char *what;
        std::optional<QString> reply;
    };
    // No value stands for Cancel, which is a different reply from an empty text. Zero and negative
    // numbers parse as numbers but are still not accepted as an item number.
    const Case cases[] = {
        {"cancel", std::nullopt}, {"empty", QString()},     {"letters", QStringLiteral("abc")},
        {"zero", QStringLiteral("0")}, {"negative", QStringLiteral("-12")},
    };
    auto s = backpack(3, kFreeChar);
    int asked = 0;
    QStringList order;
    tgame().procedures().add("dbo.TGenerateDBItemID", [&](ado::ProcedureCall &call) {
        ++asked;
        order << "id";
        call.setOutput(0, Cell(std::int64_t(itemtest::kTwoTo53 + 7)));
        call.send(ado::Recordset({ColumnDesc{"dlID", CellType::Int64, 'N', 20, 0}},
                                 {{Cell(std::int64_t(itemtest::kTwoTo53 + 7))}}));
    });
    const std::int64_t before = count(tgame(), "select count(*) from TITEMTABLE");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        asked = 0;
        port.clear();
        port.reply(c.reply);
        s->cmdUjCucc->click();
        EXPECT_EQ(asked, 1) << "the id comes first";
        EXPECT_EQ(port.prompts().size(), 1u);
        EXPECT_TRUE(port.messages().empty());
        EXPECT_EQ(count(tgame(), "select count(*) from TITEMTABLE"), before);
        EXPECT_FALSE(cursor("cTITEMTABLE")->hasPending());
    }
}

// The id is checked before the prompt opens, so an unusable one means that the operator is asked
// nothing and told nothing.
TEST_F(Hatizsak, AnIdThatIsNoPositiveNumberEndsTheActionSilently) {
    struct Case {
        const char *what;
        Cell id;
    };
    const Case cases[] = {{"zero", Cell(std::int64_t(0))}, {"negative", Cell(std::int64_t(-5))},
                          {"null", Cell()}, {"text", Cell("abc")}};
    auto s = backpack(3, kFreeChar);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        port.clear();
        // Registered anew for each case, since the handler refers to the current c. Unlike the
        // handler in the test above, it sets no output parameter, so the id comes from the result
        // row alone.
        tgame().procedures().add("dbo.TGenerateDBItemID", [&](ado::ProcedureCall &call) {
            // The column is declared as text for the "abc" case so that it fits its cell; the null
            // case, like the numeric ones, goes into an Int64 column.
            call.send(ado::Recordset({ColumnDesc{"dlID", c.id.type() == CellType::Text ? CellType::Text : CellType::Int64, 'N', 20, 0}},
                                     {{c.id}}));
        });
        s->cmdUjCucc->click();
        EXPECT_TRUE(port.prompts().empty());
        EXPECT_TRUE(port.messages().empty());
    }
}

TEST_F(Hatizsak, AFullBackpackSaysSo) {
    // Character 3 has the full backpack but is also online, and the online lock would disable the
    // button. Emptying the table of current users before the screen opens leaves the full backpack
    // as the sole obstacle.
    tglobal().execute("delete from TCURRENTUSER");
    auto s = backpack(3, kOnlineChar);
    ASSERT_TRUE(s->cmdUjCucc->isEnabled());
    const std::int64_t before = count(tgame(), "select count(*) from TITEMTABLE");
    // 1001 is an acceptable item number, so a refusal cannot be blamed on the answer.
    port.reply(QStringLiteral("1001"));
    s->cmdUjCucc->click();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("A fő hátizsákban nincs üres hely!")});
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(port.messages()[0].title.isEmpty());
    EXPECT_EQ(count(tgame(), "select count(*) from TITEMTABLE"), before);
}

// The buttons stay enabled for an online character at level 4, so the refusal has to come from the
// action itself, at the moment of the click.
TEST_F(Hatizsak, AnOnlineCharacterRefusesTheButtons) {
    auto s = backpack(4, kOnlineChar);
    cursor::Cursor *items = cursor("cTITEMTABLE");
    items->goTop();
    // The id is kept from the current row before the clicks, so the query at the end reads back
    // the same item.
    const Cell id = items->field("dlID");
    const QString online = QStringLiteral("A karakter online jelenleg, ezért a hátizsákja nem szerkeszthető!");
    for (mycommandbutton *b : {s->cmdLevel16, s->cmdLevel1}) {
        port.clear();
        b->click();
        EXPECT_EQ(messageTexts(), QStringList{online});
    }
    port.clear();
    s->ujCucc();  // its button is disabled; the action itself looks again too
    EXPECT_EQ(messageTexts(), QStringList{online});
    EXPECT_TRUE(port.prompts().empty());
    EXPECT_EQ(count(tgame(), "select dwTime1 from TITEMTABLE where dlID = ?", {id}), 33);
}

TEST_F(Hatizsak, AFailedOnlineCountCountsAsNotOnline) {
    // Without the table the count cannot run at all. The failure is reported once while the screen
    // opens, and character 3, otherwise locked, can then be edited.
    tglobal().execute("DROP TABLE TCURRENTUSER");
    auto s = backpack(3, kOnlineChar);
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].title, QStringLiteral("execute_scalar_sql_command HIBA"));
    EXPECT_FALSE(s->g->isReadOnly());
    EXPECT_TRUE(s->cmdUjCucc->isEnabled());
    port.clear();
    cursor("cTITEMTABLE")->goTop();
    s->cmdLevel16->click();
    // The click counts again and fails again, so its first message is the failed count and the
    // last one the success of the write.
    EXPECT_EQ(messageTexts().size(), 2);
    EXPECT_EQ(messageTexts().last(), QStringLiteral("A szint módosítása sikerült."));
}

TEST_F(Hatizsak, TheUsageLevelButtonsWrite18And33) {
    struct Case {
        const char *button;
        std::int64_t written;
    };
    // 18, then 33, then 18 again: from the second click on, each write has to replace the value
    // left by the one before, so a button that did nothing would be caught.
    const Case cases[] = {{"cmdLevel16", 18}, {"cmdLevel1", 33}, {"cmdLevel16", 18}};
    auto s = backpack(3, kFreeChar);  // level 3: dwTime1 is a column it does not show
    cursor::Cursor *items = cursor("cTITEMTABLE");
    items->goTop();
    // The second row is chosen so that a write which always went to the first row would fail the
    // check by id.
    items->skip(1);
    const Cell id = items->field("dlID");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        port.clear();
        // The table names the buttons by object name, so those names are part of what the screen
        // must keep.
        s->findChild<mycommandbutton *>(c.button)->click();
        EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("A szint módosítása sikerült.")});
        EXPECT_EQ(port.messages()[0].icon, ui::Icon::Information);
        EXPECT_EQ(count(tgame(), "select dwTime1 from TITEMTABLE where dlID = ?", {id}), c.written);
        EXPECT_EQ(items->field("dlID"), id) << "the same row stays selected";
    }
}

// The button's value may be the one the row holds: nothing is written, yet an item that
// another workstation deleted meanwhile is no success, whichever button.
TEST_F(Hatizsak, TheUsageLevelOfAnItemDeletedMeanwhileIsNoSuccess) {
    // The row holds 33, so "cmdLevel1" would leave it as it is while "cmdLevel16" would change it
    // to 18. Both must notice that the row is gone.
    for (const char *button : {"cmdLevel1", "cmdLevel16"}) {
        SCOPED_TRACE(button);
        auto s = backpack(3, kFreeChar);
        cursor::Cursor *items = cursor("cTITEMTABLE");
        items->goTop();
        const Cell id = items->field("dlID");
        ASSERT_EQ(items->field("dwTime1").toInt64(), 33);  // what "1" writes
        // The delete goes through a second connection, so this screen's cursor still shows the row
        // and the button has something to act on.
        workstation(embedded::Catalog::TGame)->execute("delete from TITEMTABLE where dlID = ?", {id});
        port.clear();
        s->findChild<mycommandbutton *>(button)->click();
        const QStringList texts = messageTexts();
        ASSERT_EQ(texts.size(), 2);
        EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Hiba tortent a rekord mentesekor. A hibauzenet: ")));
        EXPECT_TRUE(texts[0].contains(QStringLiteral("TITEMTABLE")));
        EXPECT_EQ(texts[1], QStringLiteral("Nem sikerült használati szint módosítása!"));
        EXPECT_EQ(count(tgame(), "select count(*) from TITEMTABLE where dlID = ?", {id}), 0);
        // The screen is closed first and the tables after it, so the next turn loads afresh. That
        // turn then gets a different top row, because this one has been deleted.
        s.reset();
        globals().catgame_tables->close_tables();
    }
}

namespace {

// A port that lets something happen while its next prompt is open, as another workstation
// or the game works while the operator types.
class RacingPort : public ui::ScriptedPort {
public:
    // Set by the test just before the click; when it is empty, prompt() behaves like the scripted
    // port's.
    std::function<void()> atPrompt;
    std::optional<QString> prompt(const QString &title, const QString &label,
                                  const QString &defaultText) override {
        // std::exchange empties atPrompt before the call, so the race runs once, and a prompt
        // opened from inside it would not start it again. The scripted answer is given after the
        // race has finished.
        if (auto race = std::exchange(atPrompt, {})) race();
        return ScriptedPort::prompt(title, label, defaultText);
    }
};

} // namespace

// While the item-number prompt is open, another workstation takes an id and writes its item,
// or the game writes an item under the very id this screen was given: the screen's item
// never shares an id; a colliding write is refused with the screen's message.
TEST_F(Hatizsak, ANewItemRacingAnotherWriteNeverSharesItsId) {
    enum class Race { AnotherNewItem, TheSameIdWritten };
    for (Race race : {Race::AnotherNewItem, Race::TheSameIdWritten}) {
        SCOPED_TRACE(race == Race::AnotherNewItem ? "another new item" : "the same id written");
        auto s = backpack(3, kFreeChar);
        RacingPort racing;
        // From here on the screen talks to racing and not to the fixture's port, so the reply is
        // queued there and the messages are read from there.
        ui::PortScope scope(racing);
        auto other = workstation(embedded::Catalog::TGame);
        const std::int64_t before = count(tgame(), "select count(*) from TITEMTABLE");
        // The competing item is written for owner 2. Counting owner 1 separately shows whether
        // this screen's item was added, whoever else wrote a row.
        const std::string mine = "select count(*) from TITEMTABLE where dwOwnerID = 1";
        const std::int64_t mineBefore = count(tgame(), mine);
        racing.atPrompt = [&] {
            // The screen drew its id before the prompt opened. The first race draws a further id
            // with the same statement; the second reads the counter's last value, which is the id
            // this screen is holding, and uses it first.
            const Cell id = race == Race::AnotherNewItem
                                ? other->scalar(gameStatement(*other, GameStatement::NewItemId))
                                : other->scalar(std::string("select dlLastID from ") +
                                                embedded::kItemIdCounter);
            other->execute("insert into TITEMTABLE (dlID, dwOwnerID, dwStorageID, bItemID, "
                           "wItemID) values (?, 2, 255, 5, 1001)",
                           {id});
        };
        racing.reply(QStringLiteral("3002"));
        s->cmdUjCucc->click();
        QStringList texts;
        for (const auto &m : racing.messages()) texts << m.text;
        // Rows minus distinct ids: the result is zero exactly when no two rows share an id.
        EXPECT_EQ(count(tgame(), "select count(*) - count(distinct dlID) from TITEMTABLE"), 0);
        if (race == Race::AnotherNewItem) {
            EXPECT_TRUE(texts.isEmpty()) << texts.join('|').toStdString();
            // Both inserts succeed, so two rows are added in total, one of them for character 1.
            // In the other race the one added row is the competitor's.
            EXPECT_EQ(count(tgame(), "select count(*) from TITEMTABLE"), before + 2);
            EXPECT_EQ(count(tgame(), mine), mineBefore + 1);
        } else {
            ASSERT_EQ(texts.size(), 2);
            EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Hiba tortent a rekord mentesekor.")));
            EXPECT_EQ(texts[1], QStringLiteral("Nem sikerült az új cuccot hozzáadni!"));
            EXPECT_EQ(count(tgame(), "select count(*) from TITEMTABLE"), before + 1);
            EXPECT_EQ(count(tgame(), mine), mineBefore) << "the character got nothing";
        }
        // s was declared before racing and scope, so left alone it would be destroyed after them.
        // Resetting it here closes the screen while its port is still in place.
        s.reset();
        globals().catgame_tables->close_tables();
    }
}

TEST_F(Hatizsak, ARowActionWithNoRowDoesNothing) {
    auto s = backpack(5, 4);  // a deleted character without items
    ASSERT_EQ(cursor("cTITEMTABLE")->count(), 0);
    port.clear();
    s->cmdLevel16->click();
    s->cmdLevel1->click();
    // Without a current row there is nothing to write and also nothing to complain about: neither
    // a success nor an error message may appear.
    EXPECT_TRUE(port.said().empty());
}

TEST_F(Hatizsak, FailedWritesSayTheManagersMessageThenTheirOwn) {
    auto s = backpack(3, kFreeChar);
    // The refusals are set up after the screen has opened, so loading works and the writes alone
    // fail.
    refuse(tgame(), "TITEMTABLE", "INSERT");
    refuse(tgame(), "TITEMTABLE", "UPDATE");
    const std::int64_t before = count(tgame(), "select count(*) from TITEMTABLE");
    const int rows = cursor("cTITEMTABLE")->count();
    port.reply(QStringLiteral("1001"));
    s->cmdUjCucc->click();
    QStringList texts = messageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Hiba tortent a rekord mentesekor. A hibauzenet: ")));
    EXPECT_EQ(texts[1], QStringLiteral("Nem sikerült az új cuccot hozzáadni!"));
    EXPECT_EQ(count(tgame(), "select count(*) from TITEMTABLE"), before);
    EXPECT_EQ(cursor("cTITEMTABLE")->count(), rows) << "the new row is dropped";
    EXPECT_FALSE(cursor("cTITEMTABLE")->hasPending());

    port.clear();
    // Moves to a row known to hold 33. The failed write would have made it 18, so finding 33 at
    // the end shows that the cursor took its change back.
    cursor("cTITEMTABLE")->goTop();
    s->cmdLevel16->click();
    texts = messageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Hiba tortent a rekord mentesekor.")));
    EXPECT_EQ(texts[1], QStringLiteral("Nem sikerült használati szint módosítása!"));
    EXPECT_EQ(cursor("cTITEMTABLE")->field("dwTime1").toInt64(), 33) << "reverted";
}

TEST_F(Hatizsak, TheLookupLeavesTheWholeCatalogueInTheDropDown) {
    auto s = backpack(3, kFreeChar);
    const int all = cursor("cTITEMCHART")->count();
    // The handler runs in place of the lookup's modal loop, so it searches and checks while the
    // lookup is still open, and click() returns after it.
    port.onModal([&](QDialog &d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("cuccok"));
        auto &c = static_cast<cuccok &>(d);
        EXPECT_EQ(cursors().current()->name(), "cTITEMCHART");
        c.txtKereses->setText(QStringLiteral("kard"));
        // Return in the search field starts the search; the smaller count on the next line shows
        // that it filters the shared catalogue cursor itself.
        key(c.txtKereses, Qt::Key_Return);
        EXPECT_LT(cursor("cTITEMCHART")->count(), all);
        return 0;
    });
    s->cmdCuccKereso->click();
    ASSERT_NE(cursor("cTITEMCHART"), nullptr) << "the lookup leaves its caller's catalogue open";
    // The lookup filtered the cursor that the backpack uses too. If the filter stayed on, a
    // drop-down filled from it would offer just the rows matching "kard".
    EXPECT_FALSE(cursor("cTITEMCHART")->hasFilter());
    EXPECT_EQ(cursor("cTITEMCHART")->count(), all);
    // The lookup made the catalogue the current cursor; on return it must be the item table again.
    EXPECT_EQ(cursors().current()->name(), "cTITEMTABLE");
    // A drop-down made now lists every catalogue row.
    EXPECT_EQ(cbitemclass().rows().size(), size_t(all));
    // The drop-down that existed before the lookup must be complete as well, not just one created
    // afterwards.
    EXPECT_EQ(s->g->findChild<cbitemclass *>("txtcuccid")->rows().size(), size_t(all));
}

TEST_F(Hatizsak, ClosingClosesItsTwoCursorsAndGivesTheToolbarBack) {
    port.onModal([&](QDialog &d) {
        d.show();
        EXPECT_FALSE(tbar()->buttons_enabled());
        // Escape is sent to the grid, not to the dialog, so this also shows that the grid does not
        // keep the key to itself.
        key(static_cast<hatizsak &>(d).g, Qt::Key_Escape);
        return d.result();
    });
    logIn(3);
    // The items are opened here as a caller would, with the character's id added to the end of the
    // condition. The screen must close this cursor too, even though it did not open it.
    globals().catgame_tables->open_TITEMTABLE(hatizsak::itemsWhere(3) + "1");
    EXPECT_TRUE(screens().open(QStringLiteral("hatizsak"), {Cell(std::int32_t(1))}));
    EXPECT_TRUE(openCursors().empty());
    EXPECT_TRUE(tbar()->buttons_enabled());
}

// Fiókok, "A kijelölt fiók karakterei", "Hátizsák", "Cucc ID keresés", then Esc on each: the
// toolbar is off as long as any of the screens is up, and on once the last one has closed.
TEST_F(Hatizsak, TheToolbarStaysOffUntilTheLastOfAChainOfScreensCloses) {
    logIn(4);
    // Makes the row with the given value current, since the buttons open the child screen for the
    // current row. The ASSERT leaves this lambda, not the test.
    const auto goTo = [](const char *cursorName, const char *column, int value) {
        cursor::Cursor *c = cursors().find(cursorName);
        ASSERT_NE(c, nullptr);
        const int col = c->requireColumn(column);
        for (int p = 0; p < c->count(); ++p)
            if (c->intValue(c->recordAt(p), col) == value) c->goToPosition(p);
    };
    QStringList seen;
    const auto toolbar = [] { return QString::fromLatin1(tbar()->buttons_enabled() ? "on" : "off"); };
    // One handler serves the whole chain. Each click opens a child whose modal run calls this
    // handler again before click() returns, so the "after its child" entries are added from the
    // innermost screen outwards.
    port.onModal([&](QDialog &d) {
        d.show();
        const QString name = d.objectName();
        seen << name + ": " + toolbar();
        if (auto *f = dynamic_cast<fiokok *>(&d)) {
            goTo("cTACCOUNT", "dwUserID", 1);
            f->cmdKarakterek->click();
        } else if (auto *k = dynamic_cast<karakterek *>(&d)) {
            goTo("cTCHARTABLE", "dwCharID", kFreeChar);
            k->cmdHatizsak->click();
        } else if (auto *h = dynamic_cast<hatizsak *>(&d)) {
            h->cmdCuccKereso->click();
        }
        // The lookup is the end of the chain and opens no child, so it has no second entry: four
        // entries going down and three coming back make seven.
        if (name != QLatin1String("cuccok"))
            seen << name + " after its child: " + toolbar();
        key(&d, Qt::Key_Escape);
        return d.result();
    });
    EXPECT_TRUE(screens().open(QStringLiteral("fiokok")));
    EXPECT_EQ(seen, QStringList({"fiokok: off", "karakterek: off", "hatizsak: off", "cuccok: off",
                                 "hatizsak after its child: off", "karakterek after its child: off",
                                 "fiokok after its child: off"}));
    EXPECT_TRUE(tbar()->buttons_enabled());
    // The count of open modal screens must return to zero; a screen that was not counted out would
    // show here.
    EXPECT_EQ(Screen::openModalScreens(), 0);
}

TEST_F(Hatizsak, OpenedByNameWithoutItsCallerItLoadsTheCharactersItems) {
    // -1 stays if the handler never runs and is set if the cursor is missing, so neither can be
    // mistaken for a character with no items.
    int rows = -1;
    port.onModal([&](QDialog &) {
        rows = cursor("cTITEMTABLE") ? cursor("cTITEMTABLE")->count() : -1;
        return 0;
    });
    logIn(3);
    // Nothing has opened the item table beforehand, unlike in the closing test, so the screen must
    // load it from the character id it is given. It must also close it again afterwards.
    EXPECT_TRUE(screens().open(QStringLiteral("hatizsak"), {Cell(std::int32_t(1))}));
    EXPECT_EQ(rows, 4);  // storage 255 only at level 3
    EXPECT_TRUE(openCursors().empty());
}

} // namespace
