// SPDX-License-Identifier: GPL-3.0-or-later

#include "Connection.h"

#include "HistoryDialect.h"
#include "SchemaOwnership.h"
#include "StoreError.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

namespace tervalo::store {

namespace {

// Qt keeps connections by name for the whole process, and adding a name twice replaces the first.
// The counter is atomic because openFor() may run on several threads.
QString nextConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("tervalo-%1").arg(++counter);
}

// A new database file is readable by its owner only: it holds patients' data.
void createPrivateFile(const QString& path)
{
    QFile file(path);
    // NewOnly makes this fail when the file has appeared since the caller looked, so an existing
    // file is not emptied.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw StoreError(QStringLiteral("无法创建数据库文件 %1：%2").arg(path, file.errorString()));
    file.close();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw StoreError(QStringLiteral("无法设置数据库文件 %1 的权限").arg(path));
}

StoreError closedError()
{
    return StoreError(QStringLiteral("数据库连接没有打开"));
}

// Looks at the file's first bytes before SQLite may touch it: SQLite would
// turn an empty file into a database and put its journal files beside any file.
void requireSqliteFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("无法读取数据库文件 %1：%2").arg(path, file.errorString()));
    // The text has 15 characters; the explicit 16 takes in the NUL. A file shorter than that gives
    // fewer bytes and fails the comparison below.
    static const QByteArray header("SQLite format 3", 16); // with its closing NUL
    const QByteArray start = file.read(header.size());
    if (start.isEmpty())
        throw StoreError(QStringLiteral("数据库文件 %1 是空文件，不是体检数据库").arg(path));
    if (start != header)
        throw StoreError(QStringLiteral("文件 %1 不是 SQLite 数据库").arg(path));
}

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

OpenedDatabase::~OpenedDatabase()
{
    release();
}

// The new object starts without a dialect, so the release() inside the assignment finds nothing to
// close.
OpenedDatabase::OpenedDatabase(OpenedDatabase&& other) noexcept
{
    *this = std::move(other);
}

OpenedDatabase& OpenedDatabase::operator=(OpenedDatabase&& other) noexcept
{
    if (this != &other) {
        release();
        m_name = std::move(other.m_name);
        m_location = std::move(other.m_location);
        m_dialect = std::move(other.m_dialect);
        m_db = std::move(other.m_db);
        // QSqlDatabase is a shared handle. The source must let go of its own, or removeDatabase()
        // would later find the connection still in use. Its moved-out dialect is null, so its
        // release() does nothing.
        other.m_db = QSqlDatabase();
        m_writeRefusal = std::move(other.m_writeRefusal);
        m_foreignSchema = std::move(other.m_foreignSchema);
        m_table = std::move(other.m_table);
        m_tables = std::move(other.m_tables);
        m_version = std::move(other.m_version);
    }
    return *this;
}

// A non-null dialect is the mark of an open database, which makes a second call harmless. Qt wants
// no handle or query left when a name is removed, so m_db is emptied before removeDatabase(), and
// Connection drops its statements before coming here.
void OpenedDatabase::release()
{
    if (!m_dialect)
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_dialect.reset();
    m_writeRefusal.clear();
    m_foreignSchema.clear();
    m_table.reset();
    m_tables.reset();
    m_version.reset();
}

// The old database is closed first, so a failed open leaves this connection closed rather than on
// its former database.
void Connection::open(const DatabaseLocation& location, IfMissing ifMissing)
{
    close();
    adopt(openFor(QThread::currentThread(), location, m_lockWait, ifMissing));
}

