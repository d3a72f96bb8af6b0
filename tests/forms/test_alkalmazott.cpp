#include "fixture.h"

#include "forms/alkalmazott_felvetel.h"
#include "forms/alkalmazott_kezeles.h"
#include "forms/staff_rows.h"
#include "controls/mytoolbar.h"
#include "platform/cursor/cursor.h"

#include <QStatusBar>

using namespace tez;
using namespace staff_test;

namespace {

class StaffTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        SetUpUsers();
    }
    void SetUpUsers() {
        addUser(1, "gazda", 5, "gazda1", "Gazda Géza");
        addUser(2, "anna", 2, "anna1", "Kiss Anna");
        addUser(3, "peter", 3, "peter1", "Nagy Péter");
        addUser(4, "zoli", 4, "zoli1", "Tóth Zoltán");
        addUser(5, "hetes", 7, "hetes1", "Hetes Hugó");
        addUser(6, "!regi", 0, "regi1", "Régi Gábor");
        addUser(7, "rendszer", 99, "rendszer1", "Rendszer");
        addUser(8, "olvaso", 1, "olvaso1", "Olvasó Ödön");
    }
    static cursor::Cursor &users() { return *cursor::registry().find("cusers"); }
    QStringList listed() {
        QStringList out;
        for (int p = 0; p < users().count(); ++p)
            out << QString::fromStdString(
                users().value(users().recordAt(p), users().requireColumn("login_id")).toString());
        return out;
    }
    void choose(const QString &login) {
        const int p = int(listed().indexOf(login));
        ASSERT_GE(p, 0) << login.toStdString();
        users().goToPosition(p);
    }
    static std::vector<bool> options(const myoptiongroup &og) {
        std::vector<bool> on;
        for (int i = 0; i < og.buttonCount(); ++i)
            on.push_back(og.button(i)->isEnabled());
        return on;
    }
};

TEST_F(StaffTest, LevelOneIsRefusedWithAMessageThatClosesItself) {
    logIn(8, 1);
    EXPECT_EQ(alkalmazott_kezeles::create(), nullptr);
    ASSERT_EQ(ui.messages().size(), 1u);
    const auto m = ui.messages()[0];
    EXPECT_EQ(m.text, QStringLiteral("Ehhez a funkcióhoz nincs jogosultságod!"));
    EXPECT_EQ(m.icon, ui::Icon::Exclamation);
    EXPECT_EQ(m.title, QStringLiteral("Figyelmeztetés"));
    EXPECT_EQ(m.timeoutSeconds, 10);
    EXPECT_FALSE(usersOpen());
    // The toolbar is handed back although no screen came of it.
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
}

TEST_F(StaffTest, TheListAndTheControlsOfEachLevel) {
    struct Case {
        int level;
        std::vector<bool> options;
        bool manage;  // Törlés and Új
    };
    // An option is enabled up to the operator's own level: at level 3 the buttons 1, 2 and 3 are
    // on, 4 and 5 off. Level 7 is past the last button, so all five are on. Deleting and adding
    // begin at level 4.
    for (const Case &c : {Case{2, {true, true, false, false, false}, false},
                          Case{3, {true, true, true, false, false}, false},
                          Case{4, {true, true, true, true, false}, true},
                          Case{5, {true, true, true, true, true}, true},
                          Case{7, {true, true, true, true, true}, true}}) {
        SCOPED_TRACE(c.level);
        logIn(1, c.level);
        auto w = alkalmazott_kezeles::create();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Alkalmazott kezelés (SQL)"));
        // Above 0 and below 99, in user_id order; the first is chosen.
        EXPECT_EQ(listed(), QStringList({"gazda", "anna", "peter", "zoli", "hetes", "olvaso"}));
        EXPECT_EQ(users().position(), 0);
        EXPECT_EQ(options(*w->ogJog), c.options);
        EXPECT_EQ(w->cmdUj->isEnabled(), c.manage);
        QStringList captions;
        for (int i = 0; i < 5; ++i)
            captions << w->ogJog->button(i)->text();
        EXPECT_EQ(captions, QStringList({"1 (Read-only)", "2 (GM)", "3 (SGM)", "4 (GA)", "5 (Owner)"}));
        // Closing must also close the cursor, so each level starts from a freshly loaded list.
        w->reject();
        EXPECT_FALSE(usersOpen());
    }
}

