// SPDX-License-Identifier: GPL-3.0-or-later

#include "SchemaVersion.h"

#include "Connection.h"
#include "SchemaMigrations.h"
#include "SchemaOwnership.h"
#include "StatementRunner.h"
#include "StoreError.h"

#include <QDateTime>
#include <QLoggingCategory>

namespace tervalo::store {

namespace {

// Numbers the layout of our tables and moves a database up to the newest one. An upgrade first
// passes the checks of ownership, row key, version and permission, then hands the migrations in
// order to a step that runs and records each in its own transaction. The version is kept on the
// connection once read, so what the connection remembers is dropped around each transaction. A
// failure undoes only the migration it struck; those committed before it stay, and a later run
// goes on from there.
Q_LOGGING_CATEGORY(upgradeLog, "tervalo.upgrade")

QString versionTable()
{
    return SqlDialect::quoteIdentifier(QString::fromLatin1(schemaversion::TableName));
}

// Runs at the start of every migration, hence IF NOT EXISTS. It works inside the caller's
// transaction, so a failed first migration takes the new table away with it.
void createVersionTable(Connection& connection)
{
    execOrThrow(
        connection.database(),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Version\" INTEGER PRIMARY KEY, \"AppliedAt\" "
                       "VARCHAR(30) NOT NULL, \"Description\" VARCHAR(255))")
            .arg(versionTable()));
    // Every workstation reads which layout it works on.
    for (const QString& sql : connection.dialect().readableByAll(versionTable()))
        execOrThrow(connection.database(), sql);
}

// Must follow the migration's own work in the same transaction, so a number is never recorded for
// changes that were undone. The primary key refuses a second row for one version. The time is UTC
// in ISO form, 20 characters of the 30 allowed.
void recordVersion(Connection& connection, const SchemaMigration& migration)
{
    runPrepared(
        connection.database(),
        QStringLiteral("INSERT INTO %1 (\"Version\", \"AppliedAt\", \"Description\") VALUES (?, ?, ?)")
            .arg(versionTable()),
        {migration.version, QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
         QString::fromUtf8(migration.description)});
}

QString upgradeCommand(const Connection& connection)
{
    return QStringLiteral("tervalo --upgrade-database --database %1")
        .arg(connection.location().displayName());
}

// Applies one migration unless another workstation did while we waited for the lock.
bool apply(Connection& connection, const SchemaMigration& migration, const UpgradeProgress& progress)
{
    QSqlDatabase& db = connection.database();
    const SqlDialect& dialect = connection.dialect();
    // Stands outside the try block: if the transaction cannot be begun, there is nothing to roll
    // back.
    dialect.beginWrite(db);
    try {
        createVersionTable(connection);
        // databaseVersion asks the connection whether the version table exists, so an answer
        // remembered from before its creation has to go first.
        connection.forgetCompanionTables();
        // Asked again under the write lock. The highest recorded number decides, so at version 3
        // the migrations 1 to 3 count as done and only 4 and 5 run; this holds because they are
        // applied in ascending order.
        const bool done = databaseVersion(connection) >= migration.version;
        if (!done) {
            migration.apply(connection, progress);
            recordVersion(connection, migration);
        }
        dialect.commit(db);
        // The migration may have added tables beside the examination table; after a rollback, the
        // same call drops knowledge of tables that are gone again.
        connection.forgetCompanionTables();
        return !done;
    } catch (const StoreError& e) {
        dialect.rollback(db);
        connection.forgetCompanionTables();
        throw StoreError(QStringLiteral("数据库 %1 未能升级到结构版本 %2：%3")
                             .arg(connection.location().displayName())
                             .arg(migration.version)
                             .arg(e.message()));
    } catch (...) {
        // Anything other than a StoreError passes on unchanged, but the transaction is still ended
        // first.
        dialect.rollback(db);
        connection.forgetCompanionTables();
        throw;
    }
}

// Asks for a single row instead of a count, so the answer does not depend on the size of the
// table.
bool holdsRecords(Connection& connection)
{
    QSqlQuery q = runPrepared(connection.database(),
                              QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(SqlDialect::quotedTable()), {});
    return q.next();
}

} // namespace

// A version held by the connection is returned without a query. Otherwise a missing version table
// gives 0, and so does an empty one, where max() yields NULL; the result, 0 included, is then
// held.
int databaseVersion(Connection& connection)
{
    if (const auto known = connection.knownVersion())
        return *known;
    int version = 0;
    if (connection.hasCompanionTable(QString::fromLatin1(schemaversion::TableName))) {
        QSqlQuery q = runPrepared(connection.database(),
                                  QStringLiteral("SELECT max(\"Version\") FROM %1").arg(versionTable()), {});
        version = q.next() ? q.value(0).toInt() : 0;
    }
    connection.setKnownVersion(version);
    return version;
}

void requireKnownVersion(Connection& connection)
{
    const int version = databaseVersion(connection);
    // With Latest at 5, version 6 is refused while 5 and anything older pass; older ones are left
    // to the upgrade.
    if (version > schemaversion::Latest)
        throw StoreError(QStringLiteral("数据库 %1 的结构版本为 %2，本程序只认识到版本 %3，未做任何改动；"
                                        "请使用新版本的 Tervalo")
                             .arg(connection.location().displayName())
                             .arg(version)
                             .arg(schemaversion::Latest));
}

// A database without the row key gives no refusal, as upgradeDatabase leaves it alone too. The
// right to change tables is asked only when writing itself is allowed, so the more basic reason is
// the one told.
QString upgradeRefusal(Connection& connection)
{
    if (!connection.table().hasRowKey())
        return {};
    const int version = databaseVersion(connection);
    if (version >= schemaversion::Latest)
        return {};
    QString why = connection.writeRefusal();
    if (why.isEmpty())
        why = connection.dialect().schemaChangeRefusal(connection.database());
    if (why.isEmpty())
        return {};
    return QStringLiteral("数据库的结构版本为 %1，本程序需要版本 %2，但%3。请由数据库的所有者运行一次：%4")
        .arg(version)
        .arg(schemaversion::Latest)
        .arg(why, upgradeCommand(connection));
}

QList<int> upgradeDatabase(Connection& connection, const UpgradeProgress& progress)
{
    requireOwnSchema(connection);
    QList<int> applied;
    if (!connection.table().hasRowKey())
        return applied;
    requireKnownVersion(connection);
    if (databaseVersion(connection) >= schemaversion::Latest)
        return applied;
    if (const QString refusal = upgradeRefusal(connection); !refusal.isEmpty())
        throw StoreError(refusal);
    // Read before the loop, since afterwards the starting version could no longer be told for the
    // log.
    const int before = databaseVersion(connection);
    // If 4 succeeds and 5 throws, the database stays at version 4 and the caller gets the error
    // instead of the list. Migrations another workstation finished meanwhile are not listed.
    for (const SchemaMigration& migration : schemaMigrations()) {
        if (apply(connection, migration, progress))
            applied << migration.version;
    }
    // A database just made says nothing; one that held records tells the administrator.
    if (!applied.isEmpty() && (before > 0 || holdsRecords(connection)))
        qCInfo(upgradeLog).noquote() << QStringLiteral("数据库 %1 已从结构版本 %2 升级到 %3")
                                            .arg(connection.location().displayName())
                                            .arg(before)
                                            .arg(applied.back());
    return applied;
}

} // namespace tervalo::store
