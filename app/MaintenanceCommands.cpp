#include "MaintenanceCommands.h"

#include "store/Connection.h"
#include "store/DatabaseCheck.h"
#include "store/SchemaVersion.h"
#include "store/SearchKeys.h"
#include "store/StoreError.h"

#include <cstdio>
#include <unistd.h>

namespace tervalo::app {

namespace {

void printOut(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
}

// Opens a database with our examination table; throws StoreError.
void openExamination(store::Connection& connection, const store::DatabaseLocation& location)
{
    connection.open(location);
    if (!connection.table().exists())
        throw store::StoreError(
            QStringLiteral("数据库 %1 中没有体检记录表 tblTervalo").arg(location.displayName()));
}

// A percentage on a terminal, nothing elsewhere.
store::UpgradeProgress terminalProgress()
{
    const bool showProgress = ::isatty(STDERR_FILENO);
    return [showProgress](qint64 done, qint64 total) {
        if (showProgress && total > 0)
            std::fprintf(stderr, "\r%d%%", int(done * 100 / total));
        return true;
    };
}

void endProgress()
{
    if (::isatty(STDERR_FILENO))
        std::fprintf(stderr, "\r");
}

int failed(const store::StoreError& e)
{
    endProgress();
    std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
    return 1;
}

} // namespace

int runRebuildSearchKeys(const store::DatabaseLocation& location)
{
    try {
        store::Connection connection;
        openExamination(connection, location);
        const qint64 records = store::rebuildSearchKeys(connection, terminalProgress());
        endProgress();
        printOut(QStringLiteral("已重建 %1 的快速查找索引：%2 条体检记录")
                     .arg(location.displayName())
                     .arg(records));
        return 0;
    } catch (const store::StoreError& e) {
        return failed(e);
    }
}

int runUpgradeDatabase(const store::DatabaseLocation& location)
{
    try {
        store::Connection connection;
        openExamination(connection, location);
        const int before = store::databaseVersion(connection);
        store::upgradeDatabase(connection, terminalProgress());
        const qint64 keyed = store::drainSearchQueue(connection, terminalProgress());
        endProgress();
        const int after = store::databaseVersion(connection);
        printOut(
            before == after
                ? QStringLiteral("数据库 %1 已是结构版本 %2，无需升级").arg(location.displayName()).arg(after)
                : QStringLiteral("数据库 %1 已从结构版本 %2 升级到 %3")
                      .arg(location.displayName())
                      .arg(before)
                      .arg(after));
        if (keyed > 0)
            printOut(QStringLiteral("已为其他程序写入的 %1 条记录建立快速查找索引").arg(keyed));
        return 0;
    } catch (const store::StoreError& e) {
        return failed(e);
    }
}

int runCheckDatabase(const store::DatabaseLocation& location)
{
    try {
        store::Connection connection;
        openExamination(connection, location);
        const store::DatabaseCheck check = store::checkDatabase(connection, terminalProgress());
        endProgress();
        for (const QString& line : check.report())
            printOut(line);
        return 0;
    } catch (const store::StoreError& e) {
        return failed(e);
    }
}

} // namespace tervalo::app