TEST_F(StaffTest, ChoosingAMemberShowsThem) {
    logIn(7, 99);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    // Typed before the member is chosen, to show that a password meant for one member is not
    // carried over to the next.
    w->txtPassword->setText("valami");
    choose("peter");
    EXPECT_EQ(w->txtID->text(), "peter");
    EXPECT_EQ(w->txtName->text(), QStringLiteral("Nagy Péter"));
    EXPECT_TRUE(w->txtPassword->text().isEmpty());
    EXPECT_EQ(w->ogJog->value(), 3);
    EXPECT_EQ(w->statusBar->currentMessage(), "3");
    EXPECT_TRUE(w->cmdMentes->isEnabled());
}

// A member saves and deletes only members below their own level, and their own row.
TEST_F(StaffTest, NobodyChangesAMemberAtOrAboveTheirOwnLevel) {
    struct Case {
        int self;
        int level;
        const char *member;
        bool allowed;
    };
    // Peter at level 3 may change anna, who is at 2, and himself, but not zoli at 4 or gazda at 5.
    // The order matters, as saved passwords last through the loop: the refused cases for zoli and
    // hetes must come before the allowed ones, or "atvett" would already be stored.
    for (const Case &c : {Case{3, 3, "gazda", false}, Case{3, 3, "zoli", false},
                          Case{3, 3, "anna", true}, Case{3, 3, "peter", true},
                          Case{4, 4, "zoli", true}, Case{4, 4, "hetes", false},
                          Case{2, 2, "anna", true}, Case{2, 2, "olvaso", true},
                          Case{1, 5, "hetes", false}, Case{7, 99, "hetes", true}}) {
        SCOPED_TRACE(std::string(c.member) + " by level " + std::to_string(c.level));
        logIn(c.self, c.level);
        auto w = alkalmazott_kezeles::create();
        ASSERT_NE(w, nullptr);
        choose(QString::fromLatin1(c.member));
        EXPECT_EQ(w->cmdMentes->isEnabled(), c.allowed);
        // Being allowed to save is not enough to delete: peter can change his own row at level 3,
        // but his delete button stays off.
        EXPECT_EQ(w->cmdTorles->isEnabled(), c.allowed && c.level >= 4);
        EXPECT_EQ(w->statusBar->currentMessage().contains("nem módosítható"), !c.allowed);
        // The takeover the list would allow: a new password for a member above.
        w->txtPassword->setText("atvett");
        // click() on a disabled button does nothing, so a refused case leaves the old password
        // hash.
        w->cmdMentes->click();
        // Taken from the current cursor row, which choose() selected; it has to be read before
        // reject() closes the cursor.
        const int id = users().value(users().record(), users().requireColumn("user_id")).i32();
        EXPECT_EQ(stored(id, "password_hash") == cmd5::digest("atvett"), c.allowed);
        w->reject();
    }
}

