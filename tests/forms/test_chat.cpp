// The chat log screen on the embedded default: rights, the day list, today's log, a chosen
// day, an unreadable day, and the cursors left after closing.
#include "common/widgets.h"
#include "gamefixture.h"
#include "menucommand.h"

#include "classes/screens.h"
#include "controls/mycontrols.h"
#include "controls/mytoolbar.h"
#include "forms/chat.h"
#include "forms/fitcolumns.h"
#include "platform/ado/procedures.h"

#include <QAbstractTableModel>
#include <QHeaderView>

#include <set>

using namespace tez;
using gametest::GameScreenTest;

namespace {

TEZ_TEST_QAPPLICATION("test_chat");

// Year, month and day padded with zeros: 5 January 2024 gives 20240105. The log tables end in the
// same form, so text order is also date order.
QString today() {
    const DateTime::Parts p = DateTime::now().parts();
    return QStringLiteral("%1%2%3")
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.day, 2, 10, QLatin1Char('0'));
}

class Chat : public GameScreenTest {
protected:
    ado::Connection &tool() { return *globals().poconn; }

    // Counts the calls of the log procedures, which then answer as before.
    void countProcedureCalls() {
        // Wraps each handler in one that counts and then calls it. The handler is copied into the
        // closure, since adding under the same name replaces the entry that h points to.
        for (const char *name : {"GetChatLogToday", "GetChatLog"}) {
            const ado::ProcedureHandler *h = tool().procedures().find(name);
            ASSERT_NE(h, nullptr);
            tool().procedures().add(name, [this, inner = *h](ado::ProcedureCall &c) {
                ++procedureCalls;
                inner(c);
            });
        }
    }
    QStringList entries(const chat &s) const {
        QStringList out;
        for (int i = 0; i < s.lst->count(); ++i) out << s.lst->itemText(i);
        return out;
    }
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice by the user, so the
    // signal is sent by hand.
    static void choose(chat &s, int index) {
        s.lst->setCurrentIndex(index);
        emit s.lst->activated(index);
    }
    // A grid without a model counts as empty, so the tests need not tell the two apart.
    static int rows(const chat &s) { return s.g->model() ? s.g->model()->rowCount() : 0; }

    int procedureCalls = 0;
};

// "TCHATLOG_" has nine characters, so the day starts at the tenth and takes at most eight:
// TCHATLOG_20240101_régi gives 20240101. Shorter names give what is left, down to nothing.
TEST(ChatDays, TheDayIsCharactersTenToSeventeenOfTheTrimmedName) {
    const std::pair<const char *, const char *> cases[] = {
        {"TCHATLOG_20240101", "20240101"},
        {"TCHATLOG_20240101_régi", "20240101"},
        {"  TCHATLOG_20240101  ", "20240101"},   // blanks at both ends are trimmed
        {"TCHATLOG_2024", "2024"},                // shorter than 17: a shorter day
        {"TCHATLOG_2", "2"},                      // exactly 10 characters
        {"TCHATLOG_", ""},                        // shorter than 10: empty
        {"rovid", ""},
        {"", ""},
    };
    for (auto [name, day] : cases)
        EXPECT_EQ(chat::dayOfTable(QString::fromUtf8(name)), QString::fromUtf8(day)) << name;
}

// A model of many rows that counts what the view reads.
class CountingModel : public QAbstractTableModel {
public:
    explicit CountingModel(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex & = {}) const override { return rows_; }
    int columnCount(const QModelIndex & = {}) const override { return 3; }
    // Only the display text counts as reading a row; questions about fonts or alignment are not
    // recorded.
    QVariant data(const QModelIndex &index, int role) const override {
        if (role == Qt::DisplayRole) readRows.insert(index.row());
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("sor %1").arg(index.row()))
                                       : QVariant();
    }
    // A set, so a row read for several columns counts once; mutable, because data() is const.
    mutable std::set<int> readRows;

private:
    int rows_;
};

TEST(ChatGrid, FittingTheColumnsReadsABoundedSampleOfTheRows) {
    // With 50 rows all of them must be read. With 100000 the number must stay between 50 and
    // kFitSampleRows, so opening a long log does not read it all just to size the columns.
    for (int rows : {50, 100000}) {
        SCOPED_TRACE(rows);
        CountingModel model(rows);
        mygrid g;
        g.setModel(&model);
        fitColumnsToContents(g, 20);
        EXPECT_LE(model.readRows.size(), std::size_t(std::min(rows, kFitSampleRows)));
        EXPECT_GE(model.readRows.size(), std::size_t(std::min(rows, 50)));
        // The widest value sampled, and 20 more.
        EXPECT_GE(g.horizontalHeader()->sectionSize(0),
                  g.fontMetrics().horizontalAdvance(QStringLiteral("sor 49")) + 20);
    }
}

