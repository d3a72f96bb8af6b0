// The item catalogue: rights, headers, the name search, its two uses, stored commands.
#include "itemfixture.h"

#include "classes/screens.h"
#include "platform/cursor/registry.h"
#include "platform/value/error.h"
#include "programs/parancs.h"

#include <QProcess>
#include <QStandardPaths>

#include <set>
#include <string>

using namespace tez;
using itemtest::ItemScreenTest;

namespace {

// These helpers read the catalogue through the cursor named cTITEMCHART and not through the
// screen, so the same check works whether the screen loaded the rows itself or took over a
// catalogue its caller had open. shownNames uses the pointer unchecked, so call it only while that
// cursor is open.
class Cuccok : public ItemScreenTest {
protected:
    // The names the grid shows now.
    std::set<QString> shownNames() {
        // A set drops the order of the rows and folds equal names into one, so a size of 3 means
        // three different names, not just three rows.
        std::set<QString> out;
        cursor::Cursor *c = cursor("cTITEMCHART");
        const int col = c->requireColumn("szNAME");
        // count() is the number of rows left after the filter. p is a place among those rows, and
        // recordAt turns it into the record number that value() needs. Using p directly as a
        // record number would read the wrong items as soon as a search hides rows.
        for (int p = 0; p < c->count(); ++p)
            out.insert(QString::fromStdString(c->value(c->recordAt(p), col).toString()));
        return out;
    }
    // Goes the way a user does: the text is put in the box and Return is pressed there. Setting
    // the text has no effect on the grid by itself, so a test that leaves out the key still sees
    // the earlier rows.
    void search(cuccok &s, const QString &text) {
        s.txtKereses->setText(text);
        key(s.txtKereses, Qt::Key_Return);
    }
    // Counted in the database, not at the cursor, so it is an independent number to hold a full
    // load against.
    int catalogueRows() { return int(count(tgame(), "select count(*) from TITEMCHART")); }
};

// Editing starts at level 4, and the table puts 3 and 4 on either side of that limit. The right is
// checked twice, at the grid's own switch and in the item flags of the model. The name search has
// to work at both kinds of level.
TEST_F(Cuccok, RightsByLevel) {
    struct Case {
        int level;
        bool editable;
    };
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {5, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        logIn(c.level);
        auto s = cuccok::create(nullptr, QString());
        ASSERT_TRUE(s);
        cursor::CursorModel *m = s->g->cursorModel();
        EXPECT_EQ(s->g->isReadOnly(), !c.editable);
        EXPECT_TRUE(m->isColumnReadOnly(0)) << "the item number never";
        // Column 3 holds the name (Név in the header test), a column that follows the level.
        // Column 0 is the item number, which stays locked even for those who may edit the rest.
        const Qt::ItemFlags nameFlags = m->flags(m->index(0, 3));
        EXPECT_EQ(bool(nameFlags & Qt::ItemIsEditable), c.editable);
        EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_TRUE(s->txtKereses->isEnabled());
        search(*s, QStringLiteral("kard"));
        EXPECT_EQ(cursor("cTITEMCHART")->count(), 3) << "the search works at every level";
        // The screen has to be gone before the cursors are checked. It was created with a text,
        // though an empty one, so it closes the catalogue as it goes; the next level then starts
        // with nothing open.
        s.reset();
        EXPECT_TRUE(openCursors().empty());
    }
}

// Only some columns have a Hungarian caption. The fifth and the last header show the plain column
// name, which is what this test expects of a column without one.
TEST_F(Cuccok, CaptionsHeadersAndHintLines) {
    logIn(4);
    auto s = cuccok::create(nullptr, QString());
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Cuccok"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Cuccok"));
    EXPECT_TRUE(s->hasPicture());
    EXPECT_EQ(s->lblKereses->text(), QStringLiteral("Keresés névre:"));
    const QStringList h = headers(*s->g);
    // This stops the test when the count is off, because mid() and last() below would mean nothing
    // on a short list, and last() must not be called on an empty one.
    ASSERT_EQ(h.size(), 52);
    EXPECT_EQ(h.mid(0, 5), QStringList({"ID", "Típus", "Fajta", "Név", "wAttrID"}));
    EXPECT_EQ(h.last(), QStringLiteral("wExpandValue"));
    ASSERT_EQ(s->hints.size(), 3u);
    // Each line: groups of a heading, a colon and comma-separated pairs.
    for (mylabel *l : s->hints) EXPECT_TRUE(l->text().contains(u':')) << l->text().toStdString();
    EXPECT_EQ(cursor("cTITEMCHART")->count(), catalogueRows());
}

