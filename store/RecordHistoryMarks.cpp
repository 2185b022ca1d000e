// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordHistoryMarks.h"

#include "Connection.h"
#include "HistoryDialect.h"
#include "StatementRunner.h"

namespace tervalo::store::history {

namespace {

// Adds log rows for records that were printed or exported, many keys to a statement. The values
// shared by a block come first and its row keys follow, in the order the statement binds them.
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
    // With 450 keys the blocks are 0 to 199, 200 to 399 and 400 to 449, the last statement being
    // made for 50 keys. A throw leaves the remaining blocks unsent.
    for (size_t first = 0; first < rowKeys.size(); first += KeysPerMark) {
        const size_t end = std::min(rowKeys.size(), first + KeysPerMark);
        QVariantList values = markValues(connection, kind, detail);
        for (size_t i = first; i < end; ++i)
            values << rowKeys[i];
        runPrepared(connection.database(), dialect.markRecords(int(end - first)), values);
    }
}

} // namespace tervalo::store::history
