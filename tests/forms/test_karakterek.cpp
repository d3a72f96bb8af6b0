// The characters screen on the embedded default: the two ways it opens, rights by level, the
// deleted characters' filter, the game master appointment and the child screens.
#include "gamefixture.h"

#include "classes/screens.h"
#include "controls/gridext.h"
#include "forms/karakterek.h"
#include "programs/parancs.h"

#include <set>

using namespace tez;
using gametest::GameScreenTest;

namespace {

// Opens the screen at a chosen level and reads results from two places: the cursor for what the
// grid holds, and the game database for what was really written. The tests compare the two, since
// they can differ on purpose.
class KarakterekTest : public GameScreenTest {
protected:
    // Opened by a stored command (no id), or as the accounts screen opens it for an account.
    std::unique_ptr<karakterek> open(int level, std::optional<int> account = std::nullopt) {
        logIn(level);
        // With an account the rows are loaded before the screen is created, as the calling screen
        // would do it. create() then gets the account number and works on the cursor it finds
        // open.
        if (account)
            globals().catgame_tables->open_TCHARTABLE(
                QStringLiteral("WHERE dwUserID = %1").arg(*account));
        auto s = karakterek::create(nullptr, account);
        EXPECT_TRUE(s);
        return s;
    }
    // Dereferences the result of find() directly, so it may be called only while the screen, and
    // with it the cursor, is open.
    cursor::Cursor &chars() { return *cursors().find("cTCHARTABLE"); }
    bool select(karakterek &s, int charId) {
        return selectRow(*s.gKarakterek, chars(), "dwCharID", charId);
    }
    // Types a text into the name cell of the selected row and presses Enter.
    void typeName(karakterek &s, const QString &text) {
        // Hidden grid columns are not part of the model, so grid column 3 (the name) has to be
        // translated to its model column before a cell can be addressed.
        typeInto(s, *s.gKarakterek, s.gKarakterek->cursorModel()->modelColumnOf(3), text);
    }
    // Reads the table and not the cursor, so an edit that is still buffered or was refused does
    // not show up here.
    QString nameOf(int charId) {
        return QString::fromStdString(
            tgame().scalar("select szNAME from TCHARTABLE where dwCharID = ?", {Cell(charId)}).toString());
    }
    // Walks positions 0 to count() - 1, which cover just the rows that pass the current filter.
    // Deleted characters that are loaded but filtered out are therefore not counted, unlike in
    // liveCount().
    std::int64_t deletedShown() {
        cursor::Cursor &c = chars();
        const int col = c.requireColumn("bDelete");
        std::int64_t n = 0;
        for (int p = 0; p < c.count(); ++p) n += c.intValue(c.recordAt(p), col) != 0;
        return n;
    }
};

TEST_F(KarakterekTest, RightsByLevel) {
    struct Case {
        int level;
        bool readOnly;
        bool gm;
        bool checkBoxShown;   // opened without an account
        int loaded;           // opened without an account
        int deletedVisible;   // opened without an account
        int deletedVisibleForAccount1;  // opened for account 1 (one deleted character)
    };
    // Without an account, levels 1 to 3 load 8 rows and levels 4 and 5 load 11, the difference
    // being the 3 deleted characters. Read-only ends at level 3, while the appointment button and
    // the check box start at level 4.
    const Case cases[] = {
        {1, true, false, false, 8, 0, 0},
        {2, true, false, false, 8, 0, 0},
        {3, false, false, false, 8, 0, 0},
        {4, false, true, true, 11, 3, 1},
        {5, false, true, true, 11, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        {
            auto s = open(c.level);
            EXPECT_EQ(s->gKarakterek->isReadOnly(), c.readOnly);
            EXPECT_EQ(s->cmdGM->isEnabled(), c.gm);
            EXPECT_EQ(s->chkToroltek->isHidden(), !c.checkBoxShown);
            if (c.checkBoxShown) {
                EXPECT_FALSE(s->chkToroltek->isChecked());
            }
            EXPECT_EQ(chars().liveCount(), c.loaded);
            EXPECT_EQ(deletedShown(), c.deletedVisible);
            auto *m = s->gKarakterek->cursorModel();
            // These flags belong to single columns and are the same at each level: both id columns
            // stay locked and the name does not. Whether the grid as a whole accepts edits is the
            // separate isReadOnly() test above.
            EXPECT_TRUE(m->isColumnReadOnly(0));
            EXPECT_TRUE(m->isColumnReadOnly(1));
            EXPECT_FALSE(m->isColumnReadOnly(3));
            EXPECT_TRUE(s->cmdHatizsak->isEnabled());
            EXPECT_TRUE(s->cmdHatizsak_hk->isEnabled());
            EXPECT_TRUE(s->cmdBezaras->isEnabled());
        }
        // The inner block has ended, so the screen is destroyed by now and must have closed its
        // cursor.
        EXPECT_FALSE(cursors().isOpen("cTCHARTABLE"));
        {
            auto s = open(c.level, 1);
            EXPECT_TRUE(s->chkToroltek->isHidden()) << "the caller loaded the rows";
            // All three rows of account 1 are loaded whatever the level, because the caller loaded
            // them. Below level 4 the deleted one is kept out by a filter, so liveCount() stays 3
            // while deletedShown() is 0.
            EXPECT_EQ(chars().liveCount(), 3);
            EXPECT_EQ(deletedShown(), c.deletedVisibleForAccount1);
            EXPECT_EQ(s->gKarakterek->isReadOnly(), c.readOnly);
            EXPECT_EQ(s->cmdGM->isEnabled(), c.gm);
        }
        EXPECT_FALSE(cursors().isOpen("cTCHARTABLE")) << "closed whoever loaded it";
        EXPECT_TRUE(tbar()->buttons_enabled());
    }
}

TEST_F(KarakterekTest, TheGridsColumns) {
    auto s = open(4);
    auto *m = s->gKarakterek->cursorModel();
    // Pairs of grid column number and caption. The numbers have gaps because the grid has 44
    // columns and shows 19 of them.
    const std::vector<std::pair<int, const char *>> shown = {
        {0, "CharID"}, {1, "UserID"}, {3, "Név"}, {5, "Kaszt"}, {6, "Faj"}, {7, "Nemzet"},
        {17, "Szint"}, {18, "TP"}, {19, "Élet"}, {20, "Mana"}, {21, "Képesség"}, {23, "Arany"},
        {24, "Ezüst"}, {25, "Bronz"}, {32, "Sérülés (%)"}, {33, "X"}, {34, "Y"}, {35, "Z"},
        {38, "Törölve"}};
    EXPECT_EQ(m->gridColumnCount(), 44);
    EXPECT_EQ(m->columnCount(), int(shown.size()));
    // Goes through all 44 columns and not just the listed ones, so a column that is shown by
    // mistake fails the test as well.
    for (int i = 0; i < m->gridColumnCount(); ++i) {
        bool visible = false;
        for (const auto &[col, caption] : shown)
            if (col == i) {
                visible = true;
                EXPECT_EQ(m->caption(i), QString::fromUtf8(caption));
            }
        EXPECT_EQ(m->isHidden(i), !visible) << i;
    }
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Karakterek"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Karakterek"));
    EXPECT_EQ(s->chkToroltek->text(), QStringLiteral("A törölt karakterek elrejtése"));
    EXPECT_TRUE(s->hasPicture());
}

