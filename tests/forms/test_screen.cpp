// The screen base every screen derives from, and the table that opens screens by name.
#include "common/widgets.h"

#include "classes/globals.h"
#include "classes/screens.h"
#include "controls/mycontrols.h"
#include "controls/mytoolbar.h"
#include "forms/fitscreen.h"
#include "forms/register_screens.h"
#include "forms/screen.h"
#include "support/scriptedport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

#include <QScreen>
#include <QWindow>

using namespace tez;

namespace {

TEZ_TEST_QAPPLICATION("test_screen");

// A screen of the smallest kind: one field, "Bezárás", a rights threshold; it counts its
// closings and what the toolbar was doing when it ran them.
class proba : public Screen {
public:
    // Static, because Screen::run takes the screen over and the tests read the count and the log
    // after it is gone.
    static int closings;
    static QStringList log;
    static std::unique_ptr<proba> create(int level) { return make<proba>(level); }
    // finish() has to be called from the most derived destructor. Once the base destructor runs,
    // the object is no longer a proba, and a virtual call would not reach this class's closing().
    ~proba() override { finish(); }

    mytextbox *txt = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

protected:
    bool opening() override {
        // Logged before the rights test, so a refused opening shows in the log too.
        log << "opening";
        return !refusedBelow(level_);
    }
    void closing() override {
        ++closings;
        // The toolbar's state goes into the entry, which lets the tests prove that the buttons
        // were given back before closing() ran. The null test covers a screen that closes without
        // a toolbar.
        log << (tbar() && tbar()->buttons_enabled() ? "closing, toolbar on" : "closing");
    }

private:
    // The constructor is private, so make() in the base class needs this to build the object;
    // create() is the way in for the tests.
    friend class Screen;
    explicit proba(int level)
        : Screen(QStringLiteral("proba"), QStringLiteral("Próba"), Frame::Resizable, nullptr),
          level_(level) {
        txt = new mytextbox(this);
        cmdBezaras = closeButton();
        auto *l = new QVBoxLayout(this);
        l->addWidget(txt);
        l->addWidget(cmdBezaras);
    }
    int level_;
};
int proba::closings = 0;
QStringList proba::log;

// A screen whose caption is empty, as the upload window's is.
class untitled : public Screen {
public:
    static std::unique_ptr<untitled> create() { return make<untitled>(); }
    ~untitled() override { finish(); }

protected:
    bool opening() override { return true; }
    void closing() override {}

private:
    friend class Screen;
    untitled() : Screen(QStringLiteral("untitled"), QString(), Frame::Fixed, nullptr) {}
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobals();
        globals().alk_jog = 3;
        proba::closings = 0;
        proba::log.clear();
        create_toolbar();
        // Toolbar switches go into the same log as the screen's own entries, so one list shows
        // their order relative to each other. The toolbar must exist before this connection is
        // made.
        QObject::connect(tbar(), &mytoolbar::buttonsSwitched,
                         [this](bool on) { proba::log << (on ? "enable" : "disable"); });
    }
    void TearDown() override {
        dispose_toolbar();
        resetGlobals();
    }
    ui::ScriptedPort port;
    // Declared after port, which it refers to: members are destroyed in reverse order, so the port
    // outlives its scope.
    ui::PortScope scope{port};
};

