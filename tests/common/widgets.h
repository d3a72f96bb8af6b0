// What widget tests share (they run on the offscreen platform): one QApplication for a whole
// test program,
//     TEZ_TEST_QAPPLICATION("test_screen");
// and what a one-line field shows.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace testqt {

class QtEnvironment : public ::testing::Environment {
public:
    explicit QtEnvironment(const char *name) : name_(name) {}
    void SetUp() override {
        static int argc = 1;
        static char *argv[] = {const_cast<char *>(name_), nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    const char *name_;
    QApplication *app_ = nullptr;
};

// The field shows its text from the first character; with `whole`, up to the last one too
// (nothing of it scrolled away).
inline bool showsFromStart(QLineEdit &e, bool whole = true) {
    const int y = e.height() / 2;
    return e.cursorPositionAt(QPoint(4, y)) == 0 &&
           (!whole || e.cursorPositionAt(QPoint(e.width() - 4, y)) == int(e.text().size()));
}

} // namespace testqt

#define TEZ_TEST_QAPPLICATION(name)                                                           \
    [[maybe_unused]] const auto *const kTezQtEnvironment =                                    \
        ::testing::AddGlobalTestEnvironment(new ::testqt::QtEnvironment(name))
