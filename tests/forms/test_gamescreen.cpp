// The base of the game administration screens: window, picture, glass frame, Esc, prompts,
// messages, the re-read, child screens and pending edits at closing.
#include "common/widgets.h"
#include "gamefixture.h"

#include "classes/screens.h"
#include "controls/mycontrols.h"
#include "forms/gamescreen.h"
#include "platform/dwm/dwm.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>
#include <limits>

using namespace tez;
using gametest::GameScreenTest;

namespace {

TEZ_TEST_QAPPLICATION("test_gamescreen");

// A game screen over the accounts: a grid, a check box, a text box, "Bezárás".
class probe : public GameScreen {
public:
    // Static so that it outlives the screen: the tests read it after Screen::run, when the probe
    // is gone. It gathers entries across screens, so SetUp and the case loops clear it first.
    static QStringList log;
    // openSteps has already run when this returns: the glass frame test finds "open" in log
    // without running the screen modally.
    static std::unique_ptr<probe> create(const QString &picture = QStringLiteral("keys.png")) {
        return make<probe>(picture);
    }
    // Has to happen here and not in a base destructor: by then the object is no longer a probe,
    // and a virtual call would miss closeSteps. A screen already closed by Esc passes here too,
    // and its log still holds a single "close".
    ~probe() override { finish(); }

    // These belong to the screen through Qt's parent link, so the pointers are dead once the
    // screen is destroyed.
    mygrid *g = nullptr;
    mycheckbox *chk = nullptr;
    mytextbox *txt = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

