// The monster chart screen on the embedded default: the case-sensitive name search on Enter,
// rights by level, edits written when the row is left, and the chart closed on exit.
#include "common/widgets.h"
#include "gamefixture.h"

#include "classes/screens.h"
#include "forms/szornyek.h"

using namespace tez;
using gametest::GameScreenTest;

namespace {

TEZ_TEST_QAPPLICATION("test_szornyek");

// The search and filter tests expect this count again once every filter is gone, so it has to
// follow the number of monsters in the demo data.
constexpr int kMonsters = 15;  // the demo's chart

class SzornyekTest : public GameScreenTest {
protected:
    // Logs in before creating the screen because the grid's rights follow the level of the
    // logged-in user. The default level 1 gives a read-only chart. The check is not fatal, so a
    // failed create still reaches the caller as a null pointer.
    std::unique_ptr<szornyek> open(int level = 1) {
        logIn(level);
        auto s = szornyek::create();
        EXPECT_TRUE(s);
        return s;
    }
    // Looks the cursor up anew on each call and dereferences it unchecked, so call it only while a
    // screen holds the chart open.
    cursor::Cursor &chart() { return *cursors().find("cTMONSTERCHART"); }
    // Walks positions rather than records: recordAt turns a position into a record, so the names
    // come in the current order and rows hidden by a search are left out.
    QStringList names() {
        cursor::Cursor &c = chart();
        const int col = c.requireColumn("szName");
        QStringList out;
        for (int p = 0; p < c.count(); ++p)
            out << QString::fromStdString(std::string(c.textValue(c.recordAt(p), col)));
        return out;
    }
    // Types into the search box and presses Enter, as the operator does.
    void search(szornyek &s, const QString &text) {
        s.txtKereses->setFocus();
        s.txtKereses->setText(text);
        key(s.txtKereses, Qt::Key_Return);
    }
};

TEST_F(SzornyekTest, TheWholeChartInKeyOrderWithItsCaptionAndPicture) {
    auto s = open();
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Szörnyek"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Szörnyek"));
    EXPECT_EQ(s->Label2->text(), QStringLiteral("Keresés névre:"));
    EXPECT_TRUE(s->hasPicture());
    EXPECT_TRUE(s->filter.isEmpty());
    cursor::Cursor &c = chart();
    EXPECT_EQ(c.count(), kMonsters);
    EXPECT_EQ(c.order(), "id");
    const int id = c.requireColumn("wID");
    // Compares each key with the one before it. The strict less-than rejects a repeated wID as
    // well as a wrong order.
    for (int p = 1; p < c.count(); ++p)
        EXPECT_LT(c.intValue(c.recordAt(p - 1), id), c.intValue(c.recordAt(p), id));
    cursor::CursorModel *m = s->gSzornyek->cursorModel();
    EXPECT_EQ(m->columnCount(), 33);
    for (int col = 0; col < 33; ++col)
        EXPECT_EQ(m->caption(col), QString::fromStdString(c.column(col).name)) << col;
}

TEST_F(SzornyekTest, NameSearchCases) {
    struct Case {
        const char *text;
        QStringList found;
    };
    const Case cases[] = {
        // Case-sensitive: small letters do not find capitals, the name's own capitals do.
        {"sárkány", {QStringLiteral("Ősi vörös sárkány")}},
        {"Sárkány", {QStringLiteral("Sárkányfióka")}},
        {"goblin", {}},
        {"Goblin", {QStringLiteral("Goblin íjász"), QStringLiteral("Goblin sámán")}},
        {"ÁRNYÉK", {}},
        {"Árnyék", {QStringLiteral("Árnyékmágus")}},
        // Blanks around the text do not count.
        {"  Goblin  ", {QStringLiteral("Goblin íjász"), QStringLiteral("Goblin sámán")}},
        // Text in the middle of a name.
        {"halott", {QStringLiteral("Élőhalott lovag")}},
        {"óriás", {QStringLiteral("Jégóriás")}},
        {"Óriás", {QStringLiteral("Óriáspók")}},
        {"xyz", {}},
    };
    auto s = open();
    // The screen has to be shown first, or the isVisible check after each search would fail
    // whatever Enter did.
    s->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        search(*s, QString::fromUtf8(c.text));
        // The stored filter is the trimmed text: "  Goblin  " is kept as "Goblin", so blanks alone
        // count as an empty search.
        EXPECT_EQ(s->filter, QString::fromUtf8(c.text).trimmed());
        EXPECT_EQ(names(), c.found);
        EXPECT_EQ(s->gSzornyek->model()->rowCount(), c.found.size());
        EXPECT_TRUE(s->isVisible()) << "Enter does not close the screen";
    }
    // Enter in an empty box shows every monster again, also after a search that found none.
    for (const char *empty : {"", "   "}) {
        // Each round first empties the chart with a text no name contains, so the full count
        // afterwards can only come from the empty search.
        search(*s, QStringLiteral("xyz"));
        search(*s, QString::fromLatin1(empty));
        EXPECT_TRUE(s->filter.isEmpty());
        EXPECT_EQ(chart().count(), kMonsters);
        EXPECT_FALSE(chart().hasFilter());
    }
}

