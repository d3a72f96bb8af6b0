/*
 * Drives the password dialog through its own boxes and button, then compares the stored digests,
 * the recorded messages and the toolbar calls. The fixture creates two users and logs in as the
 * first, because create() looks up the row of the logged-in member and gives no window without
 * one. From there control runs in a fixed order: the current password has to match before the new
 * ones count, two matching new ones enable the button, and a click writes the digest or reports
 * why it did not.
 */
#include "fixture.h"

#include "forms/jelszo_modositas.h"

#include <QApplication>
#include <QStatusBar>
#include <QTest>

using namespace tez;
using namespace staff_test;

namespace {

class JelszoTest : public ToolTest {
protected:
    // The base set-up has to run first, since the users are added to what it prepares. The second
    // user exists so that a test can show that a password change leaves other rows alone.
    void SetUp() override {
        ToolTest::SetUp();
        addUser(1, "kata", 3, "regi", "Kovács Kata");
        addUser(2, "bela", 2, "masik", "Szabó Béla");
        logIn(1, 3);
    }
    // Types the text into the box one key at a time, recording after each key whether the
    // other check holds.
    template <class F>
    std::vector<bool> typeInto(mytextbox *box, const QString &text, F check) {
        // One entry is added after each key, so the result shows at which keystroke the state
        // flipped and not just that it did in the end.
        std::vector<bool> seen;
        for (QChar ch : text) {
            QTest::keyClicks(box, QString(ch));
            seen.push_back(check());
        }
        return seen;
    }
};

TEST_F(JelszoTest, WithoutARowOfTheLoggedInMemberItDoesNotOpen) {
    logIn(42, 5);
    EXPECT_EQ(jelszo_modositas::create(), nullptr);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_FALSE(usersOpen());
    // Even an opening that fails switches the toolbar off and on again, so the refusal must not
    // leave it disabled.
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
}

TEST_F(JelszoTest, TheNewBoxesOpenAtTheKeystrokeThatCompletesTheCurrentPassword) {
    auto w = jelszo_modositas::create();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Jelszó módosítás"));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->statusBar->currentMessage(), QStringLiteral("Kovács Kata"));
    for (mytextbox *b : {w->txtPassword, w->txtUjJelszo1, w->txtUjJelszo2}) {
        EXPECT_EQ(b->echoMode(), QLineEdit::Password);
        EXPECT_EQ(b->maxLength(), 50);
    }
    EXPECT_FALSE(w->Command1->isEnabled());
    EXPECT_FALSE(w->txtUjJelszo1->isEnabled());
    w->show();
    // The focus check further down needs an active window, because QApplication::focusWidget()
    // reports the focus of the active window.
    QApplication::setActiveWindow(w.get());
    w->txtPassword->setFocus();
    // "regi" with a blank before it: trimmed before the digest.
    const auto open = typeInto(w->txtPassword, " regi", [&] { return w->txtUjJelszo1->isEnabled(); });
    // The five keys give " ", " r", " re", " reg" and " regi". Trimmed, the last one alone equals
    // "regi", hence four times false and then true.
    EXPECT_EQ(open, std::vector<bool>({false, false, false, false, true}));
    EXPECT_TRUE(w->jelszo_rendben());
    EXPECT_TRUE(w->txtUjJelszo2->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w->txtUjJelszo1);
    // Once proven it stays so.
    w->txtPassword->setText(QStringLiteral("rossz"));
    EXPECT_TRUE(w->jelszo_rendben());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(JelszoTest, MentesOnlyForTwoEqualNewPasswordsThatAreNotBlank) {
    struct Case {
        const char *first;
        const char *second;
        bool enabled;
    };
    auto w = jelszo_modositas::create();
    ASSERT_NE(w, nullptr);
    // Before the current password is proven nothing enables it.
    w->txtUjJelszo1->setText("uj");
    w->txtUjJelszo2->setText("uj");
    EXPECT_FALSE(w->Command1->isEnabled());
    w->txtPassword->setText("regi");
    // Trailing blanks are ignored in the comparison but leading ones are not: "abc" matches "abc
    // ", while " abc" does not match "abc". Two equal texts of blanks are still refused.
    for (const Case &c : {Case{"abc", "abd", false}, Case{"abc", "ab", false},
                          Case{"   ", "   ", false}, Case{"", "", false},
                          Case{"abc", "abc", true}, Case{"abc", "abc  ", true},
                          Case{" abc", "abc", false}}) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.second);
        w->txtUjJelszo1->setText(QString::fromLatin1(c.first));
        w->txtUjJelszo2->clear();
        w->txtUjJelszo2->setText(QString::fromLatin1(c.second));
        EXPECT_EQ(w->Command1->isEnabled(), c.enabled);
    }
}

