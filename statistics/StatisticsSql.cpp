// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsSql.h"

#include "Periods.h"
#include "StatisticsDialect.h"
#include "store/SqlDialect.h"

namespace tervalo::statistics {

namespace {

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

QString StatisticsSql::valueExpression() const
{
    const QString column = store::SqlDialect::quoteIdentifier(splitColumn(m_request.split));
    return QStringLiteral("NULLIF(trim(%1), '')").arg(column);
}

store::Restriction StatisticsSql::range() const
{
    // A date that reads as no date (written by another program) has no period.
    return {
        {testDate() + QStringLiteral(" >= ?"), testDate() + QStringLiteral(" < ?"),
         periodExpression() + QStringLiteral(" IS NOT NULL")},
        {dialect::dayStart(m_engine, m_request.from), dialect::dayStart(m_engine, m_request.to.addDays(1))}};
}

store::Restriction StatisticsSql::period(const QDate& start) const
{
    return {{periodExpression() + QStringLiteral(" = ?")}, {start.toString(QStringLiteral("yyyy-MM-dd"))}};
}

store::Restriction StatisticsSql::column(const std::vector<StatisticsColumn>& columns, int index) const
{
    const StatisticsColumn& c = columns.at(static_cast<size_t>(index));
    const QString value = valueExpression();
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

BoundExpression StatisticsSql::columnIndex(const std::vector<StatisticsColumn>& columns) const
{
    // The columns' conditions exclude each other: a record meets one at most.
    QString cases;
    QVariantList binds;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const store::Restriction c = column(columns, i);
        if (c.isEmpty())
            return {QString::number(i)};
        cases +=
            QStringLiteral(" WHEN %1 THEN %2").arg(store::Statement::allOf(c.conditions), QString::number(i));
        binds << c.binds;
    }
    return {QStringLiteral("CASE%1 END").arg(cases), binds};
}

BoundExpression StatisticsSql::topValues(const QString& from, int limit) const
{
    const store::Restriction counted = range();
    const QString value = valueExpression();
    const QString sql =
        QStringLiteral(
            "SELECT \"value\", \"n\" FROM (SELECT %1 AS \"value\", COUNT(*) AS \"n\" %2 GROUP BY 1) "
            "AS counted ORDER BY \"n\" DESC, %3 LIMIT %4")
            .arg(value,
                 store::Statement{from}.rest(counted.conditions +
                                             QStringList{value + QStringLiteral(" IS NOT NULL")}),
                 dialect::inByteOrder(m_engine, QStringLiteral("\"value\"")), QString::number(limit));
    return {sql, counted.binds};
}

BoundExpression StatisticsSql::cells(const QString& from, const std::vector<StatisticsColumn>& columns) const
{
    const store::Restriction counted = range();
    const BoundExpression column = columnIndex(columns);
    const QString sql =
        QStringLiteral("SELECT %1, %2, COUNT(*) %3 GROUP BY 1, 2")
            .arg(periodExpression(), column.sql, store::Statement{from}.rest(counted.conditions));
    return {sql, column.binds + counted.binds};
}

store::Restriction StatisticsSql::both(const store::Restriction& a, const store::Restriction& b)
{
    return {a.conditions + b.conditions, a.binds + b.binds};
}

} // namespace tervalo::statistics