OpenedDatabase Connection::openFor(QThread* user, const DatabaseLocation& location,
                                   std::chrono::milliseconds lockWait, IfMissing ifMissing)
{
    auto dialect = SqlDialect::forEngine(location.engine);
    dialect->setLockWait(lockWait);

    bool created = false;
    if (location.engine == DatabaseLocation::Engine::Sqlite) {
        if (!QFileInfo::exists(location.filePath)) {
            // The SQLite driver would quietly create a missing file; we never do that by accident.
            if (ifMissing == IfMissing::Fail)
                throw StoreError(QStringLiteral("数据库文件不存在：%1").arg(location.displayName()));
            createPrivateFile(location.filePath);
            created = true;
        } else {
            requireSqliteFile(location.filePath);
        }
    }
    // Decided before the engine touches the place: it leaves nothing there then.
    const QString placeRefusal = created ? QString() : dialect->placeRefusal(location);
    dialect->setReadOnly(!placeRefusal.isEmpty());
    if (!QSqlDatabase::isDriverAvailable(dialect->qtDriverName()))
        throw StoreError(QStringLiteral("没有可用的数据库驱动 %1").arg(dialect->qtDriverName()));

    const QString name = nextConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect->qtDriverName(), name);
    dialect->configure(db, location);
    QString failure;
    QString writeRefusal;
    QString foreignSchema;
    TableInfo table;
    std::optional<QStringList> tables;
    // From here failures are gathered as text instead of leaving at once, so that the handle and
    // the registered name are given up in one place below.
    if (!db.open()) {
        failure = SqlDialect::failureText(db.lastError());
    } else {
        try {
            dialect->afterOpen(db);
            table = TableInfo(dialect->readTableColumns(db), dialect->columnNameCase());
            if (const QStringList foreign = foreignSchemaObjects(db, *dialect, table); !foreign.isEmpty())
                foreignSchema =
                    QStringLiteral("数据库 %1 中有不是本程序建立的结构，本程序不在其中写入任何内容：%2")
                        .arg(location.displayName(), foreign.join(QStringLiteral("；")));
            // A database that is not ours is only looked at, never changed.
            if (table.exists()) {
                // Foreign structures outrank a read-only place as the reason given. The engine is
                // asked for its own refusal when neither applies.
                writeRefusal = !foreignSchema.isEmpty() ? foreignSchema : placeRefusal;
                if (writeRefusal.isEmpty()) {
                    writeRefusal = dialect->writeRefusal(db);
                    dialect->prepareForWriting(db);
                }
                // Left unset for a database without the examination table; hasCompanionTable()
                // then reads the list when first asked.
                tables = db.tables(QSql::Tables);
            } else if (created) {
                // A file made just now has no examination table yet but is prepared all the same.
                // An existing database without that table skips both branches and stays as it was.
                dialect->prepareForWriting(db);
            }
        } catch (const StoreError& e) {
            failure = e.message();
        }
    }
    if (!failure.isEmpty()) {
        db.close();
        // The local handle has to go before the name is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw StoreError(QStringLiteral("无法打开数据库 %1：%2").arg(location.displayName(), failure));
    }
    // The driver answers to the thread that uses it.
    if (user != QThread::currentThread())
        db.driver()->moveToThread(user);
    OpenedDatabase opened;
    opened.m_name = name;
    opened.m_location = location;
    opened.m_dialect = std::move(dialect);
    opened.m_db = db;
    opened.m_writeRefusal = writeRefusal;
    opened.m_foreignSchema = foreignSchema;
    opened.m_table = std::move(table);
    opened.m_tables = std::move(tables);
    return opened;
}

// An empty `opened` just leaves the connection closed. Otherwise the location is copied before the
// move, and it stays readable through location() after close().
void Connection::adopt(OpenedDatabase opened)
{
    close();
    if (!opened.m_dialect)
        return;
    m_location = opened.m_location;
    m_open = std::move(opened);
    announceWorkstation();
}

// On a closed connection the value is just kept; adopt() announces it once a database is open.
void Connection::setWorkstation(Workstation workstation)
{
    m_workstation = std::move(workstation);
    if (isOpen())
        announceWorkstation();
}

void Connection::announceWorkstation()
{
    // An empty statement means this engine has nothing to be told. Otherwise the placeholders take
    // the host first, then the account.
    const QString sql = history::HistoryDialect(dialect()).announceWriter();
    if (sql.isEmpty())
        return;
    QSqlQuery query(database());
    query.prepare(sql);
    query.addBindValue(m_workstation.host);
    query.addBindValue(m_workstation.osUser);
    execOrThrow(query);
}

void Connection::close()
{
    if (!isOpen())
        return;
    // Before the database they belong to goes.
    dropStatements();
    m_open.release();
}

// m_recentOrder lists the keys of m_recent, so the two are cleared together; a leftover key would
// count towards the limit without a statement behind it.
void Connection::dropStatements()
{
    m_prepared.clear();
    m_recent.clear();
    m_recentOrder.clear();
}

bool Connection::lost() const
{
    return isOpen() && connectionLost(m_open.m_db.driver());
}

// Reuses the same handle, name and dialect, so the table description and write refusals found at
// opening remain. A failed attempt leaves isOpen() true, which lets restore() call this again.
void Connection::reconnect()
{
    QSqlDatabase& db = database();
    dropStatements();
    db.close();
    if (!db.open()) {
        const QSqlError error = db.lastError();
        const FailureKind kind = failureKind(error);
        // A failure of no particular kind is reported as an unreachable server; a more specific
        // kind passes through unchanged.
        throw StoreError(
            QStringLiteral("无法重新连接数据库 %1：%2")
                .arg(m_location.displayName(), failureReason(error, QStringLiteral("连接数据库"))),
            kind == FailureKind::Other ? FailureKind::ServerUnreachable : kind);
    }
    // The server knows nothing of the former session, so its settings and the workstation are
    // given again.
    m_open.m_dialect->afterOpen(db);
    announceWorkstation();
}

