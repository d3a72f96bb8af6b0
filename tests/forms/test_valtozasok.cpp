/*
 * Drives the program versions screen against tables that SetUp fills before each test with two
 * users, two versions and three workstation logins. A test first logs in at some level and then
 * creates the screen, because creation decides by that level whether to open at all and which
 * controls to show. It then works the widgets, moves the shared cversions cursor found in the
 * registry, or changes the tables directly. Results are read back from the screen's login list or
 * by SQL, which tells what is merely buffered from what has been written.
 */
#include "fixture.h"

#include "forms/valtozasok.h"
#include "platform/cursor/cursor.h"

#include <QDate>
#include <QPlainTextEdit>

using namespace tez;
using namespace staff_test;

namespace {

// Makes the date value the tables are filled with, to the minute, so tests can place a record at
// either end of a calendar day.
Cell at(const QDate &day, int hour, int minute) {
    return Cell(DateTime::fromParts(day.year(), day.month(), day.day(), hour, minute));
}

class VersionsTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        addUser(1, "kata", 2, "k", "Kovács Kata");
        addUser(2, "bela", 2, "b", "Szabó Béla");
        addVersion("1.0.9", "A kilences", false);
        // The version added last comes before "1.0.9" when compared as text, since the fifth
        // character '1' is less than '9'. The ordering test depends on this pair.
        addVersion("1.0.10", "A tizes", true);
        const QDate today = QDate::currentDate();
        addLogin("GEP-A # kata", "1.0.9", 1, at(today, 8, 0), true);
        addLogin("GEP-B # bela", "1.0.10", 2, at(today, 9, 30), true);
        // Version 1.0.8 has no row in the versions table, yet this workstation must still be
        // listed. It is also the only inactive login, so it is the one that goes when just the
        // active ones are shown.
        addLogin("GEP-C # bela", "1.0.8", 2, at(today.addDays(-2), 10, 0), false);
    }
    void addVersion(const char *build, const char *description, bool critical) {
        conn().execute("insert into versions (build, actual_date, description, critical) values "
                       "(?, ?, ?, ?)",
                       {Cell(build), at(QDate::currentDate(), 12, 0), Cell(description),
                        Cell(critical)});
    }
    void addLogin(const char *station, const char *version, int user, const Cell &when,
                  bool active) {
        conn().execute("insert into login_to (gep_nev, verzio, alk_kod, alk_jog, datum, aktiv) "
                       "values (?, ?, ?, 2, ?, ?)",
                       {Cell(station), Cell(version), Cell(std::int32_t(user)), when, Cell(active)});
    }
    // Takes a position in the list as displayed, not a record number, and returns every column as
    // text.
    static QStringList row(const valtozasok &w, int position) {
        const cursor::Cursor &c = w.loginList();
        QStringList out;
        for (int i = 0; i < c.columnCount(); ++i)
            out << QString::fromStdString(c.value(c.recordAt(position), i).toString());
        return out;
    }
    // Starts at 1 because position 0 holds the heading row.
    static QStringList stations(const valtozasok &w) {
        QStringList out;
        for (int p = 1; p < w.loginList().count(); ++p)
            out << row(w, p)[0];
        return out;
    }
    // The column name is joined into the statement because SQL cannot bind an identifier; the
    // build is bound. Reading the table rather than the cursor shows only what was really written.
    QString storedVersion(const char *build, const char *column) {
        return QString::fromStdString(
            conn().scalar(std::string("select ") + column + " from versions where build = ?",
                          {Cell(build)})
                .toString());
    }
};

TEST_F(VersionsTest, LevelOneIsRefusedWithoutAMessage) {
    logIn(1, 1);
    EXPECT_EQ(valtozasok::create(), nullptr);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_FALSE(cursor::registry().isOpen("cversions"));
    // The refused screen had already disabled the toolbar, so it must enable it again on its way
    // out, and leave no cursor open.
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
    EXPECT_FALSE(tbar()->isHidden());
}

