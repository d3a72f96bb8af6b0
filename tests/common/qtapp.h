// One QApplication for a whole test program (widget tests run on the offscreen platform):
//     TEZ_TEST_QAPPLICATION("test_screen");
#pragma once

#include <QApplication>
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

} // namespace testqt

#define TEZ_TEST_QAPPLICATION(name)                                                           \
    [[maybe_unused]] const auto *const kTezQtEnvironment =                                    \
        ::testing::AddGlobalTestEnvironment(new ::testqt::QtEnvironment(name))
