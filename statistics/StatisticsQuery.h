// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StatisticsRequest.h"
#include "StatisticsTable.h"
#include "store/Connection.h"
#include "store/Statement.h"

#include <optional>

namespace tervalo::statistics {

// Counts the examinations of a range of dates on the database: one query
// for the split's most frequent values, one that groups the range's records
// by period and column, so that no more rows come back than the table has
// cells. Reads the search list's columns where they are quickest to read,
// the photo never. Throws StoreError, or StatisticsError for a request that
// cannot be counted.
class StatisticsQuery
{
  public:
    // Columns of values shown before the others are gathered into one.
    static constexpr int ShownValues = 10;

    explicit StatisticsQuery(store::Connection& connection) : m_connection(connection) {}

    StatisticsTable count(const StatisticsRequest& request);

    // The records counted in a cell of the table, or in a row's total (no
    // column), a column's total (no row) or the grand total (neither): the
    // conditions of the counting itself, on the search list's columns, for
    // SearchDataset::setRestriction().
    store::Restriction records(const StatisticsTable& table, std::optional<int> row,
                               std::optional<int> column) const;

  private:
    std::vector<StatisticsColumn> columnsOf(const StatisticsRequest& request);
    void countCells(StatisticsTable& table);
    QSqlQuery run(const QString& sql, const QVariantList& binds);

    store::Connection& m_connection;
};

} // namespace tervalo::statistics