TEST_F(KarakterekTest, TheCheckBoxHidesTheDeletedAndReplacesAColumnFilter) {
    auto s = open(4);
    EXPECT_EQ(deletedShown(), 3);
    auto *ext = s->gKarakterek->findChild<gridext *>();
    ASSERT_NE(ext, nullptr) << "the grid extension is set up on the grid";
    // "Szint" greater than 40 through the extension's column filter.
    gridfilter::ColumnFilter levelAbove40;
    levelAbove40.condition = gridfilter::Condition::Greater;
    levelAbove40.first = QStringLiteral("40");
    const int levelColumn = chars().requireColumn("bLevel");
    // The box starts unticked, so true and then false each change its state. setChecked() with the
    // state the box already has would emit no signal, and the filter would stay as it was.
    for (bool tick : {true, false}) {
        SCOPED_TRACE(tick ? "ticked" : "unticked");
        QString why;
        ASSERT_TRUE(ext->applyColumnFilter(levelColumn, levelAbove40, &why)) << why.toStdString();
        ASSERT_TRUE(ext->isFiltered(levelColumn));
        // On the second pass the box is still ticked from the first, and the same 4 rows are
        // expected.
        ASSERT_EQ(chars().count(), 4);  // levels 45, 60, 70 and 50
        s->chkToroltek->setChecked(tick);
        // The condition has to go from the cursor and from the extension's own record. If one of
        // them kept it, the grid would mark a column as filtered while its rows are not, or the
        // other way round.
        EXPECT_FALSE(chars().hasColumnConditions());
        EXPECT_FALSE(ext->isFiltered(levelColumn));
        // Ticked leaves 11 - 3 = 8 rows; unticked brings back all 11, including rows that the
        // level condition had hidden.
        EXPECT_EQ(chars().count(), tick ? 8 : 11);
        EXPECT_EQ(deletedShown(), tick ? 0 : 3);
    }
}

