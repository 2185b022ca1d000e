#include "StatementRunner.h"

#include "StoreError.h"

#include <QSqlError>

namespace tervalo::store {

QSqlQuery runPrepared(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw StoreError(query.lastError().text().trimmed());
    for (const QVariant& value : values)
        query.addBindValue(value);
    execOrThrow(query);
    return query;
}

QSqlQuery runSelect(Connection& connection, const QString& selectList, const Statement& statement)
{
    const QString list = statement.selectList.isEmpty() ? selectList : statement.selectList;
    const QString sql = QStringLiteral("SELECT ") + list + (statement.rest.isEmpty() ? QString() : QStringLiteral(" ") + statement.rest);
    QVariantList values;
    for (const QVariant& value : statement.binds)
        values << connection.dialect().toDatabase(value);
    return runPrepared(connection.database(), sql, values);
}

} // namespace tervalo::store
