#include "RecordHistoryMarks.h"

#include "Connection.h"
#include "HistoryDialect.h"
#include "StatementRunner.h"

namespace tervalo::store::history {

namespace {

QVariantList markValues(Connection& connection, Kind kind, const QString& detail)
{
    const Workstation& who = connection.workstation();
    return {who.host, who.osUser, storedKind(kind), detail.isEmpty() ? QVariant() : QVariant(detail)};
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
        QStringList marks;
        QVariantList values = markValues(connection, kind, detail);
        for (size_t i = first; i < end; ++i) {
            marks << QStringLiteral("?");
            values << rowKeys[i];
        }
        const QString sql = dialect.insertMarks() + QStringLiteral("SELECT ") + dialect.markSelectList() +
                            QStringLiteral(" FROM \"tblTervalo\" WHERE \"RecordId\" IN (%1)")
                                .arg(marks.join(QLatin1String(", ")));
        runPrepared(connection.database(), sql, values);
    }
}

void markList(Connection& connection, const Statement& list, int first, int count, Kind kind,
              const QString& detail)
{
    if (count <= 0 || !canRecord(connection))
        return;
    const HistoryDialect dialect(connection.dialect());
    Statement range = list;
    range.selectList = dialect.markSelectList();
    range.orderBy += QStringLiteral(" LIMIT ? OFFSET ?");
    QVariantList values = markValues(connection, kind, detail);
    values << boundValues(connection, list.binds) << count << first;
    runPrepared(connection.database(), dialect.insertMarks() + range.sql(QString()), values);
}

} // namespace tervalo::store::history