// The cases run one after another on one screen, so each search also has to replace the one before
// it. The order matters at the end: the last text is blank and leaves the whole catalogue shown,
// which the check after the loop builds on.
TEST_F(Cuccok, NameSearchCases) {
    struct Case {
        const char *text;
        // An empty set with all false means that no row may be left, as for "nincs ilyen". A blank
        // text has an empty set too, so the flag is needed to tell "nothing" from "everything".
        std::set<QString> expected;  // empty with all: every row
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        search(*s, QString::fromUtf8(c.text));
        // The screen keeps the trimmed text but not a case-folded one: "  kard  " is stored as
        // "kard", while "KARD" stays "KARD".
        EXPECT_EQ(s->filter, QString::fromUtf8(c.text).trimmed());
        if (c.all)
            EXPECT_EQ(cursor("cTITEMCHART")->count(), all);
        else
            EXPECT_EQ(shownNames(), c.expected);
        // The model's row count has to follow the filtered cursor. If the two differed, the grid
        // would show blank lines or leave out rows although the cursor is right.
        EXPECT_EQ(s->g->model()->rowCount(), cursor("cTITEMCHART")->count());
    }
    // Typing alone searches nothing: only Enter does.
    s->txtKereses->setText(QStringLiteral("kard"));
    // The box says "kard" here, but the last search was blank. Had typing filtered the rows, the
    // count would be 3 and not the whole catalogue.
    EXPECT_EQ(cursor("cTITEMCHART")->count(), all);
}

// Tries the filter on a cursor built in memory with a single row, without a login, a screen or a
// database. This way names can be tested that the catalogue doesn't hold, such as ones with broken
// UTF-8.
TEST(CuccokNameFilter, FoldsCaseOverAccentsAndOddBytes) {
    struct Case {
        const char *name;
        const char *text;
        bool found;
    };
    // Case is folded for accented letters too, but an accent still counts: "ORL" doesn't find
    // "Őrláng". "kakard" needs the search to start again inside a partial match, since k-a fits at
    // the first letter, the third fails, and the real match starts at the third. "KAKAR" gets as
    // far as "KAR" there and runs out. The name ending in the byte C3 holds just the first half of
    // "é" in UTF-8 and must not match it.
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
        // The schema has just the two columns the test fills, the number and the name, and the
        // cells of the row below follow its order.
        cursor::Cursor chart("cTITEMCHART", parseSchema("wItemID I, szNAME V(100)"));
        chart.beginLoad();
        const Cell row[] = {Cell(std::int32_t(1)), Cell(c.name)};
        chart.loadRow(row);
        chart.endLoad();
        // The filter is set after the load has ended. With one row in the cursor, count() is 1
        // when the name matches and 0 when it doesn't, so it answers the question directly.
        chart.setFilter(cuccok::nameFilter(chart, QString::fromUtf8(c.text)));
        EXPECT_EQ(chart.count() == 1, c.found);
    }
}

// A condition set on a column and the name search don't add up: the search clears the condition
// and then shows its own result over the whole catalogue.
TEST_F(Cuccok, TheSearchReplacesTheColumnConditions) {
    logIn(1);
    auto s = cuccok::create(nullptr, QString());
    cursor::Cursor *c = cursor("cTITEMCHART");
    const int type = c->requireColumn("bType");
    // The three swords have bType 0, as the bound-literal test below shows. Were this condition
    // for type 1 still in force after the search, no name would be left, so the three names prove
    // that it was dropped. The column number is captured by value because the cursor calls the
    // lambda later.
    c->setColumnConditions([type](const cursor::Cursor &cur, int r) { return cur.intValue(r, type) == 1; });
    search(*s, QStringLiteral("kard"));
    EXPECT_FALSE(c->hasColumnConditions());
    EXPECT_EQ(shownNames().size(), 3u);
}

