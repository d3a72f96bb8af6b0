// The item catalogue: rights, headers, the name search, its two uses, stored commands.
#include "itemfixture.h"

#include "classes/screens.h"
#include "platform/cursor/registry.h"
#include "programs/parancs.h"

#include <set>

using namespace tez;
using itemtest::ItemScreenTest;

namespace {

// Drives the catalogue screen through its own widgets and checks the outcome in the shared cursor
// cTITEMCHART, the grid model over it and the TITEMCHART table of the game database. A typical
// test logs in, creates the screen, searches, and then destroys the screen to see whether the
// cursor stays or goes. The helpers look the cursor up by name at each call, so a catalogue must
// be open before they are used. How the screen was created decides who owns that cursor, and
// close_item_table holds the decision.
class Cuccok : public ItemScreenTest {
protected:
    // The names the grid shows now.
    std::set<QString> shownNames() {
        // A set drops order and repeats, so two rows with the same name would count once. Tests
        // that care about the number of rows ask the cursor's count() instead.
        std::set<QString> out;
        cursor::Cursor *c = cursor("cTITEMCHART");
        const int col = c->requireColumn("szNAME");
        // The loop runs over positions among the rows that pass the filter. recordAt() turns a
        // position into the record number that value() expects.
        for (int p = 0; p < c->count(); ++p)
            out.insert(QString::fromStdString(c->value(c->recordAt(p), col).toString()));
        return out;
    }
    // Callers read the cursor straight after this without running the event loop, so the search
    // has to be complete when the key press returns.
    void search(cuccok &s, const QString &text) {
        s.txtKereses->setText(text);
        key(s.txtKereses, Qt::Key_Return);
    }
    int catalogueRows() { return int(count(tgame(), "select count(*) from TITEMCHART")); }
};

TEST_F(Cuccok, RightsByLevel) {
    struct Case {
        int level;
        bool editable;
    };
    // Levels 3 and 4 lie on either side of the limit: editing starts at 4.
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {5, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        logIn(c.level);
        auto s = cuccok::create(nullptr, QString());
        ASSERT_TRUE(s);
        cursor::CursorModel *m = s->g->cursorModel();
        EXPECT_EQ(s->g->isReadOnly(), !c.editable);
        // Column 0 stays locked even at levels 4 and 5, where the grid as a whole can be edited.
        EXPECT_TRUE(m->isColumnReadOnly(0)) << "the item number never";
        // Column 3 is the name, the fourth header in the caption test. Its flags must follow the
        // level, while column 0 refuses editing throughout.
        const Qt::ItemFlags nameFlags = m->flags(m->index(0, 3));
        EXPECT_EQ(bool(nameFlags & Qt::ItemIsEditable), c.editable);
        EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_TRUE(s->txtKereses->isEnabled());
        search(*s, QStringLiteral("kard"));
        EXPECT_EQ(cursor("cTITEMCHART")->count(), 3) << "the search works at every level";
        // Destroying the screen here closes its cursor, so the next level starts with nothing
        // open. The model pointer m comes from the screen's grid and must not be used after this.
        s.reset();
        EXPECT_TRUE(openCursors().empty());
    }
}

TEST_F(Cuccok, CaptionsHeadersAndHintLines) {
    logIn(4);
    auto s = cuccok::create(nullptr, QString());
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Cuccok"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Cuccok"));
    EXPECT_TRUE(s->hasPicture());
    EXPECT_EQ(s->lblKereses->text(), QStringLiteral("Keresés névre:"));
    const QStringList h = headers(*s->g);
    // Asserted rather than expected, because last() below must not be called on an empty list.
    ASSERT_EQ(h.size(), 52);
    EXPECT_EQ(h.mid(0, 5), QStringList({"ID", "Típus", "Fajta", "Név", "wAttrID"}));
    EXPECT_EQ(h.last(), QStringLiteral("wExpandValue"));
    ASSERT_EQ(s->hints.size(), 3u);
    // Each line: groups of a heading, a colon and comma-separated pairs.
    for (mylabel *l : s->hints) EXPECT_TRUE(l->text().contains(u':')) << l->text().toStdString();
    // A freshly opened screen hides nothing: the cursor has as many rows as the table.
    EXPECT_EQ(cursor("cTITEMCHART")->count(), catalogueRows());
}

