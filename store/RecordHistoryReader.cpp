// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordHistoryReader.h"

#include "Connection.h"
#include "HistoryDialect.h"
#include "SchemaVersion.h"
#include "StatementRunner.h"
#include "StoreError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

namespace tervalo::store::history {

namespace {

// Reads one record's change log for display. The constructor counts the rows and settles which
// writer columns can be selected; entry() then turns a position into a page, takes that page from
// the cache or the database, and converts one raw row into an Entry. Raw rows are what the cache
// holds, so the conversion is repeated at each call.
QString quotedTable()
{
    return SqlDialect::quoteIdentifier(QString::fromLatin1(TableName));
}

enum Field {
    Id,
    SerialNo,
    ChangedAt,
    Workstation,
    OsUser,
    DbRole,
    KindField,
    Detail,
    Changes,
    Application,
    ClientAddress
};

// A writer that did not name its computer, by what the database knew of it.
QString writerOf(const QVariantList& row)
{
    if (!row[Workstation].toString().isEmpty())
        return row[Workstation].toString();
    QStringList known;
    for (const int field : {Application, ClientAddress}) {
        if (!row[field].toString().isEmpty())
            known << row[field].toString();
    }
    return known.join(QLatin1Char(' '));
}

} // namespace

RecordHistoryReader::RecordHistoryReader(Connection& connection, const QVariant& rowKey)
    : m_connection(connection), m_rowKey(rowKey)
{
    // A record not yet saved has no key: the count stays 0 and no query is run.
    if (!m_rowKey.isValid() || m_rowKey.isNull() ||
        !m_connection.hasCompanionTable(QString::fromLatin1(TableName)))
        return;
    // A log kept before the database wrote it has no columns for other writers.
    m_writerColumns = databaseVersion(m_connection) > 0 ? QStringLiteral("\"Application\", \"ClientAddress\"")
                                                        : QStringLiteral("NULL, NULL");
    QSqlQuery query = runPrepared(
        m_connection.database(),
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"RecordId\" = ?").arg(quotedTable()), {m_rowKey});
    // Counted once, here; rows logged later do not change count().
    m_count = query.next() ? query.value(0).toInt() : 0;
}

Entry RecordHistoryReader::entry(int index)
{
    // Position 250 lies on page 2, read with OFFSET 200, and is row 50 of that page.
    const int page = index / PageSize;
    const RowPageCache::Rows* rows = m_pages.find(page);
    if (!rows) {
        // HistoryId breaks ties between rows of the same time. Without it their order could differ
        // from query to query, and a row could show up on two pages or on none.
        QSqlQuery query = runPrepared(
            m_connection.database(),
            QStringLiteral("SELECT \"HistoryId\", \"SerialNo\", \"ChangedAt\", \"Workstation\", \"OsUser\", "
                           "\"DbRole\", \"Kind\", \"Detail\", \"Changes\", %1 FROM %2 WHERE \"RecordId\" = ? "
                           "ORDER BY \"ChangedAt\" DESC, \"HistoryId\" DESC LIMIT ? OFFSET ?")
                .arg(m_writerColumns, quotedTable()),
            {m_rowKey, PageSize, page * PageSize});
        RowPageCache::Rows read;
        while (query.next()) {
            QVariantList row;
            // The Field values double as column positions, so the enum and the select list must
            // keep the same order. A new column has to go into both.
            for (int f = Id; f <= ClientAddress; ++f)
                row << query.value(f);
            read.push_back(std::move(row));
        }
        // The pointer leads into the cache and holds only until the next insert, which may evict
        // or move pages.
        rows = &m_pages.insert(page, std::move(read));
    }
    const size_t offset = static_cast<size_t>(index - page * PageSize);
    // A position past the rows actually read ends here instead of indexing beyond the page. The
    // message counts from 1.
    if (offset >= rows->size())
        throw StoreError(QStringLiteral("修改记录第 %1 条已不存在").arg(index + 1));
    const QVariantList& row = (*rows)[offset];
    Entry entry;
    entry.id = row[Id].toLongLong();
    entry.serialNo = row[SerialNo].toString();
    entry.at = HistoryDialect(m_connection.dialect()).timeFromDatabase(row[ChangedAt]);
    entry.workstation = writerOf(row);
    entry.osUser = row[OsUser].toString();
    entry.dbRole = row[DbRole].toString();
    entry.kind = kindFromStored(row[KindField].toString());
    entry.detail = row[Detail].toString();
    // Empty or unreadable JSON parses to a null document, whose array is empty, so the entry
    // simply shows no changes.
    const QJsonArray changes = QJsonDocument::fromJson(row[Changes].toString().toUtf8()).array();
    for (const QJsonValue& change : changes)
        entry.changes.push_back(showChange(change.toObject()));
    return entry;
}

} // namespace tervalo::store::history
