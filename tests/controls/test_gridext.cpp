// The grid extension over a small cursor on the offscreen platform: the sort cycle and its
// header pictures, the filter popup's conditions per type and its tick list, the joining with
// the screen's own filter, and the remembered column layout.
#include "controls/gridext.h"
#include "controls/mycontrols.h"
#include "platform/cursor/compare.h"
#include "platform/cursor/fixture.h"
#include "platform/cursor/spymodel.h"
#include "platform/cursor/cursormodel.h"
#include "controls/gridview.h"

#include "common/files.h"
#include "programs/shell/app.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace tez;
using gridfilter::Condition;
using Sort = gridext::Sort;

namespace {

// Grid columns (and cursor columns) of the fixture.
enum { kId, kName, kPrice, kDay, kGood };

// Builds six rows in which the id is the record index plus one, so an expected id list reads as
// record numbers. The values cover the edge cases that the tests trace: two names that differ in
// case at the start, an accented one, null in name, price and day, and two rows on the same day at
// different times.
std::unique_ptr<cursor::Cursor> items() {
    using DT = DateTime;
    return cursor::test::make(
        "nId I, szName V(20), fAr N(10,2), dNap T, lJo L",
        {
            {Cell(1), Cell("Alma"), Cell(1.5), Cell(DT::fromParts(2024, 5, 1, 10, 30)), Cell(true)},
            {Cell(2), Cell("alfa"), Cell(2.25), Cell(DT::fromParts(2024, 5, 2)), Cell(false)},
            {Cell(3), Cell("Körte"), Cell(), Cell(DT::fromParts(2024, 5, 3, 23, 59)), Cell(true)},
            {Cell(4), Cell(), Cell(0.5), Cell(), Cell(false)},
            {Cell(5), Cell("Hosszú kard"), Cell(10.0), Cell(DT::fromParts(2024, 5, 1)), Cell(true)},
            {Cell(6), Cell("Kard"), Cell(3.0), Cell(DT::fromParts(2024, 4, 30, 12)), Cell(false)},
        });
}

// Walks display positions, not records: recordAt(p) turns a position into a record, so the result
// shows the filter (which ids) and the sort (in what order) in one list.
std::vector<int> ids(const cursor::Cursor &c) {
    std::vector<int> out;
    for (int p = 0; p < c.count(); ++p) out.push_back(static_cast<int>(c.intValue(c.recordAt(p), kId)));
    return out;
}

// Brings the window to rest after a step that posts events. Checks on a popup being gone depend on
// it.
void settle() {
    QCoreApplication::processEvents();
    // processEvents() alone does not carry out deleteLater() when no event loop is running, so the
    // deferred deletes are sent explicitly. Without this a closed popup could still exist and a
    // QPointer to it would not be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One screen: a window with a grid over the cursor and the extension set up on it.
struct Screen {
    // Borrows the cursor, which must outlive the screen. Both object names are given before the
    // extension is attached; two screens that differ only in the window name keep separate
    // layouts.
    explicit Screen(cursor::Cursor &c, const QString &name = QStringLiteral("teszt")) {
        window = std::make_unique<QDialog>();
        window->setObjectName(name);
        grid = new mygrid(window.get());
        grid->setObjectName(QStringLiteral("g"));
        // A layout constructed with the window as parent installs itself there, so
        // window->layout() on the next line is this one.
        new QVBoxLayout(window.get());
        window->layout()->addWidget(grid);
        model = grid->bind(&c);
        ext = gridext::attach(*grid);
        window->resize(700, 400);
        window->show();
        settle();
    }
    QHeaderView *header() const { return grid->horizontalHeader(); }
    // Turns a fixed grid column into the model column where it stands now. The two agree until a
    // column is moved, so fetch it again after each move and do not keep it.
    int column(int g) const { return model->modelColumnOf(g); }
    // Returns null where the extension offers no popup, as for a masked column.
    FilterPopup *open(int g) { return ext->openFilter(column(g)); }
    // Applies a condition through the popup; the reason when it was refused.
    QString filter(int g, Condition cond, const QString &a, const QString &b = {},
                   bool ignoreCase = true) {
        // Opens a new popup each time, so the call works whatever was open before. An empty result
        // means the condition was accepted, which is why callers compare with QString().
        FilterPopup *p = open(g);
        if (!p) return QStringLiteral("no popup");
        // An ASSERT would not compile here, since GoogleTest's fatal checks need a function
        // returning void.
        EXPECT_TRUE(p->setCondition(cond, a, b));
        p->setIgnoreCase(ignoreCase);
        const bool ok = p->apply();
        // The message is read before close() and settle(), after which the popup may be deleted. A
        // refused popup stays open by itself, so the helper closes it.
        const QString why = ok ? QString() : p->message();
        if (!ok) p->close();
        settle();
        return why;
    }

    // Owns the grid as its child widget; the raw pointers below are for use only while the window
    // lives.
    std::unique_ptr<QDialog> window;
    mygrid *grid = nullptr;
    cursor::CursorModel *model = nullptr;
    gridext *ext = nullptr;
};

// GoogleTest constructs this fixture anew for each test, so each one starts with empty folders and
// an unfiltered, unsorted cursor.
class GridExtTest : public ::testing::Test {
protected:
    // Runs before the test body builds a Screen, so the program folder and the settings are
    // already redirected when the extension is attached.
    void SetUp() override {
        testApp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // temporary folders.
        ASSERT_TRUE(home_.isValid() && settings_.isValid());
        qputenv("TEZDESK_HOME", home_.path().toLocal8Bit());
        // setPath() works per format and only for QSettings objects created later, hence a call
        // for each format and before any screen.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
        c_ = items();
    }
    // The environment belongs to the whole process while the folder goes with the fixture, so the
    // variable is removed before it can name a deleted folder.
    void TearDown() override { qunsetenv("TEZDESK_HOME"); }

    // The six header pictures, drawn into the program folder.
    void drawPictures() {
        // Takes the file names from a default Pictures object, so the files match the names the
        // assertions compare with.
        QDir(home_.path()).mkpath(QStringLiteral("graphics"));
        const gridext::Pictures p;
        for (const QString *name : {&p.ascending, &p.descending, &p.none, &p.filtered,
                                    &p.filteredAscending, &p.filteredDescending}) {
            // The content is of no account: the tests ask only whether a header has a valid
            // decoration.
            QImage img(12, 12, QImage::Format_RGB32);
            img.fill(Qt::darkBlue);
            ASSERT_TRUE(img.save(QDir(home_.path()).filePath(*name), "BMP"));
        }
    }

    // Both folders are deleted with their contents when the fixture is destroyed.
    QTemporaryDir home_, settings_;
    std::unique_ptr<cursor::Cursor> c_;
};

// ---- Sorting -----------------------------------------------------------------------------

TEST_F(GridExtTest, HeaderClickStepsNoneAscendingDescendingNoneWithTheirPictures) {
    // Drawn before the screen is built, so the files exist when the extension is attached.
    drawPictures();
    Screen s(*c_);
    ASSERT_NE(s.ext, nullptr);
    const gridext::Pictures pic;
    // pictureOf() tells which name the extension chose; this asks the model for the decoration the
    // header view would paint. Both are checked, since a right name does not prove that the
    // picture was loaded.
    auto headerPicture = [&](int g) {
        return s.model->headerData(s.column(g), Qt::Horizontal, Qt::DecorationRole);
    };
    EXPECT_EQ(s.ext->pictureOf(kPrice), pic.none);
    EXPECT_TRUE(headerPicture(kPrice).isValid());

    // Record 2 is id 3, the row with the null price. Sorting takes it from position 2 to position
    // 0 and then to 5, so a pointer kept as a position and not as a record would show up.
    c_->goToRecord(2);  // the row pointer stays where the operator left it
    auto click = [&](int g) {
        const QHeaderView *h = s.header();
        const int mc = s.column(g);
        // Aims at the middle of the section, away from the edges, where a press would start a
        // resize. The place is worked out at each click from the header's current geometry.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(mc) + h->sectionSize(mc) / 2, h->height() / 2));
        settle();
    };
    // The prices by id are 1.5, 2.25, null, 0.5, 10 and 3, so ascending gives 3, 4, 1, 2, 6, 5 and
    // descending the exact reverse. No order means record order, and the fourth step shows that
    // the cycle starts again.
    struct Step {
        Sort sort;
        std::vector<int> order;
        QString picture;
    } steps[] = {
        {Sort::Ascending, {3, 4, 1, 2, 6, 5}, pic.ascending},  // null first
        {Sort::Descending, {5, 6, 2, 1, 4, 3}, pic.descending},
        {Sort::None, {1, 2, 3, 4, 5, 6}, pic.none},
        {Sort::Ascending, {3, 4, 1, 2, 6, 5}, pic.ascending},
    };
    for (const Step &st : steps) {
        click(kPrice);
        EXPECT_EQ(s.ext->sortOf(kPrice), st.sort);
        EXPECT_EQ(ids(*c_), st.order);
        EXPECT_EQ(s.ext->pictureOf(kPrice), st.picture);
        EXPECT_TRUE(headerPicture(kPrice).isValid());
        EXPECT_EQ(c_->record(), 2) << "a header click moved the row pointer";
    }
    // Another column starts ascending; the first one is back to no order.
    click(kId);
    // Ascending by id gives the same list as no order at all, so the sort state has to be checked
    // as well as the ids.
    EXPECT_EQ(s.ext->sortOf(kId), Sort::Ascending);
    EXPECT_EQ(s.ext->sortOf(kPrice), Sort::None);
    EXPECT_EQ(s.ext->pictureOf(kPrice), pic.none);
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// A missing picture file must not stop the sort: the state still changes, and no header, the
// sorted one included, gets a decoration.
TEST_F(GridExtTest, MissingPicturesLeaveTheHeadersWithoutOne) {
    Screen s(*c_);  // no graphics folder at all
    ASSERT_NE(s.ext, nullptr);
    s.ext->headerClicked(s.column(kId));
    EXPECT_EQ(s.ext->sortOf(kId), Sort::Ascending);
    for (int g = 0; g < s.model->gridColumnCount(); ++g)
        EXPECT_FALSE(s.model->headerData(s.column(g), Qt::Horizontal, Qt::DecorationRole).isValid());
}

TEST_F(GridExtTest, ARereadInKeyOrderEndsTheSortAndItsPicture) {
    Screen s(*c_);
    s.ext->headerClicked(s.column(kPrice));
    ASSERT_EQ(s.ext->sortOf(kPrice), Sort::Ascending);
    // The order is now set on the cursor directly, not through the extension. The extension has to
    // notice and give up its own sort, or the header would show an order that is no longer in
    // force.
    c_->addTag("id", "nId");  // what a re-read and its reindex do
    settle();
    EXPECT_EQ(s.ext->sortOf(kPrice), Sort::None);
    EXPECT_EQ(s.ext->pictureOf(kPrice), gridext::Pictures().none);
}

// ---- The popup's conditions --------------------------------------------------------------

TEST_F(GridExtTest, ConditionsByTypeOfTheColumn) {
    // Each case gives the operands as typed and the ids left. Numbers take a decimal comma: over
    // "1,5" leaves 2.25, 10 and 3 but not 1.5 itself. For days, Greater than 2024.05.01 leaves out
    // id 1 at 10:30, because that time still belongs to the day, and Between takes in the whole of
    // its last day.
    struct Case {
        int column;
        Condition cond;
        const char *a, *b;
        bool ignoreCase;
        std::vector<int> shown;
    } cases[] = {
        {kName, Condition::BeginsWith, "al", "", true, {1, 2}},
        {kName, Condition::BeginsWith, "al", "", false, {2}},
        {kName, Condition::Contains, "KARD", "", true, {5, 6}},
        {kName, Condition::Contains, "KARD", "", false, {}},
        {kName, Condition::Equals, "kard", "", true, {6}},
        {kName, Condition::Equals, "Kard  ", "", false, {6}},  // trailing blanks do not count
        {kName, Condition::Contains, "ö", "", true, {3}},
        {kId, Condition::Equals, "3", "", true, {3}},
        {kId, Condition::Greater, "4", "", true, {5, 6}},
        {kId, Condition::Less, "3", "", true, {1, 2}},
        {kId, Condition::Between, "5", "2", true, {2, 3, 4, 5}},  // either way round
        {kPrice, Condition::Greater, "1,5", "", true, {2, 5, 6}},  // null never matches
        {kPrice, Condition::Less, "1", "", true, {4}},
        {kPrice, Condition::Between, "0,5", "2,25", true, {1, 2, 4}},
        {kPrice, Condition::Equals, "10", "", true, {5}},
        {kDay, Condition::Equals, "2024.05.01", "", true, {1, 5}},  // a date is its whole day
        {kDay, Condition::Equals, "2024.05.01 10:30", "", true, {1}},
        {kDay, Condition::Greater, "2024.05.01", "", true, {2, 3}},
        {kDay, Condition::Less, "2024.05.01", "", true, {6}},
        {kDay, Condition::Between, "2024.05.01", "2024.05.02", true, {1, 2, 5}},
        {kGood, Condition::Equals, "1", "", true, {1, 3, 5}},
    };
    // One screen serves every case, so each must end with the filters cleared; the check on all
    // six ids at the end of the loop guards the next case.
    Screen s(*c_);
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "column " << k.column << " condition " << int(k.cond)
                                        << " " << k.a);
        EXPECT_EQ(s.filter(k.column, k.cond, k.a, k.b, k.ignoreCase), QString());
        EXPECT_EQ(ids(*c_), k.shown);
        EXPECT_TRUE(s.ext->isFiltered(k.column));
        s.ext->clearFilters();
        EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    }
}

// setCondition() returns whether the column's type offers the condition. It does not judge the
// value: "1" is no date, yet the day column takes it here, and only apply() refuses it.
TEST_F(GridExtTest, EachTypeOffersItsOwnConditions) {
    Screen s(*c_);
    const std::vector<Condition> text{Condition::None, Condition::BeginsWith, Condition::Contains,
                                      Condition::Equals};
    const std::vector<Condition> number{Condition::None, Condition::Equals, Condition::Greater,
                                        Condition::Less, Condition::Between};
    struct Case {
        int column;
        std::vector<Condition> offered;
    } cases[] = {{kName, text}, {kId, number}, {kPrice, number}, {kDay, number},
                 {kGood, {Condition::None, Condition::Equals}}};
    for (const Case &k : cases) {
        FilterPopup *p = s.open(k.column);
        ASSERT_NE(p, nullptr);
        for (Condition c : {Condition::BeginsWith, Condition::Contains, Condition::Equals,
                            Condition::Greater, Condition::Less, Condition::Between}) {
            // None is in the lists of offered conditions but is not among those tried, so only the
            // six real conditions are compared.
            const bool offered = std::find(k.offered.begin(), k.offered.end(), c) != k.offered.end();
            EXPECT_EQ(p->setCondition(c, "1"), offered) << k.column << " " << int(c);
        }
        p->close();
        settle();
    }
}

TEST_F(GridExtTest, AValueThatDoesNotFitIsRefusedAndNothingChanges) {
    Screen s(*c_);
    struct Case {
        int column;
        Condition cond;
        const char *a, *b;
        const char *why;
    } cases[] = {
        {kId, Condition::Greater, "abc", "", "Érvénytelen érték: abc"},
        {kId, Condition::Equals, "  ", "", "Adjon meg egy értéket!"},
        {kPrice, Condition::Between, "1", "x", "Érvénytelen érték: x"},
        {kDay, Condition::Equals, "2024.13.45", "", "Érvénytelen érték: 2024.13.45"},
    };
    // Puts a filter in force first (ids 1, 2, 5 and 6 have an "a"), so that a refused condition
    // which wrongly cleared or changed the filter would be seen.
    ASSERT_EQ(s.filter(kName, Condition::Contains, "a"), QString());
    const std::vector<int> before = ids(*c_);
    for (const Case &k : cases) {
        FilterPopup *p = s.open(k.column);
        // The faulty text is accepted at this point; it is read as a number or a date only in
        // apply(), which then returns false and sets the message.
        ASSERT_TRUE(p->setCondition(k.cond, k.a, k.b));
        EXPECT_FALSE(p->apply());
        EXPECT_TRUE(p->isVisible()) << "the popup stays open to be corrected";
        EXPECT_EQ(p->message(), QString::fromUtf8(k.why));
        p->close();
        settle();
        EXPECT_EQ(ids(*c_), before);
        EXPECT_FALSE(s.ext->isFiltered(k.column));
    }
}

// ---- The tick list -----------------------------------------------------------------------

TEST_F(GridExtTest, TickListHoldsTheDistinctValuesAndFilters) {
    // The new row ends up with id 7 and the name "Kard", which id 6 already has. Seven rows
    // therefore give six entries in the list.
    c_->appendRow();  // a second "empty" name and id 0
    c_->setField(kId, Cell(7));
    c_->setField(kName, Cell("Kard"));
    c_->markCommitted(c_->record());
    Screen s(*c_);
    FilterPopup *p = s.open(kName);
    ASSERT_NE(p, nullptr);
    QStringList texts;
    for (int i = 0; i < p->valueCount(); ++i) texts << p->valueText(i);
    // The null name comes first as "(üres)". The rest are sorted without regard to case, so "alfa"
    // stands before "Alma". The indexes used below refer to this order.
    EXPECT_EQ(texts, QStringList({"(üres)", "alfa", "Alma", "Hosszú kard", "Kard", "Körte"}));
    EXPECT_EQ(p->tickedCount(), 6);
    // Every entry starts ticked, so reversing leaves none ticked; selectAll() then brings them all
    // back.
    p->reverse();
    EXPECT_EQ(p->tickedCount(), 0);
    p->selectAll();
    p->setTicked(4, false);  // Kard
    p->setTicked(0, false);  // (üres)
    ASSERT_TRUE(p->apply());
    settle();
    // Unticking "Kard" hides both rows that have it, ids 6 and 7, and unticking "(üres)" hides id
    // 4.
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(s.ext->pictureOf(kName), gridext::Pictures().filtered);

    // Opened again it shows what is in force.
    p = s.open(kName);
    // Unticked values stay in the list of their own column, so the indexes still hold and an entry
    // can be ticked again.
    EXPECT_FALSE(p->isTicked(0));
    EXPECT_TRUE(p->isTicked(1));
    EXPECT_FALSE(p->isTicked(4));
    // Ticks and a condition hold together.
    ASSERT_TRUE(p->setCondition(Condition::BeginsWith, "A"));
    ASSERT_TRUE(p->apply());
    settle();
    // The ticks leave ids 1, 2, 3 and 5; of these only "Alma" and "alfa" begin with "A", case
    // being ignored unless the popup is told otherwise.
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2}));
}

