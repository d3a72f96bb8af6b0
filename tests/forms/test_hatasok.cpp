// The mounts screen on the embedded default: rights by level, the grid's columns, a new mount
// and its prompt, the deletion, edits in place, and that every write touches exactly the
// mount concerned although all mounts of an account share its key.
#include "common/widgets.h"
#include "gamefixture.h"

#include "classes/screens.h"
#include "forms/fiokok.h"
#include "forms/hatasok.h"

#include <QRegularExpression>

using namespace tez;
using gametest::GameScreenTest;

namespace {

// Runs the mounts screen over the TPETTABLE rows of the game fixture, with prompts and questions
// answered in advance through the scripted port. Screen and tests share the cursor cTPETTABLE: the
// rows of one account are loaded into it, the form shows them, and the tests read the same cursor.
// A change is checked both there and by counting rows in the table itself. An edit in place is
// written when another row becomes current or the form closes, so tests move the selection to
// bring the write about. The form closes the cursor when it goes.
TEZ_TEST_QAPPLICATION("test_hatasok");

// The tests count on these rows: account 1 has Villám (code 3), Hópehely (7) and Öszvér Ödön (12),
// account 2 has only Barnus, account 3 has none, and account 5 has a single mount named with a
// dot.
class HatasokTest : public GameScreenTest {
protected:
    // Opens the screen as the accounts screen does: the account's mounts loaded first.
    std::unique_ptr<hatasok> open(int level, int userId = 1) {
        // The level has to be set before the form is created, because the form's rights follow
        // from it.
        logIn(level);
        globals().catgame_tables->open_TPETTABLE("where dwUserID = " + std::to_string(userId));
        auto s = hatasok::create(nullptr, userId);
        EXPECT_TRUE(s);
        return s;
    }
    // Valid only while the cursor is open: the result of find is dereferenced unchecked, and
    // closing the form closes the cursor.
    cursor::Cursor &mounts() { return *cursors().find("cTPETTABLE"); }
    // Makes the mount of that name the grid's current row, as a click would.
    bool select(hatasok &s, const char *name, int gridColumn = 2) {
        // Cursor positions and grid rows run in step, so position p is also row p of the model.
        // The first match wins, which with two mounts of the same name is the upper one.
        cursor::Cursor &c = mounts();
        const int col = c.requireColumn("szName");
        for (int p = 0; p < c.count(); ++p)
            if (c.textValue(c.recordAt(p), col) == name) {
                // Grid columns are counted with the hidden account id as 0, so the name is 2; the
                // model leaves the hidden one out, hence the translation.
                const int at = s.g->cursorModel()->modelColumnOf(gridColumn);
                // Changing the current index moves the cursor, and leaving an edited row writes
                // it. Tests use this call for both purposes.
                s.g->setCurrentIndex(s.g->model()->index(p, at));
                // False if the cursor did not follow the grid, so a caller's assertion stops
                // before it works on the wrong mount.
                return c.position() == p;
            }
        return false;
    }
    // The condition is pasted into the statement as it stands, while args fill its placeholders.
    // It queries the table directly, past the cursor, and so sees only what has been written.
    std::int64_t rows(const std::string &where, const std::vector<Cell> &args = {}) {
        return count(tgame(), "select count(*) from TPETTABLE where " + where, args);
    }
    std::int64_t total() { return count(tgame(), "select count(*) from TPETTABLE"); }
};

TEST_F(HatasokTest, RightsByLevel) {
    struct Case {
        int level;
        bool readOnly;
        bool actions;  // "Új hátas" and "Töröl"
    };
    // Level 3 is the border: below it the grid is read-only and both actions are disabled, from it
    // upwards everything is open. Closing is possible at every level.
    const Case cases[] = {{1, true, false}, {2, true, false}, {3, false, true},
                          {4, false, true}, {5, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        auto s = open(c.level);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->g->isReadOnly(), c.readOnly);
        EXPECT_EQ(s->cmdUjCucc->isEnabled(), c.actions);
        EXPECT_EQ(s->cmdTorol->isEnabled(), c.actions);
        EXPECT_TRUE(s->cmdBezaras->isEnabled());
        // The code, the name and the expiry take edits exactly when the grid does.
        QAbstractItemModel *m = s->g->model();
        for (int col = 0; col < m->columnCount(); ++col)
            EXPECT_EQ(bool(m->flags(m->index(0, col)) & Qt::ItemIsEditable), !c.readOnly) << col;
        // Destroying the form must close its cursor and give the toolbar back. It also leaves
        // nothing open for the next pass, which logs in and loads again.
        s.reset();
        EXPECT_FALSE(cursors().isOpen("cTPETTABLE"));
        EXPECT_TRUE(tbar()->buttons_enabled());
    }
}

TEST_F(HatasokTest, CaptionsColumnsPictureAndHint) {
    auto s = open(3);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Hátasok"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Hátasok"));
    EXPECT_TRUE(s->hasPicture());
    EXPECT_EQ(s->charid, 1);
    cursor::CursorModel *m = s->g->cursorModel();
    // Captions are numbered by grid column and include the hidden one: four captions, but three
    // columns in the model.
    EXPECT_EQ(m->caption(0), QStringLiteral("Fiók ID"));
    EXPECT_EQ(m->caption(1), QStringLiteral("Hátas ID"));
    EXPECT_EQ(m->caption(2), QStringLiteral("Hátas neve"));
    EXPECT_EQ(m->caption(3), QStringLiteral("Lejárat ideje"));
    // The account id is not in the grid at all: no mount can be moved to another account.
    EXPECT_TRUE(m->isHidden(0));
    EXPECT_EQ(m->columnCount(), 3);
    // Translates each visible column back to its grid number, so the account id cannot turn up at
    // another place.
    for (int col = 0; col < m->columnCount(); ++col) EXPECT_NE(m->gridColumnAt(col), 0);
    EXPECT_EQ(s->cmdUjCucc->text(), QStringLiteral("Új hátas"));
    EXPECT_EQ(s->cmdTorol->text(), QStringLiteral("Töröl"));
    EXPECT_EQ(s->cmdBezaras->text(), QStringLiteral("Bezárás"));
    EXPECT_EQ(mounts().count(), 3);
    // The hint: a heading, a colon, entries of a code or a group of codes, a colon and a name.
    const QString hint = s->lblKodok->text();
    // The first colon ends the heading. Entries contain colons of their own, so only the first may
    // be used for the cut.
    const qsizetype colon = hint.indexOf(u':');
    ASSERT_GT(colon, 0);
    const QStringList entries = hint.mid(colon + 1).split(QStringLiteral(", "));
    EXPECT_GE(entries.size(), 3);
    // Accepts entries such as "7: name" and "3-5: name". The optional blank is the one left after
    // the heading's colon, in front of the first entry.
    const QRegularExpression entry(QStringLiteral("^ ?\\d+(-\\d+)?: \\S.*$"));
    for (const QString &e : entries) EXPECT_TRUE(entry.match(e).hasMatch()) << e.toStdString();
    EXPECT_TRUE(s->lblKodok->wordWrap()) << "the hint is never cut off";
}

