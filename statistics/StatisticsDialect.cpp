// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsDialect.h"

namespace tervalo::statistics::dialect {

namespace {

// SQLite 3.40 has no ISO week (%V): the Monday of a date is found from its
// weekday (%w, 0 on Sunday).
QString sqlitePeriodStart(Grouping grouping, const QString& d)
{
    switch (grouping) {
    case Grouping::Day:
        return QStringLiteral("date(%1)").arg(d);
    case Grouping::Week:
        return QStringLiteral("date(%1, '-' || ((CAST(strftime('%w', %1) AS INTEGER) + 6) % 7) || ' days')")
            .arg(d);
    case Grouping::Month:
        return QStringLiteral("strftime('%Y-%m-01', %1)").arg(d);
    case Grouping::Year:
        return QStringLiteral("strftime('%Y-01-01', %1)").arg(d);
    }
    return {};
}

QString postgresPeriodStart(Grouping grouping, const QString& d)
{
    const char* unit = "day";
    switch (grouping) {
    case Grouping::Day:
        unit = "day";
        break;
    case Grouping::Week:
        unit = "week"; // ISO: from Monday
        break;
    case Grouping::Month:
        unit = "month";
        break;
    case Grouping::Year:
        unit = "year";
        break;
    }
    return QStringLiteral("CAST(date_trunc('%1', %2) AS DATE)").arg(QLatin1String(unit), d);
}

} // namespace

QString periodStart(Engine engine, Grouping grouping, const QString& quotedDate)
{
    return engine == Engine::Sqlite ? sqlitePeriodStart(grouping, quotedDate)
                                    : postgresPeriodStart(grouping, quotedDate);
}

QVariant dayStart(Engine engine, const QDate& day)
{
    // SQLite holds dates as text, mostly "yyyy-MM-dd HH:mm:ss" but as other
    // programs wrote them too ("yyyy-MM-ddTHH:mm", a bare day): the bare day
    // sorts before every form of that day and after every form of the day before.
    if (engine == Engine::Sqlite)
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    // Text, as the store binds dates there: Qt would shift a local time to UTC.
    return day.toString(QStringLiteral("yyyy-MM-dd 00:00:00.000"));
}

QString inByteOrder(Engine engine, const QString& expression)
{
    // SQLite's own order of text is by its bytes; PostgreSQL's "C" collation is.
    if (engine == Engine::Sqlite)
        return expression;
    return expression + QStringLiteral(" COLLATE \"C\"");
}

} // namespace tervalo::statistics::dialect