// The date-time tick list shows the minute, and the seconds or the milliseconds of an entry
// only where its neighbour would otherwise read the same: every entry reads apart.
TEST_F(GridExtTest, DateTimeEntriesShowAsManyPlacesAsTellThemApart) {
    using DT = DateTime;
    // Rows 1 and 2 share a minute, so row 1 needs its seconds. Rows 2 and 3 share the second as
    // well and need milliseconds. Row 4 is alone in its minute and shows only 09:09 in spite of
    // its 30 seconds. Rows 5 and 6 are equal and make one entry.
    auto c = cursor::test::make("nId I, dNap T",
                                {
                                    {Cell(1), Cell(DT::fromParts(2025, 10, 9, 9, 8, 0, 0))},
                                    {Cell(2), Cell(DT::fromParts(2025, 10, 9, 9, 8, 14, 0))},
                                    {Cell(3), Cell(DT::fromParts(2025, 10, 9, 9, 8, 14, 250))},
                                    {Cell(4), Cell(DT::fromParts(2025, 10, 9, 9, 9, 30, 0))},
                                    {Cell(5), Cell(DT::fromParts(2025, 10, 9, 11, 0, 0, 0))},
                                    {Cell(6), Cell(DT::fromParts(2025, 10, 9, 11, 0, 0, 0))},
                                    {Cell(7), Cell()},
                                });
    Screen s(*c);
    // This cursor has only two columns, so the day is grid column 1 and the fixture's column names
    // do not apply.
    FilterPopup *p = s.open(1);
    ASSERT_NE(p, nullptr);
    QStringList texts;
    for (int i = 0; i < p->valueCount(); ++i) texts << p->valueText(i);
    EXPECT_EQ(texts, QStringList({"(üres)", "2025.10.09 09:08:00", "2025.10.09 09:08:14.000",
                                  "2025.10.09 09:08:14.250", "2025.10.09 09:09", "2025.10.09 11:00"}));
    // removeDuplicates() returns how many entries it took out, so zero means that all texts
    // differ.
    EXPECT_EQ(texts.removeDuplicates(), 0);
    p->close();
}

