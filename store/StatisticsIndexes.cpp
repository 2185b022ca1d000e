// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsIndexes.h"

#include "ListTable.h"
#include "SqlDialect.h"

namespace tervalo::store::statisticsindexes {

QStringList createStatements(DatabaseLocation::Engine engine)
{
    const bool sqlite = engine == DatabaseLocation::Engine::Sqlite;
    const QString prefix = sqlite ? QStringLiteral("ixSearchList") : QStringLiteral("ixTervalo");
    const QString table = sqlite ? SqlDialect::quoteIdentifier(QString::fromLatin1(listtable::TableName))
                                 : SqlDialect::quotedTable();
    QStringList pairs{QStringLiteral("Sex"), QStringLiteral("ToFactory")};
    // A btree entry on PostgreSQL holds at most about 2,700 bytes, and a
    // conclusion is a memo of any length: an index on it would make the save
    // of a long conclusion fail. Counting by conclusion reads the rows of the
    // range there (the photo lies apart, in TOAST, and is not read). SQLite
    // has no such limit.
    if (sqlite)
        pairs << QStringLiteral("TervaloResults");
    // Made anew, whatever a half-done upgrade left.
    const QString drop = QStringLiteral("DROP INDEX IF EXISTS \"%1Date%2\"");
    const QString create = QStringLiteral("CREATE INDEX \"%1Date%2\" ON %3 (\"TestDate\", \"%2\")");
    QStringList ddl;
    for (const QString& column : pairs)
        ddl << drop.arg(prefix, column) << create.arg(prefix, column, table);
    return ddl;
}

} // namespace tervalo::store::statisticsindexes