// An empty text is still a text. It makes the screen load every row and own the catalogue, unlike
// a call without the argument, which takes over a catalogue that is already open.
TEST_F(Cuccok, OpenedWithTheEmptyTextItLoadsTheWholeCatalogueAndClosesIt) {
    logIn(1);
    auto s = cuccok::create(nullptr, QString());
    EXPECT_TRUE(s->close_item_table);
    EXPECT_EQ(cursor("cTITEMCHART")->count(), catalogueRows());
    s.reset();
    EXPECT_FALSE(cursors().isOpen("cTITEMCHART"));
}

// With a condition the screen loads again even though the catalogue is open, and it closes the
// catalogue at the end although somebody else had opened it. Code that needs the catalogue
// afterwards has to open it again.
TEST_F(Cuccok, AWhereTextLoadsAfreshOverAnOpenCatalogueAndClosesIt) {
    logIn(1);
    globals().catgame_tables->open_TITEMCHART();
    auto s = cuccok::create(nullptr, QStringLiteral("where wItemID >= 5000 and wItemID < 6000"));
    EXPECT_EQ(shownNames(), (std::set<QString>{"Vörös köpeny", "Kék köpeny", "Sárkánybőr köpeny"}));
    s.reset();
    EXPECT_FALSE(cursors().isOpen("cTITEMCHART"));
}

// Created without a text over an open catalogue, the screen borrows the caller's cursor. It
// doesn't reload or close it, and the filter of its search outlives it: the caller gets back the
// same cursor with 3 rows showing.
TEST_F(Cuccok, AsTheLookupItClosesNothingAndItsSearchStays) {
    logIn(1);
    globals().catgame_tables->open_TITEMCHART();
    cursor::Cursor *before = cursor("cTITEMCHART");
    auto s = cuccok::create(nullptr);
    EXPECT_FALSE(s->close_item_table);
    EXPECT_EQ(s->g->cursorModel()->cursor(), before);
    search(*s, QStringLiteral("köpeny"));
    s.reset();
    ASSERT_EQ(cursor("cTITEMCHART"), before) << "still the same cursor";
    EXPECT_TRUE(before->hasFilter());
    EXPECT_EQ(before->count(), 3);
}

// The same call as for the lookup, but nothing is open to borrow. The screen then loads the
// catalogue itself and so has to close it as well; close_item_table records which of the two
// happened.
TEST_F(Cuccok, WithoutAParameterAndNoCatalogueItLoadsAndClosesItsOwn) {
    logIn(1);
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
    // The first row has to be the current one before the edit, because it is the move away from it
    // that writes the change. setData alone isn't expected to reach the database.
    s->g->setCurrentIndex(m->index(0, 3));
    ASSERT_TRUE(m->setData(m->index(0, 3), QStringLiteral("Rozsdás öreg kard")));
    s->g->setCurrentIndex(m->index(1, 3));
    EXPECT_EQ(count(tgame(), "select count(*) from TITEMCHART where wItemID = 1001 and szNAME = ?",
                    {Cell("Rozsdás öreg kard")}),
              1);
    // Another item still has its name, so the update reached the edited row and did not rename
    // others along with it.
    EXPECT_EQ(count(tgame(), "select count(*) from TITEMCHART where szNAME = 'Acélkard'"), 1);
}

TEST_F(Cuccok, StoredCommandsOpenItWithOrWithoutAWhereText) {
    struct Case {
        const char *command;
        int rows;      // seen while open; -1: never opened
        bool refused;  // refused before anything ran
    };
    // The argument may stand in single or double quotes; inside double quotes the literal's own
    // single quotes need no doubling. The refused texts carry a separator or a comment sign, and
    // the first of them would delete the catalogue if its second half ran.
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
        // Stays -1 when the dialog doesn't open. The handler sets -2 when the dialog is up but no
        // catalogue is open, so a failure tells these two apart.
        int rows = -1;
        // Set before the run, because the command opens the screen modally and the rows can be
        // counted only while it is up. The lambda refers to variables of this pass, so each pass
        // has to install its own.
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
        EXPECT_EQ(count(tgame(), "select count(*) from TITEMCHART"), 34);
    }
}

