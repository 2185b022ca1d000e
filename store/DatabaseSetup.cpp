#include "DatabaseSetup.h"

#include "Connection.h"
#include "StoreError.h"

#include <QFile>
#include <QFileInfo>

namespace tervalo::store {

void createExaminationDatabase(const DatabaseLocation& location)
{
    const bool newFile =
        location.engine == DatabaseLocation::Engine::Sqlite && !QFileInfo::exists(location.filePath);
    try {
        Connection connection;
        connection.open(location, Connection::IfMissing::CreateFile);
        if (connection.table().exists())
            throw StoreError(QStringLiteral("%1 中已有体检记录表 %2，未做任何改动")
                                 .arg(location.displayName(), QLatin1String(schema::TableName)));
        QSqlDatabase& db = connection.database();
        const SqlDialect& dialect = connection.dialect();
        execOrThrow(db, QStringLiteral("BEGIN"));
        try {
            for (const QString& sql : dialect.createTableStatements())
                execOrThrow(db, sql);
            dialect.commit(db);
        } catch (...) {
            dialect.rollback(db);
            throw;
        }
    } catch (...) {
        // Leave no half-made file behind.
        if (newFile) {
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(location.filePath + QLatin1String(suffix));
        }
        throw;
    }
}

} // namespace tervalo::store
