#include "RecordHistoryMarks.h"

#include "Connection.h"
#include "HistoryDialect.h"
#include "StatementRunner.h"

namespace tervalo::store::history {

namespace {

QVariantList markValues(Connection& connection, Kind kind, const QString& detail)
{
    const Workstation& who = connection.workstation();
    return {who.host, who.osUser, who.applicationName(), storedKind(kind), detail};
}

} // namespace

void markRecords(Connection& connection, const std::vector<QVariant>& rowKeys, Kind kind,
                 const QString& detail)
{
    if (rowKeys.empty() || !canRecord(connection))
        return;
    const HistoryDialect dialect(connection.dialect());
    for (size_t first = 0; first < rowKeys.size(); first += KeysPerMark) {
        const size_t end = std::min(rowKeys.size(), first + KeysPerMark);
        QVariantList values = markValues(connection, kind, detail);
        for (size_t i = first; i < end; ++i)
            values << rowKeys[i];
        runPrepared(connection.database(), dialect.markRecords(int(end - first)), values);
    }
}

void markList(Connection& connection, const Statement& list, int first, int count, Kind kind,
              const QString& detail)
{
    if (count <= 0 || !canRecord(connection))
        return;
    Statement range = list;
    range.selectList = QStringLiteral("\"RecordId\"");
    range.orderBy += QStringLiteral(" LIMIT ? OFFSET ?");
    QVariantList values = markValues(connection, kind, detail);
    values << boundValues(connection, list.binds) << count << first;
    runPrepared(connection.database(),
                HistoryDialect(connection.dialect()).markSelected(range.sql(QString())), values);
}

} // namespace tervalo::store::history
