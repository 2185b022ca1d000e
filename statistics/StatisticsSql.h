// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StatisticsRequest.h"
#include "StatisticsTable.h"
#include "store/DatabaseLocation.h"
#include "store/Statement.h"

#include <QString>
#include <vector>

namespace tervalo::statistics {

// An SQL expression with the values of its '?' in order.
struct BoundExpression
{
    QString sql;
    QVariantList binds{};
};

// The statistics' statements and their parts: which records a request
// counts, which fall in a period, which in a column. The counting groups the
// records by the very expressions these conditions compare (and compares the
// groups as the conditions compare a record), so that the records listed for
// a cell are the ones counted in it.
class StatisticsSql
{
  public:
    StatisticsSql(store::DatabaseLocation::Engine engine, const StatisticsRequest& request);

    // The first day of the record's period ("yyyy-MM-dd" text on SQLite, a date on PostgreSQL).
    QString periodExpression() const;
    // The split's column trimmed, Null when it is Null or blank.
    QString valueExpression() const;

    // The records of the range that have a period; through the index on the date.
    store::Restriction range() const;
    // The records of the period that starts on `start`.
    store::Restriction period(const QDate& start) const;
    // The records of one column; nothing for the column of all records.
    store::Restriction column(const std::vector<StatisticsColumn>& columns, int index) const;

    // Rows of (value, count) for the split's most frequent non-blank values
    // in the range, most frequent first, ties in the order of the values'
    // bytes alike on both engines; `limit` rows at most. `from` is the FROM part.
    BoundExpression topValues(const QString& from, int limit) const;
    // Rows of (period start, column index, count), one per cell that has records.
    BoundExpression cells(const QString& from, const std::vector<StatisticsColumn>& columns) const;

    // All the conditions of both, in order.
    static store::Restriction both(const store::Restriction& a, const store::Restriction& b);

  private:
    // The dates of the range, which an index finds.
    store::Restriction dates() const;
    // A period that the date gave (SQLite may hold text that is no date).
    static QString hasPeriod(const QString& period);
    // The records of one column, their split's value in `value`.
    store::Restriction columnOf(const std::vector<StatisticsColumn>& columns, int index,
                                const QString& value) const;
    // The range's records grouped by period and value: rows of ("period",
    // "value", "n"), far fewer than the records for the conditions to sort out.
    QString grouped(const QString& from) const;
    // The groups' counts summed by period and `column`, their column's index.
    QString cellsOf(const QString& from, const QString& column) const;

    store::DatabaseLocation::Engine m_engine;
    StatisticsRequest m_request;
};

} // namespace tervalo::statistics