// Many distinct texts: the list is in the sort order wherever it is read first, and a tick
// stays with its value however much of the list has been put in order since.
TEST_F(GridExtTest, ALongTickListIsInOrderWhereverItIsReadAndTicksStayWithTheirValues) {
    std::vector<std::vector<Cell>> rows;
    std::vector<std::string_view> names;
    // 7919 and 20000 have no common factor, so the numbers run through all of 0 to 19999 in a
    // scattered order (0, 7919, 15838, 3757) before the last 4000 rows repeat some. A repeated
    // number can come with the other case of "n", since 20000 is not divisible by 3.
    for (int i = 0; i < 24000; ++i) {
        const std::string name = (i % 3 ? "n\xc3\xa9v " : "N\xc3\xa9v ") + std::to_string((i * 7919) % 20000);
        rows.push_back({Cell(i), Cell(name), Cell(1.0), Cell(), Cell(true)});
    }
    auto big = cursor::test::make("nId I, szName V(20), fAr N(10,2), dNap T, lJo L", rows);
    // The names are views, not copies, so the cursor must not change while they are in use. The
    // expected texts are copied into QStrings before the screen is built.
    for (int r = 0; r < big->recordCount(); ++r) names.push_back(big->textValue(r, kName));
    const auto distinct = cursor::distinctTexts(names);
    std::vector<QString> expected;
    // The expected order is computed over the whole list at once, apart from the popup, whose list
    // may be put in order piece by piece. Each position is an index into the distinct values.
    for (std::uint32_t at : cursor::sortedPositions(distinct))
        expected.push_back(QString::fromUtf8(distinct[at].data(), qsizetype(distinct[at].size())));
    Screen s(*big);
    FilterPopup *p = s.open(kName);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->valueCount(), int(expected.size()));
    // Read from the end, then here and there: each place shows its value of the sorted list.
    const int n = p->valueCount();
    // The last place is read and unticked before any other, so its value has to be right without
    // the list having been read from the top.
    EXPECT_EQ(p->valueText(n - 1), expected.back());
    p->setTicked(n - 1, false);
    // Jumps about the list: k = 7 reads place 917, k = 14 place 1834, and the remainder keeps the
    // place in range.
    for (int k = 0; k < n; k += 7) {
        const int at = (k * 131) % n;
        ASSERT_EQ(p->valueText(at), expected[size_t(at)]) << at;
    }
    // This tick is set when many places have already been read, the one above when hardly any had.
    // Both must still be on the same values after the full pass that follows.
    p->setTicked(10, false);
    for (int at = 0; at < n; ++at) ASSERT_EQ(p->valueText(at), expected[size_t(at)]) << at;
    EXPECT_FALSE(p->isTicked(n - 1));
    EXPECT_FALSE(p->isTicked(10));
    EXPECT_EQ(p->tickedCount(), n - 2);
    ASSERT_TRUE(p->apply());
    settle();
    // Goes through the rows left and checks their texts, which proves that the unticked values
    // were filtered and not merely their places in the list.
    for (int pos = 0; pos < big->count(); ++pos) {
        const QString name = QString::fromStdString(std::string(big->textValue(big->recordAt(pos), kName)));
        ASSERT_NE(name, expected.back());
        ASSERT_NE(name, expected[10]);
    }
    EXPECT_LT(big->count(), 24000);

    // A search finds a value far down the list and shows it, whatever has been placed.
    p = s.open(kName);
    ASSERT_NE(p, nullptr);
    const QString last = p->valueText(p->valueCount() - 1);
    // The search text lacks the first letter, so a match inside a value counts, and other entries
    // may contain it too. The loop steps from match to match until the wanted one is current.
    ASSERT_TRUE(p->findNext(last.mid(1)));
    while (p->valueText(p->list()->currentIndex().row()) != last) ASSERT_TRUE(p->findNext(last.mid(1)));
    settle();
    // visualRect() is in viewport coordinates, so crossing the viewport's rectangle means that the
    // entry was scrolled at least partly into view.
    const QRect shown = p->list()->visualRect(p->list()->currentIndex());
    EXPECT_TRUE(p->list()->viewport()->rect().intersects(shown)) << shown.y();
}