TEST_F(KarakterekTest, GmAppointmentCases) {
    struct Case {
        const char *what;
        int level;
        ui::Answer answer;
        bool called;
    };
    const Case cases[] = {
        {"No", 4, ui::Answer::No, false},
        {"Yes", 4, ui::Answer::Yes, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Runs before the screen opens so that the cursor loads these values. It is repeated for
        // each case because a successful appointment changes the level to 95.
        tgame().execute("update TCHARTABLE set bLevel = 45, szNAME = 'Villámkard' where dwCharID = 1");
        port.clear();
        auto s = open(c.level);
        ASSERT_TRUE(select(*s, 1));
        // The answer has to be queued before the click, since the question is asked and answered
        // inside click().
        port.answer(c.answer);
        s->cmdGM->click();
        ASSERT_EQ(port.messages().size(), 1u);
        EXPECT_EQ(port.messages()[0].text,
                  QStringLiteral("Biztos ki akarod nevezni GM-nek?\nEzzel 95-ös szintű lesz a karakter, "
                                 "24-es szetben fegyverrel és italokkal valamint fejlesztési cuccokkal "
                                 "és 200 arany zsebpénzzel."));
        EXPECT_EQ(port.messages()[0].icon, ui::Icon::Question);
        EXPECT_EQ(port.messages()[0].buttons, ui::Buttons::YesNo);
        EXPECT_TRUE(port.messages()[0].title.isEmpty());
        const std::int64_t level = count(tgame(), "select bLevel from TCHARTABLE where dwCharID = 1");
        EXPECT_EQ(level, c.called ? 95 : 45);
        // The grid still shows the former level.
        EXPECT_EQ(chars().field("bLevel").toInt64().value_or(0), 45);
        s.reset();
    }
}

// A name is one live character's: the grid refuses a name that another live character bears
// in the table at the edit (trimmed), also one that another workstation gave meanwhile; a
// deleted character's name is free.
TEST_F(KarakterekTest, TheGridRefusesANameAnotherLiveCharacterBears) {
    struct Case {
        const char *typed;
        bool refused;
    };
    // The cases run in order on character 1. The last one adds blanks to the name the case before
    // it stored, which shows that a character does not clash with its own name.
    const Case cases[] = {
        {"Éjfél", true},       {"  Éjfél ", true},  {"Frissnév", true},
        {"Régiharcos", false}, {"Új Villám", false}, {"Új Villám  ", false},
    };
    QApplication::processEvents();  // what earlier tests left posted is said before this one
    auto s = open(5);
    // Written over a second connection after the screen has loaded, so the cursor still holds
    // character 5's old name. A check against the loaded rows would miss the clash; one against
    // the table finds it.
    workstation(embedded::Catalog::TGame)
        ->execute("update TCHARTABLE set szNAME = 'Frissnév' where dwCharID = 5");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        ASSERT_TRUE(select(*s, 1));
        // Remembered anew for each case, because the accepted names change what a later refusal
        // would have to leave in place.
        const QString before = QString::fromStdString(chars().field("szNAME").toString());
        port.clear();
        typeName(*s, QString::fromUtf8(k.typed));
        ASSERT_TRUE(select(*s, 2));  // leaving the row writes it
        if (k.refused) {
            EXPECT_EQ(messageTexts(),
                      QStringList{QStringLiteral("Ezt a nevet egy másik karakter már viseli: ") +
                                  QString::fromUtf8(k.typed).trimmed()});
            EXPECT_EQ(nameOf(1), before);
        } else {
            EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join('|').toStdString();
            // The name is stored as typed, blanks at the end included; trimming is used for the
            // comparison and the message.
            EXPECT_EQ(nameOf(1), QString::fromUtf8(k.typed));
        }
    }
    EXPECT_TRUE(errors.empty());
}

namespace {

// A port that lets something happen while its next message box is open.
class RacingPort : public ui::ScriptedPort {
public:
    std::function<void()> atMessage;
    ui::Answer message(const QString &text, ui::Icon icon, ui::Buttons buttons,
                       const QString &title, int timeoutSeconds) override {
        // Emptying the member before the call makes the action run once, even if it opens a
        // message itself. It runs before the scripted answer is returned, so the change lands
        // while the question is still undecided.
        if (auto race = std::exchange(atMessage, {})) race();
        return ScriptedPort::message(text, icon, buttons, title, timeoutSeconds);
    }
};

} // namespace

