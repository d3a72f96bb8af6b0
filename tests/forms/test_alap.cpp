/*
 * Opens the about screen, sends it clicks and key presses, and reads the outcome from its widgets
 * and the toolbar state. The fixture puts the credits picture in the home folder first, because
 * the picture test needs one to be loaded. The glass test installs its own frame routine, opens
 * the versions screen as well, and removes the routine before judging what it recorded.
 */
#include "fixture.h"

#include "forms/alap.h"
#include "forms/valtozasok.h"
#include "platform/dwm/dwm.h"

#include <QKeyEvent>

using namespace tez;
using namespace staff_test;

namespace {

class AlapTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // QFile::copy makes no folders and does not overwrite, so images must exist by now and
        // hold no credit.png yet.
        QDir(home.path()).mkpath("images");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEZ_SOURCE_DIR "/images/credit.png"),
                                path("images/credit.png")));
    }
};

TEST_F(AlapTest, TheCreditsPictureKeepsItsProportions) {
    auto w = alap::create();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Alap"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    ASSERT_FALSE(w->Image1->picture().isNull()) << alap::picturePath().toStdString();
    const double ratio = double(w->Image1->picture().width()) / w->Image1->picture().height();
    // One tall, one flat and one ordinary box. The fitted picture must fill one side and stay
    // inside the other; 0.02 allows for rounding to whole pixels.
    for (const QSize size : {QSize(300, 600), QSize(900, 200), QSize(640, 480)}) {
        w->Image1->resize(size);
        const QRect r = w->Image1->pictureRect();
        EXPECT_NEAR(double(r.width()) / r.height(), ratio, 0.02);
        EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(r));
        EXPECT_TRUE(r.width() == size.width() || r.height() == size.height());
    }
    EXPECT_EQ(toolbar, QStringList({"disable"}));
    w->cmdBezaras->click();
    EXPECT_TRUE(w->finished());
    EXPECT_EQ(toolbar, QStringList({"disable", "enable"}));
}

TEST_F(AlapTest, EscClosesIt) {
    auto w = alap::create();
    w->show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w->cmdBezaras, &esc);
    EXPECT_TRUE(w->finished());
    EXPECT_TRUE(tbar()->buttons_enabled());
}

// Where the composition allows it, the about and versions screens get the glass frame over a
// black background.
TEST_F(AlapTest, TheGlassFrameOfTheAboutAndVersionsScreens) {
    std::vector<dwm::Margins> asked;
    dwm::setImplementation([&](quintptr, const dwm::Margins &m) {
        asked.push_back(m);
        return true;
    });
    logIn(1, 5);
    auto a = alap::create();
    auto v = valtozasok::create();
    // Removed before the asserts: the routine writes to the local list, and a failing ASSERT
    // returns at once and would leave it installed.
    dwm::setImplementation({});
    ASSERT_EQ(asked.size(), 2u);
    for (const dwm::Margins &m : asked) {
        EXPECT_EQ(m.left, 150);
        EXPECT_EQ(m.right, 20);
        EXPECT_EQ(m.top, 50);
        EXPECT_EQ(m.bottom, 50);
    }
    EXPECT_EQ(a->palette().color(QPalette::Window), QColor(Qt::black));
    // Off the composition nothing changes.
    auto plain = alap::create();
    EXPECT_NE(plain->palette().color(QPalette::Window), QColor(Qt::black));
}

} // namespace