TEST_F(StaffTest, ALevelThreeMemberChangesTheNameAndPasswordOfALowerOne) {
    logIn(3, 3);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    choose("anna");
    // The three boxes are treated differently: the login and the password lose the blanks at both
    // ends, while the name is stored with its leading blank.
    w->txtID->setText("  anna.kiss ");
    w->txtName->setText(" Kiss Anna Mária");
    w->txtPassword->setText("  uj anna ");
    // An operator may raise a member as far as their own level, here from 2 to 3.
    w->ogJog->setValue(3);
    w->cmdMentes->click();
    EXPECT_EQ(stored(2, "login_id"), "anna.kiss");
    EXPECT_EQ(stored(2, "full_name"), QStringLiteral(" Kiss Anna Mária"));
    EXPECT_EQ(stored(2, "access_level"), "3");
    EXPECT_EQ(stored(2, "password_hash"), cmd5::digest("uj anna"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Az alkalmazott adatai elmentve"));
    EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Information);
    // A disabled option chosen all the same is not written.
    w->ogJog->setValue(5);
    w->cmdMentes->click();
    EXPECT_EQ(stored(2, "access_level"), "3");
}

// A save that lifts a member to one's own level leaves "Mentés" and "Törlés" disabled with
// the reason in the status line, as for any member at that level.
TEST_F(StaffTest, AMemberLiftedToOnesOwnLevelIsNoLongerOnesToChange) {
    logIn(4, 4);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    choose("peter");
    ASSERT_TRUE(w->cmdMentes->isEnabled());
    w->ogJog->setValue(4);
    w->cmdMentes->click();
    EXPECT_EQ(stored(3, "access_level"), "4");
    EXPECT_FALSE(w->cmdMentes->isEnabled());
    EXPECT_FALSE(w->cmdTorles->isEnabled());
    EXPECT_TRUE(w->statusBar->currentMessage().startsWith("3  ")) << w->statusBar->currentMessage().toStdString();
    EXPECT_TRUE(w->statusBar->currentMessage().contains("nem módosítható"));
}

TEST_F(StaffTest, MentesChecksTheBoxesAndKeepsWhatWasNotTyped) {
    struct Case {
        const char *name;
        QString id, fullName, password;
        QString message;  // empty: saved
    };
    logIn(7, 99);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    // An empty password box means "leave the password alone", while one holding only blanks is an
    // error. That is why the last case saves and the third does not.
    for (const Case &c :
         {Case{"empty login", "", "Hetes Hugó", "", "A felhasználói név nem lehet üres!"},
          Case{"blank name", "hetes", "   ", "", "A név nem lehet üres!"},
          Case{"blank password", "hetes", "Hetes Hugó", "   ", "A jelszó nem lehet üres!"},
          Case{"empty password keeps it", "hetes", "Hetes Hugó", "", ""}}) {
        SCOPED_TRACE(c.name);
        // Drops the messages of the case before, so that exactly one message belongs to this one.
        ui.clear();
        choose("hetes");
        w->txtID->setText(c.id);
        w->txtName->setText(c.fullName);
        w->txtPassword->setText(c.password);
        w->cmdMentes->click();
        ASSERT_EQ(ui.messages().size(), 1u);
        if (c.message.isEmpty()) {
            EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Az alkalmazott adatai elmentve"));
        } else {
            EXPECT_EQ(ui.messages()[0].text, c.message);
            EXPECT_EQ(ui.messages()[0].title, QStringLiteral("HIBA"));
            EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Exclamation);
        }
        // Holds for all four cases: three are refused, and the fourth saves without a new
        // password.
        EXPECT_EQ(stored(5, "password_hash"), cmd5::digest("hetes1"));
        // Level 7 has no option: none is chosen and saving keeps it.
        EXPECT_EQ(w->ogJog->value(), 0);
        EXPECT_EQ(stored(5, "access_level"), "7");
    }
    choose("hetes");
    // Once an option is picked, its level replaces the 7 that no button can show.
    w->ogJog->setValue(4);
    w->cmdMentes->click();
    EXPECT_EQ(stored(5, "access_level"), "4");
}

TEST_F(StaffTest, ARefusedSaveShowsTheDatabasesMessageRightAfterTheText) {
    refuseChanges("nem megengedett");
    logIn(1, 5);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    choose("anna");
    w->txtName->setText("Más Név");
    w->cmdMentes->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    // Only the start is compared, as more text may follow the reason. Here the reason joins the
    // sentence directly; the delete and new member messages put a line break between them.
    EXPECT_TRUE(ui.messages()[0].text.startsWith(
        QStringLiteral("Az alkalmazott adatait nem lehetett elmenteni!nem megengedett")))
        << ui.messages()[0].text.toStdString();
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("HIBA"));
    // The edit is taken back after the refusal, so the cursor holds no pending change that a later
    // save could send.
    EXPECT_FALSE(users().hasPending());
    EXPECT_EQ(stored(2, "full_name"), "Kiss Anna");
}

// A write the table takes but whose unit of work fails to end (a constraint checked at the
// commit): nothing is kept, and the window shows again what the table holds.
TEST_F(StaffTest, AWriteWhoseUnitOfWorkFailsAtItsEndShowsTheTableAgain) {
    conn().execute("PRAGMA foreign_keys = ON");
    conn().execute("create table nincs (id integer primary key)");
    conn().execute("create table naplo (uid int references nincs(id) deferrable initially "
                   "deferred)");
    conn().execute("create trigger naplozas after update on users begin "
                   "insert into naplo values (new.user_id); end");
    logIn(1, 5);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    choose("anna");
    w->txtName->setText("Más Név");
    w->cmdMentes->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith(
        QStringLiteral("Az alkalmazott adatait nem lehetett elmenteni!")))
        << ui.messages()[0].text.toStdString();
    EXPECT_EQ(stored(2, "full_name"), "Kiss Anna");
    choose("anna");
    EXPECT_EQ(w->txtName->text(), "Kiss Anna");
    EXPECT_FALSE(users().hasPending());
    // The connection is usable again: the next save goes through.
    conn().execute("drop trigger naplozas");
    w->txtName->setText("Más Név");
    w->cmdMentes->click();
    EXPECT_EQ(stored(2, "full_name"), QStringLiteral("Más Név"));
}

