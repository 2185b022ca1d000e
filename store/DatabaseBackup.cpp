// SPDX-License-Identifier: GPL-3.0-or-later

#include "DatabaseBackup.h"

#include "Connection.h"
#include "Schema.h"
#include "StatementRunner.h"
#include "StoreError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

namespace tervalo::store {

namespace {

// One sqlite3 handle, closed however the backup ends.
class SqliteHandle
{
  public:
    // Flags decide whether the file is read, written or created; a failed open ends in StoreError,
    // never in an object with an unusable handle.
    SqliteHandle(const QString& path, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite hands back a handle even for most failed opens, and it holds the detailed
            // message; it is null only when none could be allocated, which leaves the general text
            // for the code. The message is copied before the handle closes.
            const QString reason =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            // A constructor that throws gets no destructor call, so the handle is closed by hand;
            // closing a null one does nothing.
            sqlite3_close(m_db);
            throw StoreError(QStringLiteral("无法打开数据库 %1：%2").arg(path, reason));
        }
        // A lock held by another program is waited for up to 10 seconds before a call reports
        // SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 10000);
        // As every connection of ours: the file's schema writes nothing behind SQLite's back.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    }
    ~SqliteHandle() { sqlite3_close(m_db); }
    // A copied object would close the same handle twice.
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    sqlite3* get() const { return m_db; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    // The first row's columns of a statement without parameters.
    QList<QVariant> firstRow(const char* sql) const
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw StoreError(error());
        QList<QVariant> row;
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (sqlite3_column_type(statement, i) == SQLITE_INTEGER)
                    row << QVariant(qint64(sqlite3_column_int64(statement, i)));
                else
                    row << QVariant(
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
            }
        }
        // Finalized before the outcome is judged, so that the statement is released on the error
        // path too; an open statement would keep sqlite3_close() from closing the handle.
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw StoreError(error());
        return row;
    }

  private:
    sqlite3* m_db = nullptr;
};

void copyPages(const SqliteHandle& from, const SqliteHandle& to,
               const std::function<void(int, int)>& progress)
{
    // SQLite leaves the error of a failed start in the destination handle, hence to.error().
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup)
        throw StoreError(to.error());
    int rc = SQLITE_OK;
    // Chunks, so that writers are held up only for moments; a write from
    // elsewhere meanwhile makes SQLite start over, so the copy is consistent.
    while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // SQLITE_OK means that pages remain and SQLITE_DONE that all are copied. Busy and locked
        // are passing states, tried again after 50 ms; any other code ends the loop.
        rc = sqlite3_backup_step(backup, 4096);
        if (progress)
            progress(sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup),
                     sqlite3_backup_pagecount(backup));
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    }
    // Released before the result is judged, as the destination handle cannot close properly with a
    // backup still attached. The last step's code decides the outcome.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw StoreError(QString::fromUtf8(sqlite3_errstr(rc)));
}

// The columns go into the SQL unescaped, so pass only fixed text written in the code. The bytes
// are returned by value: a caller's constData() lasts until the end of its full expression.
QByteArray countStatement(const char* columns)
{
    return QStringLiteral("SELECT %1 FROM \"%2\"")
        .arg(QLatin1String(columns), QLatin1String(schema::TableName))
        .toUtf8();
}

BackupReport checkCopy(const QString& path, qint64 expectedRecords)
{
    // Opens the finished file anew and read-only, so that what is checked is what a later reader
    // finds on disk.
    const SqliteHandle copy(path, SQLITE_OPEN_READONLY);
    // A sound database answers with the single row "ok"; otherwise the first row describes a
    // problem and goes into the message.
    const QString integrity = copy.firstRow("PRAGMA integrity_check").value(0).toString();
    if (integrity != QLatin1String("ok"))
        throw StoreError(QStringLiteral("备份的完整性检查未通过：%1").arg(integrity));
    // count(*) counts all rows, count("PIC") only those where the column is not NULL: 5 rows of
    // which 2 are NULL give 5 and 3.
    QList<QVariant> row;
    try {
        row = copy.firstRow(countStatement("count(*), count(\"PIC\")").constData());
    } catch (const StoreError& e) {
        throw StoreError(QStringLiteral("备份中读不到体检记录表：%1").arg(e.message()));
    }
    if (row.value(0).toLongLong() != expectedRecords)
        throw StoreError(QStringLiteral("备份中有 %1 条体检记录，数据库中却有 %2 条")
                             .arg(row.value(0).toLongLong())
                             .arg(expectedRecords));
    BackupReport report;
    report.records = row.value(0).toLongLong();
    report.photos = row.value(1).toLongLong();
    report.bytes = QFileInfo(path).size();
    return report;
}

