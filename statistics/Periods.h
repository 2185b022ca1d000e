// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StatisticsRequest.h"

#include <QDate>
#include <QString>
#include <vector>

namespace tervalo::statistics::periods {

// The first day of the period that holds the date.
QDate startOf(const QDate& date, Grouping grouping);
// The first day of the period after the one that starts on `start`.
QDate nextStart(const QDate& start, Grouping grouping);
// The start of every period that holds a day of the range, in order; a
// period cut by the range's ends keeps its own start.
std::vector<QDate> startsIn(const StatisticsRequest& request);
// "2026-12-14", "2026-W51" (the ISO week's year and number), "2026-12", "2026".
QString label(const QDate& start, Grouping grouping);

} // namespace tervalo::statistics::periods