TEST_F(HatasokTest, AnAnswerThatIsNoCodeAddsNothingAndSendsNothing) {
    // No value stands for a cancelled prompt, which must end like an empty or blank answer, a
    // zero, a negative number or a word.
    const std::optional<QString> replies[] = {std::nullopt, QString(), QStringLiteral("   "),
                                              QStringLiteral("0"), QStringLiteral("-4"),
                                              QStringLiteral("abc")};
    auto s = open(3);
    const std::int64_t before = total();
    for (const auto &r : replies) {
        SCOPED_TRACE(r ? r->toStdString() : "cancel");
        clickAnswering(s->cmdUjCucc, r);
        ASSERT_EQ(port.prompts().size(), 1u);
        EXPECT_EQ(port.prompts()[0].text, QStringLiteral("ID: "));
        EXPECT_EQ(port.prompts()[0].title, QStringLiteral("Tez Tool"));
        // Such an answer is dropped without a message, unlike a number too large for the column.
        EXPECT_TRUE(port.messages().empty());
        EXPECT_EQ(mounts().count(), 3);
        // A pending row would be written at the next change of row, so the cursor must be as clean
        // as the table.
        EXPECT_FALSE(mounts().hasPending());
        EXPECT_EQ(total(), before);
    }
}

TEST_F(HatasokTest, ANewMountShowsAfterTheRereadWithItsDefaults) {
    auto s = open(3);
    s->show();
    // Only the leading number counts: the blank before 42 is skipped and the words after it are
    // ignored. They do not become the name, which starts as a dot.
    port.reply(QStringLiteral(" 42 fehér tigris"));
    s->cmdUjCucc->click();
    EXPECT_TRUE(port.messages().empty());
    EXPECT_EQ(rows("dwUserID = 1 and wPetID = 42 and szName = '.'"), 1);
    EXPECT_EQ(rows("dwUserID = 1"), 4);
    cursor::Cursor &c = mounts();
    EXPECT_EQ(c.count(), 4);
    EXPECT_FALSE(c.hasPending());
    // The reread must keep the cursor's order, which decides where the new row appears.
    EXPECT_EQ(c.order(), "id");
    const int code = c.requireColumn("wPetID");
    int shown = -1;
    // The row is searched by its code, because in an ordered cursor a new mount need not be the
    // last.
    for (int p = 0; p < c.count(); ++p)
        if (c.intValue(c.recordAt(p), code) == 42) shown = p;
    ASSERT_GE(shown, 0);
    QAbstractItemModel *m = s->g->model();
    auto text = [&](int gridColumn) {
        return m->index(shown, s->g->cursorModel()->modelColumnOf(gridColumn)).data().toString();
    };
    EXPECT_EQ(text(2), QStringLiteral("."));
    // The default expiry is an ordinary date and not an empty cell.
    EXPECT_EQ(text(3), QStringLiteral("1900.01.01 00:00"));
    // The focus is back in the grid, on the mount's code.
    EXPECT_EQ(s->g->currentIndex().column(), s->g->cursorModel()->modelColumnOf(1));
}