TEST_F(Cuccok, TheThreeScreensAreAvailableByName) {
    for (const char *n : {"cuccok", "hatizsak", "hatizsak_hk"})
        EXPECT_TRUE(screens().isAvailable(QString::fromLatin1(n))) << n;
}

} // namespace

namespace {

// The texts a stored command may hand the catalogue screen that are no condition: each is
// refused at every door with nothing run. Single-quoted in a stored command, a quote doubled.
const std::string kRefusedWhere[] = {
    // A quote inside a bracketed, double-quoted or back-quoted name hid what followed from a
    // check of separators.
    "where wItemID in (select 1 as [x'y]); delete from TITEMCHART --'",
    "where wItemID in (select 1 as \"x'y\"); delete from TITEMCHART --'",
    "where wItemID in (select 1 as `x'y`); delete from TITEMCHART --'",
    "where wItemID in (select 1 as [x'y]); delete from TNPCITEMCHART where wNpcID = 22217 --'",
    // SQL Server needs no separator between two statements.
    "where wItemID = 1 delete from TITEMCHART",
    "where wItemID = 1001 update TITEMCHART set szNAME = 'x'",
    // Clauses that widen the load or bring other rows.
    "where bType = 0 union select dwCharID, dwUserID, 0, szNAME from TCHARTABLE",
    "where bType = 0 union all select * from TITEMCHART",
    "where bType = 0 order by wItemID desc",
    "where bType = 0 limit 1",
    "where top 1 bType = 0",
    "where wItemID = (select max(wItemID) from TITEMCHART)",
    "where len(szNAME) > 3",
    "where bType = 0 -- delete",
    "where bType = 0 /* */",
    "where szNAME = 'Rozsdás kard",
    "where [szNAME = 'x'",
    "where szNAME = \u2019Rozsdás kard\u2019",
    "where szNAME = \u201cRozsdás kard\u201d",
    std::string("where szNAME = 'Rozsdás\0kard'", 29),
    std::string("where bType = 0\0; delete from TITEMCHART", 40),
    "where " + std::string(3992, ' ') + "1=1",                                        // 4001
    "where " + std::string(65, '(') + "bType = 0" + std::string(65, ')'),              // 65 levels
};

// Passes the length along instead of relying on a closing zero, since two of the texts above
// contain a zero character. Cut at that point, "where bType = 0\0; delete from TITEMCHART" would
// turn into the valid condition "where bType = 0" and test nothing.
QString qstr(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A stored command opening the screen with the text (its quotes doubled).
QString openCommand(const std::string &where) {
    // The text "where szNAME = 'x'" becomes open cuccok 'where szNAME = ''x'''. Without the
    // doubling the argument would end at the first quote inside it, and the command would be
    // refused for its form, not for its condition.
    return QStringLiteral("open cuccok '") + qstr(where).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// What the sqlite3 command line selects from the catalogue with the same condition.
std::set<std::int64_t> sqlite3Selects(const QString &file, const QString &where) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // EXPECT and not ASSERT, here and below, because a GoogleTest ASSERT returns without a value
    // and can't be used in a function that returns one.
    EXPECT_FALSE(program.isEmpty()) << "the sqlite3 command line (package sqlite3) is missing";
    QProcess p;
    // The arguments go to the program as a list with no shell between, so quotes, percent signs
    // and spaces in the condition arrive unchanged.
    p.start(program, {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-readonly"), file,
                      QStringLiteral("SELECT wItemID FROM TITEMCHART ") + where + QStringLiteral(";")});
    EXPECT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::set<std::int64_t> out;
    // The output ends with a line break, so the split gives an empty last piece. Converted, it
    // would add an item number 0 that nobody selected.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) out.insert(line.trimmed().toLongLong());
    return out;
}

} // namespace

TEST_F(Cuccok, ATextThatIsNoConditionIsRefusedAtEveryDoorWithNothingRun) {
    logIn(4);
    // The three counts show rows deleted or added. The fourth value shows a changed name, which no
    // row count would reveal: one of the texts tries to rename item 1001.
    auto rows = [this] {
        return std::vector<std::int64_t>{
            count(tgame(), "select count(*) from TITEMCHART"),
            count(tgame(), "select count(*) from TNPCITEMCHART"),
            count(tgame(), "select count(*) from TCHARTABLE"),
            count(tgame(), "select count(*) from TITEMCHART where wItemID = 1001 and szNAME = ?",
                  {Cell("Rozsdás kard")})};
    };
    const std::vector<std::int64_t> before = rows();
    // The starting numbers are checked first, since a delete on a table that is already empty
    // would leave no trace in the comparison.
    ASSERT_EQ(before[0], 34);
    ASSERT_GT(before[1], 0);
    // Every text goes through three doors: the stored command, the screen called directly, and the
    // load of the table manager. The last two texts have the form of a plain condition; they are
    // there for their length, 6 + 3992 + 3 = 4001 characters, and for the depth of their
    // parentheses.
    for (const std::string &where : kRefusedWhere) {
        SCOPED_TRACE(where.substr(0, 80));
        // A menu row: the whole text runs nothing; its refusal goes to the handler.
        errors.clear();
        port.clear();
        bool opened = false;
        port.onModal([&](QDialog &) {
            opened = true;
            return 0;
        });
        EXPECT_FALSE(parancs::run(openCommand(where), parancs::OnError::Handler));
        EXPECT_FALSE(opened);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(openCursors().empty());

        // The screen itself, over a catalogue its caller has open: says why and leaves the
        // caller's rows as they were.
        globals().catgame_tables->open_TITEMCHART();
        cursor::Cursor *callers = cursor("cTITEMCHART");
        port.clear();
        EXPECT_EQ(cuccok::create(nullptr, qstr(where)), nullptr);
        ASSERT_EQ(port.messages().size(), 1u);
        EXPECT_TRUE(port.messages()[0].text.startsWith(QStringLiteral("A feltétel "))) << port.messages()[0].text.toStdString();
        EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
        // Both the pointer and the count matter. The same cursor with fewer rows would mean that
        // the refused text had already replaced the caller's load.
        EXPECT_EQ(cursor("cTITEMCHART"), callers);
        EXPECT_EQ(callers->count(), 34);
        // Closed here so that the check after the next step speaks for the manager's own load: a
        // cursor left open by a refused load would show up there.
        globals().catgame_tables->close_TITEMCHART();

        // The manager's own load.
        EXPECT_THROW(globals().catgame_tables->open_TITEMCHART(qstr(where)), AppError);
        EXPECT_TRUE(openCursors().empty());
        EXPECT_EQ(rows(), before);
    }
    EXPECT_EQ(quits, 0);
}

TEST_F(Cuccok, AConditionLoadsExactlyTheRowsTheSqlite3CommandLineSelects) {
    // One item without a type, so that the NULL tests select something.
    tgame().execute("update TITEMCHART set bType = NULL where wItemID = 6005");
    // The same condition is given to the program and to sqlite3, and the item numbers must agree.
    // The literal 'a;b--c' holds a separator and a comment sign but is just text, so it has to be
    // accepted. "(wItemID - 1000) * 2 < 20" comes down to numbers below 1010, and "-bLevel > -10"
    // to levels below 10.
    const char *conditions[] = {
        "where bType = 3",
        "where szNAME like '%kard%'",
        "where wItemID between 100 and 200",
        "where wItemID between 1000 and 2005",
        "where bKind in (1,2,3)",
        "where szNAME = 'a;b--c'",
        "WHERE not (bType = 1 or bType is null)",
        "where bType is null",
        "where szNAME = 'Rozsdás kard' or szNAME = 'Sárkányölő kard (24-es szett)'",
        "where szNAME like 'Sárkány%' and bLevel >= 24",
        "where szNAME like '%ő%'",
        "where (wItemID - 1000) * 2 < 20 and fPrice <> 0.5",
        "where [bType] != 0 and -bLevel > -10",
        "where wItemID in (1001, 5003, 9999) or bKind = 53",
        "where 1 = 1",
        "where szNAME not like '%kard%' and bKind not in (1, 2) and wItemID not between 2000 and 2999",
    };
    logIn(1);
    for (const char *where : conditions) {
        SCOPED_TRACE(where);
        const std::set<std::int64_t> expected = sqlite3Selects(files.tgame, QString::fromUtf8(where));
        std::set<std::int64_t> shown;
        // The numbers are collected while the dialog is up, as the cursor is closed again by the
        // time run returns.
        port.onModal([&](QDialog &) {
            cursor::Cursor *c = cursor("cTITEMCHART");
            for (int p = 0; c && p < c->count(); ++p)
                shown.insert(c->intValue(c->recordAt(p), 0));
            return 0;
        });
        errors.clear();
        EXPECT_TRUE(parancs::run(openCommand(where), parancs::OnError::Handler));
        // GoogleTest evaluates the text after << only when the check fails, so front() isn't
        // called on an empty list.
        EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(openCursors().empty());
    }
    // The accented names were selected by someone.
    EXPECT_FALSE(sqlite3Selects(files.tgame, QStringLiteral("where szNAME like '%ő%'")).empty());
}

// The condition isn't passed on as typed. It is read and written anew, with names in double
// quotes, keywords in capitals, single spaces and a question mark for each literal; the values
// travel separately, in the order of the marks.
TEST_F(Cuccok, TheLoadSendsTheProgramsOwnTextWithTheLiteralsBound) {
    logIn(1);
    // Written untidily on purpose of the comparison: two spaces, an N before the literal, and <>
    // without spaces. "not bType<>0" is the same as type 0, and the three swords pass it.
    auto s = cuccok::create(nullptr, QStringLiteral("WHERE  szNAME LIKE N'%kard%'  and not bType<>0"));
    ASSERT_TRUE(s);
    TableClass *o = globals().po.get("potitemchart");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->swhereclause(), QStringLiteral("WHERE \"szNAME\" LIKE ? AND NOT \"bType\" <> ?"));
    EXPECT_EQ(o->statement(), QStringLiteral("SELECT ") + o->selectList() + u' ' + o->swhereclause());
    ASSERT_EQ(o->whereParams().size(), 2u);
    EXPECT_EQ(o->whereParams()[0], Cell("%kard%"));
    EXPECT_EQ(o->whereParams()[1], Cell(std::int32_t(0)));
    EXPECT_EQ(shownNames(), (std::set<QString>{"Rozsdás kard", "Acélkard", "Sárkányölő kard (24-es szett)"}));
}

