// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StatisticsTable.h"

#include <QStringList>

namespace tervalo::statistics {

// The counts as texts, the same on screen, on paper and in a workbook: a row
// per period and the totals' row ("合计"); a column per value of the split and,
// when there is a split, the row's total. A split's cell reads
// "12（25.0%）": its count and its share of the period; in the totals' row, of
// all records.
class StatisticsText
{
  public:
    explicit StatisticsText(const StatisticsTable& table) : m_table(table) {}

    int rowCount() const { return m_table.rowCount() + 1; }
    int columnCount() const { return m_table.columnCount() + (hasTotalColumn() ? 1 : 0); }
    bool hasTotalColumn() const { return m_table.request.split != Split::None; }

    QString cornerText() const { return QStringLiteral("时间段"); }
    QStringList headerTexts() const;
    QString rowLabel(int row) const;
    QStringList rowTexts(int row) const;
    QString cellText(int row, int column) const;

    // The table's row and column behind a cell; nullopt for a total.
    std::optional<int> tableRow(int row) const;
    std::optional<int> tableColumn(int column) const;
    // The number the cell counts.
    qint64 countAt(int row, int column) const;

  private:
    const StatisticsTable& m_table;
};

// "体检人数统计：2026-01-01 至 2026-12-31，按月，按体检结论"
QString reportTitle(const StatisticsRequest& request);

} // namespace tervalo::statistics
