// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordWriter.h"

#include "store/SqlDialect.h"
#include "store/StoreError.h"

#include <QSqlError>

namespace tervalo::transfer {

using store::SqlDialect;
namespace schema = store::schema;

// Inserts records and skips those whose serial number is taken, hiding from the caller which
// engine does it. For PostgreSQL everything goes to PostgresInsert; otherwise statementFor builds
// and keeps one prepared query for each batch size, and bind fills its placeholders. The
// single-row query is prepared right here, so a table that cannot take records fails before any
// are read for it; with PostgreSQL that shows at the first insert.
RecordWriter::RecordWriter(store::Connection& target) : m_target(target)
{
    if (target.dialect().engine() == store::DatabaseLocation::Engine::Postgres)
        m_postgres = std::make_unique<PostgresInsert>(target);
    else
        statementFor(1);
}

QSqlQuery& RecordWriter::statementFor(int records)
{
    auto it = m_statements.find(records);
    if (it != m_statements.end())
        return it->second;
    QStringList names, marks;
    for (int i = 0; i < schema::ColumnCount; ++i) {
        names << SqlDialect::quoteIdentifier(schema::columnName(i));
        marks << QStringLiteral("?");
    }
    const QString row = QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
    QStringList rows;
    for (int r = 0; r < records; ++r)
        rows << row;
    // Both engines know this form of upsert; it needs the unique index on SerialNo.
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT (\"SerialNo\") DO NOTHING")
            .arg(SqlDialect::quotedTable(), names.join(QLatin1String(", ")), rows.join(QLatin1String(", ")));
    QSqlQuery query(m_target.database());
    if (!query.prepare(sql))
        throw store::StoreError(
            QStringLiteral("目标数据库不能接收记录（需要由 --init-database 创建的表）：%1")
                .arg(query.lastError().text().trimmed()));
    // A query that failed to prepare is not kept. References to stored queries stay good as the
    // map grows.
    return m_statements.emplace(records, std::move(query)).first->second;
}

// first is the position of the record's first placeholder in the whole statement.
void RecordWriter::bind(QSqlQuery& query, int first, const RecordValues& values)
{
    const SqlDialect& dialect = m_target.dialect();
    for (int i = 0; i < schema::ColumnCount; ++i) {
        const QVariant& value = values[static_cast<size_t>(i)];
        // A missing value is bound as Null explicitly: the query is reused, and a skipped position
        // would keep the value of an earlier record.
        query.bindValue(first + i, value.isValid() ? dialect.toDatabase(value) : QVariant());
    }
}

bool RecordWriter::insert(const RecordValues& values)
{
    if (m_postgres)
        return m_postgres->insertAll({values}) > 0;
    QSqlQuery& query = statementFor(1);
    bind(query, 0, values);
    store::execOrThrow(query);
    // No affected row means the conflict clause dropped the record.
    return query.numRowsAffected() > 0;
}

int RecordWriter::insertAll(const std::vector<RecordValues>& records)
{
    // Zero rows would leave VALUES with nothing after it, which does not parse.
    if (records.empty())
        return 0;
    if (m_postgres)
        return m_postgres->insertAll(records);
    QSqlQuery& query = statementFor(static_cast<int>(records.size()));
    for (size_t r = 0; r < records.size(); ++r)
        bind(query, static_cast<int>(r) * schema::ColumnCount, records[r]);
    store::execOrThrow(query);
    // Skipped records are not counted, so the result may be smaller than the batch, down to 0.
    return query.numRowsAffected();
}

} // namespace tervalo::transfer
