// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "statistics/StatisticsTable.h"

#include <QAbstractTableModel>
#include <optional>

namespace tervalo::statistics {

// The counts as the window shows them, in the texts of StatisticsText: a row
// per period and the totals' row, a column per value of the split and the
// row's total.
class StatisticsModel : public QAbstractTableModel
{
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(StatisticsTable table);
    const StatisticsTable& table() const { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    StatisticsTable m_table;
};

} // namespace tervalo::statistics
