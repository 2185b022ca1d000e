// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsTable.h"

#include "Periods.h"

#include <numeric>

namespace tervalo::statistics {

namespace {

// Derives labels, totals and shares from the stored counts, computing them anew on each call so
// that they follow any change to the grid. Column totals add up single cells, the grand total adds
// up row totals, and the shares divide these; a whole of zero gives nullopt instead of a division.
// A row or column outside the grid throws from at().
std::optional<double> share(qint64 part, qint64 whole)
{
    if (whole == 0)
        return std::nullopt;
    return static_cast<double>(part) / static_cast<double>(whole);
}

} // namespace

QString StatisticsColumn::label() const
{
    switch (kind) {
    case Kind::Value:
        return value;
    case Kind::Others:
        return QStringLiteral("其他");
    case Kind::Blank:
        return QStringLiteral("（空白）");
    case Kind::All:
        return QStringLiteral("人数");
    }
    return {};
}

QString StatisticsTable::periodLabel(int row) const
{
    return periods::label(periodStarts.at(static_cast<size_t>(row)), request.grouping);
}

qint64 StatisticsTable::count(int row, int column) const
{
    return counts.at(static_cast<size_t>(row)).at(static_cast<size_t>(column));
}

qint64 StatisticsTable::rowTotal(int row) const
{
    const std::vector<qint64>& cells = counts.at(static_cast<size_t>(row));
    // The start value sets the type of the sum; a plain 0 would add up in int.
    return std::accumulate(cells.begin(), cells.end(), qint64(0));
}

qint64 StatisticsTable::columnTotal(int column) const
{
    qint64 total = 0;
    for (int row = 0; row < rowCount(); ++row)
        total += count(row, column);
    return total;
}

qint64 StatisticsTable::grandTotal() const
{
    qint64 total = 0;
    for (int row = 0; row < rowCount(); ++row)
        total += rowTotal(row);
    return total;
}

// Counts of 3 and 9 in a row give the first cell 3 / 12 = 0.25.
std::optional<double> StatisticsTable::cellShare(int row, int column) const
{
    return share(count(row, column), rowTotal(row));
}

std::optional<double> StatisticsTable::columnShare(int column) const
{
    return share(columnTotal(column), grandTotal());
}

} // namespace tervalo::statistics
