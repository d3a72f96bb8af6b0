// The pictures the screens, the grids and the updater load by name from the program folder:
// each one is there, readable by Qt, of its size, and drawn on a transparent background.
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

// The folder must be a string literal macro, because it is glued to the "/" at compile time.
// Forward slashes in a name work on every platform Qt runs on.
QString programPath(const char *name) { return QStringLiteral(TEZ_PROGRAM_DIR "/") + QLatin1String(name); }

// One row of the table and one test. The name is a path relative to the program folder and is also
// turned into the test's name, so two rows may not share it.
struct Picture {
    const char *name;
    int width;
    int height;
};

const Picture kPictures[] = {
    // The game administration screens.
    {"images/keys.png", 128, 128},
    {"images/users.png", 128, 128},
    {"images/hatizsak.png", 128, 128},
    {"images/backpack.png", 128, 128},
    {"images/1364669042_white_tiger.png", 128, 128},
    {"images/1371030777_basket2.png", 128, 128},
    {"images/tools.png", 128, 128},
    {"images/monster_angry.png", 128, 128},
    {"images/chat.png", 128, 128},
    {"images/parameterek.png", 128, 128},
    // The about screen.
    {"images/credit.png", 480, 320},
    // The updater's progress list.
    {"images/next16.png", 16, 16},
    {"images/accept16.png", 16, 16},
    {"images/delete16.png", 16, 16},
    {"images/clock16.png", 16, 16},
    {"images/warning16.png", 16, 16},
    {"images/process16.png", 16, 16},
    // The text box's edit menu, where the desktop's icon theme has no edit pictures.
    {"images/editcut16.png", 16, 16},
    {"images/editcopy16.png", 16, 16},
    {"images/editpaste16.png", 16, 16},
    // The grid's column headers: bitmaps that keep their alpha channel.
    {"graphics/nosort12.bmp", 12, 12},
    {"graphics/ascendingsort12.bmp", 12, 12},
    {"graphics/descendingsort12.bmp", 12, 12},
    {"graphics/filter12.bmp", 12, 12},
    {"graphics/filterAscending12.bmp", 12, 12},
    {"graphics/filterDescending12.bmp", 12, 12},
    // The update check's busy animation.
    {"graphics/working.gif", 32, 32},
};

class PictureTest : public ::testing::TestWithParam<Picture> {};

TEST_P(PictureTest, LoadsWithItsSizeOnATransparentBackground) {
    const Picture &p = GetParam();
    QImageReader reader(programPath(p.name));
    const QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << p.name << ": " << reader.errorString().toStdString();
    EXPECT_EQ(img.width(), p.width) << p.name;
    EXPECT_EQ(img.height(), p.height) << p.name;
    // Stops here when there is no alpha channel: every pixel would then count as opaque and the
    // checks below would say nothing useful.
    ASSERT_TRUE(img.hasAlphaChannel()) << p.name;
    // Indexed and true-colour pictures are brought to one 32-bit layout, so the alpha reads below
    // treat the GIF and the PNGs alike.
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(argb.pixel(0, 0)), 0) << p.name << ": the corner is not transparent";
    // Counts the pixels that are at least about half opaque (alpha 128 of 255). A wholly empty
    // picture would pass the corner check, and this count catches it.
    int covered = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            covered += qAlpha(argb.pixel(x, y)) >= 128;
    EXPECT_GT(covered, 0) << p.name << ": nothing is drawn";
}

INSTANTIATE_TEST_SUITE_P(ProgramFolder, PictureTest, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<Picture> &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "images/next16.png" becomes
                             // "images_next16_png".
                             QString n = QString::fromLatin1(info.param.name);
                             n.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
                             return n.toStdString();
                         });

TEST(BusyAnimation, TurnsThroughTwelveFramesForever) {
    QImageReader reader(programPath("graphics/working.gif"));
    ASSERT_TRUE(reader.supportsAnimation()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.imageCount(), 12);
    // Qt gives -1 for an animation that repeats without end.
    EXPECT_EQ(reader.loopCount(), -1);
    QImage previous = reader.read();
    // Frame 0 was read above, so these eleven reads use up the twelve frames exactly.
    for (int frame = 1; frame < 12; ++frame) {
        const QImage next = reader.read();
        ASSERT_FALSE(next.isNull()) << "frame " << frame;
        EXPECT_GT(reader.nextImageDelay(), 0) << "frame " << frame;
        EXPECT_NE(next, previous) << "frame " << frame << " repeats the one before";
        // Each frame is compared with its neighbour only, so an earlier picture may come back
        // later in the turn.
        previous = next;
    }
}

} // namespace
