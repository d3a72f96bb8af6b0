// A program folder of its own for each settings test, with its own protection key, and the
// globals reset before and after.
#pragma once

#include "classes/globals.h"
#include "platform/protect/protect.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tez::test {

class ProgramHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGlobals();
        qputenv("TEZDESK_HOME", QFile::encodeName(dir.path()));
        protect::setKeyFile(dir.filePath("keys/protect.key"));
    }
    void TearDown() override {
        protect::setKeyFile({});
        qunsetenv("TEZDESK_HOME");
        resetGlobals();
    }
    QTemporaryDir dir;
};

} // namespace tez::test