TEST_F(VersionsTest, TheEditingControlsFromLevelTen) {
    for (int level : {2, 5, 9, 10, 99}) {
        SCOPED_TRACE(level);
        logIn(1, level);
        auto w = valtozasok::create();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Program verziók"));
        // Asks isHidden and not isVisible: the window is not shown in this test, so isVisible
        // would be false for every control on it.
        EXPECT_EQ(!w->cmdMentes->isHidden(), level >= 10);
        EXPECT_EQ(!w->Mycheckbox1->isHidden(), level >= 10);
        EXPECT_FALSE(w->Edit1->isReadOnly());
        EXPECT_FALSE(w->cmdLoginInfoTorlese->isHidden());
        // The last version is chosen and shown.
        EXPECT_EQ(w->Edit1->toPlainText(), "A tizes");
        EXPECT_TRUE(w->Mycheckbox1->isChecked());
        // The toolbar is hidden while the screen is open.
        EXPECT_TRUE(tbar()->isHidden());
        // Closing gives back the toolbar and the cversions cursor, both of which the next level's
        // screen takes again.
        w->reject();
        EXPECT_FALSE(tbar()->isHidden());
        EXPECT_TRUE(tbar()->buttons_enabled());
        EXPECT_FALSE(cursor::registry().isOpen("cversions"));
    }
}

TEST_F(VersionsTest, TheWorkstationsWithAHeadingRowOrderedByTheVersionAsText) {
    logIn(1, 2);
    auto w = valtozasok::create();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(row(*w, 0), QStringList({"gep_nev", "verzio", "full_name", "datum", "aktiv", ""}));
    // As text, 1.0.10 < 1.0.8 < 1.0.9, which gives B, C, A. Ordering by version number would give
    // C, A, B.
    EXPECT_EQ(stations(*w), QStringList({"GEP-B # bela", "GEP-C # bela", "GEP-A # kata"}));
    const QStringList b = row(*w, 1);
    EXPECT_EQ(b[1], "1.0.10");
    EXPECT_EQ(b[2], QStringLiteral("Szabó Béla"));
    EXPECT_EQ(b[3], QDate::currentDate().toString("yyyy.MM.dd") + " 09:30");
    EXPECT_EQ(b[4], "I");
    EXPECT_EQ(row(*w, 2)[4], "H");
    w->chkCsakazAktivak->setChecked(true);
    // The heading row has to survive the narrowing to active logins; only the inactive GEP-C drops
    // out.
    EXPECT_EQ(row(*w, 0)[0], "gep_nev");
    EXPECT_EQ(stations(*w), QStringList({"GEP-B # bela", "GEP-A # kata"}));
    w->chkCsakazAktivak->setChecked(false);
    EXPECT_EQ(stations(*w).size(), 3);
}

// On the embedded default's SQLite database: older than 30 days by calendar day, as the
// server's datediff(dd, ...) counts, whatever the time of day.
TEST_F(VersionsTest, TheOldWorkstationRecordsGoByCalendarDay) {
    // Removes the logins from SetUp, so that the five records below are all there is.
    conn().execute("delete from login_to");
    const QDate today = QDate::currentDate();
    addLogin("HARMINCEGY-KESO", "1.0.0", 1, at(today.addDays(-31), 23, 59), false);
    addLogin("HARMINCEGY-KORAI", "1.0.0", 1, at(today.addDays(-31), 0, 1), false);
    // Run at 10:00, this record is 30 days and 10 hours old and still stays, because only the 30
    // calendar days count. The one from 23:59 the day before goes, although it is just minutes
    // older.
    addLogin("HARMINC-KORAI", "1.0.0", 1, at(today.addDays(-30), 0, 0), false);
    addLogin("HARMINC-KESO", "1.0.0", 1, at(today.addDays(-30), 23, 59), false);
    addLogin("MAI", "1.0.0", 1, at(today, 0, 0), true);
    logIn(1, 2);
    auto w = valtozasok::create();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(stations(*w).size(), 5);
    w->cmdLoginInfoTorlese->click();
    EXPECT_TRUE(ui.messages().empty());
    const ado::Recordset left = conn().query("select gep_nev from login_to order by gep_nev");
    QStringList kept;
    for (std::size_t r = 0; r < left.rowCount(); ++r)
        kept << QString::fromStdString(left.at(r, 0).toString());
    EXPECT_EQ(kept, QStringList({"HARMINC-KESO", "HARMINC-KORAI", "MAI"}));
    // The list shows what the view holds now.
    EXPECT_EQ(stations(*w).size(), 3);
}