TEST_F(Chat, RightsByLevel) {
    // Installed before the refused attempts, so the zero below shows that the rights check comes
    // before any log procedure.
    countProcedureCalls();
    // Were a statement sent, the detached log would answer with an error message.
    tool().execute("DETACH DATABASE TLOG0");
    for (int level : {0, 1, 2, 3}) {
        SCOPED_TRACE(level);
        logIn(level);
        port.clear();
        EXPECT_EQ(chat::create(nullptr), nullptr);
        ASSERT_EQ(port.messages().size(), 1u);
        EXPECT_EQ(port.messages()[0].text, QStringLiteral("Ehhez nincs jogosultságod!"));
        EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
        EXPECT_EQ(port.messages()[0].title, QString());
        EXPECT_TRUE(tbar()->buttons_enabled());
    }
    EXPECT_EQ(procedureCalls, 0);
    EXPECT_TRUE(openCursors().empty());

    // Attached again, because from level 4 on the screen really reads the log.
    tool().execute("ATTACH DATABASE ? AS TLOG0", {Cell(files.chatlog.toStdString())});
    for (int level : {4, 5, 10}) {
        SCOPED_TRACE(level);
        logIn(level);
        port.clear();
        auto s = chat::create(nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(port.messages().empty());
        EXPECT_FALSE(tbar()->buttons_enabled());
        // Destroying the screen without closing it must give the toolbar back too.
        s.reset();
        EXPECT_TRUE(tbar()->buttons_enabled());
    }
}

TEST_F(Chat, OpensWithTheDaysInNameOrderAndTodaysLogReadOnly) {
    logIn(4);
    // Counting starts before the screen is made, because today's log is read while it opens.
    countProcedureCalls();
    auto s = chat::create(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Chat"));
    EXPECT_EQ(s->Label2->text(), QStringLiteral("Dátum:"));
    EXPECT_FALSE(s->lst->isEditable());
    EXPECT_FALSE(s->txtDatum->isVisibleTo(s.get()));
    EXPECT_FALSE(s->cmdSzures->isVisibleTo(s.get()));

    // The demo's log holds the last four days.
    const QStringList days = entries(*s);
    ASSERT_EQ(days.size(), 4);
    QStringList sorted = days;
    sorted.sort();
    EXPECT_EQ(days, sorted);
    EXPECT_EQ(days.last(), today());
    // Today's log is shown although no entry is selected in the list; the hidden date box holds
    // the day instead.
    EXPECT_EQ(s->lst->currentIndex(), -1);
    EXPECT_EQ(s->txtDatum->text(), today());
    // The cursor behind the day list is closed once the list is filled.
    EXPECT_EQ(cursor("datumok"), nullptr);

    ASSERT_NE(cursor("chat"), nullptr);
    EXPECT_EQ(procedureCalls, 1);  // today's log
    EXPECT_EQ(rows(*s), cursor("chat")->count());
    EXPECT_GT(rows(*s), 0);
    EXPECT_EQ(s->g->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("dDate"));
    EXPECT_EQ(s->g->currentIndex().row(), 0);
    EXPECT_EQ(s->g->currentIndex().column(), 0);
    // Each column fitted to its caption at least, and 20 pixels more.
    QHeaderView *h = s->g->horizontalHeader();
    for (int c = 0; c < s->g->model()->columnCount(); ++c)
        EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c) + 20) << c;
    EXPECT_TRUE(port.messages().empty());
}