TEST_F(HatasokTest, ACodeTooLargeForTheColumnIsToldAndAddsNothing) {
    auto s = open(3);
    const std::int64_t before = total();
    // This is 2 to the power of 32, one more than an unsigned 32-bit number holds; cut to 32 bits
    // it would become 0.
    port.reply(QStringLiteral("4294967296"));
    s->cmdUjCucc->click();
    // A single message, without the table manager's own: the number is refused before any write is
    // tried. Compare the failed write in the next test, which brings two.
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, QStringLiteral("Nem sikerült az új hátast hozzáadni!"));
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(port.messages()[0].title.isEmpty());
    EXPECT_EQ(total(), before);
    EXPECT_EQ(mounts().count(), 3);
}

TEST_F(HatasokTest, AFailedWriteOfANewMountIsToldAfterTheManagersMessageAndAddsNothing) {
    auto s = open(3);
    // The trigger makes the database itself reject the insert, so the failure comes at the write
    // and not from a check in the form.
    tgame().execute("CREATE TRIGGER no_pets BEFORE INSERT ON TPETTABLE BEGIN SELECT RAISE(ABORT, 'tilos'); END");
    const std::int64_t before = total();
    port.reply(QStringLiteral("9"));
    s->cmdUjCucc->click();
    const auto m = port.messages();
    // The manager reports the database error first and the screen adds its own sentence, so the
    // order of the two is part of the check.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].text.startsWith(TableManager::kCommitFailed));
    EXPECT_EQ(m[1].text, QStringLiteral("Nem sikerült az új hátast hozzáadni!"));
    EXPECT_EQ(m[1].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(m[1].title.isEmpty());
    EXPECT_EQ(total(), before);
    EXPECT_EQ(mounts().count(), 3);
    // The rejected row is taken out of the cursor again; left pending, it would be sent once more
    // at the next write.
    EXPECT_FALSE(mounts().hasPending());
}

TEST_F(HatasokTest, DeletingOneOfThreeMountsLeavesTheOtherTwo) {
    auto s = open(3);
    ASSERT_TRUE(select(*s, "Hópehely"));
    // Queued before the click, since the handler asks and deletes before click returns.
    port.answer(ui::Answer::Yes);
    s->cmdTorol->click();
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, QStringLiteral("Biztos, hogy törlöd?"));
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Question);
    EXPECT_EQ(port.messages()[0].buttons, ui::Buttons::YesNo);
    EXPECT_TRUE(port.messages()[0].title.isEmpty());
    // All three mounts carry the same dwUserID, so a delete by that key alone would leave 0 here
    // and not 2.
    EXPECT_EQ(rows("dwUserID = 1"), 2);
    EXPECT_EQ(rows("dwUserID = 1 and szName = 'Hópehely'"), 0);
    EXPECT_EQ(rows("dwUserID = 1 and szName = 'Villám'"), 1);
    EXPECT_EQ(rows("dwUserID = 1 and szName = 'Öszvér Ödön'"), 1);
    EXPECT_EQ(rows("dwUserID = 2"), 1) << "another account's mount";
    EXPECT_EQ(mounts().count(), 2);
}

