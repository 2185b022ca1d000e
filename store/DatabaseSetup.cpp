#include "DatabaseSetup.h"

#include "Connection.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tervalo::store {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void makeFolder(const QString& folder, mode_t mode)
{
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        throw StoreError(QStringLiteral("无法创建文件夹 %1").arg(folder));
    if (::chmod(QFile::encodeName(folder).constData(), mode) != 0)
        throw StoreError(QStringLiteral("无法设置文件夹 %1 的权限：%2").arg(folder, systemError()));
}

gid_t groupId(const QString& group)
{
    const struct group* entry = ::getgrnam(group.toLocal8Bit().constData());
    if (!entry)
        throw StoreError(QStringLiteral("没有名为“%1”的用户组").arg(group));
    return entry->gr_gid;
}

void shareWithGroup(const QString& path, gid_t gid, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (::chown(name.constData(), static_cast<uid_t>(-1), gid) != 0 || ::chmod(name.constData(), mode) != 0)
        throw StoreError(QStringLiteral("无法把 %1 交给用户组共用：%2").arg(path, systemError()));
}

// The folder of a shared database holds nothing else: its permissions are changed.
void prepareSharedFolder(const QString& folder, gid_t gid)
{
    const QDir dir(folder);
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw StoreError(QStringLiteral("共用数据库需要一个单独的空文件夹，%1 不是空的").arg(folder));
    makeFolder(folder, 0700);
    shareWithGroup(folder, gid, 02770);
}

} // namespace

void createExaminationDatabase(const DatabaseLocation& location, const QString& group)
{
    const bool sqlite = location.engine == DatabaseLocation::Engine::Sqlite;
    if (!group.isEmpty() && !sqlite)
        throw StoreError(QStringLiteral("--group 只用于 SQLite 数据库文件；PostgreSQL 用角色和权限共用"));
    const QString folder = sqlite ? QFileInfo(location.filePath).absolutePath() : QString();
    const gid_t gid = group.isEmpty() ? 0 : groupId(group);
    if (sqlite && group.isEmpty())
        makeFolder(folder, 0700);
    else if (sqlite)
        prepareSharedFolder(folder, gid);

    const bool newFile = sqlite && !QFileInfo::exists(location.filePath);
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
        connection.close();
        if (!group.isEmpty()) {
            for (const char* suffix : {"", "-wal", "-shm"}) {
                if (QFileInfo::exists(location.filePath + QLatin1String(suffix)))
                    shareWithGroup(location.filePath + QLatin1String(suffix), gid, 0660);
            }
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
