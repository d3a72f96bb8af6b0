#include "support/env.h"

namespace {
const auto *const kQt = ::testing::AddGlobalTestEnvironment(new startup_test::QtEnvironment);
}