TEST_F(HatasokTest, NoToTheQuestionDeletesNothing) {
    auto s = open(3);
    ASSERT_TRUE(select(*s, "Villám"));
    const std::int64_t before = total();
    port.answer(ui::Answer::No);
    s->cmdTorol->click();
    EXPECT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(total(), before);
    EXPECT_EQ(mounts().count(), 3);
    // The question comes before the row is marked, so after No there is nothing to write or undo.
    EXPECT_FALSE(mounts().hasPending());
}

TEST_F(HatasokTest, DeleteWithNoMountListedStillAsksAndYesDeletesNothing) {
    auto s = open(3, 3);  // an account without mounts
    EXPECT_EQ(mounts().count(), 0);
    const std::int64_t before = total();
    // Yes is the answer that matters: it takes the handler past the question with no current row
    // to delete.
    port.answer(ui::Answer::Yes);
    s->cmdTorol->click();
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, QStringLiteral("Biztos, hogy törlöd?"));
    EXPECT_EQ(total(), before);
    EXPECT_TRUE(errors.empty());
}

TEST_F(HatasokTest, AFailedDeletionIsToldAndTheMountStays) {
    auto s = open(3);
    // Makes the database refuse the delete, which the screen learns only after the user has said
    // yes.
    tgame().execute("CREATE TRIGGER keep_pets BEFORE DELETE ON TPETTABLE BEGIN SELECT RAISE(ABORT, 'tilos'); END");
    ASSERT_TRUE(select(*s, "Villám"));
    port.answer(ui::Answer::Yes);
    s->cmdTorol->click();
    const auto m = port.messages();
    // The question is the first of the three, followed by the manager's error and the screen's own
    // message.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_TRUE(m[1].text.startsWith(TableManager::kCommitFailed));
    EXPECT_EQ(m[2].text, QStringLiteral("Nem sikerült a törlés!"));
    EXPECT_EQ(m[2].icon, ui::Icon::Exclamation);
    EXPECT_EQ(rows("dwUserID = 1 and szName = 'Villám'"), 1);
    EXPECT_EQ(mounts().count(), 3) << "the deletion was reverted";
}

TEST_F(HatasokTest, ChangingOneMountsNameLeavesTheOtherNamesAsTheyWere) {
    auto s = open(3);
    s->show();
    ASSERT_TRUE(select(*s, "Hópehely"));
    QAbstractItemModel *m = s->g->model();
    const int name = s->g->cursorModel()->modelColumnOf(2);
    // Changes only the cursor's row so far; the table still has the old name until the row is
    // left.
    ASSERT_TRUE(m->setData(m->index(mounts().position(), name), QStringLiteral("Hóvihar")));
    // Leaving the row writes it.
    ASSERT_TRUE(select(*s, "Villám"));
    EXPECT_FALSE(mounts().hasPending());
    EXPECT_TRUE(errors.empty());
    // Name and code are checked together: the edited row keeps code 7, and the two below keep
    // their own names and codes, so no value has moved between mounts.
    EXPECT_EQ(rows("dwUserID = 1 and szName = 'Hóvihar' and wPetID = 7"), 1);
    EXPECT_EQ(rows("dwUserID = 1 and szName = 'Hópehely'"), 0);
    EXPECT_EQ(rows("dwUserID = 1 and szName = 'Villám' and wPetID = 3"), 1);
    EXPECT_EQ(rows("dwUserID = 1 and szName = 'Öszvér Ödön' and wPetID = 12"), 1);
    EXPECT_EQ(rows("dwUserID = 1"), 3);
}