void putInPlace(const QString& copy, const QString& target, bool replaceExisting)
{
    // Both names lie in the same folder, as link() and rename() cannot cross file systems.
    const QByteArray from = QFile::encodeName(copy);
    const QByteArray to = QFile::encodeName(target);
    // link() never replaces a file that appeared meanwhile; rename() does, when asked to.
    const bool placed = replaceExisting ? ::rename(from.constData(), to.constData()) == 0
                                        : ::link(from.constData(), to.constData()) == 0;
    if (!placed)
        throw StoreError(QStringLiteral("无法写入备份文件 %1：%2")
                             .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    // After link() the file has both names, so the temporary one is dropped; rename() has already
    // taken it away.
    if (!replaceExisting)
        ::unlink(from.constData());
}

// Within single quotes a shell takes everything literally but the quote itself, so each one closes
// the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString shellQuoted(QString text)
{
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

BackupReport backupSqliteDatabase(const QString& source, const QString& target, bool replaceExisting,
                                  const std::function<void(int copied, int total)>& progress)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        throw StoreError(QStringLiteral("数据库文件不存在：%1").arg(source));
    const QFileInfo targetInfo(target);
    // Canonical paths resolve symbolic links and "..", so the source is recognised under another
    // spelling too. This holds even with replaceExisting.
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath())
        throw StoreError(QStringLiteral("备份文件不能是数据库本身：%1").arg(target));
    if (targetInfo.exists() && !replaceExisting)
        throw StoreError(QStringLiteral("备份文件已存在：%1（加 --force 覆盖）").arg(target));
    if (targetInfo.isDir())
        throw StoreError(QStringLiteral("备份文件是一个文件夹：%1").arg(target));

    // The copy holds patients' data: readable by its owner only, from its first byte.
    const QString part = QStringLiteral("%1.part-%2").arg(target).arg(QCoreApplication::applicationPid());
    {
        QFile file(part);
        // The process id keeps simultaneous backups apart, and NewOnly refuses a name already
        // taken. A failure here lies outside the try block below, so its clean-up cannot delete a
        // file this call did not create.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw StoreError(QStringLiteral("无法创建备份文件 %1：%2").arg(part, file.errorString()));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    qint64 sourceRecords = 0;
    try {
        {
            // Both handles live only in this block: they must be closed before the copy is
            // reopened for checking and given its final name.
            const SqliteHandle from(source, SQLITE_OPEN_READONLY);
            // Without SQLITE_OPEN_CREATE this opens the empty file made above, and so keeps its
            // narrow permissions.
            const SqliteHandle to(part, SQLITE_OPEN_READWRITE);
            // One read transaction over the whole copy: it sees one state of the
            // database, which saves made meanwhile elsewhere do not change (WAL),
            // so that they neither block the copy nor make it start over.
            from.firstRow("BEGIN");
            try {
                // BEGIN alone fixes no state yet; this first read does. The count therefore
                // belongs to the same state as the pages copied next, and checkCopy() can demand
                // an equal number.
                sourceRecords = from.firstRow(countStatement("count(*)").constData()).value(0).toLongLong();
            } catch (const StoreError& e) {
                throw StoreError(QStringLiteral("数据库中读不到体检记录表：%1").arg(e.message()));
            }
            copyPages(from, to, progress);
            from.firstRow("COMMIT");
            // One self-contained file: the copy needs no -wal beside it.
            to.firstRow("PRAGMA journal_mode=DELETE");
        }
        // Checked under the temporary name, so a copy that fails leaves an existing target
        // untouched.
        const BackupReport report = checkCopy(part, sourceRecords);
        putInPlace(part, target, replaceExisting);
        return report;
    } catch (...) {
        // The handles are closed by now. SQLite names its side files by adding these suffixes to
        // the database's name; removing one that does not exist just fails quietly.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(part + QLatin1String(suffix));
        throw;
    }
}

QString postgresBackupCommand(const DatabaseLocation& location, const QString& file, const QString& role)
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(role.isEmpty() ? location.user : role);
    QUrlQuery query;
    // A socket folder is no host name for a URL: libpq takes it as an option.
    if (location.host.startsWith(QLatin1Char('/')))
        query.addQueryItem(QStringLiteral("host"), location.host);
    else
        url.setHost(location.host);
    // A port of -1 leaves the port out of the URL, and libpq then picks its own default.
    url.setPort(location.port);
    url.setPath(QLatin1Char('/') + location.databaseName);
    for (const auto& [key, value] : location.options)
        query.addQueryItem(key, value);
    url.setQuery(query);
    const QString part = shellQuoted(file + QStringLiteral(".part"));
    // If a step of the chain fails, the group in braces removes the partial file, and its final
    // false keeps the whole command failing. All texts go in through one arg() call, so that a
    // percent escape in the URL, such as %20, is not taken for a place marker.
    return QStringLiteral(
               "umask 077 && pg_dump --format=custom --file=%1 %2 && mv %1 %3 || { rm -f %1; false; }")
        .arg(part, shellQuoted(url.toString(QUrl::FullyEncoded)), shellQuoted(file));
}

QString postgresTableOwner(const DatabaseLocation& location)
{
    try {
        Connection connection;
        connection.open(location);
        QSqlQuery query = runPrepared(connection.database(),
                                      QStringLiteral("SELECT tableowner FROM pg_catalog.pg_tables "
                                                     "WHERE tablename = ? AND schemaname = current_schema()"),
                                      {QString::fromLatin1(schema::TableName)});
        // Also empty when the current schema has no such table.
        return query.next() ? query.value(0).toString() : QString();
    } catch (const StoreError&) {
        return {};
    }
}

} // namespace tervalo::store