TEST_F(Chat, TheLogCannotBeEdited) {
    logIn(5);
    auto s = chat::create(nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_GT(rows(*s), 0);
    EXPECT_TRUE(s->g->isReadOnly());
    QAbstractItemModel *m = s->g->model();
    const QModelIndex cell = m->index(0, 2);
    EXPECT_FALSE(m->flags(cell) & Qt::ItemIsEditable);
    const QVariant before = m->data(cell);
    // Goes past the grid straight to the model, which must refuse the change itself.
    m->setData(cell, QStringLiteral("átírva"));
    EXPECT_EQ(m->data(cell), before);

    // Also after choosing another day.
    choose(*s, 0);
    // The model is asked for again here, since choosing a day may have replaced the one held in m.
    EXPECT_TRUE(s->g->isReadOnly());
    EXPECT_FALSE(s->g->model()->flags(s->g->model()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(Chat, ChoosingADayShowsItsLog) {
    logIn(4);
    countProcedureCalls();
    auto s = chat::create(nullptr);
    ASSERT_NE(s, nullptr);
    const QStringList days = entries(*s);
    for (int i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(days[i].toStdString());
        choose(*s, i);
        EXPECT_EQ(s->txtDatum->text(), days[i]);
        // Counted directly in the day's table, so the grid is compared with the data and not with
        // its own cursor.
        const std::int64_t expected =
            count(tool(), "SELECT COUNT(*) FROM TLOG0.\"TCHATLOG_" + days[i].toStdString() + "\"");
        ASSERT_NE(cursor("chat"), nullptr);
        EXPECT_EQ(rows(*s), expected);
        EXPECT_EQ(s->g->currentIndex().row(), 0);
    }
    // One call for today's log at opening and one for each choice: five with the demo's four days.
    // Today is read again when it is chosen.
    EXPECT_EQ(procedureCalls, 1 + days.size());
    EXPECT_TRUE(port.messages().empty());
}

TEST_F(Chat, ShortTableNamesGiveShortOrEmptyEntriesAndAnUnreadableDayLeavesAnEmptyGrid) {
    // Beside the demo's days: a name of 12 characters and one of 5.
    tool().execute("CREATE TABLE TLOG0.\"TCHATLOG_202\" (a int)");
    tool().execute("CREATE TABLE TLOG0.\"rovid\" (a int)");
    logIn(4);
    auto s = chat::create(nullptr);
    ASSERT_NE(s, nullptr);
    const QStringList days = entries(*s);
    ASSERT_EQ(days.size(), 6);
    EXPECT_TRUE(days.contains(QStringLiteral("202")));
    EXPECT_TRUE(days.contains(QString()));

    for (const QString &bad : {QStringLiteral("202"), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        port.clear();
        choose(*s, days.indexOf(bad));
        // The query routine's message, then the screen's.
        const auto said = port.messages();
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[0].title, QStringLiteral("sql_query_to_cursor HIBA"));
        EXPECT_EQ(said[0].icon, ui::Icon::Exclamation);
        EXPECT_EQ(said[1].text, QStringLiteral("A kért dátum naplója nem érhető el!"));
        EXPECT_EQ(said[1].title, QStringLiteral("Hiba"));
        EXPECT_EQ(said[1].icon, ui::Icon::Exclamation);
        // The failed query leaves no cursor, not even that of the day shown before, so old rows
        // cannot pass for the chosen day.
        EXPECT_EQ(cursor("chat"), nullptr);
        EXPECT_EQ(rows(*s), 0);

        // The next day works.
        port.clear();
        // One unreadable day must not spoil the screen: the next choice fills the grid again.
        choose(*s, days.indexOf(today()));
        EXPECT_TRUE(port.messages().empty());
        ASSERT_NE(cursor("chat"), nullptr);
        EXPECT_GT(rows(*s), 0);
    }
}

TEST_F(Chat, TodayWithoutALogOpensWithAnEmptyGridAndAWorkingList) {
    // Dropped before the screen opens, so today is missing from the list, which has three days
    // left, and from the log read at the start.
    tool().execute("DROP TABLE TLOG0.\"TCHATLOG_" + today().toStdString() + "\"");
    logIn(4);
    auto s = chat::create(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(entries(*s).size(), 3);
    EXPECT_EQ(rows(*s), 0);
    choose(*s, 0);
    EXPECT_GT(rows(*s), 0);
    // Unlike an unreadable day chosen by hand, a missing log at opening brings no message.
    EXPECT_TRUE(port.messages().empty());
}

TEST_F(Chat, ClosingClosesEveryCursorThroughItsOwner) {
    logIn(5);
    // Cursors that others opened: an account list with a pending change, the catalogue, a
    // query cursor.
    globals().catglobal_tables->open_TACCOUNT();
    globals().catgame_tables->open_TITEMCHART();
    ASSERT_TRUE(globals().catables->sql_query_to_cursor("select 1 as egy", "valami"));
    tez::cursor::Cursor *acc = cursor("cTACCOUNT");
    ASSERT_NE(acc, nullptr);
    acc->goTop();
    // Read now, because the cursor is gone by the time the stored row is checked.
    const Cell id = acc->field("dwUserID");
    acc->setField("szUserID", Cell("atirt_nev"));
    ASSERT_TRUE(globals().catglobal_tables->taccount_opened());
    ASSERT_TRUE(globals().catgame_tables->titemchart_opened());

    auto s = chat::create(nullptr);
    ASSERT_NE(s, nullptr);
    s->cmdBezaras->click();
    EXPECT_TRUE(s->finished());
    // Closing the chat screen closes all open cursors, including those it did not open. The
    // owners' flags are checked next, since a cursor closed behind its table manager would leave
    // them set.
    EXPECT_TRUE(openCursors().empty());
    EXPECT_FALSE(globals().catglobal_tables->taccount_opened());
    EXPECT_FALSE(globals().catgame_tables->titemchart_opened());
    EXPECT_FALSE(globals().po.get("potaccount"));
    // The pending row was written, not dropped.
    EXPECT_EQ(count(tglobal(), "SELECT COUNT(*) FROM TACCOUNT WHERE dwUserID = ? AND szUserID = ?",
                    {id, Cell("atirt_nev")}),
              1);
    EXPECT_TRUE(tbar()->buttons_enabled());
}

TEST_F(Chat, TheStoredMenuCommandOpensAndClosesIt) {
    logIn(4);
    // Runs while the screen is open, the only time its cursor can be seen; after the command
    // returns no cursor may be left.
    const auto inside = [&](QDialog &) { EXPECT_NE(cursor("chat"), nullptr); };
    EXPECT_EQ(gametest::runMenuCommandOf(port, "chat", inside), QStringLiteral("chat"));
    EXPECT_TRUE(openCursors().empty());
    EXPECT_TRUE(errors.empty());
}

} // namespace