void Connection::runReconnecting(const std::function<void()>& work, const RetryQuestion& mayRetry)
{
    // Lives across all rounds of the loop: one call gets a single quiet reconnect, however often
    // the connection drops.
    bool quiet = true;
    for (;;) {
        if (lost())
            restore(quiet, QStringLiteral("与数据库服务器的连接已断开"), mayRetry);
        try {
            work();
            return;
        } catch (const CommitOutcomeUnknown&) {
            // The commit may have reached the server, and running `work` again could then write
            // the same thing twice.
            throw;
        } catch (const StoreError& error) {
            // Either sign of a loss is enough, the driver's state or the error's kind. Other
            // errors belong to `work` and go to the caller.
            if (!lost() && error.kind() != FailureKind::ConnectionLost)
                throw;
            restore(quiet, error.message(), mayRetry);
        }
    }
}

// With the server down, the quiet attempt fails, its message goes to mayRetry, and each yes brings
// one more attempt with the newest reason. An empty mayRetry counts as no, so just the quiet
// attempt is made.
void Connection::restore(bool& quiet, QString reason, const RetryQuestion& mayRetry)
{
    if (quiet) {
        quiet = false;
        try {
            reconnect();
            return;
        } catch (const StoreError& error) {
            reason = error.message();
        }
    }
    while (mayRetry && mayRetry(reason)) {
        try {
            reconnect();
            return;
        } catch (const StoreError& error) {
            reason = error.message();
        }
    }
    throw StoreError(
        QStringLiteral("与数据库服务器的连接已断开，没有重新连接上，操作已取消（%1）").arg(reason),
        FailureKind::ConnectionLost);
}

QSqlDatabase& Connection::database()
{
    if (!isOpen())
        throw closedError();
    return m_open.m_db;
}

const SqlDialect& Connection::dialect() const
{
    if (!isOpen())
        throw closedError();
    return *m_open.m_dialect;
}

// Read again after forgetTable(). The reference points into the kept description, so it must not
// be used once that is forgotten or the connection closed.
const TableInfo& Connection::table()
{
    if (!m_open.m_table)
        m_open.m_table = TableInfo(dialect().readTableColumns(database()), dialect().columnNameCase());
    return *m_open.m_table;
}

// Adding to a std::map does not move its other entries, so references handed out earlier hold
// until dropStatements(). A text that fails to prepare is not stored.
QSqlQuery& Connection::preparedStatement(const QString& sql)
{
    auto found = m_prepared.find(sql);
    if (found != m_prepared.end())
        return found->second;
    return m_prepared.emplace(sql, prepareForwardOnly(sql)).first->second;
}

QSqlQuery Connection::prepareForwardOnly(const QString& sql)
{
    QSqlQuery query(database());
    // Set before preparing, as Qt asks, so that the driver need not cache rows already passed.
    // Callers can step through results forwards but not back.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw statementFailure(query.lastError(), query.driver());
    return query;
}

QSqlQuery& Connection::recentStatement(const QString& sql)
{
    constexpr size_t Kept = 32;
    auto found = m_recent.find(sql);
    if (found != m_recent.end())
        return found->second;
    // Prepared before anything is evicted, so a failing text leaves the kept statements as they
    // were.
    QSqlQuery query = prepareForwardOnly(sql);
    // Age counts from preparation, not last use, since a hit returns without touching the order.
    // With 32 kept, the 33rd different text pushes out the one prepared first.
    if (m_recentOrder.size() == Kept) {
        m_recent.erase(m_recentOrder.front());
        m_recentOrder.pop_front();
    }
    m_recentOrder.push_back(sql);
    return m_recent.emplace(sql, std::move(query)).first->second;
}

SqlDialect::Interrupter Connection::interrupter()
{
    return dialect().interrupter(database());
}

bool Connection::hasCompanionTable(const QString& name)
{
    // The list is a snapshot: a table created later stays unknown until forgetCompanionTables() is
    // called. Names are compared by the engine's own case rule.
    if (!m_open.m_tables)
        m_open.m_tables = database().tables(QSql::Tables);
    return m_open.m_tables->contains(name, dialect().columnNameCase());
}

} // namespace tervalo::store