// An account's only mount replaced by the game while the screen is open: the operator's
// rename of the old mount, written when the screen closes, is told as a failed write and
// never reaches the new mount, whose key alone is the same.
TEST_F(HatasokTest, AMountReplacedByTheGameIsNeverRenamedInItsPlace) {
    QApplication::processEvents();  // what earlier tests left posted is said before this one
    auto s = open(3, 5);
    s->show();
    ASSERT_EQ(mounts().count(), 1);
    // A second connection to the same database plays the game, so the screen's cursor is not told
    // of the replacement.
    auto game = workstation(embedded::Catalog::TGame);
    game->execute("delete from TPETTABLE where dwUserID = 5");
    game->execute("insert into TPETTABLE (dwUserID, wPetID, szName, timeUse) values "
                  "(5, 7, 'Masik', '1900-01-01 00:00:00')");
    // The cursor still holds the row as it was loaded, so the old name is found although the table
    // no longer has it.
    ASSERT_TRUE(select(*s, "."));
    QAbstractItemModel *m = s->g->model();
    ASSERT_TRUE(m->setData(m->index(mounts().position(), s->g->cursorModel()->modelColumnOf(2)),
                           QStringLiteral("Sólyom")));
    // Cleared just before closing, so the one message expected below can only come from the write
    // at closing time.
    port.clear();
    s->cmdBezaras->click();
    QApplication::processEvents();
    EXPECT_EQ(errors.size(), 1u);
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts()[0].startsWith(QStringLiteral("Hiba tortent a rekord mentesekor.")));
    EXPECT_EQ(rows("dwUserID = 5"), 1);
    // The new mount keeps its name, so the update must compare more of the old row than the
    // account id.
    EXPECT_EQ(rows("dwUserID = 5 and wPetID = 7 and szName = 'Masik'"), 1);
}