// "GM kinevezés" goes by name: a name that another live character bears (given by another
// workstation before the press, or while the question is open) reaches neither of them; the
// screen says why, or the manager shows the procedure's refusal naming the name.
TEST_F(KarakterekTest, GmAppointmentNeverGoesToAnotherCharacterOfTheName) {
    enum class When { BeforeThePress, WhileAsked };
    for (When when : {When::BeforeThePress, When::WhileAsked}) {
        SCOPED_TRACE(when == When::BeforeThePress ? "before the press" : "while asked");
        // Both names are set again on each pass, because the pass before left character 5 with
        // character 1's name.
        tgame().execute("update TCHARTABLE set bLevel = 33, szNAME = 'Ködlovag' where dwCharID = 5");
        tgame().execute("update TCHARTABLE set bLevel = 45, szNAME = 'Villámkard' where dwCharID = 1");
        auto other = workstation(embedded::Catalog::TGame);
        const auto rename = [&] {
            // The blank at the end is deliberate: a name that differs just by it has to count as
            // the same name.
            other->execute("update TCHARTABLE set szNAME = 'Villámkard ' where dwCharID = 5");
        };
        RacingPort racing;
        // Makes the racing port the one that receives the messages for the rest of this pass, so
        // the screen is opened after it.
        ui::PortScope scope(racing);
        auto s = open(4);
        ASSERT_TRUE(select(*s, 1));
        if (when == When::BeforeThePress)
            rename();
        else
            racing.atMessage = rename;
        racing.answer(ui::Answer::Yes);
        // An appointment also hands out items, so an unchanged row count shows that the procedure
        // gave nothing to either character.
        const std::int64_t items = count(tgame(), "select count(*) from TITEMTABLE");
        s->cmdGM->click();
        const auto said = racing.messages();
        // A clash that exists before the press is found by the screen before it asks, so there is
        // one message. When the name is taken during the question, the question comes first and
        // the refusal of the procedure second.
        if (when == When::BeforeThePress) {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].text, QStringLiteral("Ezt a nevet egy másik karakter már viseli: Villámkard"));
            EXPECT_EQ(said[0].icon, ui::Icon::Exclamation);
        } else {
            ASSERT_EQ(said.size(), 2u);
            EXPECT_EQ(said[1].title, QStringLiteral("execute_sql_command HIBA"));
            EXPECT_TRUE(said[1].text.contains(QStringLiteral("Villámkard"))) << said[1].text.toStdString();
        }
        EXPECT_EQ(count(tgame(), "select count(*) from TCHARTABLE where bLevel = 95"), 0);
        EXPECT_EQ(count(tgame(), "select count(*) from TITEMTABLE"), items);
        s.reset();
    }
}

TEST_F(KarakterekTest, TheBackpackLoadsStorageByLevel) {
    struct Case {
        int level;
        int rows;  // character 1: slots 0, 1, 3 and 20 of 255, one in 254, one in 0
    };
    // Level 3 gets the four rows of storage 255, and level 4 also the one in 254, making five. The
    // row in storage 0 is left out at both levels.
    const Case cases[] = {{3, 4}, {4, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        auto s = open(c.level);
        ASSERT_TRUE(select(*s, 1));
        int rows = -1;
        std::vector<Cell> got;
        bool storage0 = false;
        // Replaces the child screen with a function that inspects the cursor at the moment the
        // child would open. Like the child, it has to close the cursor it was handed.
        screens().setOpener(QStringLiteral("hatizsak"), [&](const std::vector<Cell> &args) {
            got = args;
            cursor::Cursor *items = cursors().find("cTITEMTABLE");
            ASSERT_NE(items, nullptr);
            EXPECT_EQ(cursors().current(), items);
            rows = items->count();
            const int st = items->requireColumn("dwStorageID");
            items->scan([&](int r) { storage0 = storage0 || items->intValue(r, st) == 0; });
            globals().catgame_tables->close_TITEMTABLE();
        });
        s->cmdHatizsak->click();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].toInt64().value_or(0), 1);
        EXPECT_EQ(rows, c.rows);
        EXPECT_FALSE(storage0);
        // After the child has closed its own cursor, the characters have to be the current one
        // again.
        EXPECT_EQ(cursors().current()->name(), "cTCHARTABLE");
        // The opener holds references to locals of this pass, so it must be removed before they go
        // out of scope.
        screens().clearOpener(QStringLiteral("hatizsak"));
    }
}

