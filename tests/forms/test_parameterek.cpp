// The game parameters screen on the embedded default: the seven grids with their loads,
// captions and hidden columns, the rights by level, the password columns, one-row writes,
// the service calls and the closing order.
#include "common/widgets.h"
#include "gamefixture.h"
#include "menucommand.h"

#include "controls/mycontrols.h"
#include "controls/mytoolbar.h"
#include "forms/parameterek.h"
#include "platform/ado/procedures.h"
#include "platform/cursor/cursormodel.h"

#include <QHeaderView>
#include <QRegularExpression>

using namespace tez;
using gametest::GameScreenTest;

namespace {

TEZ_TEST_QAPPLICATION("test_parameterek");

// The order is part of what is tested: entry i is matched with labels[i] and grids()[i] in the
// first test, and the closing test requires the cursors to close in exactly this sequence.
// Reordering the list breaks both.
const char *const kCursors[7] = {"cTITEMGRADECHART", "cTLEVELCHART", "cTGROUP", "cTIPADDR",
                                 "cTMACHINE", "cTMANAGER", "cTBATTLETIMECHART"};

// Three column numberings meet in these helpers: the cursor's own columns, the grid's columns with
// hidden ones counted, and the model's columns as Qt sees them. A test has to convert with
// modelColumnOf before it builds a QModelIndex, because a hidden column shifts the Qt numbers.
class Parameterek : public GameScreenTest {
protected:
    ado::Connection &tool() { return *globals().poconn; }

    // Records the service procedures' calls; `fail` makes them fail as a server would.
    void recordServices(bool fail = false) {
        // Both names share one handler body. name and fail are captured by value because the
        // handler runs long after this function has returned, when a button is pressed.
        for (const char *name : {"StartServices", "StopServices"})
            tool().procedures().add(name, [this, name, fail](ado::ProcedureCall &) {
                // Recorded before the throw, so a failing case still proves that the procedure was
                // reached: "start fails" expects StartServices in calls although the call ended in
                // an error.
                calls << QString::fromLatin1(name);
                if (fail) throw std::runtime_error("A szolgáltatás nem indult el.");
            });
    }
    static cursor::CursorModel *model(mygrid *g) { return g->cursorModel(); }
    // The grid column of a cursor column's name.
    static int column(mygrid *g, const char *name) {
        // The result is the cursor's index. The tests also pass it where a grid column is
        // expected, which fits only grids whose columns follow the cursor's order.
        return model(g)->cursor()->columnIndex(name);
    }
    static bool editable(mygrid *g, int gridColumn) {
        cursor::CursorModel *m = model(g);
        // A negative number means that the column has no place in the model, and it counts as not
        // editable. The flags are asked of row 0 alone, so the grid needs a row and editability
        // must not differ between rows for the answer to hold for the column.
        const int qt = m->modelColumnOf(gridColumn);
        return qt >= 0 && (m->flags(m->index(0, qt)) & Qt::ItemIsEditable);
    }
    // Hidden columns are skipped, so true means that a member can really reach a cell to edit.
    static bool anyEditable(mygrid *g) {
        for (int c = 0; c < model(g)->gridColumnCount(); ++c)
            if (!model(g)->isHidden(c) && editable(g, c)) return true;
        return false;
    }

