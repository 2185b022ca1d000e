// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordStream.h"

#include "store/SqlDialect.h"
#include "store/StatementRunner.h"

namespace tervalo::transfer {

using store::SqlDialect;
namespace schema = store::schema;

// Hands out the records of a table one by one through next, taking one of three ways chosen here.
// PostgreSQL with a row key is read in pages by PostgresPages, another engine with a row key in
// pages by fetchPage, and a table without the key in a single query started at once. Both paged
// ways remember the last key in m_lastKey and begin the next page after it. Once m_done is set,
// next keeps returning false.
RecordStream::RecordStream(store::Connection& source, int pageSize)
    : m_source(source), m_pageSize(pageSize), m_keyed(source.table().hasRowKey())
{
    QStringList names;
    for (int i = 0; i < schema::ColumnCount; ++i)
        names << SqlDialect::quoteIdentifier(schema::columnName(i));
    m_columns = names.join(QLatin1String(", "));
    if (m_keyed && source.dialect().engine() == store::DatabaseLocation::Engine::Postgres) {
        m_postgres = std::make_unique<PostgresPages>(source);
    } else if (!m_keyed) {
        m_query = store::runPrepared(
            source.database(), QStringLiteral("SELECT %1 FROM %2").arg(m_columns, SqlDialect::quotedTable()),
            {});
        m_rowsInPage = -1; // one pass, no pages
    }
}

bool RecordStream::fetchPage()
{
    const QString key = SqlDialect::quoteIdentifier(QString::fromLatin1(schema::RowKey));
    // The key comes after the record's columns, so next finds it at position ColumnCount.
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3 ").arg(m_columns, key, SqlDialect::quotedTable());
    QVariantList binds;
    // No key yet means the first page, which starts at the lowest key.
    if (m_lastKey.isValid()) {
        sql += QStringLiteral("WHERE %1 > ? ").arg(key);
        binds << m_lastKey;
    }
    sql += QStringLiteral("ORDER BY %1 LIMIT %2").arg(key).arg(m_pageSize);
    // PostgreSQL streams a forward-only result row by row: the last one must be
    // closed before the connection runs the next.
    m_query.finish();
    m_query = QSqlQuery();
    m_query = store::runPrepared(m_source.database(), sql, binds);
    m_rowsInPage = 0;
    return true;
}

bool RecordStream::nextFromPostgres(RecordValues& values)
{
    // Also true on the very first call, when the page is empty; the key is still invalid then, so
    // the test for a short page does not end the reading too early.
    if (m_inPage >= m_page.size()) {
        // A short page was the last one.
        if (m_lastKey.isValid() && static_cast<int>(m_page.size()) < m_pageSize) {
            m_done = true;
            return false;
        }
        m_page.clear();
        m_inPage = 0;
        m_lastKey = m_postgres->read(m_lastKey, m_pageSize, m_page);
        // Happens with an empty table or when the last page was exactly full: 400 records in pages
        // of 200 need a third, empty read to find the end.
        if (m_page.empty()) {
            m_done = true;
            return false;
        }
    }
    // The record is moved out, which is fine because each place in the page is visited once before
    // the page is cleared.
    values = std::move(m_page[m_inPage++]);
    return true;
}

bool RecordStream::next(RecordValues& values)
{
    if (m_done)
        return false;
    if (m_postgres)
        return nextFromPostgres(values);
    // The first page of a keyed table is fetched here, not in the constructor.
    if (m_keyed && !m_query.isActive())
        fetchPage();
    while (!m_query.next()) {
        // A short page was the last one.
        if (!m_keyed || m_rowsInPage < m_pageSize) {
            m_done = true;
            m_query.finish();
            return false;
        }
        // This resets m_rowsInPage to 0, so if the new page has no rows the next turn of the loop
        // sees a short page and stops.
        fetchPage();
    }
    const SqlDialect& dialect = m_source.dialect();
    values.resize(schema::ColumnCount);
    for (int i = 0; i < schema::ColumnCount; ++i)
        values[static_cast<size_t>(i)] =
            dialect.fromDatabase(schema::Columns[static_cast<size_t>(i)].kind, m_query.value(i));
    if (m_keyed) {
        // Noted for every row, because which one is the last of its page shows only when the query
        // runs dry.
        m_lastKey = m_query.value(schema::ColumnCount);
        ++m_rowsInPage;
    }
    return true;
}

} // namespace tervalo::transfer
