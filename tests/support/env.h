// What the start-up tests run in: a QApplication on the offscreen platform, a program folder
// of their own, the scripted ui port, fresh globals and a shutdown routine that may run again.
#pragma once

#include "common/files.h"

#include "classes/errors.h"
#include "classes/globals.h"
#include "support/scriptedport.h"
#include "programs/kilepes.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>


namespace startup_test {

using testfiles::readFile;
using testfiles::writeFile;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_startup";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override { delete app; }
    QApplication *app = nullptr;
};

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("TEZDESK_HOME", home.path().toLocal8Bit());
        tez::resetGlobals();
        tez::resetKilepes();
        tez::setShutdownSeams({});
        tez::ui::setPort(&ui);
    }
    void TearDown() override {
        tez::setErrorHandler({});
        tez::setQuitHandler([] {});
        tez::setShutdownSeams({});
        tez::resetKilepes();
        tez::ui::setPort(nullptr);
        tez::resetGlobals();
        qunsetenv("TEZDESK_HOME");
    }
    QString path(const QString &name) const { return QDir(home.path()).filePath(name); }

    QTemporaryDir home;
    tez::ui::ScriptedPort ui;
};

} // namespace startup_test
