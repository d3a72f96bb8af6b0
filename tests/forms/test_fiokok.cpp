// The game accounts screen on the embedded default: rights by level, the account actions and
// their messages, the block state, the name column's rules and the child screens.
#include "gamefixture.h"

#include "classes/md5.h"
#include "classes/screens.h"
#include "forms/fiokok.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>

using namespace tez;
using gametest::GameScreenTest;

namespace {

// Each test logs in at a level, opens the screen and drives it through its grid, buttons or
// methods, then checks the database, the cursor and what the port recorded. Loops that open a
// screen per case destroy it before the next one, because closing the screen is what closes the
// accounts cursor.
class FiokokTest : public GameScreenTest {
protected:
    // The login comes first because the rights, and the rows the screen loads, depend on the
    // level. A failed creation is recorded but not fatal here, so the caller still receives the
    // empty pointer.
    std::unique_ptr<fiokok> open(int level) {
        logIn(level);
        auto s = fiokok::create();
        EXPECT_TRUE(s);
        return s;
    }
    // The find result is dereferenced unchecked, so call this only while the accounts cursor is
    // open. The reference must not be used after the screen is reset, since that closes the
    // cursor.
    cursor::Cursor &accounts() { return *cursors().find("cTACCOUNT"); }
    // Selects the account's row in the grid as the operator would (false: not shown).
    bool select(fiokok &s, int id, int column = 1) {
        // The row is looked up by account id, not by position, so a test does not depend on
        // sorting or on hidden rows. The default column 1 is the name column.
        return selectRow(*s.gFiokok, accounts(), "dwUserID", id, column);
    }
    // Reads the database directly, not the cursor, so it shows what was really written and also
    // works for an account the grid hides or after the screen is closed.
    QString nameOf(int id) {
        return QString::fromStdString(
            tglobal().scalar("select szUserID from TACCOUNT where dwUserID = ?", {Cell(id)}).toString());
    }
    // Counts rows, not a yes or no state, because one account can have several blocks; account 7
    // starts with two.
    std::int64_t blocks(int id) {
        return count(tglobal(), "select count(*) from TUSERPROTECTED where dwUserID = ?", {Cell(id)});
    }
    // Types a text into the name cell of the selected row and presses Enter.
    void typeName(fiokok &s, const QString &text) { typeInto(s, *s.gFiokok, 1, text); }
};

TEST_F(FiokokTest, RightsByLevel) {
    struct Case {
        int level;
        bool gridReadOnly;
        bool actions;       // Új fiók, Új jelszó, the three child buttons
        bool torles;
        bool suspendFree;   // "Fiók felfüggesztése" on an account without blocks
        bool suspendBlocked;
        bool reenableBlocked;  // "Fiók újraengedélyezése" on an account with blocks
        // Rows the cursor holds, against the rows left after hiding. At levels 4 and 5 the cursor
        // holds 10 and shows 8, so two deleted accounts are loaded but hidden; below level 4 they
        // are not in the cursor at all, and level 6 shows all 10.
        int loaded;
        int shown;
    };
    // The thresholds to read from the table: editing and suspending start at level 2, re-enabling
    // at 4, deleting and typing the prefix at 5, and seeing deleted accounts at 6.
    const Case cases[] = {
        {1, true, false, false, false, false, false, 8, 8},
        {2, false, true, false, true, false, false, 8, 8},
        {3, false, true, false, true, false, false, 8, 8},
        {4, false, true, false, true, false, true, 10, 8},
        {5, false, true, true, true, false, true, 10, 8},
        {6, false, true, true, true, false, true, 10, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        auto s = open(c.level);
        // The helper only records a failed creation, so the loop has to stop here before the
        // pointer is used.
        ASSERT_TRUE(s);
        cursor::Cursor &a = accounts();
        EXPECT_EQ(a.liveCount(), c.loaded);
        EXPECT_EQ(a.count(), c.shown);
        EXPECT_EQ(s->gFiokok->isReadOnly(), c.gridReadOnly);
        auto *m = s->gFiokok->cursorModel();
        // The id column is read-only for itself at every level. Columns 1 and 2 never are, so at
        // level 1 it is the read-only flag of the whole grid that stops editing.
        EXPECT_TRUE(m->isColumnReadOnly(0)) << "ID";
        EXPECT_FALSE(m->isColumnReadOnly(1));
        EXPECT_FALSE(m->isColumnReadOnly(2));
        for (mycommandbutton *b : {s->cmdUjFiok, s->cmdJelszo, s->cmdKarakterek, s->cmdHatizsak_hk,
                                   s->Command1})
            EXPECT_EQ(b->isEnabled(), c.actions) << b->text().toStdString();
        EXPECT_EQ(s->cmdTorles->isEnabled(), c.torles);
        EXPECT_TRUE(s->cmdBezaras->isEnabled());
        // Account 1 has no block and account 4 has one, so selecting them in turn shows both
        // button states. Suspend and re-enable are never enabled together: a free account can only
        // be suspended, a blocked one only re-enabled.
        ASSERT_TRUE(select(*s, 1));
        EXPECT_EQ(s->cmdFelfuggesztes->isEnabled(), c.suspendFree);
        EXPECT_FALSE(s->cmdUjraenged->isEnabled());
        ASSERT_TRUE(select(*s, 4));
        EXPECT_EQ(s->cmdFelfuggesztes->isEnabled(), c.suspendBlocked);
        EXPECT_EQ(s->cmdUjraenged->isEnabled(), c.reenableBlocked);
        // Destroying the screen must close its cursor and give the toolbar its buttons back; the
        // next case then loads the rows afresh for its own level.
        s.reset();
        EXPECT_FALSE(cursors().isOpen("cTACCOUNT"));
        EXPECT_TRUE(tbar()->buttons_enabled());
    }
}

TEST_F(FiokokTest, TheGridsColumns) {
    auto s = open(5);
    auto *m = s->gFiokok->cursorModel();
    EXPECT_EQ(m->caption(0), QStringLiteral("ID"));
    EXPECT_EQ(m->caption(1), QStringLiteral("Felhasználó neve"));
    EXPECT_EQ(m->caption(2), QStringLiteral("Jelszó MD5 hash"));
    EXPECT_TRUE(m->isHidden(3));
    EXPECT_TRUE(m->isHidden(4));
    EXPECT_EQ(m->caption(5), QStringLiteral("Legutolsó belépés"));
    EXPECT_GE(m->width(5), 120);
    // Captions, widths and hiding are addressed by the cursor's column number, while the count
    // covers visible columns only. Columns 0, 1, 2 and 5 are visible and 3 and 4 hidden, which
    // gives 4 even though column 5 exists.
    EXPECT_EQ(m->columnCount(), 4);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Fiókok"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Fiókok"));
    EXPECT_TRUE(s->hasPicture());
    EXPECT_EQ(accounts().order(), "id");
}