TEST_F(JelszoTest, APaddedNewPasswordIsStoredTrimmedAndTheWindowCloses) {
    auto w = jelszo_modositas::create();
    ASSERT_NE(w, nullptr);
    w->txtPassword->setText("regi");
    w->txtUjJelszo1->setText("  uj jelszo ");
    w->txtUjJelszo2->setText("  uj jelszo ");
    // A click on a disabled button does nothing, so this has to hold before the checks after the
    // click mean anything.
    ASSERT_TRUE(w->Command1->isEnabled());
    w->Command1->click();
    EXPECT_EQ(stored(1, "password_hash"), cmd5::digest("uj jelszo"));
    // The login dialog's comparison takes it with or without the blanks.
    for (const char *typed : {"uj jelszo", "  uj jelszo ", " uj jelszo"})
        EXPECT_TRUE(cmd5::sameDigest(cmd5::digest(typed), stored(1, "password_hash"))) << typed;
    EXPECT_EQ(stored(2, "password_hash"), cmd5::digest("masik"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("A jelszó sikeresen megváltoztatva."));
    EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Information);
    EXPECT_TRUE(ui.messages()[0].title.isEmpty());
    EXPECT_TRUE(w->finished());
    EXPECT_FALSE(usersOpen());
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
}

TEST_F(JelszoTest, ARefusedWriteRevertsTheRowAndTheWindowStaysOpen) {
    refuseChanges("csak olvasható");
    auto w = jelszo_modositas::create();
    ASSERT_NE(w, nullptr);
    w->txtPassword->setText("regi");
    w->txtUjJelszo1->setText("uj");
    w->txtUjJelszo2->setText("uj");
    w->Command1->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("A jelszót nem sikerült tárolni!!!"));
    EXPECT_EQ(ui.messages()[0].icon, ui::Icon::Stop);
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("HIBA"));
    EXPECT_FALSE(w->finished());
    EXPECT_EQ(stored(1, "password_hash"), cmd5::digest("regi"));
    cursor::Cursor *c = cursor::registry().find("cusers");
    ASSERT_NE(c, nullptr);
    // The refused digest must not stay buffered in the row, or the cursor would still differ from
    // the table while the window is open.
    EXPECT_FALSE(c->hasPending());
    w->reject();
    EXPECT_FALSE(usersOpen());
}

// A new password holding a character that Windows-1250 cannot hold would be stored as the
// digest of "?" in its place: it is refused, the digest stays, the window stays open.
TEST_F(JelszoTest, ANewPasswordOutsideWindows1250IsRefusedAndTheDigestStays) {
    struct Case {
        QString password;
        bool refused;
    };
    // The row of plain question marks is the counterpart: its digest is legitimate, so the refusal
    // has to look at the typed characters and not at the converted result.
    for (const Case &c : {Case{QStringLiteral("ЖЖЖЖ"), true}, Case{QStringLiteral("új😀"), true},
                          Case{QStringLiteral("????"), false}}) {
        SCOPED_TRACE(c.password.toStdString());
        ui.clear();
        auto w = jelszo_modositas::create();
        ASSERT_NE(w, nullptr);
        w->txtPassword->setText("regi");
        w->txtUjJelszo1->setText(c.password);
        w->txtUjJelszo2->setText(c.password);
        // The button is enabled for the refused passwords too; the character check comes at the
        // press, not during typing.
        ASSERT_TRUE(w->Command1->isEnabled());
        w->Command1->click();
        ASSERT_EQ(ui.messages().size(), 1u);
        if (c.refused) {
            EXPECT_EQ(ui.messages()[0].text, cmd5::passwordRefusal(c.password));
            EXPECT_EQ(ui.messages()[0].title, QStringLiteral("HIBA"));
            EXPECT_EQ(stored(1, "password_hash"), cmd5::digest("regi"));
            EXPECT_FALSE(w->finished());
        } else {
            EXPECT_EQ(stored(1, "password_hash"), cmd5::digest(c.password));
            // Puts the digest of "regi" back, because each pass proves the current password with
            // that text.
            conn().execute("update users set password_hash = ? where user_id = 1",
                           {Cell(cmd5::digest("regi").toStdString())});
        }
    }
}

} // namespace
