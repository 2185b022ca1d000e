// SPDX-License-Identifier: GPL-3.0-or-later

#include "SchemaMigrations.h"

#include "Connection.h"
#include "HistoryDialect.h"
#include "ListTable.h"
#include "RecordHistory.h"
#include "SearchKeys.h"
#include "StatisticsIndexes.h"

namespace tervalo::store {

namespace {

void execAll(Connection& connection, const QStringList& statements)
{
    for (const QString& sql : statements)
        execOrThrow(connection.database(), sql);
}

// 1: the change log written by the database's triggers. A log an older
// version of the program wrote keeps its rows and gains the new columns.
void keepChangeLog(Connection& connection, const UpgradeProgress&)
{
    const history::HistoryDialect dialect(connection.dialect());
    if (connection.hasCompanionTable(QString::fromLatin1(history::TableName)))
        execAll(connection, dialect.widenTable());
    else
        execAll(connection, dialect.createTable());
    execAll(connection, dialect.dropTriggers());
    execAll(connection, dialect.createTriggers(connection.dialect().schemaName(connection.database()),
                                               history::LogLayoutVersion));
}

// 2: the quick find's keys, with the queue of records whose keys the
// database's triggers found out of date; made anew from every record.
void keepSearchKeys(Connection& connection, const UpgradeProgress& progress)
{
    makeSearchKeys(connection, progress);
}

// 3: the search list's columns without the photo, kept by the database's
// triggers (SQLite; PostgreSQL keeps photos apart by itself).
void keepListTable(Connection& connection, const UpgradeProgress& progress)
{
    listtable::makeListTable(connection, progress);
}

// 4: the name keys gain the pinyin of given names, found on their own: made
// anew from every record, in the tables as they are (another workstation may
// be checking their triggers and indexes meanwhile).
void keepGivenNameKeys(Connection& connection, const UpgradeProgress& progress)
{
    refillSearchKeys(connection, progress);
}

// 5: indexes of the examination date with the sex, the employer and (on
// SQLite) the conclusion, from which the statistics count a range of dates.
void keepStatisticsIndexes(Connection& connection, const UpgradeProgress&)
{
    execAll(connection, statisticsindexes::createStatements(connection.dialect().engine()));
}

} // namespace

const std::vector<SchemaMigration>& schemaMigrations()
{
    static const std::vector<SchemaMigration> migrations = {
        {1, "change log kept by triggers", keepChangeLog},
        {2, "search keys queued by triggers", keepSearchKeys},
        {3, "search list without photos kept by triggers", keepListTable},
        {4, "search keys for given names", keepGivenNameKeys},
        {5, "indexes for the statistics", keepStatisticsIndexes},
    };
    return migrations;
}

} // namespace tervalo::store
