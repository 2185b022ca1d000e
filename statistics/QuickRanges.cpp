// SPDX-License-Identifier: GPL-3.0-or-later

#include "QuickRanges.h"

namespace tervalo::statistics {

QString caption(QuickRange range)
{
    switch (range) {
    case QuickRange::Today:
        return QStringLiteral("今天");
    case QuickRange::ThisWeek:
        return QStringLiteral("本周");
    case QuickRange::ThisMonth:
        return QStringLiteral("本月");
    case QuickRange::LastMonth:
        return QStringLiteral("上月");
    case QuickRange::ThisYear:
        return QStringLiteral("今年");
    }
    return {};
}

// Both ends belong to the range, and all but Today can end after `today`.
std::pair<QDate, QDate> datesOf(QuickRange range, const QDate& today)
{
    const QDate monthStart(today.year(), today.month(), 1);
    switch (range) {
    case QuickRange::Today:
        return {today, today};
    case QuickRange::ThisWeek: {
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case QuickRange::ThisMonth:
        // Going back a day from the next month's first finds the last day whatever the month's
        // length: 2024-03-01 gives 2024-02-29.
        return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case QuickRange::LastMonth:
        // Counting from the month's first day also crosses the year: any day of January 2026 gives
        // 2025-12-01 to 2025-12-31.
        return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case QuickRange::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    }
    return {today, today};
}

} // namespace tervalo::statistics
