// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsText.h"

#include "StatisticsCsv.h"

#include <QLocale>

namespace tervalo::statistics {

namespace {

// Words the title, headers and cells of a statistics table, adding a totals' row and, with a
// split, a totals' column that the table itself does not store. tableRow() and tableColumn() turn
// a displayed position into a stored one or nullopt, and countAt() and cellText() choose between
// cell, row, column and grand total by that. The table is held by reference and must outlive the
// StatisticsText.
QString groupingName(Grouping grouping)
{
    switch (grouping) {
    case Grouping::Day:
        return QStringLiteral("按日");
    case Grouping::Week:
        return QStringLiteral("按周");
    case Grouping::Month:
        return QStringLiteral("按月");
    case Grouping::Year:
        return QStringLiteral("按年");
    }
    return {};
}

QString splitName(Split split)
{
    switch (split) {
    case Split::None:
        return {};
    case Split::Sex:
        return QStringLiteral("按性别");
    case Split::Result:
        return QStringLiteral("按体检结论");
    case Split::Employer:
        return QStringLiteral("按拟进单位");
    }
    return {};
}

} // namespace

QString reportTitle(const StatisticsRequest& request)
{
    QStringList how{groupingName(request.grouping)};
    // Without this test the empty name of Split::None would leave a separator at the title's end.
    if (request.split != Split::None)
        how << splitName(request.split);
    return QStringLiteral("体检人数统计：%1 至 %2，%3")
        .arg(request.from.toString(QStringLiteral("yyyy-MM-dd")),
             request.to.toString(QStringLiteral("yyyy-MM-dd")), how.join(QStringLiteral("，")));
}

// The texts must match columnCount() in number and order, with the total last, since rowTexts()
// fills cells by the same positions.
QStringList StatisticsText::headerTexts() const
{
    QStringList texts;
    for (const StatisticsColumn& column : m_table.columns)
        texts << column.label();
    if (hasTotalColumn())
        texts << QStringLiteral("合计");
    return texts;
}

QString StatisticsText::rowLabel(int row) const
{
    return row < m_table.rowCount() ? m_table.periodLabel(row) : QStringLiteral("合计");
}

QStringList StatisticsText::rowTexts(int row) const
{
    QStringList texts;
    for (int c = 0; c < columnCount(); ++c)
        texts << cellText(row, c);
    return texts;
}

std::optional<int> StatisticsText::tableRow(int row) const
{
    return row < m_table.rowCount() ? std::optional<int>(row) : std::nullopt;
}

std::optional<int> StatisticsText::tableColumn(int column) const
{
    return column < m_table.columnCount() ? std::optional<int>(column) : std::nullopt;
}

// A missing index means "summed over": in a table of 3 periods and 2 split columns, (3, 1) is the
// second column's total and (3, 2) the grand total.
qint64 StatisticsText::countAt(int row, int column) const
{
    const std::optional<int> r = tableRow(row);
    const std::optional<int> c = tableColumn(column);
    if (r && c)
        return m_table.count(*r, *c);
    if (r)
        return m_table.rowTotal(*r);
    if (c)
        return m_table.columnTotal(*c);
    return m_table.grandTotal();
}

QString StatisticsText::cellText(int row, int column) const
{
    // The default locale decides the digits and the group separators.
    const QString count = QLocale().toString(countAt(row, column));
    const std::optional<int> r = tableRow(row);
    const std::optional<int> c = tableColumn(column);
    // The row's total would be 100% of itself, and so would the one column without a split, so
    // both show the count alone.
    if (!hasTotalColumn() || !c)
        return count;
    // A row without records has no share, so its cells read as a bare zero.
    const std::optional<double> share = r ? m_table.cellShare(*r, *c) : m_table.columnShare(*c);
    return share ? QStringLiteral("%1（%2）").arg(count, percentText(share)) : count;
}

} // namespace tervalo::statistics