TEST_F(GridExtTest, TheListOfOneColumnFollowsTheOtherColumnsConditions) {
    Screen s(*c_);
    // Leaves ids 3 to 6, whose names are the four listed below. "Alma" and "alfa" belong to hidden
    // rows and are not offered.
    ASSERT_EQ(s.filter(kId, Condition::Greater, "2"), QString());
    FilterPopup *p = s.open(kName);
    QStringList texts;
    for (int i = 0; i < p->valueCount(); ++i) texts << p->valueText(i);
    EXPECT_EQ(texts, QStringList({"(üres)", "Hosszú kard", "Kard", "Körte"}));
    p->setTicked(2, false);  // Kard
    ASSERT_TRUE(p->apply());
    settle();
    // Id 6 goes with "Kard", while the condition on the id still keeps 1 and 2 out: a second
    // column's filter is added to the first, it does not replace it.
    EXPECT_EQ(ids(*c_), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(s.ext->isFiltered(kId));
    EXPECT_TRUE(s.ext->isFiltered(kName));
}

// Two values contain the text, so the third search must come back to the first. A search without a
// match returns false and leaves a message.
TEST_F(GridExtTest, FindNextMovesThroughTheMatchingValuesAndWraps) {
    Screen s(*c_);
    FilterPopup *p = s.open(kName);
    auto current = [&] { return p->list()->currentIndex().row(); };
    EXPECT_TRUE(p->findNext("KARD"));
    EXPECT_EQ(p->valueText(current()), "Hosszú kard");
    EXPECT_TRUE(p->findNext("KARD"));
    EXPECT_EQ(p->valueText(current()), "Kard");
    EXPECT_TRUE(p->findNext("KARD"));
    EXPECT_EQ(p->valueText(current()), "Hosszú kard");
    EXPECT_FALSE(p->findNext("szilva"));
    EXPECT_EQ(p->message(), "Nincs találat.");
}

TEST_F(GridExtTest, ThePopupsButtonsApplyClearAndClose) {
    Screen s(*c_);
    FilterPopup *p = s.open(kId);
    ASSERT_TRUE(p->setCondition(Condition::Less, "3"));
    // Presses the real button, found by its object name, so its connection to the popup is tested
    // as well as the method behind it.
    QTest::mouseClick(p->findChild<QPushButton *>("cmdAlkalmaz"), Qt::LeftButton);
    settle();
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2}));

    // A QPointer becomes null only when the object is destroyed, so the checks below prove that
    // the popup was deleted and not just hidden.
    QPointer<FilterPopup> q = s.open(kId);
    QTest::mouseClick(q->findChild<QPushButton *>("cmdBezaras"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(q.isNull());
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2}));

    q = s.open(kName);
    QTest::keyClick(q, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(q.isNull());

    q = s.open(kName);
    // The only condition is on the id, but the button is pressed in the name column's popup:
    // clearing removes the conditions of every column.
    QTest::mouseClick(q->findChild<QPushButton *>("cmdTorles"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(q.isNull());
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(s.ext->hasFilters());
}

// Loading rows anew makes the open popup's values stale, so it has to go. The condition itself
// does not depend on the old rows and is applied to the new ones.
TEST_F(GridExtTest, AReReadWhileThePopupIsOpenClosesItAndKeepsTheFilter) {
    Screen s(*c_);
    ASSERT_EQ(s.filter(kId, Condition::Greater, "4"), QString());
    QPointer<FilterPopup> p = s.open(kName);  // its values are views into the rows
    ASSERT_FALSE(p.isNull());
    auto fresh = items();
    c_->beginLoad();
    // Feeds the same six rows back cell by cell. The row vector holds one cell per column, because
    // loadRow() gets only a pointer to the first.
    for (int r = 0; r < fresh->recordCount(); ++r) {
        std::vector<Cell> row;
        for (int k = 0; k < fresh->columnCount(); ++k) row.push_back(fresh->value(r, k));
        c_->loadRow(row.data());
    }
    c_->endLoad();
    settle();
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(ids(*c_), (std::vector<int>{5, 6}));
    EXPECT_TRUE(s.ext->isFiltered(kId));
}

TEST_F(GridExtTest, RightClickOpensThePopupAtOnce) {
    Screen s(*c_);
    QHeaderView *h = s.header();
    const int mc = s.column(kName);
    const QPoint at(h->sectionViewportPosition(mc) + 5, h->height() / 2);
    // Emits the header's own signal, with a point five pixels inside the name column, so what is
    // tested is the way from that point to the right column's popup.
    emit h->customContextMenuRequested(at);
    settle();
    ASSERT_NE(s.ext->popup(), nullptr);
    EXPECT_TRUE(s.ext->popup()->isVisible());
    EXPECT_EQ(s.ext->popup()->gridColumn(), kName);
}

// The refusal is a null popup, not an empty one, so a caller of openFilter() has to check the
// result.
TEST_F(GridExtTest, APasswordColumnOffersNoValues) {
    Screen s(*c_);
    s.model->setPasswordMask(kName, true);
    EXPECT_EQ(s.open(kName), nullptr);
}

TEST_F(GridExtTest, AColumnShowingNamesFiltersByTheNames) {
    Screen s(*c_);
    // The id shown as a name, as the item-name column shows an item number.
    const int g = s.model->addColumn(kId, "Cucc");
    // The odd ids 1, 3 and 5 read "Páratlan", the even ones "Páros". The cells stay integers; only
    // what the column shows is changed.
    s.model->setDisplayFunction(g, [](const Cell &v) {
        const auto id = v.toInt64();
        return id && *id % 2 ? QStringLiteral("Páratlan") : QStringLiteral("Páros");
    });
    FilterPopup *p = s.ext->openFilter(s.column(g));
    ASSERT_NE(p, nullptr);
    // The kind follows the shown text and not the integer beneath, so the column gets text
    // conditions and a list of two names, not six numbers.
    EXPECT_EQ(p->kind(), gridfilter::Kind::Text);
    ASSERT_EQ(p->valueCount(), 2);
    EXPECT_EQ(p->valueText(0), "Páratlan");
    EXPECT_EQ(p->valueText(1), "Páros");
    p->setTicked(1, false);
    ASSERT_TRUE(p->apply());
    settle();
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 3, 5}));
    s.ext->clearFilters();
    // "páro" fits "Páros" but not "Páratlan", so the even ids are left.
    EXPECT_EQ(s.filter(g, Condition::BeginsWith, "páro"), QString());
    EXPECT_EQ(ids(*c_), (std::vector<int>{2, 4, 6}));
}

