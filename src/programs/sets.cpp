/*
 * Keeps one environment, assigned in place, so a reference taken before sets() runs shows the new
 * values afterwards.
 */
#include "programs/sets.h"

#include <QLocale>

namespace tez {

namespace {
Environment g_env;
}

const Environment &environment() { return g_env; }

void sets() {
    Environment env;
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    env.sortOrder = cursor::setSortOrder(cursor::SortOrder::Hungarian);
    g_env = env;
}

} // namespace tez
