// SPDX-License-Identifier: GPL-3.0-or-later

#include "QueryDataset.h"

#include "StatementRunner.h"
#include "StoreError.h"

#include <QSqlRecord>

namespace tervalo::store {

// Holds a whole query result in memory and serves its values by column name from a current row.
// Setting a statement empties and closes the dataset; open() then runs it, and moveTo() and
// value() work on the kept rows without going back to the database.
void QueryDataset::replaceStatement(const Statement& statement)
{
    m_active = false;
    m_rows.clear();
    m_columns.clear();
    m_current = -1;
    m_statement = statement;
}

void QueryDataset::open()
{
    if (m_active)
        return;
    QSqlQuery query = runSelect(m_connection, QStringLiteral("*"), m_statement);
    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    // Rows gather in a local and reach the members after the last one is read, so an exception on
    // the way leaves the dataset closed.
    std::vector<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i) {
            const QVariant v = query.value(i);
            // A driver's typed null becomes an invalid QVariant.
            row << (v.isNull() ? QVariant() : v);
        }
        rows.push_back(std::move(row));
    }
    m_columns = columns;
    m_rows = std::move(rows);
    m_current = m_rows.empty() ? -1 : 0;
    m_active = true;
}

void QueryDataset::moveTo(int index)
{
    if (index < 0 || index >= recordCount())
        throw StoreError(QStringLiteral("没有第 %1 条记录").arg(index + 1));
    m_current = index;
}

QVariant QueryDataset::value(const QString& column) const
{
    const int c = m_columns.indexOf(column);
    if (c < 0)
        throw StoreError(QStringLiteral("查询结果中没有字段“%1”").arg(column));
    if (m_current < 0)
        throw StoreError(QStringLiteral("查询结果中没有当前记录"));
    return m_rows[static_cast<size_t>(m_current)].at(c);
}

} // namespace tervalo::store