TEST_F(VersionsTest, AFailedDeletionShowsTheRoutinesMessageAndFillsTheListAgain) {
    logIn(1, 2);
    auto w = valtozasok::create();
    ASSERT_NE(w, nullptr);
    // The trigger fires once for each row being deleted, so a deletion that matches no row still
    // succeeds. That is why the first click below brings no message.
    conn().execute("create trigger no_delete before delete on login_to begin "
                   "select raise(abort, 'tilos'); end");
    addLogin("UJ-GEP", "2.0.0", 1, at(QDate::currentDate(), 1, 0), true);
    w->cmdLoginInfoTorlese->click();
    ASSERT_EQ(ui.messages().size(), 0u);  // nothing old enough: no row to refuse
    // Moves one login 40 days back, so that the next click has a row to delete and runs into the
    // trigger.
    conn().execute("update login_to set datum = ? where gep_nev = 'GEP-C # bela'",
                   {at(QDate::currentDate().addDays(-40), 1, 0)});
    w->cmdLoginInfoTorlese->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, QStringLiteral("execute_sql_command HIBA"));
    // The three logins from SetUp plus UJ-GEP. The abort undoes the statement, so GEP-C is still
    // listed despite its age.
    EXPECT_EQ(stations(*w).size(), 4);
}

TEST_F(VersionsTest, FromLevelTenTheChangedRowIsWrittenWhenAnotherVersionIsChosen) {
    logIn(1, 10);
    auto w = valtozasok::create();
    ASSERT_NE(w, nullptr);
    // The screen's own cursor, so the reference is good only until reject closes it.
    cursor::Cursor &c = *cursor::registry().find("cversions");
    w->Edit1->setPlainText("Új leírás");
    // Saving puts the text into the buffered row and not yet into the table, which still gives "A
    // tizes" below.
    w->cmdMentes->click();
    w->Mycheckbox1->click();  // clears it
    EXPECT_EQ(storedVersion("1.0.10", "description"), "A tizes");
    // Moving the row pointer does two things: the changed row it leaves is written, and the
    // controls take over the version it arrives at.
    c.goTop();  // another version
    EXPECT_EQ(w->Edit1->toPlainText(), "A kilences");
    EXPECT_FALSE(w->Mycheckbox1->isChecked());
    EXPECT_EQ(storedVersion("1.0.10", "description"), QStringLiteral("Új leírás"));
    EXPECT_EQ(storedVersion("1.0.10", "critical"), "0");
    // Below level 10 what is typed is kept nowhere.
    w->reject();
    logIn(1, 9);
    auto v = valtozasok::create();
    v->Edit1->setPlainText("Elveszik");
    // Tries both occasions on which a change could be written, leaving the row and then closing
    // the screen. At level 9 neither may store the text.
    cursor::registry().find("cversions")->goTop();
    v->reject();
    EXPECT_EQ(storedVersion("1.0.10", "description"), QStringLiteral("Új leírás"));
}

TEST_F(VersionsTest, AnEmptyVersionsTableLeavesTheDescriptionEmpty) {
    // The rows go before the screen is created, so it has to open with no version to stand on.
    conn().execute("delete from versions");
    logIn(1, 2);
    auto w = valtozasok::create();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Edit1->toPlainText().isEmpty());
    EXPECT_EQ(w->List1->model()->rowCount(), 0);
}

} // namespace
