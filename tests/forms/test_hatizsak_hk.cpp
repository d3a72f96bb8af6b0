// An account's cash-item cabinet: rights, columns, the new item numbered by the follow-up
// statement with exact 64-bit ids, failures, closing.
#include "itemfixture.h"

#include "classes/screens.h"
#include "platform/cursor/registry.h"

using namespace tez;
using itemtest::ItemScreenTest;
using itemtest::kCabinetBase;

namespace {

// The helper reads an item id straight from the database, so a test can compare what is stored
// with what the cursor shows.
class HatizsakHk : public ItemScreenTest {
protected:
    // A value that is no integer becomes -1. It cannot be mistaken for 0, which marks a row still
    // waiting for its id.
    std::int64_t dlIdOf(std::int64_t dwId) {
        return tglobal().scalar("select dlID from TCASHITEMCABINETTABLE where dwID = ?", {Cell(dwId)})
            .toInt64()
            .value_or(-1);
    }
};

TEST_F(HatizsakHk, RightsByLevel) {
    struct Case {
        int level;
        bool editable;  // grid, "Új cucc", the item-name drop-down
    };
    // The rule is a lower limit and not a list of levels: everything from 3 up may edit, and 99
    // shows that there is no upper end.
    const Case cases[] = {{1, false}, {2, false}, {3, true}, {4, true}, {5, true}, {99, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        auto s = cabinet(c.level, 1);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->g->isReadOnly(), !c.editable);
        EXPECT_EQ(s->cmdUjCucc->isEnabled(), c.editable);
        EXPECT_EQ(s->g->cursorModel()->isColumnReadOnly(s->itemid), !c.editable);
        EXPECT_TRUE(s->cmdCuccKereso->isEnabled());
        EXPECT_TRUE(s->cmdBezaras->isEnabled());
        s.reset();
        EXPECT_TRUE(openCursors().empty());
    }
}

TEST_F(HatizsakHk, ColumnsAndTheItemNameLast) {
    auto s = cabinet(3, 1);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("HK Hátizsák tartalma"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("HK Hátizsák"));
    EXPECT_TRUE(s->hasPicture());
    cursor::CursorModel *m = s->g->cursorModel();
    QStringList expected;
    const cursor::Cursor *c = cursor("cTCASHITEMCABINETTABLE");
    // The first three columns of the cursor are not shown, so the captions begin with the fourth.
    // The item name follows after the last one.
    for (int i = 3; i < c->columnCount(); ++i) expected << QString::fromStdString(c->column(i).name);
    expected << "Cucc";
    EXPECT_EQ(headers(*s->g), expected);
    EXPECT_EQ(m->displayPosition(s->itemid), 31);
    EXPECT_EQ(m->width(s->itemid), 250);
    const int mc = m->modelColumnOf(s->itemid);
    EXPECT_EQ(m->index(0, mc).data().toString(), QStringLiteral("Vörös köpeny"));
    EXPECT_EQ(m->index(1, mc).data().toString(), QStringLiteral("Nagy életerő-ital"));
    // The 64-bit item id shows every digit.
    EXPECT_EQ(m->index(0, m->modelColumnOf(column(*s->g, "dlID"))).data().toString(),
              QStringLiteral("8718968878589280357"));
}

// The new row is saved with item id 0 and the server gives it a dwID. A second statement then adds
// the base number to dwID in every row whose item id is still 0, whoever owns it.
TEST_F(HatizsakHk, ANewItemIsNumberedWithTheOthersStillWithoutAnId) {
    // A row of dwID 5, of another account, still without an id.
    tglobal().execute("INSERT INTO TCASHITEMCABINETTABLE (dwID, dwUserID, wItemID, bCount, dlID) "
                      "VALUES (5, 9, 1001, 1, 0)");
    auto s = cabinet(3, 1);
    port.reply(QStringLiteral("6002"));
    s->cmdUjCucc->click();
    EXPECT_TRUE(port.messages().empty()) << messageTexts().join('|').toStdString();
    EXPECT_EQ(port.prompts().size(), 1u);
    EXPECT_EQ(port.prompts()[0].text, QStringLiteral("Cucc ID: "));
    // The server numbers the rows upwards and 106 was the largest before, so the new row is the
    // one with the highest dwID.
    const std::int64_t newId = count(tglobal(), "select max(dwID) from TCASHITEMCABINETTABLE");
    EXPECT_GT(newId, 106);
    EXPECT_EQ(dlIdOf(newId), kCabinetBase + newId);
    // The base ends in 280256, and adding 5 gives 280261. The row belongs to another account,
    // which shows that the statement is not limited to the open one.
    EXPECT_EQ(dlIdOf(5), 8718968878589280261LL);
    EXPECT_EQ(dlIdOf(106), kCabinetBase + 106);  // account 3's row, numbered too
    EXPECT_EQ(dlIdOf(101), kCabinetBase + 101);  // numbered before: unchanged
    EXPECT_EQ(count(tglobal(), "select count(*) from TCASHITEMCABINETTABLE where dlID = 0"), 0);
    const ado::Recordset row = tglobal().query(
        "select dwUserID, wItemID, bLevel, bCount, bWorldID, dwTime1 from TCASHITEMCABINETTABLE where dwID = ?",
        {Cell(newId)});
    EXPECT_EQ(row.at(0, 0).toInt64(), 1);
    EXPECT_EQ(row.at(0, 1).toInt64(), 6002);
    EXPECT_EQ(row.at(0, 2).toInt64(), 0);
    EXPECT_EQ(row.at(0, 3).toInt64(), 1);
    EXPECT_EQ(row.at(0, 4).toInt64(), 0);
    EXPECT_EQ(row.at(0, 5).toInt64(), 0);

    // Read again: the new row last in dwID order, its server id and its exact item id.
    cursor::Cursor *c = cursor("cTCASHITEMCABINETTABLE");
    ASSERT_NE(c, nullptr);
    // The account had three rows, so four means that the new one was loaded again.
    EXPECT_EQ(c->count(), 4);
    const int rec = c->recordAt(c->count() - 1);
    EXPECT_EQ(c->value(rec, c->requireColumn("dwID")).toInt64(), newId);
    EXPECT_EQ(c->value(rec, c->requireColumn("dlID")), Cell(std::int64_t(kCabinetBase + newId)));
    EXPECT_EQ(c->value(rec, c->requireColumn("dEndTime")), Cell(DateTime::fromParts(1900, 1, 1)));
    cursor::CursorModel *m = s->g->cursorModel();
    EXPECT_EQ(m->index(c->count() - 1, m->modelColumnOf(s->itemid)).data().toString(),
              QStringLiteral("Visszatérés tekercse"));
}

// The ids are far above what a double holds exactly, so any detour through one would change the
// last digits. The test takes small dwID values and the largest one, and follows them from the
// statement to the cursor.
TEST_F(HatizsakHk, ARowNumberedByTheFollowUpReadsBackExactly) {
    struct Case {
        std::int64_t dwId;
        std::int64_t dlId;
    };
    const Case cases[] = {{5, 8718968878589280261LL},
                          {1, 8718968878589280257LL},
                          {2147483647, 8718968880736763903LL}};  // the largest 32-bit dwID
    // The dwID values are fixed by the test, which the button could not do because there the
    // server chooses them. All rows must exist before the statement runs, and the window opens
    // last so that it loads finished ids.
    for (const Case &c : cases)
        tglobal().execute("INSERT INTO TCASHITEMCABINETTABLE (dwID, dwUserID, wItemID, bCount, dlID) "
                          "VALUES (?, 1, 1001, 1, 0)",
                          {Cell(c.dwId)});
    ASSERT_TRUE(globals().catglobal_tables->execute_sql_command(
        QStringLiteral("UPDATE TCASHITEMCABINETTABLE SET dlID = 8718968878589280256+dwID WHERE dlID=0")));
    auto s = cabinet(3, 1);
    cursor::Cursor *cab = cursor("cTCASHITEMCABINETTABLE");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dwId);
        EXPECT_EQ(dlIdOf(c.dwId), c.dlId);
        ASSERT_TRUE(cab->seek(Cell(c.dwId)));
        EXPECT_EQ(cab->field("dlID"), Cell(c.dlId));
        // The type is checked as well, because an equal value kept in another type could lose
        // digits later.
        EXPECT_EQ(cab->field("dlID").type(), CellType::Int64);
    }
}

