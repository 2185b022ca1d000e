// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsQuery.h"

#include "Periods.h"
#include "StatisticsError.h"
#include "StatisticsSql.h"
#include "store/ListTable.h"
#include "store/StatementRunner.h"

#include <QHash>

namespace tervalo::statistics {

namespace {

// Turns a request into a table of counts and gives the conditions that select the records behind
// its cells. count() checks the range, has columnsOf() fix the columns and only then runs
// countCells(), because the cell statement answers with indexes into those columns. records()
// sends no statement: it rebuilds the conditions from the request, period starts and columns kept
// in the table, so it must be given a table as count() returned it.
void requireRange(const StatisticsRequest& request)
{
    if (!request.from.isValid() || !request.to.isValid())
        throw StatisticsError(QStringLiteral("统计的起止日期无效"));
    if (request.from > request.to)
        throw StatisticsError(QStringLiteral("统计的开始日期 %1 晚于结束日期 %2")
                                  .arg(request.from.toString(Qt::ISODate), request.to.toString(Qt::ISODate)));
}

} // namespace

QSqlQuery StatisticsQuery::run(const QString& sql, const QVariantList& binds)
{
    // A read is safe to send again after a lost connection was restored.
    QSqlQuery query;
    // The handle is fetched and the result assigned inside the lambda, so a repeated attempt uses
    // the current database and replaces what an earlier one left.
    m_connection.runReconnecting([&] { query = store::runPrepared(m_connection.database(), sql, binds); },
                                 {});
    return query;
}

// Values come by falling count, then Others if an eleventh value exists, then Blank at the very
// end, where count() looks for it. Exactly ten values give no Others column.
std::vector<StatisticsColumn> StatisticsQuery::columnsOf(const StatisticsRequest& request)
{
    if (request.split == Split::None)
        return {StatisticsColumn{}};
    const StatisticsSql sql(m_connection.dialect().engine(), request);
    // One more than shown: whether any value is left for "others".
    const BoundExpression top = sql.topValues(store::listtable::listFrom(m_connection), ShownValues + 1);
    QSqlQuery query = run(top.sql, top.binds);
    std::vector<StatisticsColumn> columns;
    while (query.next()) {
        if (static_cast<int>(columns.size()) == ShownValues) {
            columns.push_back({StatisticsColumn::Kind::Others});
            break;
        }
        const QVariant read = m_connection.dialect().fromDatabase(store::ColumnKind::Text, query.value(0));
        columns.push_back({StatisticsColumn::Kind::Value, read.toString()});
    }
    // Dropped again when no record has a blank value.
    columns.push_back({StatisticsColumn::Kind::Blank});
    return columns;
}

void StatisticsQuery::countCells(StatisticsTable& table)
{
    const StatisticsSql sql(m_connection.dialect().engine(), table.request);
    const BoundExpression cells = sql.cells(store::listtable::listFrom(m_connection), table.columns);
    QHash<QString, int> rowOf;
    for (int row = 0; row < table.rowCount(); ++row)
        rowOf.insert(table.periodStarts[static_cast<size_t>(row)].toString(Qt::ISODate), row);
    QSqlQuery query = run(cells.sql, cells.binds);
    while (query.next()) {
        const int row = rowOf.value(query.value(0).toString(), -1);
        // The index is Null when no column's condition held, as when a new value arrived between
        // the two statements; toInt() would read it as 0 and credit the first column.
        const int index = query.value(1).isNull() ? -1 : query.value(1).toInt();
        if (row >= 0 && index >= 0 && index < table.columnCount())
            table.counts[static_cast<size_t>(row)][static_cast<size_t>(index)] += query.value(2).toLongLong();
    }
}

StatisticsTable StatisticsQuery::count(const StatisticsRequest& request)
{
    requireRange(request);
    StatisticsTable table{request, periods::startsIn(request), columnsOf(request), {}};
    // Zeros go in first, since the statement returns no row for a cell without records.
    table.counts.assign(table.periodStarts.size(), std::vector<qint64>(table.columns.size(), 0));
    countCells(table);
    const int last = table.columnCount() - 1;
    // Columns and counts must shrink together to keep their indexes aligned. A split over no
    // records has only Blank here and ends with no columns.
    if (table.columns.back().kind == StatisticsColumn::Kind::Blank && table.columnTotal(last) == 0) {
        table.columns.pop_back();
        for (std::vector<qint64>& row : table.counts)
            row.pop_back();
    }
    return table;
}

// The range is the base and each given index narrows it: row 2 without a column selects the
// range's third period. A row outside the table throws from at().
store::Restriction StatisticsQuery::records(const StatisticsTable& table, std::optional<int> row,
                                            std::optional<int> column) const
{
    const StatisticsSql sql(m_connection.dialect().engine(), table.request);
    store::Restriction found = sql.range();
    if (row)
        found = StatisticsSql::both(found, sql.period(table.periodStarts.at(static_cast<size_t>(*row))));
    if (column)
        found = StatisticsSql::both(found, sql.column(table.columns, *column));
    return found;
}

} // namespace tervalo::statistics
