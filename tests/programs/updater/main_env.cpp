/*
 * Supplies the setup shared by the updater's tests through one macro.
 */
#include "common/widgets.h"

TEZ_TEST_QAPPLICATION("test_updater");