// ---- The screen's filter and the column conditions ---------------------------------------

TEST_F(GridExtTest, TheScreensFilterAndTheColumnConditionsHoldTogether) {
    // The filter is in force before the extension is attached, which therefore has to take over a
    // filter it did not see being set.
    c_->setFilter([](const cursor::Cursor &c, int r) { return c.intValue(r, kGood) != 0; });
    Screen s(*c_);
    // The popup offers only the values of the rows the screen's filter leaves.
    FilterPopup *p = s.open(kId);
    QStringList texts;
    for (int i = 0; i < p->valueCount(); ++i) texts << p->valueText(i);
    EXPECT_EQ(texts, QStringList({"1", "3", "5"}));
    p->close();
    settle();
    ASSERT_EQ(s.filter(kId, Condition::Greater, "1"), QString());
    EXPECT_EQ(ids(*c_), (std::vector<int>{3, 5}));
}

TEST_F(GridExtTest, ClearGoesBackToTheScreensFilterInForceNow) {
    // Two screen filters with different results, ids 1, 3, 5 and ids 1, 2, 3, so the final list
    // tells which of them clearing went back to.
    auto good = [](const cursor::Cursor &c, int r) { return c.intValue(r, kGood) != 0; };
    auto small = [](const cursor::Cursor &c, int r) { return c.intValue(r, kId) <= 3; };
    c_->setFilter(good);
    Screen s(*c_);
    ASSERT_EQ(s.filter(kId, Condition::Greater, "1"), QString());
    EXPECT_EQ(ids(*c_), (std::vector<int>{3, 5}));
    // Clear: the screen's filter alone.
    s.open(kId)->clear();
    settle();
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(s.ext->pictureOf(kId), gridext::Pictures().none);

    // A filter the screen set after the column condition is the one clearing keeps.
    ASSERT_EQ(s.filter(kId, Condition::Greater, "1"), QString());
    // Set while the extension's joined filter is active. Going back to the one remembered from
    // before would give 1, 3, 5 and not the expected 1, 2, 3.
    c_->setFilter(small);
    settle();
    s.open(kId)->clear();
    settle();
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2, 3}));
}

