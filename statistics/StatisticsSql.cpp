// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsSql.h"

#include "Periods.h"
#include "StatisticsDialect.h"
#include "store/SqlDialect.h"

namespace tervalo::statistics {

namespace {

// Builds the statements and conditions of the counting as SQL text, with binds in the order of
// their '?'. grouped() first gathers the dated records by period and value; topValues() and
// cellsOf() then sum those groups, by value or by period and column. columnOf() serves two uses:
// column() applies its condition to a record's expression, cells() to a group's "value". Text and
// binds travel apart, so a change to one needs the matching change to the other.
QString testDate()
{
    return store::SqlDialect::quoteIdentifier(QStringLiteral("TestDate"));
}

QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1String(", "));
}

} // namespace

StatisticsSql::StatisticsSql(store::DatabaseLocation::Engine engine, const StatisticsRequest& request)
    : m_engine(engine), m_request(request)
{}

QString StatisticsSql::periodExpression() const
{
    return dialect::periodStart(m_engine, m_request.grouping, testDate());
}

// Trimming must come first: "  A " becomes "A", while spaces alone become an empty text that
// NULLIF turns into Null. column() also calls this without a split, but the result is then
// dropped.
QString StatisticsSql::valueExpression() const
{
    const QString column = store::SqlDialect::quoteIdentifier(splitColumn(m_request.split));
    return QStringLiteral("NULLIF(trim(%1), '')").arg(column);
}

// The end is exclusive and one day on, so times during the last day still count: a `to` of
// 2026-12-31 gives a bound for 2027-01-01.
store::Restriction StatisticsSql::dates() const
{
    return {
        {testDate() + QStringLiteral(" >= ?"), testDate() + QStringLiteral(" < ?")},
        {dialect::dayStart(m_engine, m_request.from), dialect::dayStart(m_engine, m_request.to.addDays(1))}};
}

QString StatisticsSql::hasPeriod(const QString& period)
{
    return period + QStringLiteral(" IS NOT NULL");
}

store::Restriction StatisticsSql::range() const
{
    return both(dates(), {{hasPeriod(periodExpression())}});
}

store::Restriction StatisticsSql::period(const QDate& start) const
{
    return {{periodExpression() + QStringLiteral(" = ?")}, {start.toString(QStringLiteral("yyyy-MM-dd"))}};
}

store::Restriction StatisticsSql::column(const std::vector<StatisticsColumn>& columns, int index) const
{
    return columnOf(columns, index, valueExpression());
}

store::Restriction StatisticsSql::columnOf(const std::vector<StatisticsColumn>& columns, int index,
                                           const QString& value) const
{
    const StatisticsColumn& c = columns.at(static_cast<size_t>(index));
    switch (c.kind) {
    case StatisticsColumn::Kind::All:
        return {};
    case StatisticsColumn::Kind::Value:
        return {{value + QStringLiteral(" = ?")}, {c.value}};
    case StatisticsColumn::Kind::Blank:
        return {{value + QStringLiteral(" IS NULL")}, {}};
    case StatisticsColumn::Kind::Others:
        break;
    }
    // Null is ruled out by its own condition, so blanks stay out even when no value is shown and
    // the NOT IN list is omitted. Shown values A and B give NOT IN (?, ?) with A and B bound in
    // that order.
    QVariantList shown;
    for (const StatisticsColumn& other : columns) {
        if (other.kind == StatisticsColumn::Kind::Value)
            shown << other.value;
    }
    QString others = value + QStringLiteral(" IS NOT NULL");
    if (!shown.isEmpty())
        others += QStringLiteral(" AND %1 NOT IN (%2)").arg(value, marks(shown.size()));
    return {{others}, shown};
}

// The text carries the two '?' of dates() without their binds; callers add those after the binds
// of whatever stands earlier in the statement.
QString StatisticsSql::grouped(const QString& from) const
{
    // Without a split every record of a period is alike.
    const QString value = m_request.split == Split::None ? QStringLiteral("''") : valueExpression();
    return QStringLiteral("SELECT %1 AS \"period\", %2 AS \"value\", COUNT(*) AS \"n\" %3 GROUP BY 1, 2")
        .arg(periodExpression(), value, store::Statement{from}.rest(dates().conditions));
}

BoundExpression StatisticsSql::topValues(const QString& from, int limit) const
{
    const QString value = QStringLiteral("\"value\"");
    const QString sql =
        QStringLiteral("SELECT %1, SUM(\"n\") AS \"total\" FROM (%2) AS grouped WHERE %3 AND %1 IS NOT NULL "
                       "GROUP BY 1 ORDER BY 2 DESC, %4 LIMIT %5")
            .arg(value, grouped(from), hasPeriod(QStringLiteral("\"period\"")),
                 dialect::inByteOrder(m_engine, value), QString::number(limit));
    return {sql, dates().binds};
}

BoundExpression StatisticsSql::cells(const QString& from, const std::vector<StatisticsColumn>& columns) const
{
    // Each group's column, as each record's: the columns' conditions exclude each other.
    QString cases;
    QVariantList binds;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const store::Restriction c = columnOf(columns, i, QStringLiteral("\"value\""));
        if (c.isEmpty()) // the one column of all records
            return {cellsOf(from, QStringLiteral("0")), dates().binds};
        cases +=
            QStringLiteral(" WHEN %1 THEN %2").arg(store::Statement::allOf(c.conditions), QString::number(i));
        binds << c.binds;
    }
    // The CASE stands before the subquery, so its binds come first: columns A, Others, Blank bind
    // A, A, then the two dates. With no ELSE, a group that fits no column gets a Null index.
    return {cellsOf(from, QStringLiteral("CASE%1 END").arg(cases)), binds + dates().binds};
}

QString StatisticsSql::cellsOf(const QString& from, const QString& column) const
{
    return QStringLiteral("SELECT \"period\", %1, SUM(\"n\") FROM (%2) AS grouped WHERE %3 GROUP BY 1, 2")
        .arg(column, grouped(from), hasPeriod(QStringLiteral("\"period\"")));
}

store::Restriction StatisticsSql::both(const store::Restriction& a, const store::Restriction& b)
{
    return {a.conditions + b.conditions, a.binds + b.binds};
}

} // namespace tervalo::statistics
