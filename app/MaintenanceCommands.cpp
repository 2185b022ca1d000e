// SPDX-License-Identifier: GPL-3.0-or-later

#include "MaintenanceCommands.h"

#include "store/Connection.h"
#include "store/DatabaseCheck.h"
#include "store/SchemaOwnership.h"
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

// Opens a database with our examination table and nothing foreign on it; throws StoreError.
void openExamination(store::Connection& connection, const store::DatabaseLocation& location)
{
    // A connection leaves here only after both checks have passed. A missing table or a foreign
    // schema throws before any work touches the database, and the caller's handler prints the
    // reason.
    connection.open(location);
    if (!connection.table().exists())
        throw store::StoreError(
            QStringLiteral("数据库 %1 中没有体检记录表 tblTervalo").arg(location.displayName()));
    store::requireOwnSchema(connection);
}

// A percentage on a terminal, nothing elsewhere.
store::UpgradeProgress terminalProgress()
{
    // The terminal test is made once, when the callback is built, and captured by value, so the
    // callback stays usable after this function has returned.
    const bool showProgress = ::isatty(STDERR_FILENO);
    return [showProgress](qint64 done, qint64 total) {
        // The test of total keeps an empty database from dividing by zero. The carriage return
        // without a newline makes each figure overwrite the last: 250 of 1000 prints 25%.
        if (showProgress && total > 0)
            std::fprintf(stderr, "\r%d%%", int(done * 100 / total));
        return true;
    };
}

void endProgress()
{
    // Puts the cursor back at the start of the percentage line, so the next text is written over
    // it. Redirected stderr gets no stray carriage return.
    if (::isatty(STDERR_FILENO))
        std::fprintf(stderr, "\r");
}

int failed(const store::StoreError& e)
{
    endProgress();
    std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
    return 1;
}

// Opens the database, runs the work on it and ends the progress line; a
// failure is printed. The exit status of the program.
template <typename Work> int onExamination(const store::DatabaseLocation& location, Work work)
{
    // Only StoreError becomes a printed line and status 1; another exception passes through to the
    // caller. The connection lives inside the try, so it is already closed when the message is
    // printed.
    try {
        store::Connection connection;
        openExamination(connection, location);
        work(connection);
        endProgress();
        return 0;
    } catch (const store::StoreError& e) {
        return failed(e);
    }
}

} // namespace

int runRebuildSearchKeys(const store::DatabaseLocation& location)
{
    qint64 records = 0;
    const int status = onExamination(location, [&](store::Connection& connection) {
        records = store::rebuildSearchKeys(connection, terminalProgress());
    });
    if (status == 0)
        printOut(QStringLiteral("已重建 %1 的快速查找索引：%2 条体检记录")
                     .arg(location.displayName())
                     .arg(records));
    return status;
}

int runUpgradeDatabase(const store::DatabaseLocation& location)
{
    int before = 0, after = 0;
    qint64 keyed = 0;
    const int status = onExamination(location, [&](store::Connection& connection) {
        // Read before the upgrade, since afterwards the old version is gone; the closing message
        // compares the two readings. With 3 and 3 it says nothing was needed, with 3 and 5 it
        // names both.
        before = store::databaseVersion(connection);
        store::upgradeDatabase(connection, terminalProgress());
        keyed = store::drainSearchQueue(connection, terminalProgress());
        after = store::databaseVersion(connection);
    });
    if (status != 0)
        return status;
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
}

int runCheckDatabase(const store::DatabaseLocation& location)
{
    QStringList report;
    const int status = onExamination(location, [&](store::Connection& connection) {
        report = store::checkDatabase(connection, terminalProgress()).report();
    });
    // After a failure the report is still empty, so nothing is printed here and the status alone
    // tells the result.
    for (const QString& line : report)
        printOut(line);
    return status;
}

} // namespace tervalo::app
