// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatementRunner.h"

#include "StoreError.h"

#include <QSqlError>

namespace tervalo::store {

// Turns a Statement into a running query: the SQL is built first, the values pass through the
// connection's dialect, then the text is prepared, bound and executed. A failed prepare throws
// before any value is bound.
QSqlQuery runPrepared(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw statementFailure(query.lastError(), query.driver());
    for (const QVariant& value : values)
        query.addBindValue(value);
    execOrThrow(query);
    return query;
}

QVariantList boundValues(const Connection& connection, const QVariantList& values)
{
    QVariantList bound;
    for (const QVariant& value : values)
        bound << connection.dialect().toDatabase(value);
    return bound;
}

QSqlQuery runSelect(Connection& connection, const QString& selectList, const Statement& statement)
{
    const QString sql = statement.sql(selectList);
    // Binding is by position, so the order values must follow the others, as their placeholders do
    // in the SQL.
    return runPrepared(connection.database(), sql,
                       boundValues(connection, statement.binds + statement.orderBinds));
}

} // namespace tervalo::store
