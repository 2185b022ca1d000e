/*
 * Makes the quick-find keys of one database anew and turns the outcome into an exit status. The
 * database is opened and its examination table looked for before the rebuild starts, and the
 * rebuild reports back through a callback that draws the percentage. A StoreError from any of
 * these steps reaches the one handler, which prints it and gives 1.
 */
#include "RebuildSearchKeysCommand.h"

#include "store/Connection.h"
#include "store/SearchKeys.h"
#include "store/StoreError.h"

#include <cstdio>
#include <unistd.h>

namespace tervalo::app {

int runRebuildSearchKeys(const store::DatabaseLocation& location)
{
    try {
        store::Connection connection;
        connection.open(location);
        if (!connection.table().exists())
            throw store::StoreError(
                QStringLiteral("数据库 %1 中没有体检记录表 tblTervalo").arg(location.displayName()));
        const bool showProgress = ::isatty(STDERR_FILENO);
        const qint64 records =
            store::rebuildSearchKeys(connection, [showProgress](qint64 done, qint64 total) {
                // Progress is drawn only on a terminal and only for a known total: 50 of 200
                // prints 25%.
                if (showProgress && total > 0)
                    std::fprintf(stderr, "\r%d%%", int(done * 100 / total));
                return true;
            });
        if (showProgress)
            std::fprintf(stderr, "\r");
        std::fprintf(stdout, "%s\n",
                     QStringLiteral("已重建 %1 的快速查找索引：%2 条体检记录")
                         .arg(location.displayName())
                         .arg(records)
                         .toUtf8()
                         .constData());
        return 0;
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
}

} // namespace tervalo::app
