// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsCommand.h"

#include "ConsoleOutput.h"
#include "statistics/StatisticsCsv.h"
#include "statistics/StatisticsError.h"
#include "statistics/StatisticsQuery.h"
#include "store/Connection.h"
#include "store/StoreError.h"

#include <cstdio>

namespace tervalo::app {

int runStatistics(const store::DatabaseLocation& location, const statistics::StatisticsRequest& request)
{
    QByteArray csv;
    try {
        store::Connection connection;
        connection.open(location);
        // Asked before counting, so that a database without the table gets a message that names
        // it.
        if (!connection.table().exists())
            throw store::StoreError(
                QStringLiteral("数据库 %1 中没有体检记录表 tblTervalo").arg(location.displayName()));
        // The whole table is built in memory before a byte is written, so a failed count leaves
        // standard output empty.
        csv = statistics::toCsv(statistics::StatisticsQuery(connection).count(request));
    } catch (const MessageError& e) {
        printLine(stderr, e.message());
        return 1;
    }
    // Bytes as they are: the line ends are the file's own.
    if (std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout) != size_t(csv.size()) ||
        std::fflush(stdout) != 0) {
        // Reached also when fwrite took every byte but the flush failed: stdio buffers, so a full
        // disk may show only then.
        printLine(stderr, QStringLiteral("统计表未能完整写出"));
        return 1;
    }
    return 0;
}

} // namespace tervalo::app
