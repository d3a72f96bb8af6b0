// The run-time environment `sets`: the locale and comparison rules every part of the program
// runs under, fixed once at start-up before the shared objects are made.
#pragma once

#include "platform/cursor/compare.h"

#include <QString>

namespace tez {

struct Environment {
    bool deletedRowsHidden = true;      // a row marked deleted is skipped by every search
    bool exactComparison = true;        // "abc" is not "ab"; trailing blanks do not count
    cursor::SortOrder sortOrder = cursor::SortOrder::Hungarian;  // Machine where unavailable
    QChar decimalPoint = QLatin1Char(',');
    QChar thousandsSeparator = QLatin1Char('.');
    QString currencySymbol = QStringLiteral(" Ft");  // after the amount
    QString dateFormat = QStringLiteral("yyyy.MM.dd");
    QString timeFormat = QStringLiteral("HH:mm");    // 24-hour clock, no seconds
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;
    bool statusBar = false;             // the platform shows no status bar of its own
};

// The environment in force (the defaults until sets() runs).
const Environment &environment();

// Applies the environment: the program's default locale (Hungarian: decimal comma, weeks from
// Monday), the sort order of texts (Hungarian, else the machine's byte order, without a
// message). The download facility is part of the program, so nothing is loaded.
void sets();

} // namespace tez