TEST_F(GridExtTest, ALaterScreenFilterReplacesTheColumnConditions) {
    Screen s(*c_);
    ASSERT_EQ(s.filter(kName, Condition::Contains, "a"), QString());
    ASSERT_EQ(s.filter(kId, Condition::Less, "5"), QString());
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2}));
    // A check box of the screen, say.
    c_->setFilter([](const cursor::Cursor &c, int r) { return c.intValue(r, kGood) == 0; });
    settle();
    // Joined with the old conditions the new filter would leave only id 2; all three rows show
    // that the conditions were dropped.
    EXPECT_EQ(ids(*c_), (std::vector<int>{2, 4, 6}));
    EXPECT_FALSE(s.ext->hasFilters());
    EXPECT_EQ(s.ext->pictureOf(kName), gridext::Pictures().none);
    EXPECT_EQ(s.open(kName)->valueCount(), 3);  // "(üres)", alfa, Kard: the screen's rows
    // Removing the screen's filter removes everything.
    c_->clearFilter();
    settle();
    EXPECT_EQ(ids(*c_), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// Sort and filter are kept apart: each click moves only the sort, and clearing the filters leaves
// the descending order and its picture in place.
TEST_F(GridExtTest, SortAndFilterShowTheJoinedPicture) {
    Screen s(*c_);
    const gridext::Pictures pic;
    ASSERT_EQ(s.filter(kId, Condition::Greater, "2"), QString());
    s.ext->headerClicked(s.column(kId));
    EXPECT_EQ(s.ext->pictureOf(kId), pic.filteredAscending);
    s.ext->headerClicked(s.column(kId));
    EXPECT_EQ(s.ext->pictureOf(kId), pic.filteredDescending);
    EXPECT_EQ(ids(*c_), (std::vector<int>{6, 5, 4, 3}));
    s.ext->clearFilters();
    EXPECT_EQ(s.ext->pictureOf(kId), pic.descending);
}

// ---- The remembered layout ---------------------------------------------------------------

TEST_F(GridExtTest, TheLayoutSurvivesClosingAndReopeningTheScreen) {
    {
        Screen s(*c_);
        // moveSection() takes visual positions, which equal the model columns here since nothing
        // has been moved yet.
        s.header()->moveSection(s.column(kId), 3);  // the operator drags nId to the fourth place
        settle();
        EXPECT_EQ(s.model->displayPosition(kId), 3);
        // The move is carried over into the model's display order and the header is put back to
        // its natural one. If both kept it, the column would be shifted twice.
        EXPECT_EQ(s.header()->logicalIndex(3), 3) << "the header keeps no order of its own";
        EXPECT_EQ(s.model->headerData(3, Qt::Horizontal).toString(), "nId");
        // The name column has moved to model column 0 by now, so column() is asked again. The
        // model's width() takes the fixed grid column instead.
        s.header()->resizeSection(s.column(kName), 143);
        settle();
        EXPECT_EQ(s.model->width(kName), 143);
    }
    // The first screen was destroyed at the end of the block, so position and width can come only
    // from the saved settings.
    Screen again(*c_);
    EXPECT_EQ(again.model->displayPosition(kId), 3);
    EXPECT_EQ(again.model->width(kName), 143);
    EXPECT_EQ(again.header()->sectionSize(again.column(kName)), 143);

    // Another screen has a layout of its own.
    Screen other(*c_, QStringLiteral("masik"));
    EXPECT_EQ(other.model->displayPosition(kId), 0);
}

TEST_F(GridExtTest, ALayoutOfOtherColumnsIsNotUsed) {
    {
        Screen s(*c_);
        s.header()->moveSection(s.column(kId), 4);
        settle();
    }
    // Same window and grid names, same number and types of columns; only the second column's name
    // differs, and that is enough for the saved layout to be left aside.
    auto changed = cursor::test::make("nId I, szNev V(20), fAr N(10,2), dNap T, lJo L", {});
    Screen again(*changed);
    EXPECT_EQ(again.model->displayPosition(kId), 0);
}

TEST_F(GridExtTest, AColumnsDropDownMovesWithItsColumn) {
    Screen s(*c_);
    auto *dropDown = new QStyledItemDelegate(s.grid);
    // The view keeps delegates by model column and does not own them. When a move changes which
    // column stands where, the delegate has to be set again at the new place and removed from the
    // old one.
    s.grid->setItemDelegateForColumn(s.column(kName), dropDown);
    s.header()->moveSection(s.column(kName), 4);
    settle();
    EXPECT_EQ(s.model->displayPosition(kName), 4);
    EXPECT_EQ(s.grid->itemDelegateForColumn(s.column(kName)), dropDown);
    // Model column 1 now holds fAr, which never had a delegate.
    EXPECT_EQ(s.grid->itemDelegateForColumn(1), nullptr);
}

TEST_F(GridExtTest, TheModelTakesOnlyAWholeDisplayOrder) {
    cursor::CursorModel m(c_.get());
    // The refused orders are one that is too short, one with 3 twice and 4 missing, one with an
    // index out of range, and an empty one. A valid order names each of the five columns exactly
    // once.
    const std::vector<std::vector<int>> refused{{0, 1, 2, 3}, {0, 1, 2, 3, 3}, {0, 1, 2, 3, 5}, {}};
    for (const auto &order : refused)
        EXPECT_THROW(m.setDisplayOrder(order), std::invalid_argument);
    // A refused order must leave the model as it was, not half changed.
    EXPECT_EQ(m.displayPosition(kId), 0);
    m.setDisplayOrder({4, 3, 2, 1, 0});
    EXPECT_EQ(m.displayPosition(kId), 4);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "lJo");
}