void press(QWidget *w, int key) {
    // sendEvent delivers at once, so whatever the key closes is closed when this function returns.
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(ScreenTest, EveryWayOfClosingGivesTheToolbarBackAndClosesOnce) {
    struct Case {
        const char *how;
        std::function<void(proba &)> close;
    };
    // The last action does nothing: the port returns with the dialog still up, and the screen has
    // to be closed without the user's help.
    const Case cases[] = {
        {"Bezárás", [](proba &s) { s.cmdBezaras->click(); }},
        {"Esc in a field", [](proba &s) { press(s.txt, Qt::Key_Escape); }},
        {"Esc on the button", [](proba &s) { press(s.cmdBezaras, Qt::Key_Escape); }},
        {"the close box", [](proba &s) { s.close(); }},
        {"accepted", [](proba &s) { s.accept(); }},
        {"the port returns with it open", [](proba &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        proba::closings = 0;
        proba::log.clear();
        bool offWhileUp = false;
        port.onModal([&](QDialog &d) {
            d.show();
            // Sampled before the closing action, which switches the buttons on again.
            offWhileUp = !tbar()->buttons_enabled();
            c.close(static_cast<proba &>(d));
            return d.result();
        });
        // True for Esc and the close box as well as for accept: the result tells that the screen
        // opened, not how it was left.
        EXPECT_TRUE(Screen::run(proba::create(3)));
        EXPECT_TRUE(offWhileUp);
        EXPECT_TRUE(tbar()->buttons_enabled());
        EXPECT_EQ(proba::closings, 1);
        EXPECT_EQ(proba::log, QStringList({"disable", "opening", "enable", "closing, toolbar on"}));
    }
}

TEST_F(ScreenTest, ARefusalSaysSoAndLeavesTheToolbarUsable) {
    // One level below the 3 that the screen asks for, so refusedBelow stops the opening.
    globals().alk_jog = 2;
    EXPECT_FALSE(Screen::run(proba::create(3)));
    ASSERT_EQ(port.messages().size(), 1u);
    EXPECT_EQ(port.messages()[0].text, QStringLiteral("Ehhez nincs jogosultságod!"));
    EXPECT_EQ(port.messages()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(port.messages()[0].title.isEmpty());
    // The same four steps as after a normal closing: a refusal comes after the toolbar was
    // disabled, so it has to be undone in the same way.
    EXPECT_EQ(proba::log, QStringList({"disable", "opening", "enable", "closing, toolbar on"}));
    EXPECT_TRUE(tbar()->buttons_enabled());
    EXPECT_EQ(proba::closings, 1);
}

TEST_F(ScreenTest, DestroyedWhileOpenItClosesOnce) {
    {
        auto s = proba::create(0);
        s->show();
        EXPECT_FALSE(tbar()->buttons_enabled());
    }
    EXPECT_TRUE(tbar()->buttons_enabled());
    EXPECT_EQ(proba::closings, 1);
    // Closed first, then destroyed: still once.
    {
        auto s = proba::create(0);
        s->show();
        s->cmdBezaras->click();
        EXPECT_FALSE(s->isVisible());
    }
    // The count carries on from the first block: one closing there and one here. A second closing
    // from the destructor after the click would make it 3.
    EXPECT_EQ(proba::closings, 2);
}

TEST_F(ScreenTest, AModalTopLevelWindowWithAMaximiseButtonOnly) {
    auto s = proba::create(0);
    EXPECT_EQ(s->objectName(), "proba");
    EXPECT_EQ(s->windowTitle(), "Próba");
    EXPECT_TRUE(s->isWindow());
    EXPECT_TRUE(s->isModal());
    EXPECT_TRUE(s->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(s->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(s->cmdBezaras->objectName(), "cmdBezaras");
    EXPECT_EQ(s->cmdBezaras->text(), QStringLiteral("Bezárás"));
}

// An empty caption shows empty: the window system gets a blank title, not an empty one, in
// which the platform layer would put the application's name. A caption goes as it is.
TEST_F(ScreenTest, AnEmptyCaptionReachesTheWindowSystemBlank) {
    QCoreApplication::setApplicationName(QStringLiteral("tezdesk"));
    auto empty = untitled::create();
    auto named = proba::create(0);
    ASSERT_TRUE(empty && named);
    empty->show();
    named->show();
    ASSERT_NE(empty->windowHandle(), nullptr);
    const QString shown = empty->windowHandle()->title();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.trimmed().isEmpty()) << shown.toStdString();
    EXPECT_EQ(named->windowHandle()->title(), QStringLiteral("Próba"));
    empty->close();
    named->close();
}

// A window opens no larger than the screen area it opens on: shrunk into it and centred
// there, or maximised there when its layout cannot shrink that far; one that fits keeps its
// size.
TEST(FitToScreen, AWindowLargerThanTheAvailableAreaIsShrunkOrMaximised) {
    const QRect small(0, 40, 1366, 728);  // a 1366x768 screen under a 40-pixel task bar
    const struct {
        const char *what;
        QSize size;
        QSize least;  // what the layout cannot go below
        bool shrunk;
        bool maximised;
    } cases[] = {
        {"fits", {900, 600}, {100, 100}, false, false},
        {"too tall and too wide", {1322, 820}, {400, 300}, true, false},
        {"too tall only", {1000, 900}, {400, 300}, true, false},
        {"cannot shrink that far", {1400, 900}, {1400, 900}, false, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        QWidget window;
        window.setMinimumSize(k.least);
        window.resize(k.size);
        fitToScreen(window, small);
        EXPECT_EQ(window.isMaximized() || (window.windowState() & Qt::WindowMaximized), k.maximised);
        if (k.maximised)
            continue;
        if (!k.shrunk) {
            EXPECT_EQ(window.size(), k.size);
            continue;
        }
        EXPECT_LE(window.width(), k.size.width());
        EXPECT_LE(window.height(), small.height() - 24);  // room for the title bar
        EXPECT_LE(window.width(), small.width());
        EXPECT_TRUE(small.contains(window.geometry())) << "centred in the area";
        EXPECT_GE(window.y(), small.y());
    }
}

// A screen opening on the offscreen platform's small screen fits it.
TEST_F(ScreenTest, AScreenOpensInsideTheAvailableArea) {
    globals().alk_jog = 5;
    auto w = proba::create(1);
    ASSERT_NE(w, nullptr);
    w->resize(3000, 2000);
    w->show();
    const QRect available = w->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(w->frameGeometry()) || w->isMaximized())
        << w->width() << "x" << w->height() << " on " << available.width() << "x" << available.height();
    w->reject();
}

TEST(ScreenTable, EveryLineNamesADeclaredScreen) {
    registerScreens(nullptr);
    for (const char *name : {"hibak", "sql_connection", "fiokok", "karakterek", "hatizsak", "hatizsak_hk",
                             "cuccok", "chat", "parameterek"})
        EXPECT_TRUE(screens().isAvailable(QString::fromLatin1(name))) << name;
    for (const char *name : {"hatasok", "kereskedok", "szornyek"})
        EXPECT_TRUE(screens().isAvailable(QString::fromLatin1(name))) << name;
    // The names stay listed after this; what is taken back is their availability.
    unregisterScreens();
    for (const QString &name : screens().names())
        EXPECT_FALSE(screens().isAvailable(name)) << name.toStdString();
}

} // namespace