TEST_F(Cuccok, NameSearchCases) {
    struct Case {
        const char *text;
        std::set<QString> expected;  // empty with all: every row
        // Needed because an empty expected set is also a real result: "nincs ilyen" must find no
        // row, while "" must show them all.
        bool all = false;
    };
    const Case cases[] = {
        {"kard", {"Rozsdás kard", "Acélkard", "Sárkányölő kard (24-es szett)"}},
        {"  kard  ", {"Rozsdás kard", "Acélkard", "Sárkányölő kard (24-es szett)"}},
        {"KARD", {"Rozsdás kard", "Acélkard", "Sárkányölő kard (24-es szett)"}},
        {"gyilkos", {"Orgyilkos tőre"}},
        {"ÍJ", {"Tölgyfa íj", "Tünde hosszúíj"}},
        {"éLETERŐ", {"Kis életerő-ital", "Nagy életerő-ital"}},
        {"24-es", {"Sárkányölő kard (24-es szett)", "Sárkánypikkely vért (24-es szett)"}},
        {"nincs ilyen", {}},
        {"", {}, true},
        {"   ", {}, true},
    };
    logIn(1);
    auto s = cuccok::create(nullptr, QString());
    const int all = catalogueRows();
    // One screen serves all the cases, so each search must replace the one before. If filters
    // added up, "gyilkos" would find nothing after "KARD".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        search(*s, QString::fromUtf8(c.text));
        // The stored filter loses the outer spaces but keeps the case as typed: "  kard  " becomes
        // "kard", and "KARD" stays "KARD".
        EXPECT_EQ(s->filter, QString::fromUtf8(c.text).trimmed());
        if (c.all)
            EXPECT_EQ(cursor("cTITEMCHART")->count(), all);
        else
            EXPECT_EQ(shownNames(), c.expected);
        EXPECT_EQ(s->g->model()->rowCount(), cursor("cTITEMCHART")->count());
    }
    // Typing alone searches nothing: only Enter does.
    s->txtKereses->setText(QStringLiteral("kard"));
    // The last case, three spaces, left every row visible, so a search started by typing would
    // show here as a smaller count.
    EXPECT_EQ(cursor("cTITEMCHART")->count(), all);
}

// Works without the screen or a database: a cursor with one row is built in memory, and the filter
// either keeps that row or hides it.
TEST(CuccokNameFilter, FoldsCaseOverAccentsAndOddBytes) {
    struct Case {
        const char *name;
        const char *text;
        bool found;
    };
    // Case is folded but accents count, so "ORL" does not find "Őrláng". "kakard" has a false
    // start: after "ka" fails at the second k, the match must begin again at the third letter. A
    // stray \xff must not stop the search, and a lone \xc3, the first of the two UTF-8 bytes of é,
    // must not pass for the letter.
    const Case cases[] = {
        {"Acélkard", "ACÉLK", true},  {"acélkard", "Acél", true}, {"ŐRLÁNG", "őrl", true},
        {"Őrláng", "ORL", false},     {"Kard", "kard", true},     {"Ka", "kard", false},
        {"", "a", false},             {"x\xff" "kard", "KARD", true}, {"Űrhajó", "űRHAJÓ", true},
        {"kard", "árd", false},       {"kakard", "KARD", true},   {"Kxkard", "kard", true},
        {"KAKAR", "kard", false},     {"élet", "ÉLET", true},     {"Éle", "élet", false},
        {"Nagy Élet", "élet", true},  {"x" "\xc3", "é", false},    {"ab", "abc", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " / " << c.text);
        cursor::Cursor chart("cTITEMCHART", parseSchema("wItemID I, szNAME V(100)"));
        chart.beginLoad();
        // The cells follow the order of the schema: number, then name.
        const Cell row[] = {Cell(std::int32_t(1)), Cell(c.name)};
        chart.loadRow(row);
        chart.endLoad();
        chart.setFilter(cuccok::nameFilter(chart, QString::fromUtf8(c.text)));
        EXPECT_EQ(chart.count() == 1, c.found);
    }
}

TEST_F(Cuccok, TheSearchReplacesTheColumnConditions) {
    logIn(1);
    auto s = cuccok::create(nullptr, QString());
    cursor::Cursor *c = cursor("cTITEMCHART");
    const int type = c->requireColumn("bType");
    // Leaves only rows whose bType is 1 until the search drops the condition. The column number is
    // captured by value, since the cursor keeps the function.
    c->setColumnConditions([type](const cursor::Cursor &cur, int r) { return cur.intValue(r, type) == 1; });
    search(*s, QStringLiteral("kard"));
    EXPECT_FALSE(c->hasColumnConditions());
    EXPECT_EQ(shownNames().size(), 3u);
}

TEST_F(Cuccok, OpenedWithTheEmptyTextItLoadsTheWholeCatalogueAndClosesIt) {
    logIn(1);
    // An empty text still counts as a given parameter. It makes the screen load and own the
    // catalogue, unlike create(nullptr) in the lookup test below.
    auto s = cuccok::create(nullptr, QString());
    EXPECT_TRUE(s->close_item_table);
    EXPECT_EQ(cursor("cTITEMCHART")->count(), catalogueRows());
    s.reset();
    EXPECT_FALSE(cursors().isOpen("cTITEMCHART"));
}