TEST_F(StaffTest, DeletingBlocksTheMemberSoftlyAndChoosesTheNextOrTheLast) {
    logIn(1, 5);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    choose("olvaso");  // the last listed
    // The question is asked inside click(), so the answer has to be waiting beforehand.
    ui.answer(ui::Answer::Yes);
    w->cmdTorles->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Biztos, hogy töröljem a olvaso felhasználót?"));
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("Figyelem!"));
    EXPECT_EQ(ui.messages()[0].buttons, ui::Buttons::YesNo);
    // The row stays in the table. Level 0 takes it off the list, which shows only levels above 0,
    // and the "!" marks the login as blocked.
    EXPECT_EQ(stored(8, "login_id"), "!olvaso");
    EXPECT_EQ(stored(8, "access_level"), "0");
    EXPECT_EQ(listed(), QStringList({"gazda", "anna", "peter", "zoli", "hetes"}));
    EXPECT_EQ(w->txtID->text(), "hetes");  // the last row now
    // A member in the middle: the one after takes its place.
    choose("anna");
    // Anna stands second; with her gone peter moves up to that place and is shown. With olvaso
    // there was no next row, so the choice fell back to hetes.
    ui.answer(ui::Answer::Yes);
    w->cmdTorles->click();
    EXPECT_EQ(w->txtID->text(), "peter");
    // No: nothing happens.
    ui.answer(ui::Answer::No);
    w->cmdTorles->click();
    EXPECT_EQ(stored(3, "access_level"), "3");
}

TEST_F(StaffTest, DeletingTheLastListedMemberDisablesTheControls) {
    // Left: anna, and the logged-in member, whom the list never shows (level 99).
    conn().execute("delete from users where user_id not in (2, 7)");
    logIn(7, 99);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    ui.answer(ui::Answer::Yes);
    w->cmdTorles->click();
    EXPECT_TRUE(listed().isEmpty());
    for (QWidget *c : std::initializer_list<QWidget *>{w->cmdTorles, w->cmdMentes, w->txtID,
                                                       w->txtName, w->txtPassword})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(w->cmdUj->isEnabled());
}

TEST_F(StaffTest, ANameOfFiftyCharactersIsBlockedWithoutThePrefixAndTheOperatorIsTold) {
    // The prefix would make 51 characters, one more than the 50 the login may have. Level 0 alone
    // then blocks the member, and a second message after the question says so.
    const QString fifty = QString(50, QLatin1Char('x'));
    addUser(9, fifty, 2, "hosszu1", "Hosszú Név");
    logIn(1, 5);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    choose(fifty);
    ui.answer(ui::Answer::Yes);
    w->cmdTorles->click();
    EXPECT_EQ(stored(9, "access_level"), "0");
    EXPECT_EQ(stored(9, "login_id"), fifty);  // nothing cut
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_TRUE(ui.messages()[1].text.contains("nem kaphatta meg")) << ui.messages()[1].text.toStdString();
    EXPECT_FALSE(listed().contains(fifty));
}

TEST_F(StaffTest, ARefusedDeletionRevertsTheRow) {
    refuseChanges("hivatkozott sor");
    logIn(1, 5);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    choose("anna");
    ui.answer(ui::Answer::Yes);
    w->cmdTorles->click();
    // The question comes first, the refusal second.
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_TRUE(ui.messages()[1].text.startsWith(
        QStringLiteral("A kijelölt felhasználót nem szabad törölni!\nhivatkozott sor")));
    EXPECT_EQ(ui.messages()[1].title, QStringLiteral("Fontos"));
    // The row is back in the list and still chosen, so the operator can go on from where they
    // were.
    EXPECT_EQ(listed().size(), 6);
    EXPECT_EQ(w->txtID->text(), "anna");
    EXPECT_FALSE(users().hasPending());
}