    using GameScreen::hasCurrentRow;
    using GameScreen::openChild;
    using GameScreen::reread;

protected:
    bool openSteps() override {
        log << "open";
        // The order matters: find looks the cursor up by name, so it must be open before the grid
        // is bound to it, and the grid extension is set up on the bound grid.
        globals().catglobal_tables->open_TACCOUNT();
        g->bind(cursors().find("cTACCOUNT"));
        setupGridExtension(g);
        return true;
    }
    // The tests with unsaved edits call no save of their own; they count on the values being in
    // the database once closing is through.
    void closeSteps() override {
        log << "close";
        globals().catglobal_tables->close_TACCOUNT();
    }

private:
    // Lets Screen construct a probe although the constructor is private; the tests go through
    // create().
    friend class Screen;
    // Builds the widgets and layout but touches no data; the cursor comes later, in openSteps.
    explicit probe(const QString &picture)
        : GameScreen(QStringLiteral("probe"), QStringLiteral("Próba"), picture, nullptr) {
        g = new mygrid(this);
        chk = new mycheckbox(QStringLiteral("Pipa"), this);
        txt = new mytextbox(this);
        cmdBezaras = closeButton();
        auto *l = new QVBoxLayout(this);
        l->addLayout(header());
        l->addWidget(g);
        l->addWidget(chk);
        l->addWidget(txt);
        l->addWidget(cmdBezaras);
    }
};
QStringList probe::log;

class GameScreenBase : public GameScreenTest {
protected:
    void SetUp() override {
        GameScreenTest::SetUp();
        logIn(5);
        probe::log.clear();
    }
    // The glass frame test leaves its last lambda installed, and that one refers to locals of a
    // finished loop, so it is dropped here before another screen could call it.
    void TearDown() override {
        dwm::setImplementation({});
        GameScreenTest::TearDown();
    }
};

// The screen is created but never run, so everything checked here, the disabled toolbar included,
// must be in place when create returns.
TEST_F(GameScreenBase, AModalWindowWithMaximiseNoMinimiseTooltipsIconAndPicture) {
    auto s = probe::create();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isModal());
    EXPECT_TRUE(s->isWindow());
    EXPECT_TRUE(s->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(s->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(s->testAttribute(Qt::WA_AlwaysShowToolTips));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Próba"));
    EXPECT_TRUE(s->hasPicture());
    EXPECT_TRUE(s->Image1->hasScaledContents());
    EXPECT_FALSE(tbar()->buttons_enabled());
}

// Both channels are checked, the message boxes and the collected errors, because a missing picture
// must not be reported through either.
TEST_F(GameScreenBase, AMissingPictureLeavesTheFrameEmptyAndSaysNothing) {
    auto s = probe::create(QStringLiteral("nincs_ilyen.png"));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->hasPicture());
    EXPECT_TRUE(port.messages().empty());
    EXPECT_TRUE(errors.empty());
}

// The three installed cases share one set of expectations: a false return or an exception from the
// call must change nothing about the screen.
TEST_F(GameScreenBase, GlassFrameCases) {
    struct Case {
        const char *what;
        bool installed;
        bool succeeds;
        bool throws;
    };
    // succeeds and throws matter only where installed is true, and a throwing call never gets as
    // far as returning succeeds.
    const Case cases[] = {
        {"no desktop composition", false, false, false},
        {"composition answers", true, true, false},
        {"the call fails", true, false, false},
        {"the call throws", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        dwm::Margins got;
        QColor backgroundAtCall;
        if (c.installed)
            dwm::setImplementation([&](quintptr hwnd, const dwm::Margins &m) -> bool {
                ++calls;
                got = m;
                // The colour is sampled inside the call because the order is what counts; looking
                // after create could not show that black came first. If no widget has this handle,
                // backgroundAtCall stays an invalid colour, which differs from black, and the
                // check below fails.
                if (QWidget *w = QWidget::find(WId(hwnd)))
                    backgroundAtCall = w->palette().color(QPalette::Window);
                if (c.throws) throw std::runtime_error("no dwmapi");
                return c.succeeds;
            });
        else
            dwm::setImplementation({});
        probe::log.clear();
        auto s = probe::create();
        ASSERT_TRUE(s) << "the screen opens whatever the composition does";
        EXPECT_EQ(probe::log, QStringList({"open"}));
        EXPECT_TRUE(port.messages().empty());
        if (c.installed) {
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(got.left, 150);
            EXPECT_EQ(got.right, 20);
            EXPECT_EQ(got.top, 50);
            EXPECT_EQ(got.bottom, 50);
            EXPECT_EQ(backgroundAtCall, QColor(Qt::black)) << "black just before the call";
        } else {
            EXPECT_EQ(calls, 0);
            EXPECT_NE(s->palette().color(QPalette::Window), QColor(Qt::black));
        }
        s.reset();
    }
}

TEST_F(GameScreenBase, EscClosesFromEveryControlAndKeepsAnOpenCellEdit) {
    // focus prepares the control if needed and returns the widget that is to receive the Esc key.
    struct Case {
        const char *where;
        std::function<QWidget *(probe &)> focus;
    };
    const Case cases[] = {
        {"the grid", [](probe &s) -> QWidget * { return s.g; }},
        {"the check box", [](probe &s) -> QWidget * { return s.chk; }},
        {"the text box", [](probe &s) -> QWidget * { return s.txt; }},
        {"the button", [](probe &s) -> QWidget * { return s.cmdBezaras; }},
        {"a cell editor", [](probe &s) -> QWidget * {
             const QModelIndex at = s.g->model()->index(0, 1);
             s.g->setCurrentIndex(at);
             s.g->edit(at);
             // The view parents its cell editors to the viewport, so the open editor is found
             // there.
             auto *ed = s.g->viewport()->findChild<QLineEdit *>();
             // This changes the editor's text but not yet the model. Qt's item editors normally
             // drop such text on Esc, so the query at the end shows that the screen keeps it.
             if (ed) ed->setText(QStringLiteral("uj.nev"));
             return ed;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        probe::log.clear();
        // The handler plays the operator while the screen is modal. d may be used only in here,
        // since the screen is gone once run is over.
        port.onModal([&](QDialog &d) {
            d.show();
            QWidget *w = c.focus(static_cast<probe &>(d));
            EXPECT_NE(w, nullptr);
            if (w) key(w, Qt::Key_Escape);
            // Checked before the handler returns, so it is the key that closed the screen and not
            // the end of the modal call.
            EXPECT_TRUE(static_cast<probe &>(d).finished());
            return d.result();
        });
        EXPECT_TRUE(Screen::run(probe::create()));
        EXPECT_EQ(probe::log, QStringList({"open", "close"}));
        EXPECT_TRUE(tbar()->buttons_enabled());
        EXPECT_FALSE(cursors().isOpen("cTACCOUNT"));
    }
    // The typed name reached the database when the cursor closed.
    EXPECT_EQ(count(tglobal(), "select count(*) from TACCOUNT where dwUserID = 1 and szUserID = 'uj.nev'"), 1);
}

TEST_F(GameScreenBase, APendingRowEditIsWrittenWhenTheScreenCloses) {
    port.onModal([&](QDialog &d) {
        auto &s = static_cast<probe &>(d);
        d.show();
        cursor::Cursor *c = cursors().find("cTACCOUNT");
        c->goTop();
        // The value goes straight into the cursor and the row is never left, so nothing but the
        // closing can write it. goTop has put the cursor on account 1, the row the query looks
        // for.
        c->setField("szUserID", Cell("atirt.nev"));
        s.cmdBezaras->click();
        return d.result();
    });
    EXPECT_TRUE(Screen::run(probe::create()));
    EXPECT_EQ(count(tglobal(), "select count(*) from TACCOUNT where dwUserID = 1 and szUserID = 'atirt.nev'"), 1);
}

TEST(GameScreenPrompts, LeadingNumberCases) {
    struct Case {
        const char *text;
        std::int64_t expected;
    };
    // Digits are read up to the first other character, so "1.9" gives 1. The largest 64-bit value,
    // 9223372036854775807, is kept, but one more gives 0 and is not clamped. 0 therefore means no
    // number, a real zero or an overflow, and a caller can't tell which.
    const Case cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"  7 db", 7},
        {"+5", 5},
        {"-3", -3},
        {"abc", 0},
        {"", 0},
        {"0", 0},
        {"1.9", 1},
        {"8718968878589280257", 8718968878589280257LL},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", 0},
        {"99999999999999999999999", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GameScreen::leadingNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(GameScreenBase, PromptCases) {
    struct Case {
        const char *what;
        std::optional<QString> reply;
        std::optional<QString> text;        // promptText
        std::optional<std::int64_t> number; // promptNumber
    };
    // promptNumber refuses zero and negatives while promptText hands back the same replies as
    // text. 9007199254740993 is 2^53 + 1, which a double can't hold: a detour through one would
    // end in ...992 and fail.
    const Case cases[] = {
        {"cancel", std::nullopt, std::nullopt, std::nullopt},
        {"empty", QString(), std::nullopt, std::nullopt},
        {"blanks", QStringLiteral("   "), std::nullopt, std::nullopt},
        {"trimmed", QStringLiteral("  abc  "), QStringLiteral("abc"), std::nullopt},
        {"number and letters", QStringLiteral(" 12abc"), QStringLiteral("12abc"), 12},
        {"zero", QStringLiteral("0"), QStringLiteral("0"), std::nullopt},
        {"negative", QStringLiteral("-4"), QStringLiteral("-4"), std::nullopt},
        {"beyond 2^53", QStringLiteral("9007199254740993"), QStringLiteral("9007199254740993"),
         9007199254740993LL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        port.clear();
        // One reply for each of the two prompts below.
        port.reply(c.reply);
        port.reply(c.reply);
        EXPECT_EQ(GameScreen::promptText(QStringLiteral("Jelszó: ")), c.text);
        EXPECT_EQ(GameScreen::promptNumber(QStringLiteral("Cucc ID: ")), c.number);
        ASSERT_EQ(port.prompts().size(), 2u);
        for (const auto &p : port.prompts()) {
            EXPECT_EQ(p.title, QStringLiteral("Tez Tool"));
            EXPECT_TRUE(p.defaultText.isEmpty());
        }
        EXPECT_EQ(port.prompts()[0].text, QStringLiteral("Jelszó: "));
        EXPECT_EQ(port.prompts()[1].text, QStringLiteral("Cucc ID: "));
        EXPECT_TRUE(port.messages().empty());
    }
}

TEST_F(GameScreenBase, MessageBoxesHaveAnEmptyTitleAndTheirIcons) {
    // The answers are used up in the order of the four calls, so the first ask gets No and the
    // second Yes.
    port.answer(ui::Answer::Ok);
    port.answer(ui::Answer::Ok);
    port.answer(ui::Answer::No);
    port.answer(ui::Answer::Yes);
    GameScreen::warn(QStringLiteral("rossz"));
    GameScreen::inform(QStringLiteral("jó"));
    EXPECT_FALSE(GameScreen::ask(QStringLiteral("biztos?")));
    EXPECT_TRUE(GameScreen::ask(QStringLiteral("biztos?")));
    const auto m = port.messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(m[1].icon, ui::Icon::Information);
    EXPECT_EQ(m[2].icon, ui::Icon::Question);
    EXPECT_EQ(m[2].buttons, ui::Buttons::YesNo);
    // Unlike the prompts, which carry the program's name as title.
    for (const auto &x : m) EXPECT_TRUE(x.title.isEmpty());
}

TEST_F(GameScreenBase, TheRereadWritesTheNewRowAndShowsTheServersIdInKeyOrder) {
    auto s = probe::create();
    ASSERT_TRUE(s);
    cursor::Cursor *c = cursors().find("cTACCOUNT");
    ASSERT_NE(c, nullptr);
    const int before = c->count();
    c->appendRow();
    // dwUserID is not set here; the row gets its id from the database when it is written.
    c->setField("szUserID", Cell("friss.fiok"));
    EXPECT_TRUE(s->reread(s->g, *globals().catglobal_tables, "TACCOUNT", true));
    // Looked up again because the re-read may have replaced the cursor, which would leave the old
    // pointer dangling.
    c = cursors().find("cTACCOUNT");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count(), before + 1);
    EXPECT_FALSE(c->hasPending());
    // The rows are in id order and the new id is the highest, so the new row is the last one.
    c->goBottom();
    EXPECT_EQ(c->field("szUserID").toString(), "friss.fiok");
    EXPECT_GT(c->field("dwUserID").toInt64().value_or(0), 10);
    EXPECT_EQ(c->order(), "id");
    EXPECT_EQ(s->g->currentIndex().column(), 1);
}

TEST_F(GameScreenBase, ARowActionNeedsARowTheOperatorSees) {
    auto s = probe::create();
    ASSERT_TRUE(s);
    cursor::Cursor *c = cursors().find("cTACCOUNT");
    c->goTop();
    EXPECT_TRUE(probe::hasCurrentRow(c));
    // The filter hides every row while the records stay in the cursor, so having records is not
    // enough for a row action.
    c->setFilter([](const cursor::Cursor &, int) { return false; });
    EXPECT_FALSE(probe::hasCurrentRow(c));
    EXPECT_FALSE(probe::hasCurrentRow(nullptr));
}

TEST_F(GameScreenBase, AChildThatIsNotAvailableLoadsNothing) {
    auto s = probe::create();
    ASSERT_TRUE(s);
    // Without an opener the name is known to be unavailable. openChild must find that out before
    // it loads the rows, or the cursor would stay open with no child to close it.
    screens().clearOpener(QStringLiteral("hatasok"));
    s->openChild(QStringLiteral("hatasok"), *globals().catgame_tables, "TPETTABLE",
                 QStringLiteral("where dwUserID = "), 1, "cTACCOUNT");
    EXPECT_FALSE(cursors().isOpen("cTPETTABLE"));
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, ScreenRegistry::notAvailableText(QStringLiteral("hatasok")));
}

TEST_F(GameScreenBase, AChildWorksOnTheCursorItsCallerLoadedAndTheCallersCursorIsCurrentAfter) {
    auto s = probe::create();
    ASSERT_TRUE(s);
    // The value -1 and the empty name can't pass the checks below, so the test also fails if the
    // opener is never called.
    int seenRows = -1;
    std::string current;
    screens().setOpener(QStringLiteral("hatasok"), [&](const std::vector<Cell> &args) {
        EXPECT_EQ(args.size(), 1u);
        EXPECT_EQ(args[0].toInt64().value_or(0), 1);
        current = cursors().current() ? cursors().current()->name() : "";
        seenRows = cursors().find("cTPETTABLE") ? cursors().find("cTPETTABLE")->count() : -1;
        // The child closes the cursor that its caller loaded; openChild leaves this to it.
        globals().catgame_tables->close_TPETTABLE();
    });
    s->openChild(QStringLiteral("hatasok"), *globals().catgame_tables, "TPETTABLE",
                 QStringLiteral("where dwUserID = "), 1, "cTACCOUNT");
    EXPECT_EQ(current, "cTPETTABLE");
    EXPECT_EQ(seenRows, 3);
    ASSERT_NE(cursors().current(), nullptr);
    EXPECT_EQ(cursors().current()->name(), "cTACCOUNT");
    // The opener captures locals of this test by reference, so it must not stay registered after
    // they are gone.
    screens().clearOpener(QStringLiteral("hatasok"));
}

} // namespace
