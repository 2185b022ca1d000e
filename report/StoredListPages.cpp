// SPDX-License-Identifier: GPL-3.0-or-later

#include "StoredListPages.h"

#include "store/Connection.h"
#include "store/RecordDataset.h"
#include "store/RecordHistoryMarks.h"
#include "store/Schema.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"
#include "store/StatementRunner.h"
#include "store/TableInfo.h"

#include <QHash>
#include <QSqlQuery>

namespace tervalo::report {

namespace {

QString quotedRowKey()
{
    return store::SqlDialect::quoteIdentifier(QString::fromLatin1(store::schema::RowKey));
}

} // namespace

StoredListPages::StoredListPages(store::Connection& connection, store::Statement list,
                                 const FormTemplate& form, store::Connection::RetryQuestion mayRetry)
    : m_connection(connection), m_mayRetry(std::move(mayRetry)), m_list(std::move(list)), m_layouter(form)
{
    m_hasRowKey = m_connection.table().hasRowKey();
    // A list without an order of its own still keeps one from page to page.
    if (m_list.orderBy.isEmpty())
        m_list.orderBy =
            QStringLiteral("ORDER BY ") +
            (m_hasRowKey ? quotedRowKey()
                         : store::SqlDialect::quoteIdentifier(QString::fromLatin1(store::schema::SerialNo)));
    read([this] {
        QSqlQuery count = store::runSelect(m_connection, QStringLiteral("COUNT(*)"),
                                           store::Statement{m_list.from, m_list.where, m_list.binds});
        m_count = count.next() ? count.value(0).toInt() : 0;
    });
}

void StoredListPages::read(const std::function<void()>& work)
{
    m_connection.runReconnecting(work, m_mayRetry);
}

QVariant StoredListPages::keyOf(int index)
{
    const int offset = index - m_firstKey;
    if (offset >= 0 && offset < static_cast<int>(m_keys.size()))
        return m_keys[static_cast<size_t>(offset)];
    // The block that holds the page, a little before it too for paging back.
    // The list's first screen is read in a short block, so that it shows at once.
    const bool opening = m_keys.empty() && index < FirstBlock;
    m_firstKey = opening ? 0 : std::max(0, index - KeysPerBlock / 10);
    m_keys.clear();
    store::Statement block = m_list;
    block.orderBy += QStringLiteral(" LIMIT ? OFFSET ?");
    block.orderBinds << (opening ? FirstBlock : KeysPerBlock) << m_firstKey;
    read([&] {
        m_keys.clear();
        QSqlQuery query = store::runSelect(m_connection, quotedRowKey(), block);
        while (query.next())
            m_keys.push_back(query.value(0));
    });
    const int found = index - m_firstKey;
    return found < static_cast<int>(m_keys.size()) ? m_keys[static_cast<size_t>(found)] : QVariant();
}

store::Statement StoredListPages::recordAt(int index)
{
    if (m_hasRowKey) {
        const QVariant key = keyOf(index);
        if (key.isValid())
            return {
                store::statements::fromExaminationTable(), quotedRowKey() + QStringLiteral(" = ?"), {key}};
    }
    // A table of others without our key: the list itself, one row at the page's place.
    store::Statement one = m_list;
    one.orderBy += QStringLiteral(" LIMIT 1 OFFSET ?");
    one.orderBinds << index;
    return one;
}

PreparedPage StoredListPages::layOut(int index)
{
    store::RecordDataset record(m_connection);
    read([&] {
        record.replaceStatement(recordAt(index));
        record.open();
    });
    QHash<QString, QVariant> values;
    if (record.recordCount() > 0) {
        // The record this page shows is the one its output marks, whatever the list holds by then.
        if (m_hasRowKey)
            m_shownKeys[index] = record.rowKey();
        for (const auto& column : store::schema::Columns) {
            const QString name = QString::fromUtf8(column.name);
            values.insert(name, record.value(name));
        }
    }
    // A record deleted meanwhile prints as an empty form rather than stopping the whole list.
    return m_layouter.layOut([&values](const QString& column) { return values.value(column); });
}

} // namespace tervalo::report

namespace tervalo::report {

void StoredListPages::noteOutput(int first, int count, Output output, const QString& where)
{
    std::vector<QVariant> keys;
    for (auto shown = m_shownKeys.lower_bound(first);
         shown != m_shownKeys.end() && shown->first < first + count; ++shown)
        keys.push_back(shown->second);
    // A mark is a write: never sent again after a lost connection, where it may have been stored.
    store::history::markRecords(
        m_connection, keys,
        output == Output::Printed ? store::history::Kind::Printed : store::history::Kind::Exported, where);
}

} // namespace tervalo::report
