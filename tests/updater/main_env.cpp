/*
 * Registers a global test environment that creates one QApplication before the first test runs and
 * deletes it after the last.
 */
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QApplication keeps references to argc and argv throughout its life.
        static int argc = 1;
        static char name[] = "test_updater";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override { delete app; }
    QApplication *app = nullptr;
};

const auto *const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
