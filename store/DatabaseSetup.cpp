// SPDX-License-Identifier: GPL-3.0-or-later

#include "DatabaseSetup.h"

#include "Connection.h"
#include "SchemaVersion.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tervalo::store {

namespace {

// Reads errno, so it must run straight after the failed call; another library call in between may
// overwrite the value.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// mkpath also makes missing parents, but the mode is set on the last folder alone. A folder that
// exists already keeps the permissions it has.
void makeFolder(const QString& folder, mode_t mode)
{
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        throw StoreError(QStringLiteral("无法创建文件夹 %1").arg(folder));
    // Set explicitly, because the permissions mkpath gives depend on the process's umask.
    if (::chmod(QFile::encodeName(folder).constData(), mode) != 0)
        throw StoreError(QStringLiteral("无法设置文件夹 %1 的权限：%2").arg(folder, systemError()));
}

gid_t groupId(const QString& group)
{
    // The entry lies in storage that a later group lookup may overwrite, so only the number is
    // handed on.
    const struct group* entry = ::getgrnam(group.toLocal8Bit().constData());
    if (!entry)
        throw StoreError(QStringLiteral("没有名为“%1”的用户组").arg(group));
    return entry->gr_gid;
}

// The path's owner stays as it is: -1 tells chown to leave the user alone. The mode comes second
// because chown may clear the setgid bit that prepareSharedFolder asks for.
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
    // Hidden and system entries count too, so a folder holding only a dotfile is refused. A folder
    // that does not exist yet passes.
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw StoreError(QStringLiteral("共用数据库需要一个单独的空文件夹，%1 不是空的").arg(folder));
    // A new folder stays closed to others until its group is set; an empty one that exists comes
    // through here unchanged.
    makeFolder(folder, 0700);
    // 02770 is the setgid bit plus full access for owner and group, and nothing for anyone else.
    shareWithGroup(folder, gid, 02770);
}

// Makes one word for the command line shown to the operator. Plain names stay bare; o'neil becomes
// 'o'\''neil', where the quote is closed, an escaped quote added and the quote opened again.
QString shellWord(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Whether the server is reachable but has no database of that name. Asked of
// the maintenance database "postgres"; when that cannot be asked, we do not know.
bool postgresDatabaseIsMissing(const DatabaseLocation& location)
{
    // A copy, so every other setting of the location is kept and just the database name differs.
    DatabaseLocation maintenance = location;
    maintenance.databaseName = QStringLiteral("postgres");
    try {
        Connection connection;
        connection.open(maintenance);
        QSqlQuery q(connection.database());
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        q.addBindValue(location.databaseName);
        // A query that fails counts as not knowing, so the answer is then false, as it is when the
        // connection fails.
        return q.exec() && !q.next();
    } catch (const StoreError&) {
        return false;
    }
}

void openForSetup(Connection& connection, const DatabaseLocation& location)
{
    try {
        connection.open(location, Connection::IfMissing::CreateFile);
    } catch (const StoreError& e) {
        // The original error goes on unchanged unless the missing database is confirmed as its
        // cause.
        if (location.engine != DatabaseLocation::Engine::Postgres || !postgresDatabaseIsMissing(location))
            throw;
        const QString owner = location.user.isEmpty() ? QStringLiteral("角色名") : location.user;
        // All three names go into one arg call, so a percent sign inside a name is not taken for a
        // placeholder.
        throw StoreError(
            QStringLiteral("服务器上没有数据库“%1”。请先在服务器上创建它，并指定所有者，例如：\n"
                           "  sudo -u postgres createdb --owner=%2 --encoding=UTF8 --template=template0 %3\n"
                           "然后再运行 tervalo --init-database（步骤见 PostgreSQL 设置说明 postgresql.md）。")
                .arg(location.databaseName, shellWord(owner), shellWord(location.databaseName)));
    }
}

} // namespace

void createExaminationDatabase(const DatabaseLocation& location, const QString& group)
{
    const bool sqlite = location.engine == DatabaseLocation::Engine::Sqlite;
    if (!group.isEmpty() && !sqlite)
        throw StoreError(QStringLiteral("--group 只用于 SQLite 数据库文件；PostgreSQL 用角色和权限共用"));
    const QString folder = sqlite ? QFileInfo(location.filePath).absolutePath() : QString();
    // Looked up before any folder is touched, so an unknown group changes nothing on disk. The 0
    // is a filler, used nowhere when there is no group.
    const gid_t gid = group.isEmpty() ? 0 : groupId(group);
    if (sqlite && group.isEmpty())
        makeFolder(folder, 0700);
    else if (sqlite)
        prepareSharedFolder(folder, gid);

    // Must be noted before the connection opens, since opening may create the file. The cleanup
    // below removes files only when this is true, so a database that was there before is kept.
    const bool newFile = sqlite && !QFileInfo::exists(location.filePath);
    try {
        Connection connection;
        openForSetup(connection, location);
        if (connection.table().exists())
            throw StoreError(QStringLiteral("%1 中已有体检记录表 %2，未做任何改动")
                                 .arg(location.displayName(), QLatin1String(schema::TableName)));
        QSqlDatabase& db = connection.database();
        const SqlDialect& dialect = connection.dialect();
        // The table and its indexes come into being together: if one statement fails, the rollback
        // takes back those before it.
        execOrThrow(db, QStringLiteral("BEGIN"));
        try {
            for (const QString& sql : dialect.createTableStatements())
                execOrThrow(db, sql);
            dialect.commit(db);
        } catch (...) {
            dialect.rollback(db);
            throw;
        }
        // Our tables beside it, as every migration makes them.
        connection.forgetTable();
        connection.forgetCompanionTables();
        upgradeDatabase(connection);
        // Closed before the permissions are set, because SQLite normally removes -wal and -shm
        // when its last connection closes. The loop therefore shares just the files still there.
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
            // The connection was destroyed on leaving the try block, so it no longer holds these
            // files. Removing one that does not exist does nothing.
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(location.filePath + QLatin1String(suffix));
        }
        throw;
    }
}

} // namespace tervalo::store