TEST_F(HatizsakHk, AnAnswerWithoutANumberChangesNothing) {
    auto s = cabinet(3, 1);
    const std::int64_t before = count(tglobal(), "select count(*) from TCASHITEMCABINETTABLE");
    // The five answers are a cancel, an empty text, a letter before the digits, zero and a
    // negative number. A number counts only when the text starts with it, so "x12" gives none.
    for (const std::optional<QString> &reply :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>("x12"),
          std::optional<QString>("0"), std::optional<QString>("-1")}) {
        clickAnswering(s->cmdUjCucc, reply);
        EXPECT_TRUE(port.messages().empty());
    }
    EXPECT_EQ(count(tglobal(), "select count(*) from TCASHITEMCABINETTABLE"), before);
    // Row 106 has no id yet, so it would have been numbered if the second statement had run.
    EXPECT_EQ(dlIdOf(106), 0) << "no follow-up without a new row";
}

// The second statement and the reload depend on a successful save. Row 106 still has id 0 and the
// cursor still holds its three rows, so neither step touched anything.
TEST_F(HatizsakHk, AFailedWriteNeitherNumbersNorRereads) {
    auto s = cabinet(3, 1);
    refuse(tglobal(), "TCASHITEMCABINETTABLE", "INSERT");
    port.reply(QStringLiteral("6001"));
    s->cmdUjCucc->click();
    const QStringList texts = messageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Hiba tortent a rekord mentesekor. A hibauzenet: ")));
    EXPECT_EQ(texts[1], QStringLiteral("Nem sikerült az új cuccot hozzáadni!"));
    EXPECT_EQ(port.messages()[1].icon, ui::Icon::Exclamation);
    EXPECT_EQ(dlIdOf(106), 0);
    EXPECT_EQ(cursor("cTCASHITEMCABINETTABLE")->count(), 3);
}

