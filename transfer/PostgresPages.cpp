// SPDX-License-Identifier: GPL-3.0-or-later

#include "PostgresPages.h"

#include "store/SqlDialect.h"
#include "store/StoreError.h"

#include <QSqlDriver>
#include <libpq-fe.h>
#include <memory>

namespace tervalo::transfer {

using store::ColumnKind;
using store::SqlDialect;
namespace schema = store::schema;

// Walks the examination table by row key, one SELECT for each page. The constructor prepares two
// texts, one for the start and one for going on after a key; read runs the fitting one, decodes
// its rows and returns the last key, which the caller passes to the next call. The libpq handle is
// borrowed from Qt's driver after a check of its type, so Qt's connection has to stay open as long
// as a reader uses it.
pg_conn* libpqConnection(store::Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    // Qt names the handle's type by the struct behind libpq's typedef.
    const char* type = handle.isValid() ? handle.typeName() : "";
    if (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0)
        throw store::StoreError(QStringLiteral("PostgreSQL 连接不可用于批量读写"));
    // The variant stores the pointer itself, so constData gives the address of a pointer. The cast
    // is valid only because of the type check above.
    return *static_cast<PGconn* const*>(handle.constData());
}

PostgresPages::PostgresPages(store::Connection& source)
    : m_source(source), m_connection(libpqConnection(source))
{
    QStringList columns;
    // The order must follow the schema: read finds column i of the record at position i of the
    // result, and the key's text right after them.
    for (int i = 0; i < schema::ColumnCount; ++i) {
        const QString name = SqlDialect::quoteIdentifier(schema::columnName(i));
        switch (schema::Columns[static_cast<size_t>(i)].kind) {
        case ColumnKind::Blob:
            // Left without a cast, so that the binary result carries the raw bytes.
            columns << name;
            break;
        case ColumnKind::DateTime:
            // One text form whatever the server's DateStyle.
            columns << QStringLiteral("to_char(%1, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS')").arg(name);
            break;
        default:
            // Results are requested in binary, where a number would arrive in the server's
            // internal byte layout. The cast makes it readable text.
            columns << name + QStringLiteral("::text");
        }
    }
    const QString key = SqlDialect::quoteIdentifier(QString::fromLatin1(schema::RowKey));
    // The key's text gets a name of its own: ORDER BY would otherwise sort by it, as text.
    const QString select = QStringLiteral("SELECT %1, %2::text AS \"keyText\" FROM %3 ")
                               .arg(columns.join(QLatin1String(", ")), key, SqlDialect::quotedTable());
    m_first = (select + QStringLiteral("ORDER BY %1 LIMIT $1::int").arg(key)).toUtf8();
    // Going on from a key rather than an OFFSET spares the server from counting past rows already
    // read, and gaps in the keys do no harm. The limit is $1 in both statements, so one array of
    // values serves both.
    m_next = (select + QStringLiteral("WHERE %1 > $2::bigint ORDER BY %1 LIMIT $1::int").arg(key)).toUtf8();
}

QVariant PostgresPages::read(const QVariant& after, int count, std::vector<RecordValues>& records)
{
    const QByteArray limit = QByteArray::number(count);
    const QByteArray key = after.toString().toUtf8();
    const char* values[] = {limit.constData(), key.constData()};
    // For the first page only one parameter is announced, and the empty key text in the second
    // place is not sent.
    const bool first = !after.isValid();
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(m_connection, first ? m_first.constData() : m_next.constData(), first ? 1 : 2, nullptr,
                     values, nullptr, nullptr, 1),
        &PQclear);
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw store::StoreError(
            QString::fromUtf8(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_connection))
                .trimmed());

    const SqlDialect& dialect = m_source.dialect();
    const int rows = PQntuples(result.get());
    // With no rows the caller gets back the key it passed in.
    QVariant last = after;
    for (int r = 0; r < rows; ++r) {
        RecordValues record(schema::ColumnCount);
        for (int i = 0; i < schema::ColumnCount; ++i) {
            // The value stays an invalid QVariant, the form in which a Null travels on.
            if (PQgetisnull(result.get(), r, i))
                continue;
            // Binary text is the text's bytes; binary bytea is the bytes themselves.
            const QByteArray bytes(PQgetvalue(result.get(), r, i), PQgetlength(result.get(), r, i));
            const ColumnKind kind = schema::Columns[static_cast<size_t>(i)].kind;
            record[static_cast<size_t>(i)] = kind == ColumnKind::Blob
                                                 ? QVariant(bytes)
                                                 : dialect.fromDatabase(kind, QString::fromUtf8(bytes));
        }
        // Records are appended; what the vector already held stays, so the caller clears it
        // between pages.
        records.push_back(std::move(record));
        // Column ColumnCount is keyText. Kept as text, it goes back unchanged as $2 of the next
        // page.
        last = QString::fromUtf8(PQgetvalue(result.get(), r, schema::ColumnCount));
    }
    return last;
}

} // namespace tervalo::transfer