    // Filled by the handlers from recordServices. It lives in the fixture, so a test that runs
    // several cases has to clear it between them.
    QStringList calls;
};

TEST_F(Parameterek, SevenGridsLoadedWithTheirWhereTextsCaptionsAndHiddenColumns) {
    logIn(5);
    auto s = parameterek::create(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Játék paramétereinek beállítása"));
    const char *labels[7] = {"Fejlesztési esélyek", "Fejlődés", "TGroup", "TIPAddr",
                             "TMachine", "TManager", "TBattleTimeChart"};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(kCursors[i]);
        EXPECT_EQ(s->labels[i]->text(), QString::fromUtf8(labels[i]));
        // Checked before the comparison below, since a missing cursor and a grid without one would
        // both be null and compare equal.
        ASSERT_NE(cursor(kCursors[i]), nullptr);
        EXPECT_EQ(model(s->grids()[i])->cursor(), cursor(kCursors[i]));
    }
    EXPECT_EQ(s->cmdStart->text(), QStringLiteral("Szolgáltatások indítása"));
    EXPECT_EQ(s->cmdStop->text(), QStringLiteral("Szolgáltatások leállítása"));
    EXPECT_EQ(s->cmdBezaras->text(), QStringLiteral("Bezárás"));

    // The rows the WHERE texts leave out do not show; the others all do.
    struct Load {
        const char *cursor;
        bool global;        // TGlobal, else TGame
        const char *shown;  // the rows the grid shows
        const char *left;   // rows of the demo that the WHERE text leaves out, or none
    };
    // The expected counts come from the database directly, not from the cursor under test. For
    // cTLEVELCHART the grid must hold as many rows as have bLevel <= 99, while at least one row
    // above 99 must exist in the table.
    const Load loads[] = {
        {"cTITEMGRADECHART", false, "SELECT COUNT(*) FROM TITEMGRADECHART", nullptr},
        {"cTLEVELCHART", false, "SELECT COUNT(*) FROM TLEVELCHART WHERE bLevel <= 99",
         "SELECT COUNT(*) FROM TLEVELCHART WHERE bLevel > 99"},
        {"cTGROUP", true, "SELECT COUNT(*) FROM TGROUP WHERE bGroupID <> 0",
         "SELECT COUNT(*) FROM TGROUP WHERE bGroupID = 0"},
        {"cTIPADDR", true, "SELECT COUNT(*) FROM TIPADDR WHERE bActive = 1",
         "SELECT COUNT(*) FROM TIPADDR WHERE bActive <> 1"},
        {"cTMACHINE", true, "SELECT COUNT(*) FROM TMACHINE WHERE bMachineID > 0",
         "SELECT COUNT(*) FROM TMACHINE WHERE bMachineID <= 0"},
        {"cTMANAGER", true, "SELECT COUNT(*) FROM TMANAGER", nullptr},
        {"cTBATTLETIMECHART", false, "SELECT COUNT(*) FROM TBATTLETIMECHART", nullptr},
    };
    for (const Load &l : loads) {
        SCOPED_TRACE(l.cursor);
        ado::Connection &db = l.global ? tglobal() : tgame();
        EXPECT_EQ(cursor(l.cursor)->count(), count(db, l.shown));
        // A filter is proved only by rows that it drops. If the demo data had none, a load without
        // its WHERE text would give the same count and pass unnoticed.
        if (l.left) {
            EXPECT_GT(count(db, l.left), 0);
        }
    }
    // An equal count could still come from the wrong rows, so the first column of each loaded row
    // is held against the limit of 99 too.
    for (int r = 0; r < cursor("cTLEVELCHART")->count(); ++r)
        EXPECT_LE(cursor("cTLEVELCHART")->value(cursor("cTLEVELCHART")->recordAt(r), 0).toInt64(), 99);

    // The two charts: "Szint" and one more column.
    cursor::CursorModel *grade = model(s->gFejlesztes);
    // columnCount counts what shows, so 2 goes together with bGrade and dwMoney being hidden
    // below.
    EXPECT_EQ(grade->columnCount(), 2);
    EXPECT_EQ(grade->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Szint"));
    EXPECT_EQ(grade->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Esély (%)"));
    EXPECT_TRUE(grade->isHidden(column(s->gFejlesztes, "bGrade")));
    EXPECT_TRUE(grade->isHidden(column(s->gFejlesztes, "dwMoney")));
    cursor::CursorModel *level = model(s->gFejlodes);
    EXPECT_EQ(level->columnCount(), 2);
    EXPECT_EQ(level->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Szint"));
    EXPECT_EQ(level->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Tapasztalat"));
    // Follows the second visible column back through its grid column to the cursor column it is
    // bound to. A right caption over the wrong data would fail here.
    EXPECT_EQ(level->boundColumn(level->gridColumnAt(1)), column(s->gFejlodes, "dwEXP"));
    EXPECT_GE(s->gFejlodes->horizontalHeader()->sectionSize(1), 64);

    // The other five: every column, headed by its name.
    for (mygrid *g : {s->gTGroup, s->gIPAddr, s->gMachine, s->gManager, s->gBattle}) {
        SCOPED_TRACE(g->objectName().toStdString());
        cursor::CursorModel *m = model(g);
        // With nothing hidden, model and cursor numbers coincide, and the loop can use one c for
        // both; a mismatch has to stop the test before that. This holds because the member is at
        // level 5: below level 4 szPasswd is hidden in two of these grids.
        ASSERT_EQ(m->columnCount(), m->cursor()->columnCount());
        for (int c = 0; c < m->columnCount(); ++c)
            EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString().toStdString(),
                      m->cursor()->column(c).name);
    }
}

TEST_F(Parameterek, RightsByLevel) {
    struct Case {
        int level;
        bool passwordsShown;   // else hidden
        bool firstSixEditable;
    };
    // The levels sit on both sides of two thresholds. From 3 to 4 the masked passwords appear, and
    // from 4 to 5 the first six grids open for editing; 1 and 10 check that nothing else changes
    // further out.
    const Case cases[] = {
        {1, false, false}, {3, false, false}, {4, true, false}, {5, true, true}, {10, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        logIn(c.level);
        auto s = parameterek::create(nullptr);
        ASSERT_NE(s, nullptr);
        const std::array<mygrid *, 7> gs = s->grids();
        // Stops at 6 because the last grid, gBattle, follows a different rule and is checked on
        // its own below.
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(gs[i]->objectName().toStdString());
            // The model's cell flags and the grid's own read-only state are separate settings, and
            // both have to agree with the level.
            EXPECT_EQ(anyEditable(gs[i]), c.firstSixEditable);
            EXPECT_EQ(gs[i]->isReadOnly(), !c.firstSixEditable);
        }
        // The battle times at every level, every column.
        for (int col = 0; col < model(s->gBattle)->gridColumnCount(); ++col)
            EXPECT_TRUE(editable(s->gBattle, col)) << col;
        // "Szint" never.
        EXPECT_FALSE(editable(s->gFejlesztes, 0));
        EXPECT_FALSE(editable(s->gFejlodes, 0));
        if (c.firstSixEditable) {
            EXPECT_TRUE(editable(s->gFejlesztes, column(s->gFejlesztes, "bProb")));
            EXPECT_TRUE(editable(s->gFejlodes, column(s->gFejlodes, "dwEXP")));
        }
        // The password columns.
        const std::pair<mygrid *, int> passwords[] = {{s->gTGroup, 5}, {s->gManager, 1}};
        for (auto [g, col] : passwords) {
            // The positions 5 and 1 are fixed numbers, so the name is confirmed first; after a
            // change in the column order the checks below would otherwise test some other column.
            ASSERT_EQ(model(g)->cursor()->column(col).name, "szPasswd");
            EXPECT_EQ(model(g)->isHidden(col), !c.passwordsShown);
            EXPECT_EQ(model(g)->hasPasswordMask(col), c.passwordsShown);
            if (c.passwordsShown) {
                const QModelIndex cell = model(g)->index(0, model(g)->modelColumnOf(col));
                const std::string stored = model(g)->cursor()->value(model(g)->cursor()->recordAt(0), col).toString();
                EXPECT_NE(model(g)->data(cell).toString().toStdString(), stored);
                // Being different is not enough, as a mask that merely added characters around the
                // password would still show it. contains is true for an empty string, so the first
                // row must have a stored password for this check to work.
                EXPECT_FALSE(model(g)->data(cell).toString().contains(QString::fromStdString(stored)));
            }
        }
        // Destroyed by hand so that the cursor check sees the state after closing, and so that the
        // next level's screen starts with no cursor left from this one.
        s.reset();
        EXPECT_TRUE(openCursors().empty());
    }
}

TEST_F(Parameterek, ALevelFiveMemberReplacesAPasswordByTypingIt) {
    logIn(5);
    auto s = parameterek::create(nullptr);
    ASSERT_NE(s, nullptr);
    cursor::CursorModel *m = model(s->gManager);
    tez::cursor::Cursor *c = m->cursor();
    c->goTop();
    // Both values are taken before any edit: id finds the row again in the table, and old is what
    // the row must still hold after the empty edit.
    const Cell id = c->field("szID");
    const Cell old = c->field("szPasswd");
    const QModelIndex cell = m->index(0, m->modelColumnOf(1));

    // An empty edit changes nothing.
    m->setData(cell, QString());
    // Leaving the row is what writes a pending edit. goTop then returns to the same row for the
    // second edit.
    c->skip(1);
    c->goTop();
    EXPECT_EQ(count(tglobal(), "SELECT COUNT(*) FROM TMANAGER WHERE szID = ? AND szPasswd = ?",
                    {id, old}),
              1);
    // A typed value replaces the stored one when the row is left.
    ASSERT_TRUE(m->setData(cell, QStringLiteral("uj.jelszo.5")));
    c->skip(1);
    EXPECT_EQ(count(tglobal(), "SELECT COUNT(*) FROM TMANAGER WHERE szID = ? AND szPasswd = ?",
                    {id, Cell("uj.jelszo.5")}),
              1);
    EXPECT_TRUE(port.messages().empty());
}

TEST_F(Parameterek, ChangingOneAddressOfAMachineLeavesItsOtherAddresses) {
    // Machine 1 with two active addresses.
    tglobal().execute(
        "INSERT INTO TIPADDR (bMachineID, szIPAddr, szPriAddr, bActive) VALUES (1, '192.168.10.99', "
        "'10.0.0.99', 1)");
    // The extra address is already in the table at this point, because the grid loads its rows
    // when the screen is created.
    logIn(5);
    auto s = parameterek::create(nullptr);
    ASSERT_NE(s, nullptr);
    cursor::CursorModel *m = model(s->gIPAddr);
    tez::cursor::Cursor *c = m->cursor();
    c->goTop();
    // The edit below goes to the top row, so the test makes sense only if that row belongs to
    // machine 1.
    ASSERT_EQ(c->field("bMachineID").toInt64(), 1);
    const Cell before = c->field("szIPAddr");
    m->setData(m->index(0, 1), QStringLiteral("192.168.10.200"));
    c->skip(1);
    // Exactly one row may take the new address. A write that found its row by bMachineID alone
    // would change all three rows of machine 1, and this count would be 3.
    EXPECT_EQ(count(tglobal(), "SELECT COUNT(*) FROM TIPADDR WHERE szIPAddr = '192.168.10.200'"), 1);
    EXPECT_EQ(count(tglobal(), "SELECT COUNT(*) FROM TIPADDR WHERE szIPAddr = ?", {before}), 0);
    // The machine's other rows, active or not, as they were.
    EXPECT_EQ(count(tglobal(), "SELECT COUNT(*) FROM TIPADDR WHERE bMachineID = 1"), 3);
    EXPECT_EQ(count(tglobal(), "SELECT COUNT(*) FROM TIPADDR WHERE szIPAddr IN "
                               "('192.168.10.99', '192.168.10.111')"),
              2);
}

TEST_F(Parameterek, ALevelThreeMemberChangesTheBattleTimes) {
    logIn(3);
    auto s = parameterek::create(nullptr);
    ASSERT_NE(s, nullptr);
    cursor::CursorModel *m = model(s->gBattle);
    tez::cursor::Cursor *c = m->cursor();
    c->goTop();
    // Read now, since c belongs to the screen's grid and must not be used after s.reset().
    const Cell type = c->field("bType");
    ASSERT_TRUE(m->setData(m->index(0, 1), 4321));
    s.reset();  // closing writes the row still pending
    // The helper reads a single number here: the query selects dwBattleDur itself, so the result
    // is the stored duration and not a number of rows.
    EXPECT_EQ(count(tgame(), "SELECT dwBattleDur FROM TBATTLETIMECHART WHERE bType = ?", {type}), 4321);
}

TEST_F(Parameterek, ServiceCalls) {
    struct Case {
        const char *what;
        bool start;
        ui::Answer answer;
        bool fails;
        QStringList calls;
        const char *done;  // the completion message, or none
    };
    // Each button is tried with Yes, with No and with a failing procedure. Failure is not combined
    // with No, because the procedure is then never reached.
    const Case cases[] = {
        {"start, yes", true, ui::Answer::Yes, false, {"StartServices"},
         "A szolgáltatások indítása megtörtént."},
        {"stop, yes", false, ui::Answer::Yes, false, {"StopServices"},
         "A szolgáltatások leállítása megtörtént."},
        {"start, no", true, ui::Answer::No, false, {}, nullptr},
        {"stop, no", false, ui::Answer::No, false, {}, nullptr},
        {"start fails", true, ui::Answer::Yes, true, {"StartServices"}, nullptr},
        {"stop fails", false, ui::Answer::Yes, true, {"StopServices"}, nullptr},
    };
    logIn(1);  // the buttons have no rights test of their own
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        // Registered again for each case because fail changes. The cases rely on the newest
        // registration taking the place of the earlier one.
        recordServices(c.fails);
        auto s = parameterek::create(nullptr);
        ASSERT_NE(s, nullptr);
        // Cleared after the screen is created, so that said[0] is the confirmation question. The
        // answer has to be set before the click, since question, call and messages all happen
        // inside click().
        port.clear();
        port.answer(c.answer);
        (c.start ? s->cmdStart : s->cmdStop)->click();
        EXPECT_EQ(calls, c.calls);

        const auto said = port.said();
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0].text, c.start ? QStringLiteral("Biztos el akarod indítani a szolgáltatásokat?")
                                        : QStringLiteral("Biztos le akarod állítani a szolgáltatásokat?"));
        EXPECT_EQ(said[0].icon, ui::Icon::Question);
        EXPECT_EQ(said[0].buttons, ui::Buttons::YesNo);
        EXPECT_EQ(said[0].title, QString());
        if (c.answer != ui::Answer::Yes) {
            EXPECT_EQ(said.size(), 1u);
            continue;
        }
        // The notice before the call, naming its latest end; removed after it.
        ASSERT_GE(said.size(), 3u);
        // The question and the notice have fixed places, 0 and 1. What follows depends on the
        // outcome, so it is sorted from index 2 on instead of being read by position.
        EXPECT_EQ(said[1].kind, ui::ScriptedPort::Said::Kind::Wait);
        const QRegularExpression notice(
            QStringLiteral("^A szolgáltatások %1 folyamatban \\(max 5 perc: "
                           "\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}\\)\\.\\.\\.$")
                .arg(c.start ? QStringLiteral("indítása") : QStringLiteral("leállítása")));
        // Anchored at both ends, the pattern fixes the whole sentence but only the shape of the
        // time; the moment itself is checked in the next test.
        EXPECT_TRUE(notice.match(said[1].text).hasMatch()) << said[1].text.toStdString();
        EXPECT_TRUE(port.waitText().isEmpty());
        // After the notice: the routine's error when the call failed (it says so from inside
        // the call), the notice removed, then the completion only when the call ran.
        QStringList during, afterwards;
        bool cleared = false;
        // ClearWait is the dividing line: a message before it goes to during, one after it to
        // afterwards. A successful start therefore leaves during empty and puts one entry in
        // afterwards.
        for (std::size_t i = 2; i < said.size(); ++i) {
            if (said[i].kind == ui::ScriptedPort::Said::Kind::ClearWait) cleared = true;
            else if (said[i].kind == ui::ScriptedPort::Said::Kind::Message)
                (cleared ? afterwards : during) << said[i].title + QLatin1Char('|') + said[i].text;
        }
        EXPECT_TRUE(cleared);
        if (c.fails) {
            ASSERT_EQ(during.size(), 1);
            // Title and text were joined with a bar, so one comparison covers the title and the
            // start of the text. startsWith compares literally: the question marks are expected as
            // question marks.
            EXPECT_TRUE(during[0].startsWith(QStringLiteral("execute_sql_command HIBA|Hiba t?rt?nt!")));
            EXPECT_TRUE(during[0].contains(QStringLiteral("A szolgáltatás nem indult el.")));
            EXPECT_TRUE(afterwards.isEmpty());
        } else {
            EXPECT_TRUE(during.isEmpty());
            // The completion message has no title, so its joined form begins with the bar.
            EXPECT_EQ(afterwards, QStringList{QLatin1Char('|') + QString::fromUtf8(c.done)});
            EXPECT_EQ(port.messages().back().icon, ui::Icon::Information);
        }
    }
}

TEST_F(Parameterek, TheNoticeNamesTheMomentThreeHundredSecondsAfterThePress) {
    recordServices();
    logIn(5);
    auto s = parameterek::create(nullptr);
    ASSERT_NE(s, nullptr);
    port.answer(ui::Answer::Yes);
    // The notice shows minutes only, and a minute can turn during the click. Pressed at 10:02:59
    // with the clock read at 10:03:00, it names 10:08; before gives 10:07 and after gives 10:08,
    // so either is accepted.
    const QDateTime before = QDateTime::currentDateTime().addSecs(300);
    s->cmdStart->click();
    const QDateTime after = QDateTime::currentDateTime().addSecs(300);
    // Stays empty if no notice appears, and the check below then fails.
    QString shown;
    for (const auto &x : port.said())
        if (x.kind == ui::ScriptedPort::Said::Kind::Wait) shown = x.text;
    const QString fmt = QStringLiteral("yyyy.MM.dd hh:mm");
    EXPECT_TRUE(shown.contains(before.toString(fmt)) || shown.contains(after.toString(fmt)))
        << shown.toStdString();
}

TEST_F(Parameterek, ClosingClosesTheSevenCursorsInOrder) {
    logIn(5);
    auto s = parameterek::create(nullptr);
    ASSERT_NE(s, nullptr);
    QStringList closed;
    // Connected once the screen is open, because the cursors do not exist earlier. name is
    // captured by value, since the loop variable is gone when the signal arrives.
    for (const char *name : kCursors)
        QObject::connect(cursor(name), &tez::cursor::Cursor::closing, [&closed, name] {
            closed << QString::fromLatin1(name);
        });
    // s still holds the screen here, so the checks below see what the click closed and not what
    // the destructor would have closed.
    s->cmdBezaras->click();
    QStringList expected;
    for (const char *name : kCursors) expected << QString::fromLatin1(name);
    EXPECT_EQ(closed, expected);
    EXPECT_TRUE(openCursors().empty());
    EXPECT_TRUE(tbar()->buttons_enabled());
    // One flag is sampled from each of the two table objects: their own record of what is open
    // must agree with the cursors being gone.
    EXPECT_FALSE(globals().catgame_tables->tlevelchart_opened());
    EXPECT_FALSE(globals().catglobal_tables->tipaddr_opened());
}

TEST_F(Parameterek, TheStoredMenuCommandOpensAndClosesIt) {
    logIn(3);
    // Runs while the dialog is up. A live cTGROUP cursor shows that the command really opened this
    // screen and its data.
    const auto inside = [&](QDialog &) { EXPECT_NE(cursor("cTGROUP"), nullptr); };
    EXPECT_EQ(gametest::runMenuCommandOf(port, "parameterek", inside), QStringLiteral("parameterek"));
    EXPECT_TRUE(openCursors().empty());
    EXPECT_TRUE(errors.empty());
}

} // namespace