// Only updates are refused, so the insert succeeds and the second statement fails. The new row
// stays in the table with id 0, and the reload has to run all the same to fetch its dwID.
TEST_F(HatizsakHk, AFailedFollowUpLeavesTheRowWithoutAnIdAndStillRereads) {
    auto s = cabinet(3, 1);
    refuse(tglobal(), "TCASHITEMCABINETTABLE", "UPDATE");
    port.reply(QStringLiteral("6001"));
    s->cmdUjCucc->click();
    const auto m = port.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, QStringLiteral("execute_sql_command HIBA"));
    const std::int64_t newId = count(tglobal(), "select max(dwID) from TCASHITEMCABINETTABLE");
    EXPECT_EQ(dlIdOf(newId), 0);
    cursor::Cursor *c = cursor("cTCASHITEMCABINETTABLE");
    ASSERT_EQ(c->count(), 4);
    EXPECT_EQ(c->value(c->recordAt(3), 0).toInt64(), newId) << "the row came back with its dwID";
}

// Unlike the backpack, the cabinet has no online lock, so a new item is accepted although a
// character of the account is in the game.
TEST_F(HatizsakHk, TheCabinetIsEditedWhileTheAccountsCharacterIsInTheGame) {
    auto s = cabinet(3, 2);  // account 2: character 3 is online
    EXPECT_FALSE(s->g->isReadOnly());
    EXPECT_TRUE(s->cmdUjCucc->isEnabled());
    port.reply(QStringLiteral("1001"));
    s->cmdUjCucc->click();
    EXPECT_TRUE(port.messages().empty());
    EXPECT_EQ(count(tglobal(), "select count(*) from TCASHITEMCABINETTABLE where dwUserID = 2"), 3);
}

TEST_F(HatizsakHk, ClosingClosesTheCabinetAndTheCatalogue) {
    port.onModal([&](QDialog &d) {
        // Closing goes through the button here, and the cursors must be released just as on any
        // other way out.
        static_cast<hatizsak_hk &>(d).cmdBezaras->click();
        return d.result();
    });
    logIn(3);
    // The caller's part is played first: the cabinet is loaded with the account number appended to
    // the condition.
    globals().catglobal_tables->open_TCASHITEMCABINETTABLE(hatizsak_hk::cabinetWhere() + "1");
    EXPECT_TRUE(screens().open(QStringLiteral("hatizsak_hk"), {Cell(std::int32_t(1))}));
    EXPECT_TRUE(openCursors().empty());
    EXPECT_TRUE(tbar()->buttons_enabled());
}

} // namespace