TEST_F(FiokokTest, AtLevelSixADeletedAccountIsShownWithItsPrefixAndCannotBeDeletedAgain) {
    auto s = open(6);
    ASSERT_TRUE(select(*s, 6));
    EXPECT_EQ(accounts().field("szUserID").toString(), "{DEL}varga.aron");
    // No answer is prepared because the prefix already in the name has to end the action before
    // the question. The name must not become "{DEL}{DEL}varga.aron".
    s->torles();
    EXPECT_TRUE(port.messages().empty()) << "no question";
    EXPECT_EQ(nameOf(6), QStringLiteral("{DEL}varga.aron"));
}

// Deleting keeps the row and only puts "{DEL}" before the name. Whether the account then stays in
// the list depends on the level, not on the deletion.
TEST_F(FiokokTest, SoftDeleteCases) {
    struct Case {
        const char *what;
        int level;
        ui::Answer answer;
        QString nameAfter;
        bool shownAfter;
    };
    const Case cases[] = {
        {"No keeps the account", 5, ui::Answer::No, QStringLiteral("kovacs.bela"), true},
        {"Yes at 5: written, hidden", 5, ui::Answer::Yes, QStringLiteral("{DEL}kovacs.bela"), false},
        {"Yes at 6: written, shown", 6, ui::Answer::Yes, QStringLiteral("{DEL}kovacs.bela"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the name back after the previous case. Without it the level 6 case would start on
        // an account already marked as deleted, and no question would be asked.
        tglobal().execute("update TACCOUNT set szUserID = 'kovacs.bela' where dwUserID = 1");
        port.clear();
        auto s = open(c.level);
        ASSERT_TRUE(select(*s, 1));
        // The answer has to be ready before the call, because the question is asked and answered
        // inside it.
        port.answer(c.answer);
        s->torles();
        ASSERT_GE(port.messages().size(), 1u);
        EXPECT_EQ(port.messages()[0].text, QStringLiteral("Biztos, hogy törölni akarod a fiókot?"));
        EXPECT_EQ(port.messages()[0].icon, ui::Icon::Question);
        EXPECT_EQ(port.messages()[0].buttons, ui::Buttons::YesNo);
        EXPECT_EQ(port.messages().size(), 1u);
        EXPECT_EQ(nameOf(1), c.nameAfter);
        // Selecting the row again doubles as the visibility check: it returns false when the
        // account is no longer in the grid.
        EXPECT_EQ(select(*s, 1), c.shownAfter);
        s.reset();
    }
}

// After the re-read the pointer is on the same account (by its id), or on the next one in id
// order when the account has left the list, never back on the first row; an account another
// workstation added meanwhile does not move it.
TEST_F(FiokokTest, TheRereadKeepsThePointerOnTheSameAccountOrTheNext) {
    for (int level : {5, 6}) {
        SCOPED_TRACE(level);
        port.clear();
        tglobal().execute("update TACCOUNT set szUserID = 'kovacs.bela' where dwUserID = 1");
        auto s = open(level);
        const int idCol = accounts().requireColumn("dwUserID");
        std::vector<std::int64_t> shown;
        for (int p = 0; p < accounts().count(); ++p)
            shown.push_back(accounts().intValue(accounts().recordAt(p), idCol));
        ASSERT_GE(shown.size(), 4u);
        // The third visible row is chosen so that a jump back to the first row cannot pass by
        // accident, and so that a following row exists; hence at least four rows are required.
        const std::int64_t chosen = shown[2];
        ASSERT_TRUE(select(*s, int(chosen)));
        // Plays the other workstation. The row is written past the screen's cursor, so it can only
        // appear there through the re-read that follows the deletion.
        tglobal().execute("insert into TACCOUNT (szUserID, szPasswd, bCheck) values ('masik.gep', '', 0)");
        port.answer(ui::Answer::Yes);
        s->torles();
        // At level 6 the deleted account stays visible and keeps the pointer. At level 5 it drops
        // out of the list, so the pointer goes to the row that came after it.
        const std::int64_t expected = level == 6 ? chosen : shown[3];
        EXPECT_EQ(accounts().intValue(accounts().record(), idCol), expected);
        // The grid's own current cell has to follow the cursor; if the two differed, the operator
        // would see one account highlighted while the actions worked on another.
        EXPECT_EQ(s->gFiokok->currentIndex().row(), accounts().position());
        EXPECT_EQ(s->gFiokok->currentIndex().column(), 1);
        s.reset();
        tglobal().execute("delete from TACCOUNT where szUserID = 'masik.gep'");
        // Position 6 is the first character after the five of "{DEL}", so "{DEL}kovacs.bela"
        // becomes "kovacs.bela" again. The id condition leaves the other deleted accounts with
        // their prefix.
        tglobal().execute("update TACCOUNT set szUserID = substr(szUserID, 6) where szUserID like '{DEL}%' "
                          "and dwUserID = ?", {Cell(std::int32_t(chosen))});
    }
}

TEST_F(FiokokTest, ADeletedNameOverFiftyCharactersIsNotCutButRefusedWithTheReason) {
    // The limit is 50 characters, so 45 is the longest name that still has room for the prefix. A
    // cut name would lose its last character for good, as the original is stored nowhere else.
    const QString name = QString(46, QLatin1Char('x'));  // with "{DEL}": 51
    tglobal().execute("update TACCOUNT set szUserID = ? where dwUserID = 1", {Cell(name.toStdString())});
    auto s = open(5);
    ASSERT_TRUE(select(*s, 1));
    s->torles();
    // No answer was prepared and the single message is the refusal, so the length is checked
    // before the operator is asked anything.
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(port.messages()[0].text.contains(QStringLiteral("50 karakter")));
    EXPECT_EQ(nameOf(1), name);
    // The refused name must not linger in the cursor as an unsaved change, or a later write could
    // still try to store it.
    EXPECT_FALSE(accounts().hasPending());
}

// Renaming an account to a name with the prefix is the same as deleting it, so the name cell must
// ask for the same level as the delete button. Blanks typed before the prefix do not get round the
// rule, and ordinary renames stay open to lower levels.
TEST_F(FiokokTest, TypingTheDeletionPrefixIntoTheNameNeedsLevelFive) {
    struct Case {
        const char *what;
        int level;
        int account;
        QString typed;
        bool written;
    };
    const Case cases[] = {
        {"level 4 adds the prefix", 4, 1, QStringLiteral("{DEL}kovacs.bela"), false},
        {"level 2 adds it after blanks", 2, 1, QStringLiteral("  {DEL}kovacs.bela"), false},
        {"level 4 renames", 4, 1, QStringLiteral("kovacs.bela2"), true},
        {"level 5 adds the prefix", 5, 1, QStringLiteral("{DEL}kovacs.bela"), true},
        {"level 6 removes it", 6, 6, QStringLiteral("varga.aron"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = nameOf(c.account);
        port.clear();
        auto s = open(c.level);
        ASSERT_TRUE(select(*s, c.account));
        typeName(*s, c.typed);
        // Checked before the screen closes: a refused text is already replaced by the old name in
        // the cursor, so closing has nothing wrong to write.
        EXPECT_EQ(QString::fromStdString(accounts().field("szUserID").toString()),
                  c.written ? c.typed : before);
        if (c.written) {
            EXPECT_TRUE(port.messages().empty());
        } else {
            ASSERT_EQ(port.messages().size(), 1u);
            EXPECT_EQ(port.messages()[0].text, QStringLiteral("Ehhez nincs jogosultságod!"));
            EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
            // The screen's own messages have no title, while those from the database layer carry
            // one such as "HIBA". Other tests here tell the two apart in this way.
            EXPECT_TRUE(port.messages()[0].title.isEmpty());
        }
        s.reset();  // closing writes what was taken
        EXPECT_EQ(nameOf(c.account), c.written ? c.typed : before);
        // Restores the name for the next case, since several cases use account 1 and each one
        // compares with the name it found at its start.
        tglobal().execute("update TACCOUNT set szUserID = ? where dwUserID = ?",
                          {Cell(before.toStdString()), Cell(c.account)});
    }
}

TEST_F(FiokokTest, NewPasswordCases) {
    struct Case {
        const char *what;
        // An empty optional is a cancelled prompt, which is different from a reply of blanks; both
        // must leave the password alone.
        std::optional<QString> reply;
        bool failWrite;
        bool changed;
        QStringList messages;
    };
    const Case cases[] = {
        {"cancel", std::nullopt, false, false, {}},
        {"blanks", QStringLiteral("   "), false, false, {}},
        {"a password", QStringLiteral("  Titok123 "), false, true, {}},
        {"a failed write", QStringLiteral("Masik456"), true, false,
         {QStringLiteral("Nem sikerült az új jelszót elmenteni!")}},
        // Hashed as "????" it would let "????" and every other such password in.
        {"a character outside Windows-1250", QStringLiteral("ЖЖЖЖ"), false, false,
         {cmd5::passwordRefusal(QStringLiteral("ЖЖЖЖ"))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        port.clear();
        // The trigger belongs to one case only, so it is removed before each case and once more
        // after the loop.
        tglobal().execute("drop trigger if exists nopw");
        // Makes the server reject any update of the table, so the write fails after the password
        // was accepted and the screen has to undo its change.
        if (c.failWrite)
            tglobal().execute("create trigger nopw before update on TACCOUNT begin "
                              "select raise(abort, 'tiltva'); end");
        const QString before = QString::fromStdString(
            tglobal().scalar("select szPasswd from TACCOUNT where dwUserID = 2").toString());
        auto s = open(3);
        ASSERT_TRUE(select(*s, 2));
        port.reply(c.reply);
        s->ujJelszo();
        const QString after = QString::fromStdString(
            tglobal().scalar("select szPasswd from TACCOUNT where dwUserID = 2").toString());
        // Stored is the lower-case MD5 of the trimmed reply: "  Titok123 " is hashed as
        // "Titok123". The reply is dereferenced only when a change is expected, so the cancelled
        // case never touches the empty optional.
        EXPECT_EQ(after, c.changed ? cmd5::digest(c.reply->trimmed()).toLower() : before);
        ASSERT_EQ(port.prompts().size(), 1u);
        EXPECT_EQ(port.prompts()[0].text, QStringLiteral("Jelszó: "));
        EXPECT_EQ(port.prompts()[0].title, QStringLiteral("Tez Tool"));
        QStringList own;
        // Only untitled messages are compared with the case, because a failed write also brings
        // the database layer's titled message, which is checked separately below.
        for (const auto &m : port.messages())
            if (m.title.isEmpty()) own << m.text;
        EXPECT_EQ(own, c.messages);
        if (c.failWrite) {
            ASSERT_EQ(port.messages().size(), 2u);
            EXPECT_EQ(port.messages()[0].title, QStringLiteral("HIBA"));
            EXPECT_EQ(QString::fromStdString(accounts().field("szPasswd").toString()), before)
                << "reverted";
        }
        // The pointer is back in the name column whatever the outcome, so the operator does not
        // stay in the password hash column.
        EXPECT_EQ(s->gFiokok->currentIndex().column(), 1);
        s.reset();
    }
    tglobal().execute("drop trigger if exists nopw");
}

// The name is asked first, checked against the stored names, written, and only then is the
// password asked. A cancelled or refused password therefore leaves an account with an empty
// password and does not undo the creation.
TEST_F(FiokokTest, NewAccountCases) {
    struct Case {
        const char *what;
        int level;
        QString name;
        std::optional<QString> password;
        bool created;
        bool passwordPrompt;
        QStringList messages;
        bool passwordRefused = false;
    };
    // Accounts made by one case stay for the next, so every new name is different. The name
    // "varga.aron" is free because that account is stored as "{DEL}varga.aron", and "{DEL}rejtett"
    // is created but hidden at level 4, so there is no visible row to set a password on.
    const Case cases[] = {
        {"a free name with a password", 3, QStringLiteral("  uj.jatekos "), QStringLiteral("jelszo1"),
         true, true, {}},
        {"the password prompt cancelled", 3, QStringLiteral("masik.jatekos"), std::nullopt, true, true,
         {}},
        {"a deleted account's name without the prefix is free", 5, QStringLiteral("varga.aron"),
         QStringLiteral("x"), true, true, {}},
        {"a taken name", 3, QStringLiteral("nagy.eszter"), std::nullopt, false, false,
         {QStringLiteral("A felhasználónév már foglalt!")}},
        {"not the last row shown: no password prompt", 4, QStringLiteral("{DEL}rejtett"),
         std::nullopt, true, false, {}},
        {"a password outside Windows-1250 is refused as a cancelled one", 3,
         QStringLiteral("orosz.jatekos"), QStringLiteral("ДДДД"), true, true,
         {cmd5::passwordRefusal(QStringLiteral("ДДДД"))}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        port.clear();
        const QString name = c.name.trimmed();
        // Counted before and after because a taken name already has one row: the check is on the
        // difference, 0 or 1, not on the total.
        const std::int64_t before =
            count(tglobal(), "select count(*) from TACCOUNT where szUserID = ?", {Cell(name.toStdString())});
        auto s = open(c.level);
        port.reply(c.name);
        if (c.passwordPrompt) port.reply(c.password);
        s->ujFiok();
        const std::int64_t after =
            count(tglobal(), "select count(*) from TACCOUNT where szUserID = ?", {Cell(name.toStdString())});
        EXPECT_EQ(after - before, c.created ? 1 : 0);
        QStringList labels;
        for (const auto &p : port.prompts()) labels << p.text;
        EXPECT_EQ(labels, c.passwordPrompt
                              ? QStringList({QStringLiteral("Felhasználó neve: "), QStringLiteral("Jelszó: ")})
                              : QStringList({QStringLiteral("Felhasználó neve: ")}));
        EXPECT_EQ(messageTexts(), c.messages);
        if (c.created) {
            // The highest id comes first and scalar reads one value, so this is the password of
            // the row just created.
            const QString stored = QString::fromStdString(
                tglobal()
                    .scalar("select szPasswd from TACCOUNT where szUserID = ? order by dwUserID desc",
                            {Cell(name.toStdString())})
                    .toString());
            EXPECT_EQ(stored, c.password && !c.passwordRefused ? cmd5::digest(*c.password).toLower()
                                                               : QString());
            if (c.passwordPrompt) {
                // The grid shows the new account with the id the server gave it.
                EXPECT_EQ(QString::fromStdString(accounts().field("szUserID").toString()), name);
                // The id is given by the server, so it is in the cursor only if the row was read
                // back. A missing id counts as 0 and fails the check.
                EXPECT_GT(accounts().field("dwUserID").toInt64().value_or(0), 10);
            }
        }
        EXPECT_TRUE(errors.empty());
        s.reset();
    }
}

TEST_F(FiokokTest, SuspendAndReenable) {
    auto s = open(4);
    ASSERT_TRUE(select(*s, 1));
    ASSERT_TRUE(s->cmdFelfuggesztes->isEnabled());
    // The blanks around the reason show that it is trimmed before it is stored.
    port.reply(QStringLiteral("  Csalás  "));
    s->cmdFelfuggesztes->click();
    EXPECT_EQ(blocks(1), 1);
    EXPECT_EQ(QString::fromStdString(
                  tglobal().scalar("select szComment from TUSERPROTECTED where dwUserID = 1").toString()),
              QStringLiteral("Csalás"));
    EXPECT_EQ(QString::fromStdString(
                  tglobal().scalar("select szGMID from TUSERPROTECTED where dwUserID = 1").toString()),
              QStringLiteral("GM"));
    EXPECT_EQ(messageTexts(), QStringList({QStringLiteral("A felfüggesztés sikeresen végrehajtva.")}));
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Information);
    // The buttons swap although the row was not selected again, so the action itself has to
    // refresh the block state.
    EXPECT_FALSE(s->cmdFelfuggesztes->isEnabled());
    EXPECT_TRUE(s->cmdUjraenged->isEnabled());

    port.clear();
    // The count is taken after the suspension, so that only a log row written by the re-enabling
    // can raise it by one.
    const std::int64_t logs = count(tglobal(), "select count(*) from TMANAGERLOG");
    port.reply(QStringLiteral("Tévedés"));
    s->cmdUjraenged->click();
    EXPECT_EQ(blocks(1), 0);
    EXPECT_EQ(messageTexts(), QStringList({QStringLiteral("Az újra engedélyzés sikeresen végrehajtva.")}));
    EXPECT_EQ(count(tglobal(), "select count(*) from TMANAGERLOG"), logs + 1);
    EXPECT_EQ(count(tglobal(), "select count(*) from TMANAGERLOG where szIP = '127.0.0.1' and szGMID = 'GM' "
                               "and szCommand = 'BLOCK DELETE' and szLog = '  UserID: 1, Reason: Tévedés'"),
              1);
    EXPECT_TRUE(s->cmdFelfuggesztes->isEnabled());
    EXPECT_FALSE(s->cmdUjraenged->isEnabled());
}

TEST_F(FiokokTest, ReenableRemovesEveryBlockRow) {
    ASSERT_EQ(blocks(7), 2);
    auto s = open(4);
    ASSERT_TRUE(select(*s, 7));
    port.reply(QStringLiteral("ok"));
    // The blocks are removed by account, not one at a time. If one of the two rows stayed, the
    // account would still be blocked after a re-enabling reported as done.
    s->ujraengedelyezes();
    EXPECT_EQ(blocks(7), 0);
}

TEST_F(FiokokTest, AReenableWhoseRemovalFailsStillWritesTheLogWithTheReason) {
    // Rejects the removal of blocks but not the writing of the log, so the two steps can be told
    // apart: the reason must be logged even though the block stays.
    tglobal().execute("create trigger keep before delete on TUSERPROTECTED begin "
                      "select raise(abort, 'nem torolheto'); end");
    auto s = open(4);
    ASSERT_TRUE(select(*s, 4));
    port.reply(QStringLiteral("Indok szöveg"));
    s->ujraengedelyezes();
    EXPECT_EQ(blocks(4), 1);
    const auto m = port.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].title, QStringLiteral("execute_sql_command HIBA"));
    EXPECT_EQ(m[1].text, QStringLiteral("Az újra engedélyzés nem sikerült!"));
    EXPECT_EQ(m[1].icon, ui::Icon::Exclamation);
    EXPECT_EQ(count(tglobal(), "select count(*) from TMANAGERLOG where szLog = '  UserID: 4, Reason: Indok szöveg'"),
              1);
    // The block is still there, so the button has to stay enabled for another attempt.
    EXPECT_TRUE(s->cmdUjraenged->isEnabled());
}

TEST_F(FiokokTest, AFailedSuspendIsToldAfterTheManagersMessage) {
    auto s = open(4);
    ASSERT_TRUE(select(*s, 1));
    // Deleted after the selection, so the screen still holds the account and starts the
    // suspension, which the database then rejects.
    tglobal().execute("delete from TACCOUNT where dwUserID = 1");  // the stand-in refuses then
    port.reply(QStringLiteral("ok"));
    s->felfuggesztes();
    const auto m = port.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].title, QStringLiteral("execute_sql_command HIBA"));
    EXPECT_EQ(m[1].text, QStringLiteral("A felfüggesztés nem sikerült!"));
    EXPECT_EQ(blocks(1), 0);
}

TEST_F(FiokokTest, ACancelledReasonDoesNothing) {
    auto s = open(4);
    // Both methods are called directly because account 4 is blocked and its suspend button is
    // therefore disabled. An empty reply and one of blanks both count as cancelled: the block
    // stays and no message appears.
    for (auto action : {&fiokok::felfuggesztes, &fiokok::ujraengedelyezes}) {
        ASSERT_TRUE(select(*s, 4));
        port.reply(std::nullopt);
        ((*s).*action)();
        ASSERT_TRUE(select(*s, 4));
        port.reply(QStringLiteral("   "));
        ((*s).*action)();
    }
    EXPECT_EQ(blocks(4), 1);
    EXPECT_TRUE(port.messages().empty());
}

TEST_F(FiokokTest, OnlyAChangeOfRowCountsTheBlocksAgain) {
    auto s = open(4);
    ASSERT_TRUE(select(*s, 1));
    EXPECT_TRUE(s->cmdFelfuggesztes->isEnabled());
    // A block written behind the screen's back shows only once the row is selected again.
    tglobal().execute("insert into TUSERPROTECTED (dwUserID) values (1)");
    ASSERT_TRUE(select(*s, 1, 2));
    EXPECT_TRUE(s->cmdFelfuggesztes->isEnabled()) << "another column of the same row";
    // Going to account 2 and back is a change of row, so the blocks are counted again and the
    // buttons swap. Moving between columns must not cost a query each time, which the check before
    // this one shows.
    ASSERT_TRUE(select(*s, 2));
    ASSERT_TRUE(select(*s, 1));
    EXPECT_FALSE(s->cmdFelfuggesztes->isEnabled());
    EXPECT_TRUE(s->cmdUjraenged->isEnabled());
}

TEST_F(FiokokTest, RowActionsWithoutARowDoNothing) {
    // Emptied before the screen opens, so its cursor has no current row at all. Level 6 is used so
    // that missing rights cannot be the reason why nothing happens.
    tglobal().execute("delete from TACCOUNT");
    int opened = 0;
    // Counting openers stand in for the child screens, so an action that wrongly went ahead would
    // be noticed without a window opening.
    for (const char *child : {"karakterek", "hatizsak_hk", "hatasok"})
        screens().setOpener(QString::fromLatin1(child), [&](const std::vector<Cell> &) { ++opened; });
    auto s = open(6);
    EXPECT_EQ(accounts().count(), 0);
    EXPECT_FALSE(s->cmdFelfuggesztes->isEnabled());
    EXPECT_FALSE(s->cmdUjraenged->isEnabled());
    for (auto action : {&fiokok::ujJelszo, &fiokok::torles, &fiokok::felfuggesztes,
                        &fiokok::ujraengedelyezes, &fiokok::karakterei, &fiokok::hkHatizsak,
                        &fiokok::hatasai})
        ((*s).*action)();
    EXPECT_TRUE(port.prompts().empty());
    EXPECT_TRUE(port.messages().empty());
    EXPECT_EQ(opened, 0);
    // The openers would not reveal a child cursor opened before the missing row was noticed, so
    // the list of open cursors is checked too.
    EXPECT_EQ(openCursors(), std::vector<std::string>({"cTACCOUNT"}));
    // The openers hold a reference to a local counter, so they have to be removed before the test
    // returns.
    for (const char *child : {"karakterek", "hatizsak_hk", "hatasok"})
        screens().clearOpener(QString::fromLatin1(child));
    registerScreens(nullptr);
}

TEST_F(FiokokTest, ChildScreensGetTheAccountsRowsAndTheAccountsCursorIsCurrentAfterwards) {
    struct Case {
        const char *screen;
        std::function<void(fiokok &)> press;
        const char *cursorName;
        int rows;  // the account's rows in the child's cursor
    };
    const Case cases[] = {
        {"karakterek", [](fiokok &s) { s.cmdKarakterek->click(); }, "cTCHARTABLE", 3},
        {"hatizsak_hk", [](fiokok &s) { s.cmdHatizsak_hk->click(); }, "cTCASHITEMCABINETTABLE", 3},
        {"hatasok", [](fiokok &s) { s.Command1->click(); }, "cTPETTABLE", 3},
    };
    auto s = open(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_TRUE(select(*s, 1));
        std::vector<Cell> got;
        // Stays -1 if the opener never runs or the child's cursor is not open, so neither can be
        // mistaken for an account with no rows.
        int rows = -1;
        std::string current;
        screens().setOpener(QString::fromLatin1(c.screen), [&](const std::vector<Cell> &args) {
            got = args;
            // The child's cursor has to be open, filled and current by the time the child screen
            // starts. It can be examined only here, because the opener closes it before returning.
            cursor::Cursor *child = cursors().find(c.cursorName);
            rows = child ? child->count() : -1;
            current = cursors().current() ? cursors().current()->name() : "";
            cursors().close(c.cursorName);
        });
        c.press(*s);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].toInt64().value_or(0), 1);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(current, c.cursorName);
        // With the child's cursor closed, the accounts cursor has to be made current again;
        // otherwise the next action on this screen would have the wrong current cursor or none.
        ASSERT_NE(cursors().current(), nullptr);
        EXPECT_EQ(cursors().current()->name(), "cTACCOUNT");
        screens().clearOpener(QString::fromLatin1(c.screen));
    }
    registerScreens(nullptr);
}

} // namespace