// Two mounts alike in every column: a change or a deletion still touches only one of them.
TEST_F(HatasokTest, OfTwoIdenticalMountsOnlyTheOneEditedChanges) {
    struct Case {
        const char *what;
        bool remove;   // else rename
        int twins;     // rows left as they were loaded
        int renamed;   // rows with the new name
    };
    // Each case starts with two equal rows. Deleting one leaves 1 twin and 0 renamed; renaming one
    // leaves 1 twin and 1 renamed. A write that hit both would give 0 twins.
    const Case cases[] = {{"delete", true, 1, 0}, {"rename", false, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Copies the row inside the database, so the twin equals it in all four columns, down to
        // the stored form of the time.
        tgame().execute("INSERT INTO TPETTABLE (dwUserID, wPetID, szName, timeUse) "
                        "SELECT dwUserID, wPetID, szName, timeUse FROM TPETTABLE "
                        "WHERE dwUserID = 1 AND szName = 'Villám'");
        ASSERT_EQ(rows("szName = 'Villám'"), 2);
        auto s = open(3);
        EXPECT_EQ(mounts().count(), 4);
        // Picks the first of the two; which one it is makes no difference to the counts.
        ASSERT_TRUE(select(*s, "Villám"));
        if (c.remove) {
            port.answer(ui::Answer::Yes);
            s->cmdTorol->click();
        } else {
            // Sets the field in the cursor directly, without the grid. The change of row that
            // follows writes it just like an edit typed in.
            mounts().setField("szName", Cell("Mennydörgés"));
            ASSERT_TRUE(select(*s, "Hópehely"));
        }
        EXPECT_FALSE(mounts().hasPending());
        EXPECT_EQ(rows("szName = 'Villám'"), c.twins);
        EXPECT_EQ(rows("szName = 'Mennydörgés'"), c.renamed);
        EXPECT_EQ(rows("dwUserID = 1 and szName in ('Hópehely', 'Öszvér Ödön')"), 2);
        // The form and its cursor are closed before the table is changed behind them.
        s.reset();
        // Puts the single Villám row back, because the next case copies it again and asserts that
        // there are exactly two.
        tgame().execute("DELETE FROM TPETTABLE WHERE szName in ('Villám', 'Mennydörgés')");
        tgame().execute("INSERT INTO TPETTABLE (dwUserID, wPetID, szName, timeUse) "
                        "VALUES (1, 3, 'Villám', '2030-01-01 23:59:00.000')");
    }
}

TEST_F(HatasokTest, EveryLevelFromThreeAddsChangesAndDeletes) {
    for (int level : {3, 4, 5}) {
        SCOPED_TRACE(level);
        auto s = open(level, 2);
        // The new mount gets the dot as its name, which is how it is found again below.
        port.reply(QStringLiteral("5"));
        s->cmdUjCucc->click();
        EXPECT_EQ(rows("dwUserID = 2 and wPetID = 5"), 1);
        ASSERT_TRUE(select(*s, "Barnus"));
        mounts().setField("szName", Cell("Barna"));
        // Does two things: it leaves the renamed row, which writes it, and makes the new mount
        // current, so that the deletion below hits that one.
        ASSERT_TRUE(select(*s, "."));
        EXPECT_EQ(rows("dwUserID = 2 and szName = 'Barna'"), 1);
        port.answer(ui::Answer::Yes);
        s->cmdTorol->click();
        EXPECT_EQ(rows("dwUserID = 2 and wPetID = 5"), 0);
        EXPECT_EQ(rows("dwUserID = 2"), 1);
        // Undoes the rename for the next level, which looks for Barnus again. Account 2 is back to
        // one mount here, so the update touches no other.
        tgame().execute("UPDATE TPETTABLE SET szName = 'Barnus' WHERE dwUserID = 2");
    }
}

TEST_F(HatasokTest, TheAccountsScreenOpensItForTheSelectedAccountAndItClosesTheMounts) {
    logIn(3);
    int seen = -1;
    std::int32_t charid = 0;
    // Called for every modal window, and so entered twice, one call inside the other: first for
    // the accounts screen, then, during its Command1 click, for the mounts screen. The type of the
    // dialog decides which part runs.
    port.onModal([&](QDialog &d) {
        if (auto *h = dynamic_cast<hatasok *>(&d)) {
            // Taken before the mount with code 77 is added, so the count expected at the end is 3
            // and not 4.
            seen = h->g->model()->rowCount();
            charid = h->charid;
            port.reply(QStringLiteral("77"));
            h->cmdUjCucc->click();
            h->cmdBezaras->click();
            return d.result();
        }
        // The mounts screen has returned above, so this can only be the accounts screen, which the
        // test opened.
        auto &f = static_cast<fiokok &>(d);
        cursor::Cursor *a = cursors().find("cTACCOUNT");
        const int id = a->requireColumn("dwUserID");
        // Makes account 1 current, since the mounts screen is opened for the selected row.
        for (int p = 0; p < a->count(); ++p)
            if (a->intValue(a->recordAt(p), id) == 1) a->goToPosition(p);
        // Returns only when the mounts screen has been closed by the inner call, so the cursor can
        // be checked right after it.
        f.Command1->click();
        EXPECT_FALSE(cursors().isOpen("cTPETTABLE"));
        // Its caller is still up: the toolbar stays off.
        EXPECT_FALSE(tbar()->buttons_enabled());
        f.cmdBezaras->click();
        return d.result();
    });
    EXPECT_TRUE(screens().open(QStringLiteral("fiokok")));
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(charid, 1);
    EXPECT_EQ(rows("dwUserID = 1 and wPetID = 77"), 1);
    // Closing the outer screen must leave no cursor open, its own included.
    EXPECT_TRUE(openCursors().empty());
    EXPECT_TRUE(tbar()->buttons_enabled());
}

TEST_F(HatasokTest, OpenedByNameItWorksOnTheLoadedRowsOrLoadsTheAccountsAndEscClosesThem) {
    struct Case {
        const char *what;
        const char *loaded;  // the caller's load, or none
        int id;
        int rows;
    };
    // In the second case the form is opened for account 2 over rows of account 1 and shows 3 rows,
    // not the 1 of account 2: an open cursor wins over the id. Without one the id decides, and
    // account 2's single mount is loaded.
    const Case cases[] = {
        {"over the caller's rows", "where dwUserID = 1", 1, 3},
        {"an open cursor is not loaded again", "where dwUserID = 1", 2, 3},
        {"by a stored command alone", nullptr, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        logIn(3);
        if (c.loaded) globals().catgame_tables->open_TPETTABLE(c.loaded);
        int rowsSeen = -1;
        port.onModal([&](QDialog &d) {
            d.show();
            rowsSeen = static_cast<hatasok &>(d).g->model()->rowCount();
            // Esc is sent to the grid, where the focus normally is, and must still close the whole
            // form.
            key(static_cast<hatasok &>(d).g, Qt::Key_Escape);
            return d.result();
        });
        EXPECT_TRUE(screens().open(QStringLiteral("hatasok"), {Cell(c.id)}));
        EXPECT_EQ(rowsSeen, c.rows);
        // The form closes the cursor even when the caller had loaded it, so a caller cannot go on
        // using it afterwards.
        EXPECT_FALSE(cursors().isOpen("cTPETTABLE"));
        EXPECT_TRUE(tbar()->buttons_enabled());
    }
}

} // namespace