TEST_F(SzornyekTest, TypingWithoutEnterDoesNotSearch) {
    auto s = open();
    s->show();
    s->txtKereses->setFocus();
    for (QChar ch : QStringLiteral("Goblin")) {
        // The key code is 0 and only the text is filled in, so the box receives the letter without
        // any key the screen could take for Enter.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(s->txtKereses, &press);
    }
    EXPECT_EQ(s->txtKereses->text(), QStringLiteral("Goblin"));
    EXPECT_EQ(chart().count(), kMonsters);
    EXPECT_TRUE(s->filter.isEmpty());
    // This is the keypad's Enter, a different key code from the Key_Return that search() sends.
    // Both have to start the search.
    key(s->txtKereses, Qt::Key_Enter);
    EXPECT_EQ(chart().count(), 2);
}

TEST_F(SzornyekTest, TheSearchReplacesTheGridsColumnConditions) {
    auto s = open();
    // Column 0 is wID. Five of the 15 monsters have a number above 110, and the search must drop
    // this condition rather than combine with it.
    chart().setColumnConditions([](const cursor::Cursor &c, int r) { return c.intValue(r, 0) > 110; });
    EXPECT_EQ(chart().count(), 5);
    search(*s, QStringLiteral("Goblin"));
    EXPECT_FALSE(chart().hasColumnConditions());
    EXPECT_EQ(chart().count(), 2);
}

TEST_F(SzornyekTest, RightsByLevel) {
    for (int level : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(level);
        auto s = open(level);
        // Level 4 is the lowest that may edit, so the loop covers both sides of the limit: 3 is
        // read-only, 4 is not.
        const bool edits = level >= 4;
        EXPECT_EQ(s->gSzornyek->isReadOnly(), !edits);
        QAbstractItemModel *m = s->gSzornyek->model();
        EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable) << "wID never";
        for (int col = 1; col < m->columnCount(); ++col)
            EXPECT_EQ(bool(m->flags(m->index(0, col)) & Qt::ItemIsEditable), edits) << col;
        // The search works at every level.
        search(*s, QStringLiteral("Goblin"));
        EXPECT_EQ(chart().count(), 2);
        EXPECT_TRUE(port.messages().empty());
        // Destroys the screen without closing it as a dialog first. The destructor path alone must
        // release the cursor and enable the toolbar, or the next level would start with the chart
        // still open.
        s.reset();
        EXPECT_FALSE(cursors().isOpen("cTMONSTERCHART"));
        EXPECT_TRUE(tbar()->buttons_enabled());
    }
}

TEST_F(SzornyekTest, AnEditIsWrittenWhenTheRowIsLeftAndTouchesOnlyThatMonster) {
    auto s = open(4);
    s->show();
    QAbstractItemModel *m = s->gSzornyek->model();
    const int level = chart().requireColumn("bLevel");
    // Makes row 2 current before the edit, so that moving to row 3 later counts as leaving the
    // edited row. Rows are in wID order from 101, so row 2 is monster 103.
    s->gSzornyek->setCurrentIndex(m->index(2, level));
    ASSERT_TRUE(m->setData(m->index(2, level), 11));
    EXPECT_EQ(count(tgame(), "select bLevel from TMONSTERCHART where wID = 103"), 10) << "not yet";
    s->gSzornyek->setCurrentIndex(m->index(3, level));
    EXPECT_EQ(count(tgame(), "select bLevel from TMONSTERCHART where wID = 103"), 11);
    // The neighbour keeps its 12, and exactly one monster in the table has level 11. An update
    // that reached more rows than the edited one would fail here.
    EXPECT_EQ(count(tgame(), "select bLevel from TMONSTERCHART where wID = 104"), 12);
    EXPECT_EQ(count(tgame(), "select count(*) from TMONSTERCHART where bLevel = 11"), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SzornyekTest, APendingEditIsWrittenWhenTheScreenCloses) {
    logIn(4);
    // The script is set before the screen is opened, as it runs while the dialog is up. The cast
    // relies on the monster chart being the dialog that comes up.
    port.onModal([&](QDialog &d) {
        auto &s = static_cast<szornyek &>(d);
        d.show();
        QAbstractItemModel *m = s.gSzornyek->model();
        EXPECT_TRUE(m->setData(m->index(0, chart().requireColumn("szName2")), QStringLiteral("Vadfarkas")));
        // The current row is not changed between the edit and Escape, so closing is what has to
        // write the pending value.
        key(s.gSzornyek, Qt::Key_Escape);
        return d.result();
    });
    EXPECT_TRUE(screens().open(QStringLiteral("szornyek")));
    EXPECT_EQ(count(tgame(), "select count(*) from TMONSTERCHART where wID = 101 and szName2 = 'Vadfarkas'"), 1);
    EXPECT_TRUE(openCursors().empty());
    EXPECT_TRUE(tbar()->buttons_enabled());
}

} // namespace