TEST_F(StaffTest, ALevelFourMemberAddsALevelFourMemberWhoShowsAtTheEnd) {
    logIn(4, 4);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    std::vector<bool> seenOptions;
    // The click below does not return until the dialog has ended, so everything done in the dialog
    // must happen in this handler. The cast relies on the new member dialog being the one that
    // cmdUj opens.
    ui.onModal([&](QDialog &d) {
        auto &n = static_cast<alkalmazott_felvetel &>(d);
        EXPECT_EQ(n.windowTitle(), QStringLiteral("Új alkalmazott"));
        EXPECT_EQ(n.ogJog->value(), 1);
        // Copied out to be checked after the dialog. It offers four levels, not five, and an
        // operator at level 4 may give all of them.
        seenOptions = options(*n.ogJog);
        n.txtID->setText(" uj.tag ");
        n.txtName->setText("Új Tag");
        n.txtPassword->setText(" titok ");
        n.ogJog->setValue(4);
        n.cmdMentes->click();
        // Passes on the result that saving gave the dialog, so the staff screen reacts as it would
        // to a real operator.
        return n.result();
    });
    w->cmdUj->click();
    EXPECT_EQ(seenOptions, std::vector<bool>({true, true, true, true}));
    EXPECT_EQ(listed().last(), "uj.tag");
    // The number is given on saving and not known beforehand, so the row is looked up by its
    // trimmed login.
    const Cell id = conn().scalar("select user_id from users where login_id = 'uj.tag'");
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(stored(id.i32(), "access_level"), "4");
    EXPECT_EQ(stored(id.i32(), "password_hash"), cmd5::digest("titok"));
    // The cursor holds the user_id the table gave the row.
    const int last = users().recordAt(users().count() - 1);
    EXPECT_EQ(users().value(last, users().requireColumn("user_id")).i32(), id.i32());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Az alkalmazott adatai elmentve"));
}

TEST_F(StaffTest, TheNewMemberDialogChecksItsBoxesInOrderAndLimitsTheLevels) {
    struct Case {
        int level;
        std::vector<bool> options;
    };
    ASSERT_TRUE(globals().catables);
    // The dialog is made without the staff screen here, so the test must open the users cursor
    // itself.
    globals().catables->open_users();
    for (const Case &c : {Case{2, {true, true, false, false}}, Case{3, {true, true, true, false}},
                          Case{5, {true, true, true, true}}}) {
        logIn(1, c.level);
        auto n = alkalmazott_felvetel::create();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(options(*n->ogJog), c.options) << c.level;
    }
    // Still logged in at level 5 from the last round of the loop.
    auto n = alkalmazott_felvetel::create();
    // Checked in the order password, login, name, and each click stops at the first fault. Empty
    // and blank passwords give the first text twice, then the missing login and the missing name
    // follow: four messages from three texts.
    const QString expected[] = {"A jelszó nem lehet üres!", "A felhasználói név nem lehet üres!",
                                "A név nem lehet üres!"};
    n->cmdMentes->click();
    n->txtPassword->setText("  ");
    n->cmdMentes->click();
    n->txtPassword->setText("jo");
    n->cmdMentes->click();
    n->txtID->setText("valaki");
    n->cmdMentes->click();
    ASSERT_EQ(ui.messages().size(), 4u);
    EXPECT_EQ(ui.messages()[0].text, expected[0]);
    EXPECT_EQ(ui.messages()[1].text, expected[0]);
    EXPECT_EQ(ui.messages()[2].text, expected[1]);
    EXPECT_EQ(ui.messages()[3].text, expected[2]);
    // None of the four clicks wrote a row; the eight are those from SetUp.
    EXPECT_EQ(*conn().scalar("select count(*) from users").toInt64(), 8);
    EXPECT_FALSE(n->finished());
}

TEST_F(StaffTest, ARefusedNewMemberKeepsTheDialogOpen) {
    conn().execute("create trigger no_insert before insert on users begin "
                   "select raise(abort, 'foglalt név'); end");
    globals().catables->open_users();
    logIn(1, 5);
    auto n = alkalmazott_felvetel::create();
    n->txtID->setText("anna2");
    n->txtName->setText("Másik Anna");
    n->txtPassword->setText("x");
    n->cmdMentes->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith(
        QStringLiteral("Az alkalmazott adatait nem lehetett elmenteni!\nfoglalt név")));
    EXPECT_FALSE(n->finished());
    EXPECT_FALSE(users().hasPending());
    EXPECT_EQ(users().liveCount(), 8);
}