// ---- Big cursors -------------------------------------------------------------------------

TEST_F(GridExtTest, TheGridAsksOnlyForTheRowsItPaints) {
    // With this many rows, reading all of them would stand out clearly against the limit of 1000
    // checked at the end.
    constexpr int kRows = 200000;
    std::vector<std::vector<Cell>> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back({Cell(i), Cell(std::string("név ") + std::to_string(i % 5000)), Cell(1.0),
                        Cell(), Cell(i % 2 == 0)});
    auto big = cursor::test::make("nId I, szName V(20), fAr N(10,2), dNap T, lJo L", rows);
    QDialog window;
    auto *view = new QTableView(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(view);
    // The spy notes which rows the view asks for. It takes the place of the model that binding the
    // grid would create, so the extension is put together by hand here.
    cursor::test::SpyModel model(big.get());
    cursor::bindGrid(*view, model);
    // Declared after the window and the model it refers to, so it is destroyed before both.
    gridext ext(*view, model, QStringLiteral("big"));
    ASSERT_TRUE(ext.setup());
    window.resize(600, 400);
    window.show();
    settle();

    FilterPopup *p = ext.openFilter(model.modelColumnOf(kName));
    ASSERT_NE(p, nullptr);
    // The names repeat after 5000 rows, so each value stands for 40 rows and appears once in the
    // list.
    EXPECT_EQ(p->valueCount(), 5000);
    EXPECT_LT(p->findChildren<QWidget *>().size(), 40) << "one widget per value";
    ASSERT_TRUE(p->setCondition(Condition::Contains, "9"));
    ASSERT_TRUE(p->apply());
    settle();
    // Two clicks bring the id column to descending order. Clearing the filters afterwards keeps
    // that order and brings all rows back.
    ext.headerClicked(model.modelColumnOf(kId));
    ext.headerClicked(model.modelColumnOf(kId));
    settle();
    ext.clearFilters();
    settle();

    // Drops what was noted during filtering and sorting, so that only the painting below is
    // counted.
    model.rows.clear();
    for (int step = 1; step <= 10; ++step) {
        // Ten stops evenly down the grid, the last one at the very end.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() * step / 10);
        // repaint() paints at once, whereas update() would let the ten stops run together into a
        // single paint.
        view->viewport()->repaint();
    }
    settle();
    EXPECT_GT(model.rows.size(), 0u);
    EXPECT_LT(model.rows.size(), 1000u) << "the view asked for rows it does not paint";
    // The last row was asked for, so the low count above does not come from a view that never
    // scrolled or was still filtered.
    EXPECT_TRUE(model.rows.count(kRows - 1)) << "scrolled to the end";
}

} // namespace
