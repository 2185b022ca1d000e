// SPDX-License-Identifier: GPL-3.0-or-later

#include "Periods.h"

namespace tervalo::statistics::periods {

QDate startOf(const QDate& date, Grouping grouping)
{
    switch (grouping) {
    case Grouping::Day:
        return date;
    case Grouping::Week:
        // Qt counts weekdays from 1 on Monday to 7 on Sunday, so Sunday 2026-12-20 goes back 6
        // days to Monday 2026-12-14.
        return date.addDays(1 - date.dayOfWeek());
    case Grouping::Month:
        return QDate(date.year(), date.month(), 1);
    case Grouping::Year:
        return QDate(date.year(), 1, 1);
    }
    return date;
}

QDate nextStart(const QDate& start, Grouping grouping)
{
    switch (grouping) {
    case Grouping::Day:
        return start.addDays(1);
    case Grouping::Week:
        return start.addDays(7);
    case Grouping::Month:
        // Steps cleanly because `start` is the first of a month; from a 31st, addMonths would clip
        // the day.
        return start.addMonths(1);
    case Grouping::Year:
        return start.addYears(1);
    }
    return start.addDays(1);
}

std::vector<QDate> startsIn(const StatisticsRequest& request)
{
    std::vector<QDate> starts;
    // An invalid `from` would loop for ever: it sorts before every valid date and stays invalid
    // however far it is moved.
    if (!request.from.isValid() || !request.to.isValid())
        return starts;
    for (QDate s = startOf(request.from, request.grouping); s <= request.to;
         s = nextStart(s, request.grouping))
        starts.push_back(s);
    return starts;
}

QString label(const QDate& start, Grouping grouping)
{
    switch (grouping) {
    case Grouping::Day:
        return start.toString(QStringLiteral("yyyy-MM-dd"));
    case Grouping::Week: {
        int weekYear = 0;
        // The ISO week's year can differ from the date's own: Monday 2024-12-30 gives week 1 of
        // 2025, hence "2025-W01".
        const int week = start.weekNumber(&weekYear);
        return QStringLiteral("%1-W%2")
            .arg(weekYear, 4, 10, QLatin1Char('0'))
            .arg(week, 2, 10, QLatin1Char('0'));
    }
    case Grouping::Month:
        return start.toString(QStringLiteral("yyyy-MM"));
    case Grouping::Year:
        return start.toString(QStringLiteral("yyyy"));
    }
    return {};
}

} // namespace tervalo::statistics::periods