TEST_F(StaffTest, AnEmptyTableOffersTheNewMemberDialogFromLevelFour) {
    conn().execute("delete from users");
    struct Case {
        int level;
        ui::Answer answer;
        bool opens;
        bool asked;
    };
    // Level 4 answers No and gets no screen. Level 5 answers Yes, sees the dialog once and then
    // the screen, even though the dialog adds nobody. Level 3 may not add members, so the empty
    // screen opens without a question.
    for (const Case &c : {Case{4, ui::Answer::No, false, true}, Case{5, ui::Answer::Yes, true, true},
                          Case{3, ui::Answer::Yes, true, false}}) {
        SCOPED_TRACE(c.level);
        ui.clear();
        logIn(1, c.level);
        int dialogs = 0;
        ui.onModal([&](QDialog &) {
            ++dialogs;
            return 0;
        });
        ui.answer(c.answer);
        auto w = alkalmazott_kezeles::create();
        EXPECT_EQ(w != nullptr, c.opens);
        EXPECT_EQ(dialogs, c.asked && c.answer == ui::Answer::Yes ? 1 : 0);
        if (c.asked) {
            ASSERT_FALSE(ui.messages().empty());
            EXPECT_EQ(ui.messages()[0].text,
                      QStringLiteral("Egy felhasználó sincs!\nAkarsz új felhasználót hozzáadni?"));
        } else {
            EXPECT_TRUE(ui.messages().empty());
        }
        if (w)
            w->reject();
        // Checked in the refused case too: no screen was returned there, yet the cursor must not
        // stay open.
        EXPECT_FALSE(usersOpen());
    }
}

// Another workstation, on the same tool database.
class TwoWorkstationsTest : public StaffTest {
protected:
    void SetUp() override {
        StaffTest::SetUp();
        other.open(("Provider=SQLite;Data Source=" + path("tool.db")).toStdString());
    }
    void TearDown() override {
        other.close();
        StaffTest::TearDown();
    }
    ado::Connection other;
};

// The rights are those the table holds at "Mentés" and "Törlés", not those read when the
// list was loaded: another workstation may have raised the member on screen, or lowered the
// member at the keyboard, in between.
TEST_F(TwoWorkstationsTest, RightsAreJudgedByTheLevelsTheTableHoldsAtTheWrite) {
    enum class Act { Save, Delete, Add };
    struct Case {
        const char *what;
        int self, level;     // the member at the keyboard, as logged in
        const char *member;  // chosen in the list (Save, Delete)
        const char *meanwhile;
        Act act;
        QString refusal;  // empty: written
    };
    const QString notBelow = staff::notBelowText();
    const QString noRight = QStringLiteral("Ehhez a funkcióhoz nincs jogosultságod!");
    const Case cases[] = {
        {"the member on screen was raised to one's own level", 3, 3, "anna",
         "update users set access_level = 5 where user_id = 2", Act::Save, notBelow},
        {"one's own level was lowered to the member's", 3, 3, "anna",
         "update users set access_level = 2 where user_id = 3", Act::Save, notBelow},
        {"one's own level was taken below the window's", 3, 3, "anna",
         "update users set access_level = 1 where user_id = 3", Act::Save, noRight},
        {"one's own row may not take back a level taken away", 3, 3, "peter",
         "update users set access_level = 2 where user_id = 3", Act::Save,
         QStringLiteral("Nem adhatsz a sajátodnál (2) magasabb jogosultságot.")},
        {"a change elsewhere in the row does not matter", 3, 3, "anna",
         "update users set full_name = 'Kiss Anna Mária' where user_id = 2", Act::Save, {}},
        {"the member to delete was raised", 4, 4, "peter",
         "update users set access_level = 4 where user_id = 3", Act::Delete, notBelow},
        {"one's own level was lowered below deleting", 4, 4, "peter",
         "update users set access_level = 3 where user_id = 4", Act::Delete, noRight},
        {"one's own level was lowered below adding", 4, 4, nullptr,
         "update users set access_level = 3 where user_id = 4", Act::Add, noRight},
        {"nothing changed meanwhile: the member is added", 4, 4, nullptr,
         "update users set full_name = full_name where user_id = 4", Act::Add, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        conn().execute("delete from users");
        SetUpUsers();
        ui.clear();
        logIn(c.self, c.level);
        auto w = alkalmazott_kezeles::create();
        ASSERT_NE(w, nullptr);
        if (c.member)
            choose(QString::fromLatin1(c.member));
        const QString before = stored(2, "password_hash") + stored(3, "password_hash");
        const std::int64_t rows = *conn().scalar("select count(*) from users").toInt64();
        other.execute(c.meanwhile);
        int target = 0;
        switch (c.act) {
        case Act::Save:
            target = users().value(users().record(), users().requireColumn("user_id")).i32();
            w->txtPassword->setText("atvett");
            w->ogJog->setValue(std::min(c.level, 3));
            w->cmdMentes->click();
            break;
        case Act::Delete:
            target = users().value(users().record(), users().requireColumn("user_id")).i32();
            ui.answer(ui::Answer::Yes);
            w->cmdTorles->click();
            break;
        case Act::Add:
            ui.onModal([&](QDialog &d) {
                auto &n = static_cast<alkalmazott_felvetel &>(d);
                n.txtID->setText("uj.tag");
                n.txtName->setText("Új Tag");
                n.txtPassword->setText("titok");
                n.ogJog->setValue(c.level == 4 ? 2 : 1);
                n.cmdMentes->click();
                if (!n.finished())
                    n.reject();
                return n.result();
            });
            w->cmdUj->click();
            break;
        }
        QStringList texts;
        for (const auto &m : ui.messages())
            texts << m.text;
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(texts.contains(QStringLiteral("Az alkalmazott adatai elmentve"))) << texts.join('|').toStdString();
        } else {
            EXPECT_TRUE(texts.contains(c.refusal)) << texts.join('|').toStdString();
            // Nothing written: no password, no level, no deletion, no new row.
            EXPECT_EQ(stored(2, "password_hash") + stored(3, "password_hash"), before);
            EXPECT_EQ(*conn().scalar("select count(*) from users").toInt64(), rows);
            EXPECT_EQ(*conn().scalar("select count(*) from users where login_id like '!%'").toInt64(), 1);
            EXPECT_FALSE(users().hasPending());
            if (target) {
                // The list is read again: the member shows as the table holds them now.
                EXPECT_EQ(w->ogJog->value(), stored(target, "access_level").toInt() <= 5
                                                 ? stored(target, "access_level").toInt()
                                                 : 0);
                EXPECT_EQ(w->txtID->text(), stored(target, "login_id"));
            }
        }
        w->reject();
    }
}

