#include "RecordWriter.h"

#include "store/SqlDialect.h"
#include "store/StoreError.h"

#include <QSqlError>

namespace tervalo::transfer {

using store::SqlDialect;
namespace schema = store::schema;

RecordWriter::RecordWriter(store::Connection& target) : m_target(target), m_query(target.database())
{
    QStringList names, marks;
    for (int i = 0; i < schema::ColumnCount; ++i) {
        names << SqlDialect::quoteIdentifier(schema::columnName(i));
        marks << QStringLiteral("?");
    }
    // Both engines know this form of upsert; it needs the unique index on SerialNo.
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (\"SerialNo\") DO NOTHING")
            .arg(SqlDialect::quotedTable(), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    if (!m_query.prepare(sql))
        throw store::StoreError(
            QStringLiteral("目标数据库不能接收记录（需要由 --init-database 创建的表）：%1")
                .arg(m_query.lastError().text().trimmed()));
}

bool RecordWriter::insert(const RecordValues& values)
{
    const SqlDialect& dialect = m_target.dialect();
    for (int i = 0; i < schema::ColumnCount; ++i) {
        const QVariant& value = values[static_cast<size_t>(i)];
        m_query.bindValue(i, value.isValid() ? dialect.toDatabase(value) : QVariant());
    }
    store::execOrThrow(m_query);
    return m_query.numRowsAffected() > 0;
}

} // namespace tervalo::transfer