namespace {

TEST_F(FiokokTest, AFailedWriteOfANewAccountGoesOnWithTheRereadAndAsksNoPassword) {
    tglobal().execute("create trigger noins before insert on TACCOUNT begin "
                      "select raise(abort, 'tiltva'); end");
    auto s = open(3);
    port.reply(QStringLiteral("nem.jon.letre"));
    s->ujFiok();
    EXPECT_EQ(count(tglobal(), "select count(*) from TACCOUNT where szUserID = 'nem.jon.letre'"), 0);
    EXPECT_EQ(port.prompts().size(), 1u) << "no password prompt";
    for (const auto &m : port.messages()) EXPECT_FALSE(m.title.isEmpty()) << "no message of the screen's own";
    EXPECT_FALSE(accounts().hasPending());
    // These are the 8 accounts seen at level 3 before the attempt, so the row added for the failed
    // insert is gone from the cursor.
    EXPECT_EQ(accounts().count(), 8);
    EXPECT_EQ(errors.size(), 1u) << "the error handler had the failed write";
}

// Another workstation adds an account of the same name while "Új fiók" runs: the typed
// password goes to the row this operator's insert wrote, found by the id the server gave it,
// and nowhere when that insert failed; the other workstation's account keeps its own.
TEST_F(FiokokTest, ThePasswordOfANewAccountGoesOnlyToTheRowItsOwnInsertWrote) {
    enum class When { BetweenCheckAndInsert, AfterOurInsert };
    struct Case {
        const char *what;
        const char *name;
        bool uniqueNames;  // the server refuses a second account of a name in use
        When when;
        bool oursWritten;
    };
    const Case cases[] = {
        {"the name taken between the check and the insert: the insert fails", "race3", true,
         When::BetweenCheckAndInsert, false},
        {"a server without the unique name: the other's row comes after ours", "race4", false,
         When::AfterOurInsert, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        port.clear();
        errors.clear();
        // A second connection to the same database plays the other workstation, so its insert goes
        // past this screen's cursor.
        ado::Connection other;
        other.open(embedded::connectionString(files, embedded::Catalog::TGlobal));
        // The index is not put back, so the case that needs unique names has to come before this
        // one.
        if (!c.uniqueNames) other.execute("drop index \"TACCOUNT_szUserID_egyedi\"");
        const std::vector<Cell> name{Cell(c.name)};
        auto named = [&] { return count(tglobal(), "select count(*) from TACCOUNT where szUserID = ?", name); };
        bool inserted = false;
        // The hooks can fire more than once during one call, so the flag lets a single insert
        // through. It is set before the insert, so a nested signal cannot cause a second one.
        auto theOtherInserts = [&] {
            if (inserted) return;
            inserted = true;
            other.execute("insert into TACCOUNT (szUserID, szPasswd, bCheck) values (?, 'masike', 0)", name);
        };
        auto s = open(3);
        QMetaObject::Connection hook;
        // The signal handlers run inside ujFiok, which is how the other insert lands at an exact
        // point of a call that the test cannot interrupt otherwise.
        if (c.when == When::BetweenCheckAndInsert)
            // The new row joins the grid after the name check and before it is written.
            hook = QObject::connect(s->gFiokok->model(), &QAbstractItemModel::rowsInserted, theOtherInserts);
        else
            hook = QObject::connect(&accounts(), &cursor::Cursor::currentChanged, [&] {
                if (named() == 1) theOtherInserts();  // ours is written, not yet read back
            });
        port.reply(QString::fromLatin1(c.name));
        port.reply(QStringLiteral("titok"));
        s->ujFiok();
        // Disconnected before the screen is reset, so that signals from closing it cannot reach
        // handlers that use locals of this case.
        QObject::disconnect(hook);
        ASSERT_TRUE(inserted);
        EXPECT_EQ(count(other, "select count(*) from TACCOUNT where szPasswd = 'masike' and szUserID = ?", name), 1)
            << "the other workstation's account keeps its password";
        // With unique names only the other workstation's row exists. Without them both rows do,
        // and the password prompt, the second of the two, appears only when ours was written.
        EXPECT_EQ(named(), c.oursWritten ? 2 : 1);
        EXPECT_EQ(port.prompts().size(), c.oursWritten ? 2u : 1u);
        if (c.oursWritten) {
            EXPECT_EQ(count(tglobal(), "select count(*) from TACCOUNT where szUserID = ? and szPasswd = ?",
                            {Cell(c.name), Cell(cmd5::digest(QStringLiteral("titok")).toLower().toStdString())}),
                      1);
            // The other row was inserted after ours and has the higher id. A screen that simply
            // took the last row, or searched by name, could set the password on the wrong account.
            EXPECT_LT(accounts().field("dwUserID").toInt64().value_or(0),
                      other.scalar("select max(dwUserID) from TACCOUNT").toInt64().value_or(0))
                << "the grid stands on our row, not on the last one";
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_EQ(errors.size(), 1u) << "the failed write went to the error handler";
        }
        s.reset();
    }
}

TEST_F(FiokokTest, AnAccountsCursorAlreadyOpenIsShownAsItIsAndClosedWithTheScreen) {
    // Opened before the screen with a narrower condition than the screen's own: two rows remain
    // where level 6 would otherwise show ten, so a reload would be noticed.
    globals().catglobal_tables->open_TACCOUNT("where dwUserID < 3");
    auto s = open(6);
    EXPECT_EQ(accounts().count(), 2);
    s.reset();
    EXPECT_FALSE(cursors().isOpen("cTACCOUNT"));
}

TEST_F(FiokokTest, AStoredCommandOpensIt) {
    logIn(2);
    int rows = -1;
    // Opening by command is modal and returns only once the screen is closed, so the rows are read
    // inside this handler, which then closes the screen with Escape. The count stays -1 if the
    // screen never appears.
    port.onModal([&](QDialog &d) {
        if (auto *f = qobject_cast<fiokok *>(&d)) {
            rows = f->gFiokok->model()->rowCount();
            key(f->gFiokok, Qt::Key_Escape);
        }
        return d.result();
    });
    ASSERT_TRUE(screens().open(QStringLiteral("FIOKOK")));
    EXPECT_EQ(rows, 8);
    EXPECT_FALSE(cursors().isOpen("cTACCOUNT"));
    EXPECT_TRUE(tbar()->buttons_enabled());
}

// Guards the starting data, not the screen: without a blocked account and a character online, the
// embedded database would have nothing to show for those states.
TEST_F(FiokokTest, TheEmbeddedDefaultHasSuspendedAccountsAndACharacterOnline) {
    EXPECT_GE(count(tglobal(), "select count(distinct dwUserID) from TUSERPROTECTED"), 1);
    EXPECT_GE(count(tglobal(), "select count(*) from TCURRENTUSER where dwCharID > 0"), 1);
}

} // namespace