// A login name is one member's: the login dialog takes the first row of the name, so a second
// one would lock the real member out and let the other password in as them.
TEST_F(TwoWorkstationsTest, ALoginNameAnotherRowHasIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char *what;
        QString name;
        const char *meanwhile;  // on the other workstation, after the list was read
        bool taken;
        bool renameOnly = false;
    };
    const Case cases[] = {
        {"another member's name", "peter", nullptr, true},
        {"with blanks around it", "  peter ", nullptr, true},
        {"a hidden member's name", "rendszer", nullptr, true},
        {"a name given meanwhile elsewhere", "lev98",
         "insert into users (login_id, password_hash, access_level, full_name) "
         "values ('lev98', 'x', 98, 'Lev')",
         true},
        {"letter case counts, as at the login", "Peter", nullptr, false},
        {"a deleted member's former name is free", "regi", nullptr, false},
        {"a deleted member's marked name is its own", "!regi", nullptr, true},
        {"one's own name kept", "anna", nullptr, false, true},
    };
    for (const Case &c : cases) {
        for (const bool newMember : {false, true}) {
            if (newMember && c.renameOnly)
                continue;
            SCOPED_TRACE(std::string(c.what) + (newMember ? " (new member)" : " (renamed)"));
            conn().execute("delete from users");
            SetUpUsers();
            ui.clear();
            logIn(1, 5);
            auto w = alkalmazott_kezeles::create();
            ASSERT_NE(w, nullptr);
            if (c.meanwhile)
                other.execute(c.meanwhile);
            const std::int64_t rows = *conn().scalar("select count(*) from users").toInt64();
            if (newMember) {
                ui.onModal([&](QDialog &d) {
                    auto &n = static_cast<alkalmazott_felvetel &>(d);
                    n.txtID->setText(c.name);
                    n.txtName->setText("Új Tag");
                    n.txtPassword->setText("titok");
                    n.cmdMentes->click();
                    EXPECT_EQ(n.finished(), !c.taken);
                    if (!n.finished())
                        n.reject();
                    return n.result();
                });
                w->cmdUj->click();
            } else {
                choose("anna");
                w->txtID->setText(c.name);
                w->cmdMentes->click();
            }
            ASSERT_FALSE(ui.messages().empty());
            const auto said = ui.messages()[0];
            if (c.taken) {
                EXPECT_EQ(said.text, staff::takenLoginText(c.name));
                EXPECT_EQ(said.title, QStringLiteral("HIBA"));
                EXPECT_EQ(said.icon, ui::Icon::Exclamation);
                EXPECT_EQ(*conn().scalar("select count(*) from users").toInt64(), rows);
                EXPECT_EQ(stored(2, "login_id"), "anna");
            } else {
                EXPECT_EQ(said.text, QStringLiteral("Az alkalmazott adatai elmentve"));
                const Cell n = conn().scalar("select count(*) from users where login_id = ?",
                                             {Cell(c.name.trimmed().toStdString())});
                EXPECT_EQ(*n.toInt64(), 1);
            }
            w->reject();
        }
    }
}