TEST_F(Cuccok, AWhereTextLoadsAfreshOverAnOpenCatalogueAndClosesIt) {
    logIn(1);
    // The whole catalogue is open beforehand. Had the screen reused it, more than the three names
    // of the 5000 range would be shown.
    globals().catgame_tables->open_TITEMCHART();
    auto s = cuccok::create(nullptr, QStringLiteral("where wItemID >= 5000 and wItemID < 6000"));
    EXPECT_EQ(shownNames(), (std::set<QString>{"Vörös köpeny", "Kék köpeny", "Sárkánybőr köpeny"}));
    s.reset();
    // The test opened a catalogue itself, yet none is left: with a where text the screen closes
    // the cursor whoever opened it first.
    EXPECT_FALSE(cursors().isOpen("cTITEMCHART"));
}

TEST_F(Cuccok, AsTheLookupItClosesNothingAndItsSearchStays) {
    logIn(1);
    globals().catgame_tables->open_TITEMCHART();
    // Kept to prove identity: the lookup must work on this very cursor and not on a reloaded one.
    cursor::Cursor *before = cursor("cTITEMCHART");
    auto s = cuccok::create(nullptr);
    EXPECT_FALSE(s->close_item_table);
    EXPECT_EQ(s->g->cursorModel()->cursor(), before);
    search(*s, QStringLiteral("köpeny"));
    s.reset();
    // Asserted before the pointer is used again, because it would be invalid if the cursor had
    // been closed or replaced.
    ASSERT_EQ(cursor("cTITEMCHART"), before) << "still the same cursor";
    EXPECT_TRUE(before->hasFilter());
    EXPECT_EQ(before->count(), 3);
}

TEST_F(Cuccok, WithoutAParameterAndNoCatalogueItLoadsAndClosesItsOwn) {
    logIn(1);
    // Without a parameter the screen borrows an open catalogue. None is open here, so it loads one
    // and has to close it too.
    auto s = cuccok::create(nullptr);
    EXPECT_TRUE(s->close_item_table);
    EXPECT_EQ(cursor("cTITEMCHART")->count(), catalogueRows());
    s.reset();
    EXPECT_TRUE(openCursors().empty());
}

TEST_F(Cuccok, AnEditFromLevel4IsWrittenWhenTheRowIsLeft) {
    logIn(4);
    auto s = cuccok::create(nullptr, QString());
    cursor::CursorModel *m = s->g->cursorModel();
    s->g->setCurrentIndex(m->index(0, 3));
    ASSERT_TRUE(m->setData(m->index(0, 3), QStringLiteral("Rozsdás öreg kard")));
    // Moving to row 1 leaves row 0, and that is when the edit is written. The database is
    // therefore read only after this step.
    s->g->setCurrentIndex(m->index(1, 3));
    EXPECT_EQ(count(tgame(), "select count(*) from TITEMCHART where wItemID = 1001 and szNAME = ?",
                    {Cell("Rozsdás öreg kard")}),
              1);
    // Another item keeps its name, so the update did not spread over the whole table.
    EXPECT_EQ(count(tgame(), "select count(*) from TITEMCHART where szNAME = 'Acélkard'"), 1);
}

TEST_F(Cuccok, StoredCommandsOpenItWithOrWithoutAWhereText) {
    struct Case {
        const char *command;
        int rows;      // seen while open; -1: never opened
        bool refused;  // refused before anything ran
    };
    // The accepted texts show both kinds of quotes, with single quotes nested inside double ones.
    // A semicolon or either form of SQL comment gets the whole command refused.
    const Case cases[] = {
        {"open cuccok", 34, false},
        {"open cuccok \"\"", 34, false},
        {"open cuccok 'where bType = 4'", 3, false},
        {"open cuccok \"where szNAME like '%kard%'\"", 3, false},
        {"open cuccok 'where bType = 4; delete from TITEMCHART'", -1, true},
        {"open cuccok 'where bType = 4 --'", -1, true},
        {"open cuccok 'where /* */ bType = 4'", -1, true},
    };
    logIn(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        errors.clear();
        int rows = -1;
        // The handler runs in place of the user while the screen is open, the only time its rows
        // can be counted. If it is never called, rows stays -1; -2 would mean a screen without a
        // cursor.
        port.onModal([&](QDialog &d) {
            EXPECT_EQ(d.objectName(), QStringLiteral("cuccok"));
            rows = cursor("cTITEMCHART") ? cursor("cTITEMCHART")->count() : -2;
            return 0;
        });
        const bool ran = parancs::run(QString::fromUtf8(c.command), parancs::OnError::Handler);
        EXPECT_EQ(ran, !c.refused);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(errors.size(), c.refused ? 1u : 0u);
        EXPECT_TRUE(openCursors().empty());
        // The count must still be 34 after the case that carries a delete, which shows that no
        // part of a refused text ran.
        EXPECT_EQ(count(tgame(), "select count(*) from TITEMCHART"), 34);
    }
}

TEST_F(Cuccok, TheThreeScreensAreAvailableByName) {
    for (const char *n : {"cuccok", "hatizsak", "hatizsak_hk"})
        EXPECT_TRUE(screens().isAvailable(QString::fromLatin1(n))) << n;
}

} // namespace
