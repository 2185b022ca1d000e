// SPDX-License-Identifier: GPL-3.0-or-later

#include "PostgresInsert.h"

#include "PostgresPages.h"
#include "store/SqlDialect.h"
#include "store/StoreError.h"

#include <QAtomicInteger>
#include <libpq-fe.h>
#include <memory>

namespace tervalo::transfer {

using store::ColumnKind;
using store::SqlDialect;
namespace schema = store::schema;

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Writes a batch of records as one multi-row INSERT, prepared on first use of each batch size and
// kept for the next batch of that size. insertAll gets the statement's name from statementFor,
// flattens the records into the parallel arrays libpq expects, and returns how many rows the
// server really added. The prepared statements live in the server session, not in this object, so
// the destructor frees them over the same connection, which must still be open then.
QString errorText(PGconn* connection, PGresult* result)
{
    // A null result means libpq could not even produce one, for example when memory ran out; only
    // the connection holds a message then.
    const char* text = result ? PQresultErrorMessage(result) : PQerrorMessage(connection);
    return QString::fromUtf8(text).trimmed();
}

} // namespace

PostgresInsert::PostgresInsert(store::Connection& target)
    : m_target(target), m_connection(libpqConnection(target))
{}

PostgresInsert::~PostgresInsert()
{
    // The server keeps a prepared statement until the session ends, and the session belongs to the
    // program and goes on after this object. The outcome is ignored.
    for (const auto& [records, name] : m_statements) {
        const std::string sql = "DEALLOCATE " + name;
        PQclear(PQexec(m_connection, sql.c_str()));
    }
}

const std::string& PostgresInsert::statementFor(int records)
{
    // Batches mostly repeat one size, so a shorter last batch costs just one more prepare.
    auto it = m_statements.find(records);
    if (it != m_statements.end())
        return it->second;
    QStringList names;
    for (int i = 0; i < schema::ColumnCount; ++i)
        names << SqlDialect::quoteIdentifier(schema::columnName(i));
    QStringList rows;
    for (int r = 0; r < records; ++r) {
        QStringList marks;
        // Numbers run on across the rows, starting from 1. With 10 columns, the first value of the
        // third record would be $21 (2 * 10 + 0 + 1), which is position 20 in insertAll's arrays.
        for (int i = 0; i < schema::ColumnCount; ++i)
            marks << QStringLiteral("$%1").arg(r * schema::ColumnCount + i + 1);
        rows << QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT (\"SerialNo\") DO NOTHING")
            .arg(SqlDialect::quotedTable(), names.join(QLatin1String(", ")), rows.join(QLatin1String(", ")));
    // Statement names must be unique within a session. The counter is shared by all instances, so
    // two writers on one connection cannot clash.
    static QAtomicInteger<int> counter;
    const std::string name = "tervalo_insert_" + std::to_string(++counter);
    // Parameter types come from the columns: bytea for the photo, so it may be sent binary.
    Result result(PQprepare(m_connection, name.c_str(), sql.toUtf8().constData(),
                            records * schema::ColumnCount, nullptr),
                  &PQclear);
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw store::StoreError(
            QStringLiteral("目标数据库不能接收记录（需要由 --init-database 创建的表）：%1")
                .arg(errorText(m_connection, result.get())));
    // Stored only once the prepare has succeeded. The returned reference stays good when other
    // sizes are added later, since std::map does not move its entries.
    return m_statements.emplace(records, name).first->second;
}

int PostgresInsert::insertAll(const std::vector<RecordValues>& records)
{
    // Without records the statement would end in an empty VALUES list, which is a syntax error.
    if (records.empty())
        return 0;
    const std::string& name = statementFor(static_cast<int>(records.size()));
    const SqlDialect& dialect = m_target.dialect();
    const size_t count = records.size() * schema::ColumnCount;
    // Owns the bytes that values points into. It has its full size from the start and must live
    // until PQexecPrepared returns.
    std::vector<QByteArray> texts(count);
    std::vector<const char*> values(count, nullptr);
    std::vector<int> lengths(count, 0);
    std::vector<int> formats(count, 0);
    for (size_t r = 0; r < records.size(); ++r) {
        for (size_t i = 0; i < schema::ColumnCount; ++i) {
            const QVariant& value = records[r][i];
            // The pointer stays null, which libpq sends as SQL NULL.
            if (!value.isValid() || value.isNull())
                continue;
            const size_t p = r * schema::ColumnCount + i;
            const ColumnKind kind = schema::Columns[i].kind;
            if (kind == ColumnKind::Blob) {
                texts[p] = value.toByteArray();
                // Format 1 is binary, where libpq relies on the length, so zero bytes in a photo
                // survive. Format 0 is text, read up to its terminating zero.
                formats[p] = 1;
            } else {
                texts[p] = dialect.toDatabase(value).toString().toUtf8();
            }
            values[p] = texts[p].constData();
            lengths[p] = static_cast<int>(texts[p].size());
        }
    }
    Result result(PQexecPrepared(m_connection, name.c_str(), static_cast<int>(count), values.data(),
                                 lengths.data(), formats.data(), 0),
                  &PQclear);
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw store::StoreError(errorText(m_connection, result.get()));
    // The server reports the count as text and leaves out the rows that met a conflict: 5 records
    // with 2 serial numbers taken give "3".
    return std::atoi(PQcmdTuples(result.get()));
}

} // namespace tervalo::transfer
