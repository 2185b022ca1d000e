/*
 * Brings a database up to date by adding the companion tables it lacks, one after another, each in
 * its own write transaction. The list comes from companionTables(), and the connection's
 * remembered answers decide what is missing. Those answers are dropped after each change or
 * failure, so later checks ask the database again. A failure stops the loop, but tables committed
 * earlier stay.
 */
#include "DatabaseUpgrade.h"

#include "Connection.h"
#include "StoreError.h"

#include <QLoggingCategory>

namespace tervalo::store {

namespace {

Q_LOGGING_CATEGORY(upgradeLog, "tervalo.upgrade")

} // namespace

QStringList addMissingCompanionTables(Connection& connection, const UpgradeProgress& progress)
{
    QStringList added;
    if (!connection.table().hasRowKey() || !connection.writeRefusal().isEmpty())
        return added;
    QSqlDatabase& db = connection.database();
    const SqlDialect& dialect = connection.dialect();
    for (const CompanionTable& companion : companionTables()) {
        const QString name = companion.name(dialect);
        if (connection.hasCompanionTable(name))
            continue;
        // Another workstation may be adding it at this moment: look again once we hold the write lock.
        dialect.beginWrite(db);
        try {
            // The answer remembered from before the lock may be stale; without this the second
            // check would repeat it.
            connection.forgetCompanionTables();
            if (!connection.hasCompanionTable(name)) {
                for (const QString& sql : companion.createStatements(dialect))
                    execOrThrow(db, sql);
                // Filled before the commit, so other connections do not see the table half filled.
                if (companion.fillFromRecords)
                    companion.fillFromRecords(connection, progress);
                added << name;
            }
            dialect.commit(db);
        } catch (const StoreError& e) {
            dialect.rollback(db);
            connection.forgetCompanionTables();
            throw StoreError(QStringLiteral("无法为数据库 %1 添加表 %2：%3")
                                 .arg(connection.location().displayName(), name, e.message()));
        } catch (...) {
            dialect.rollback(db);
            connection.forgetCompanionTables();
            throw;
        }
        connection.forgetCompanionTables();
        // False when another workstation added the table first; then nothing is logged here.
        if (added.contains(name))
            qCInfo(upgradeLog).noquote() << QStringLiteral("数据库 %1 已升级：添加了表 %2")
                                                .arg(connection.location().displayName(), name);
    }
    return added;
}

} // namespace tervalo::store