// A password is stored as the digest of its Windows-1250 bytes; a character outside that
// code page would be hashed as "?", so that "ЖЖЖЖ", "ДДДД" and "????" would share a digest.
TEST_F(StaffTest, APasswordOutsideWindows1250IsRefusedInBothWindows) {
    const QString bad = QStringLiteral("jelszóЖ");
    logIn(1, 5);
    auto w = alkalmazott_kezeles::create();
    ASSERT_NE(w, nullptr);
    choose("anna");
    w->txtPassword->setText(bad);
    w->cmdMentes->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, cmd5::passwordRefusal(bad));
    EXPECT_TRUE(ui.messages()[0].text.contains(QStringLiteral("Ж")));
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("HIBA"));
    EXPECT_EQ(stored(2, "password_hash"), cmd5::digest("anna1"));
    EXPECT_FALSE(users().hasPending());

    ui.clear();
    bool finished = true;
    ui.onModal([&](QDialog &d) {
        auto &n = static_cast<alkalmazott_felvetel &>(d);
        n.txtID->setText("orosz");
        n.txtName->setText("Orosz Olga");
        n.txtPassword->setText(QStringLiteral("ДДДД"));
        n.cmdMentes->click();
        finished = n.finished();
        n.reject();
        return n.result();
    });
    w->cmdUj->click();
    EXPECT_FALSE(finished);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages()[0].text, cmd5::passwordRefusal(QStringLiteral("ДДДД")));
    EXPECT_EQ(*conn().scalar("select count(*) from users where login_id = 'orosz'").toInt64(), 0);
}

// "Új" through the real modal run: the window hides for the dialog and comes back, still
// running, with the toolbar still off, whether the dialog saved or was cancelled.
TEST_F(StaffTest, TheWindowComesBackAfterTheNewMemberDialog) {
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "cancelled");
        conn().execute("delete from users where login_id = 'uj.tag'");
        conn().execute("update users set full_name = 'Nagy Péter' where user_id = 3");
        ui.clear();
        toolbar.clear();
        logIn(1, 5);
        auto w = alkalmazott_kezeles::create();
        ASSERT_NE(w, nullptr);
        alkalmazott_kezeles *win = w.get();
        bool hiddenDuringDialog = false;
        bool runningAfter = false;
        bool visibleAfter = false;
        bool toolbarOffAfter = false;
        QString chosenAfter, nameAfter;
        ui.onModal([&](QDialog &d) {
            if (&d == win) {
                // The staff window's own run: choose "peter", press "Új", look, then close.
                QTimer::singleShot(0, &d, [&] {
                    choose("peter");
                    win->cmdUj->click();
                    QTimer::singleShot(0, win, [&] {
                        runningAfter = !win->finished();
                        visibleAfter = win->isVisible();
                        toolbarOffAfter = !tbar()->buttons_enabled();
                        chosenAfter = win->txtID->text();
                        nameAfter = win->txtName->text();
                        win->reject();
                    });
                });
                return d.exec();
            }
            auto &n = static_cast<alkalmazott_felvetel &>(d);
            hiddenDuringDialog = !win->isVisible();
            // Another workstation changes a member while the dialog is open.
            conn().execute("update users set full_name = 'Nagy Péter Pál' where user_id = 3");
            n.txtID->setText("uj.tag");
            n.txtName->setText("Új Tag");
            n.txtPassword->setText("titok");
            if (save)
                n.cmdMentes->click();
            else
                n.reject();
            return n.result();
        });
        Screen::run(std::move(w));
        EXPECT_TRUE(hiddenDuringDialog);
        EXPECT_TRUE(runningAfter);
        EXPECT_TRUE(visibleAfter);
        EXPECT_TRUE(toolbarOffAfter);
        EXPECT_EQ(chosenAfter, "peter");  // the remembered position
        EXPECT_EQ(nameAfter, QStringLiteral("Nagy Péter Pál"));  // the list read again
        EXPECT_EQ(toolbar.last(), "enable");
        EXPECT_EQ(*conn().scalar("select count(*) from users where login_id = 'uj.tag'").toInt64(),
                  save ? 1 : 0);
    }
}

} // namespace