TEST_F(KarakterekTest, TheCabinetIsTheCharactersAccounts) {
    auto s = open(4);
    // The character's number (3) differs from its account's (2), so passing the wrong one of the
    // two would be noticed below.
    ASSERT_TRUE(select(*s, 3));  // account 2
    std::vector<Cell> got;
    int rows = -1;
    screens().setOpener(QStringLiteral("hatizsak_hk"), [&](const std::vector<Cell> &args) {
        got = args;
        rows = cursors().find("cTCASHITEMCABINETTABLE")->count();
        globals().catglobal_tables->close_TCASHITEMCABINETTABLE();
    });
    s->cmdHatizsak_hk->click();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toInt64().value_or(0), 2);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cursors().current()->name(), "cTCHARTABLE");
    screens().clearOpener(QStringLiteral("hatizsak_hk"));
}

TEST_F(KarakterekTest, RowActionsWithoutARowDoNothing) {
    tgame().execute("delete from TCHARTABLE");
    int opened = 0;
    for (const char *child : {"hatizsak", "hatizsak_hk"})
        screens().setOpener(QString::fromLatin1(child), [&](const std::vector<Cell> &) { ++opened; });
    auto s = open(5);
    // The methods are called directly, so the guard against a missing row is tested in each of
    // them and does not depend on the state of a button.
    s->hatizsak();
    s->hkHatizsak();
    s->gmKinevezes();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(port.messages().empty());
    // No item or cabinet cursor may be left behind by an action that stopped early.
    EXPECT_EQ(openCursors(), std::vector<std::string>({"cTCHARTABLE"}));
    for (const char *child : {"hatizsak", "hatizsak_hk"})
        screens().clearOpener(QString::fromLatin1(child));
}

TEST_F(KarakterekTest, ByStoredCommandWithAndWithoutAnAccount) {
    logIn(5);
    int rows = -1;
    // The command runs the screen modally and would not return by itself. This callback takes the
    // place of the user: it looks at the rows, presses the close button and hands back the
    // dialog's result.
    port.onModal([&](QDialog &d) {
        if (auto *k = qobject_cast<karakterek *>(&d)) {
            rows = cursors().find("cTCHARTABLE") ? cursors().find("cTCHARTABLE")->count() : -1;
            k->cmdBezaras->click();
        }
        return d.result();
    });
    ASSERT_TRUE(screens().open(QStringLiteral("karakterek")));
    EXPECT_EQ(rows, 11);
    EXPECT_FALSE(cursors().isOpen("cTCHARTABLE"));
    EXPECT_TRUE(tbar()->buttons_enabled());
}

// "open karakterek <dwUserID>" from a stored command: nobody loaded the account's characters,
// so the screen loads them itself, shows them in its columns and closes them at the end.
TEST_F(KarakterekTest, AStoredCommandWithAnAccountLoadsThatAccountsCharacters) {
    // One stored command with an account: who runs it, for which account, and exactly which
    // characters must appear.
    struct Case {
        int level;
        int account;
        std::set<std::int64_t> shown;  // dwCharID of the rows the grid shows
    };
    const Case cases[] = {
        {5, 1, {1, 2, 10}},  // character 10 is deleted
        {3, 1, {1, 2}},      // deleted characters hidden below level 4
        {4, 2, {3, 4}},
        {5, 8, {}},          // an account without characters
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.level << " / " << k.account);
        logIn(k.level);
        std::set<std::int64_t> shown;
        int columns = 0;
        port.onModal([&](QDialog &d) {
            if (auto *s = qobject_cast<karakterek *>(&d)) {
                // Counted separately from the rows, because an account without characters gives an
                // empty set anyway. The column count shows that the grid was still bound to its
                // cursor.
                columns = s->gKarakterek->model() ? s->gKarakterek->model()->columnCount() : 0;
                if (cursor::Cursor *c = cursors().find("cTCHARTABLE")) {
                    const int id = c->requireColumn("dwCharID");
                    for (int p = 0; p < c->count(); ++p) shown.insert(c->intValue(c->recordAt(p), id));
                }
                s->cmdBezaras->click();
            }
            return d.result();
        });
        EXPECT_TRUE(parancs::run(QStringLiteral("open karakterek %1").arg(k.account),
                                 parancs::OnError::Handler));
        // The callback refers to variables of this pass, so it is taken out before the next one
        // declares its own.
        port.onModal({});
        EXPECT_EQ(shown, k.shown);
        EXPECT_GT(columns, 0);
        EXPECT_FALSE(cursors().isOpen("cTCHARTABLE"));
    }
}

} // namespace