TEST_F(Cuccok, TheDocumentedMenuRowsAndTheirRefusal) {
    struct Case {
        const char *command;
        int rows;  // the rows the screen shows; -1: refused
    };
    // In "between 1000 and 2000 and bLevel >= 10" the first "and" belongs to the range and the
    // second joins two conditions. In "not szNAME like '%kard%' and fPrice * 2 < 1000" the "not"
    // covers the name test alone.
    const Case cases[] = {
        {"open cuccok 'where bType = 3'", 4},
        {"open cuccok \"where szNAME like '%kard%'\"", 3},
        {"open cuccok 'where wItemID between 1000 and 2000 and bLevel >= 10'", 7},
        {"open cuccok 'where bKind in (1, 2, 3)'", 8},
        {"open cuccok \"where not (bType = 1 or bType is null)\"", 27},
        {"open cuccok \"where not szNAME like '%kard%' and fPrice * 2 < 1000\"", 13},
        {"open cuccok \"where szNAME = N'Sárkányölő kard (24-es szett)'\"", 1},
        {"open cuccok ''", 34},
        {"open cuccok 'where bType = 1 order by szNAME'", -1},
    };
    logIn(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        int rows = -1;
        port.onModal([&](QDialog &) {
            rows = cursor("cTITEMCHART")->count();
            return 0;
        });
        errors.clear();
        EXPECT_EQ(parancs::run(QString::fromUtf8(c.command), parancs::OnError::Handler), c.rows >= 0);
        EXPECT_EQ(rows, c.rows);
        if (c.rows < 0) {
            ASSERT_EQ(errors.size(), 1u);
            // The place is counted from 1 within the condition, not within the whole command. In
            // "where bType = 1 order by szNAME" the word "where" takes 1 to 5, "bType" 7 to 11,
            // the sign 13 and the digit 15, so "order" begins at 17.
            EXPECT_TRUE(errors[0].text.endsWith(QStringLiteral(
                "A feltétel nem értelmezhető a(z) 17. karakternél: nem megengedett szó: order")))
                << errors[0].text.toStdString();
        }
    }
}
