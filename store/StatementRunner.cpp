#include "StatementRunner.h"

#include "StoreError.h"

#include <QSqlError>

namespace tervalo::store {

QSqlQuery runSelect(Connection& connection, const QString& selectList, const Statement& statement)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    const QString list = statement.selectList.isEmpty() ? selectList : statement.selectList;
    const QString sql = QStringLiteral("SELECT ") + list + (statement.rest.isEmpty() ? QString() : QStringLiteral(" ") + statement.rest);
    if (!query.prepare(sql))
        throw StoreError(query.lastError().text().trimmed());
    for (const QVariant& value : statement.binds)
        query.addBindValue(connection.dialect().toDatabase(value));
    execOrThrow(query);
    return query;
}

} // namespace tervalo::store
