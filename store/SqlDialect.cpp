// SPDX-License-Identifier: GPL-3.0-or-later

#include "SqlDialect.h"

#include "ChineseOrder.h"

#include "StoreError.h"
#include "Workstation.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

namespace tervalo::store {

using Engine = DatabaseLocation::Engine;

namespace {

// How long a try for the write lock waits for another program's.
constexpr std::chrono::milliseconds MomentsWait{20};

// SQLite's SQLITE_BUSY and SQLITE_LOCKED; PostgreSQL's lock_not_available (lock_timeout ran out).
bool isLockWaitFailure(const QSqlError& error)
{
    return failureKind(error) == FailureKind::Locked;
}

// The text with every lone surrogate replaced by U+FFFD.
QString validText(const QString& text)
{
    if (text.isValidUtf16())
        return text;
    QString valid;
    valid.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            valid += c;
            valid += text[++i];
        } else {
            valid += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return valid;
}

} // namespace

QString SqlDialect::failureText(const QSqlError& error)
{
    return failureReason(error);
}

StoreError statementFailure(const QSqlError& error, const QSqlDriver* driver, const QString& context)
{
    const FailureKind kind = connectionLost(driver) ? FailureKind::ConnectionLost : failureKind(error);
    QString text = failureReason(error, kind);
    if (!context.isEmpty())
        text = context + QStringLiteral("：") + text;
    return StoreError(text, kind);
}

void execOrThrow(QSqlQuery& query, const QString& context)
{
    if (!query.exec())
        throw statementFailure(query.lastError(), query.driver(), context);
}

void execOrThrow(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw statementFailure(query.lastError(), db.driver());
}

QString SqlDialect::placeRefusal(const DatabaseLocation&) const
{
    return {};
}

QString SqlDialect::quoteIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString SqlDialect::quotedTable()
{
    return quoteIdentifier(QString::fromLatin1(schema::TableName));
}

void SqlDialect::commit(QSqlDatabase& db) const
{
    try {
        execOrThrow(db, QStringLiteral("COMMIT"));
    } catch (const StoreError& error) {
        // The server may have committed before the connection broke.
        if (error.kind() == FailureKind::ConnectionLost)
            throw CommitOutcomeUnknown(error.message(), error.kind());
        throw;
    }
}

void SqlDialect::rollback(QSqlDatabase& db) const
{
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
}

QVariant SqlDialect::fromDatabase(ColumnKind kind, const QVariant& raw) const
{
    if (!raw.isValid() || raw.isNull())
        return {};
    switch (kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return validText(raw.typeId() == QMetaType::QByteArray ? QString::fromUtf8(raw.toByteArray())
                                                               : raw.toString());
    case ColumnKind::Integer: {
        bool ok = false;
        const int v = raw.toInt(&ok);
        return ok ? QVariant(v) : raw;
    }
    case ColumnKind::DateTime: {
        const QDateTime dt = dateTimeFromDatabase(raw);
        return dt.isValid() ? QVariant(dt) : raw;
    }
    case ColumnKind::Blob:
        return raw.toByteArray();
    }
    return raw;
}

namespace {

// Dates are stored without time zone: the wall-clock reading is the value.
QDateTime localWallClock(const QDate& d, const QTime& t)
{
    return QDateTime(d, t.isValid() ? t : QTime(0, 0));
}

QString createTable(const std::function<QString(const ColumnSpec&)>& typeOf, const QString& rowKey)
{
    QStringList defs;
    defs << SqlDialect::quoteIdentifier(QString::fromLatin1(schema::RowKey)) + QLatin1Char(' ') + rowKey;
    for (const auto& c : schema::Columns)
        defs << SqlDialect::quoteIdentifier(QString::fromUtf8(c.name)) + QLatin1Char(' ') + typeOf(c);
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
        .arg(SqlDialect::quotedTable(), defs.join(QLatin1String(",\n  ")));
}

QStringList createIndexes()
{
    const QString t = SqlDialect::quotedTable();
    QStringList ddl = {
        QStringLiteral("CREATE UNIQUE INDEX \"ixTervaloSerialNo\" ON %1 (\"SerialNo\")").arg(t),
    };
    return ddl + listOrderIndexes(t, "ixTervalo");
}

} // namespace

QStringList listOrderIndexes(const QString& quotedTable, const char* namePrefix)
{
    const QString prefix = QLatin1String(namePrefix);
    QStringList ddl{
        // A day's longer numbers above its shorter ones.
        QStringLiteral("CREATE INDEX \"%1SerialOrder\" ON %2 ((substr(\"SerialNo\", 1, 6)), "
                       "(length(\"SerialNo\")), \"SerialNo\")")
            .arg(prefix, quotedTable),
    };
    // One index for each column the search list shows and sorts by; the row key
    // settles ties, so that a sorted page is read straight from the index.
    const char* sorted[][2] = {{"TestDate", "TestDate"},   {"Name", "Name"},        {"Sex", "Sex"},
                               {"BirthDate", "BirthDate"}, {"电话或住址", "Phone"}, {"化验单编号", "LabNo"}};
    for (const auto& [column, suffix] : sorted)
        ddl << QStringLiteral("CREATE INDEX \"%1%2\" ON %3 (%4, \"RecordId\")")
                   .arg(prefix, QLatin1String(suffix), quotedTable,
                        SqlDialect::quoteIdentifier(QString::fromUtf8(column)));
    return ddl;
}

namespace {

// ---------------------------------------------------------------- SQLite

// The name under which each of our SQLite connections knows Chinese order.
constexpr char ChineseCollation[] = "tervalo_zh";

class SqliteDialect final : public SqlDialect
{
  public:
    Engine engine() const override { return Engine::Sqlite; }
    QString qtDriverName() const override { return QStringLiteral("QSQLITE"); }

    QString placeRefusal(const DatabaseLocation& location) const override
    {
        if (!mayAccess(location.filePath, W_OK))
            return QStringLiteral("本账户不能写入数据库文件 %1").arg(location.filePath);
        const QString folder = QFileInfo(location.filePath).absolutePath();
        if (!mayAccess(folder, W_OK | X_OK))
            return QStringLiteral("本账户不能在数据库所在的文件夹 %1 中建立文件"
                                  "（写入时 SQLite 在数据库旁建立 -wal 和 -shm 文件）")
                .arg(folder);
        return {};
    }

    void configure(QSqlDatabase& db, const DatabaseLocation& location) const override
    {
        // A second program writing the same file makes us wait, not fail.
        const QString wait = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(lockWait().count());
        if (!readOnly()) {
            db.setDatabaseName(location.filePath);
            db.setConnectOptions(wait);
            return;
        }
        // Even a read-only connection puts -wal and -shm files beside a WAL
        // database, of this account, which keep the next writer out. Without a
        // -wal no writer has the file open: it is read as immutable, touching nothing.
        QString uri =
            QUrl::fromLocalFile(location.filePath).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
        if (inWalMode(location.filePath) && !QFileInfo::exists(location.filePath + QStringLiteral("-wal")))
            uri += QStringLiteral("&immutable=1");
        db.setDatabaseName(uri);
        db.setConnectOptions(wait + QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    }

    void afterOpen(QSqlDatabase& db) override
    {
        keepSchemaHarmless(db);
        // The first read proves that the file is an SQLite database at all.
        execOrThrow(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        execOrThrow(db, QStringLiteral("PRAGMA synchronous=FULL"));
        QSqlQuery encoding(db);
        if (!encoding.exec(QStringLiteral("PRAGMA encoding")) || !encoding.next())
            throw StoreError(failureText(encoding.lastError()));
        m_utf8 = encoding.value(0).toString() == QLatin1String("UTF-8");
        m_chineseOrder = registerChineseOrder(db, m_utf8);
    }

    void prepareForWriting(QSqlDatabase& db) const override
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
            q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            const QString text = q.lastError().text().trimmed();
            q.finish();
            // A file we may only read keeps its journal; writeRefusal() tells why.
            if (writeRefusal(db).isEmpty())
                throw StoreError(QStringLiteral("无法以 WAL 方式打开数据库：%1").arg(text));
        }
    }

    QString writeRefusal(QSqlDatabase& db) const override
    {
        // A write that changes nothing, rolled back: it fails as a real save would.
        // It does not wait for another program's lock: that says nothing about our rights.
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
        QString refusal;
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            refusal = failureOf(q.lastError());
        else if (!q.exec(QStringLiteral("UPDATE %1 SET \"SerialNo\" = \"SerialNo\" WHERE 0 = 1")
                             .arg(quotedTable())))
            refusal = failureOf(q.lastError());
        q.finish();
        rollback(db);
        q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(lockWait().count()));
        return refusal;
    }

    // Anyone who may write the file may change its tables.
    QString schemaChangeRefusal(QSqlDatabase&) const override { return {}; }
    QString schemaName(QSqlDatabase&) const override { return QStringLiteral("main"); }
    QStringList readableByAll(const QString&) const override { return {}; }

    QStringList createTableStatements() const override
    {
        const auto typeOf = [](const ColumnSpec& c) -> QString {
            switch (c.kind) {
            case ColumnKind::Text:
                return QStringLiteral("VARCHAR(%1)").arg(c.size);
            case ColumnKind::Integer:
                return QStringLiteral("INTEGER");
            case ColumnKind::Memo:
                return QStringLiteral("TEXT");
            case ColumnKind::DateTime:
                return QStringLiteral("DATETIME");
            case ColumnKind::Blob:
                return QStringLiteral("BLOB");
            }
            return {};
        };
        return QStringList{createTable(typeOf, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"))} +
               createIndexes();
    }

    QList<ExistingColumn> readTableColumns(QSqlDatabase& db) const override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        q.addBindValue(QString::fromLatin1(schema::TableName));
        execOrThrow(q);
        QList<ExistingColumn> columns;
        while (q.next())
            columns.append(classify(q.value(0).toString(), q.value(1).toString()));
        return columns;
    }

    Qt::CaseSensitivity columnNameCase() const override { return Qt::CaseInsensitive; }

    QVariant toDatabase(const QVariant& value) const override
    {
        if (value.isNull())
            return value;
        // Text in this form sorts and compares like the dates it holds.
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
        return value;
    }

    // Text is read as its bytes: the driver would read broken UTF-8 as other
    // text, which never equals the bytes stored. A UTF-16 database's text
    // reads back exactly.
    QString exactText(const QString& quotedColumn) const override
    {
        return m_utf8 ? QStringLiteral("CAST(%1 AS BLOB)").arg(quotedColumn) : quotedColumn;
    }

    QString nullSafeEquals(const QString& quotedColumn) const override
    {
        return quotedColumn + QStringLiteral(" IS ?");
    }

    // LIKE ignores the case of Latin letters here.
    QString containsText(const QString& quotedColumn) const override
    {
        return quotedColumn + QStringLiteral(" LIKE ? ESCAPE '\\'");
    }

    QString inChineseOrder(const QString& quotedColumn) const override
    {
        return m_chineseOrder ? quotedColumn + QStringLiteral(" COLLATE ") + QLatin1String(ChineseCollation)
                              : quotedColumn;
    }

    void beginWrite(QSqlDatabase& db) const override { execOrThrow(db, QStringLiteral("BEGIN IMMEDIATE")); }

    Interrupter interrupter(QSqlDatabase& db) const override
    {
        sqlite3* connection = handleOf(db);
        return [connection] {
            if (connection)
                sqlite3_interrupt(connection);
        };
    }

    std::optional<StoreError> tryBeginWrite(QSqlDatabase& db) const override
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(MomentsWait.count()));
        const bool begun = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        const QSqlError error = q.lastError();
        q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(lockWait().count()));
        if (begun)
            return std::nullopt;
        StoreError failure = statementFailure(error, db.driver());
        if (failure.kind() != FailureKind::Locked)
            throw failure;
        return failure;
    }

  protected:
    QDateTime dateTimeFromDatabase(const QVariant& raw) const override
    {
        if (raw.typeId() == QMetaType::QDateTime)
            return raw.toDateTime();
        const QString text = raw.toString().trimmed();
        for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                                   "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
            if (dt.isValid())
                return localWallClock(dt.date(), dt.time());
        }
        return {};
    }

  private:
    bool m_utf8 = true; // the database's text encoding, which its creator chose
    bool m_chineseOrder = false;

    static sqlite3* handleOf(QSqlDatabase& db)
    {
        const QVariant handle = db.driver()->handle();
        return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                   ? *static_cast<sqlite3* const*>(handle.constData())
                   : nullptr;
    }

    // Known to this connection only, never to the file: another program
    // opening it finds nothing that names the collation. ICU's Chinese root
    // order is pinyin. Without ICU's data the list keeps SQLite's own order.
    static bool registerChineseOrder(QSqlDatabase& db, bool utf8)
    {
        return store::registerChineseOrder(handleOf(db), ChineseCollation, utf8);
    }

    // As the file system sees this account, which opening the file will meet.
    static bool mayAccess(const QString& path, int mode)
    {
        return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
    }

    // The header's read and write versions are 2 in a WAL database.
    static bool inWalMode(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray header = file.read(20);
        return header.size() == 20 && header.at(18) == 2 && header.at(19) == 2;
    }

    // Nothing writes a file's schema or shadow tables behind SQLite's back,
    // and its triggers and views call only harmless functions where ours can
    // do so: the file may come from anywhere.
    static void keepSchemaHarmless(QSqlDatabase& db)
    {
        sqlite3* connection = handleOf(db);
        if (!connection || sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK)
            throw StoreError(QStringLiteral("无法打开 SQLite 的防护设置（SQLITE_DBCONFIG_DEFENSIVE）"));
        // Our own triggers must still run: older SQLite libraries do not count
        // json_object() among the harmless functions.
        QSqlQuery unsafe(db);
        unsafe.prepare(
            QStringLiteral("SELECT count(*) FROM pragma_function_list WHERE name IN ('json_object', "
                           "'strftime', 'coalesce', 'nullif', 'typeof', 'substr', 'replace', "
                           "'rtrim', 'length') AND flags & ? = 0"));
        unsafe.addBindValue(SQLITE_INNOCUOUS);
        execOrThrow(unsafe);
        if (unsafe.next() && unsafe.value(0).toInt() == 0)
            execOrThrow(db, QStringLiteral("PRAGMA trusted_schema = OFF"));
    }

    // Another program's lock says nothing about our right to write: the save will wait for it.
    static QString failureOf(const QSqlError& error)
    {
        if (isLockWaitFailure(error))
            return {};
        return error.text().trimmed();
    }

    static ExistingColumn classify(const QString& name, const QString& declaredType)
    {
        static const QRegularExpression sized(QStringLiteral(R"(\(\s*(\d+)\s*\))"));
        const QString t = declaredType.toUpper();
        ExistingColumn c{name, std::nullopt, 0};
        const auto size = sized.match(t);
        if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) ||
            t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("MEMO"))) {
            if (size.hasMatch()) {
                c.kind = ColumnKind::Text;
                c.size = size.captured(1).toInt();
            } else {
                c.kind = ColumnKind::Memo;
            }
        } else if (t.contains(QLatin1String("INT"))) {
            c.kind = ColumnKind::Integer;
        } else if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME"))) {
            c.kind = ColumnKind::DateTime;
        } else if (t.isEmpty() || t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY"))) {
            c.kind = ColumnKind::Blob;
        }
        return c;
    }
};

// ---------------------------------------------------------------- PostgreSQL

class PostgresDialect final : public SqlDialect
{
  public:
    Engine engine() const override { return Engine::Postgres; }
    QString qtDriverName() const override { return QStringLiteral("QPSQL"); }

    void configure(QSqlDatabase& db, const DatabaseLocation& location) const override
    {
        if (!location.host.isEmpty())
            db.setHostName(location.host);
        if (location.port > 0)
            db.setPort(location.port);
        if (!location.user.isEmpty())
            db.setUserName(location.user);
        db.setDatabaseName(location.databaseName);
        db.setConnectOptions(location.postgresConnectOptions());
    }

    void afterOpen(QSqlDatabase& db) override
    {
        requireUtf8(db);
        execOrThrow(db, QStringLiteral("SET client_encoding TO 'UTF8'"));
        execOrThrow(db, QStringLiteral("SET TIME ZONE 'UTC'"));
        // "already exists, skipping" and the like are no news for the operator.
        execOrThrow(db, QStringLiteral("SET client_min_messages = warning"));
        // The server's log and its list of sessions name the program and the computer.
        QSqlQuery name(db);
        name.prepare(QStringLiteral("SELECT set_config('application_name', ?, false)"));
        name.addBindValue(Workstation::thisComputer().applicationName());
        execOrThrow(name);
        // A save waits this long for another workstation's lock, then fails saying so.
        execOrThrow(db, QStringLiteral("SET lock_timeout = %1").arg(lockWait().count()));
        m_chineseOrder = hasChineseOrder(db);
    }

    // Other encodings count a column's length in bytes or cannot hold every
    // Chinese character: a name would fail to save, or come back changed.
    static void requireUtf8(QSqlDatabase& db)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SHOW server_encoding")))
            throw StoreError(failureText(q.lastError()));
        const QString encoding = q.next() ? q.value(0).toString() : QString();
        if (encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0)
            throw StoreError(
                QStringLiteral("数据库的编码是 %1，不是 UTF8，中文无法正确保存。请由数据库管理员用 "
                               "createdb --encoding=UTF8 --template=template0 %2 新建数据库，"
                               "再把记录复制过去")
                    .arg(encoding, db.databaseName()));
    }

    void prepareForWriting(QSqlDatabase&) const override {}

    QString writeRefusal(QSqlDatabase& db) const override
    {
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("SELECT current_user, has_table_privilege(?, 'INSERT'), "
                           "has_table_privilege(?, 'UPDATE'), current_setting('transaction_read_only')"));
        q.addBindValue(quotedTable());
        q.addBindValue(quotedTable());
        execOrThrow(q);
        if (!q.next())
            return QStringLiteral("无法查明写入权限");
        const QString role = q.value(0).toString();
        QStringList missing;
        if (!q.value(1).toBool())
            missing << QStringLiteral("INSERT");
        if (!q.value(2).toBool())
            missing << QStringLiteral("UPDATE");
        if (!missing.isEmpty())
            return QStringLiteral("数据库用户 %1 没有表 %2 的 %3 权限")
                .arg(role, QLatin1String(schema::TableName), missing.join(QLatin1Char('/')));
        if (q.value(3).toString() == QLatin1String("on"))
            return QStringLiteral("数据库服务器只允许读取（transaction_read_only）");
        return {};
    }

    // Triggers on the examination table need its owner's role.
    QString schemaChangeRefusal(QSqlDatabase& db) const override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT session_user, pg_has_role(c.relowner, 'USAGE'), "
                                 "pg_get_userbyid(c.relowner) FROM pg_class c WHERE c.oid = to_regclass(?)"));
        q.addBindValue(quotedTable());
        execOrThrow(q);
        if (!q.next() || q.value(1).toBool())
            return {};
        return QStringLiteral("数据库用户 %1 不是表 %2 的所有者（%3），不能改变数据库结构")
            .arg(q.value(0).toString(), QLatin1String(schema::TableName), q.value(2).toString());
    }

    QStringList readableByAll(const QString& quotedTable) const override
    {
        return {QStringLiteral("GRANT SELECT ON %1 TO PUBLIC").arg(quotedTable)};
    }

    QString schemaName(QSqlDatabase& db) const override
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT current_schema()")) || !q.next())
            throw StoreError(failureText(q.lastError()));
        return q.value(0).toString();
    }

    QStringList createTableStatements() const override
    {
        const auto typeOf = [](const ColumnSpec& c) -> QString {
            switch (c.kind) {
            case ColumnKind::Text:
                // Serial numbers are compared as plain text, whatever the server's locale.
                if (QLatin1String(c.name) == QLatin1String(schema::SerialNo))
                    return QStringLiteral("VARCHAR(%1) COLLATE \"C\"").arg(c.size);
                return QStringLiteral("VARCHAR(%1)").arg(c.size);
            case ColumnKind::Integer:
                return QStringLiteral("INTEGER");
            case ColumnKind::Memo:
                return QStringLiteral("TEXT");
            case ColumnKind::DateTime:
                return QStringLiteral("TIMESTAMP(3) WITHOUT TIME ZONE");
            case ColumnKind::Blob:
                return QStringLiteral("BYTEA");
            }
            return {};
        };
        return QStringList{createTable(
                   typeOf, QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"))} +
               createIndexes();
    }

    QList<ExistingColumn> readTableColumns(QSqlDatabase& db) const override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "SELECT column_name, data_type, character_maximum_length FROM information_schema.columns "
            "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"));
        q.addBindValue(QString::fromLatin1(schema::TableName));
        execOrThrow(q);
        QList<ExistingColumn> columns;
        while (q.next()) {
            ExistingColumn c{q.value(0).toString(), std::nullopt, 0};
            const QString type = q.value(1).toString();
            if (type == QLatin1String("character varying") || type == QLatin1String("character")) {
                c.kind = q.value(2).isNull() ? ColumnKind::Memo : ColumnKind::Text;
                c.size = q.value(2).toInt();
            } else if (type == QLatin1String("text")) {
                c.kind = ColumnKind::Memo;
            } else if (type == QLatin1String("integer") || type == QLatin1String("smallint") ||
                       type == QLatin1String("bigint")) {
                c.kind = ColumnKind::Integer;
            } else if (type.startsWith(QLatin1String("timestamp")) || type == QLatin1String("date")) {
                c.kind = ColumnKind::DateTime;
            } else if (type == QLatin1String("bytea")) {
                c.kind = ColumnKind::Blob;
            }
            columns.append(c);
        }
        if (columns.isEmpty())
            requireReadableTable(db);
        return columns;
    }

    Qt::CaseSensitivity columnNameCase() const override { return Qt::CaseSensitive; }

    QVariant toDatabase(const QVariant& value) const override
    {
        if (value.isNull())
            return value;
        // Bound as text: Qt would otherwise shift a local time to UTC.
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00.000"));
        return value;
    }

    // The server keeps only valid text, which reads back exactly.
    QString exactText(const QString& quotedColumn) const override { return quotedColumn; }

    QString nullSafeEquals(const QString& quotedColumn) const override
    {
        return quotedColumn + QStringLiteral(" IS NOT DISTINCT FROM ?");
    }

    QString containsText(const QString& quotedColumn) const override
    {
        return QStringLiteral("CAST(%1 AS TEXT) ILIKE ? ESCAPE '\\'").arg(quotedColumn);
    }

    // Cast first: a text column of another program's table may have a type that takes no collation.
    QString inChineseOrder(const QString& quotedColumn) const override
    {
        return m_chineseOrder
                   ? QStringLiteral("CAST(%1 AS TEXT) COLLATE pg_catalog.\"zh-x-icu\"").arg(quotedColumn)
                   : quotedColumn;
    }

    void beginWrite(QSqlDatabase& db) const override
    {
        // Writers of the table take turns, so that a serial number checked free stays free.
        // One round trip for both.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN; LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quotedTable()))) {
            const StoreError failure = statementFailure(q.lastError(), db.driver());
            rollback(db);
            throw failure;
        }
    }

    Interrupter interrupter(QSqlDatabase& db) const override
    {
        // libpq's cancel request is meant to be sent from another thread.
        const QVariant handle = db.driver()->handle();
        const char* type = handle.isValid() ? handle.typeName() : "";
        PGconn* connection = qstrcmp(type, "pg_conn*") == 0 || qstrcmp(type, "PGconn*") == 0
                                 ? *static_cast<PGconn* const*>(handle.constData())
                                 : nullptr;
        std::shared_ptr<PGcancel> cancel(connection ? PQgetCancel(connection) : nullptr, [](PGcancel* c) {
            if (c)
                PQfreeCancel(c);
        });
        return [cancel] {
            char reason[256];
            if (cancel)
                PQcancel(cancel.get(), reason, sizeof reason);
        };
    }

    std::optional<StoreError> tryBeginWrite(QSqlDatabase& db) const override
    {
        // The short wait holds for this transaction's lock only.
        QSqlQuery q(db);
        const QStringList steps{
            QStringLiteral("BEGIN"),
            QStringLiteral("SET LOCAL lock_timeout = %1").arg(MomentsWait.count()),
            QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quotedTable()),
            QStringLiteral("SET LOCAL lock_timeout = %1").arg(lockWait().count()),
        };
        const bool begun =
            std::all_of(steps.begin(), steps.end(), [&q](const QString& sql) { return q.exec(sql); });
        if (begun)
            return std::nullopt;
        StoreError failure = statementFailure(q.lastError(), db.driver());
        rollback(db);
        if (failure.kind() != FailureKind::Locked)
            throw failure;
        return failure;
    }

  protected:
    QDateTime dateTimeFromDatabase(const QVariant& raw) const override
    {
        if (raw.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = raw.toDateTime();
            return localWallClock(dt.date(), dt.time());
        }
        if (raw.typeId() == QMetaType::QDate)
            return localWallClock(raw.toDate(), QTime(0, 0));
        const QDateTime dt = QDateTime::fromString(raw.toString(), Qt::ISODateWithMs);
        return dt.isValid() ? localWallClock(dt.date(), dt.time()) : QDateTime();
    }

  private:
    bool m_chineseOrder = false;

    // ICU's Chinese collation, which a server built with ICU predefines; its
    // order is pinyin. ICU cannot take every server encoding: only UTF8 is
    // trusted. A server without it, or one too old to say (the query fails),
    // keeps the plain order of the list.
    static bool hasChineseOrder(QSqlDatabase& db)
    {
        QSqlQuery q(db);
        return q.exec(QStringLiteral(
                   "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_collation WHERE collname = 'zh-x-icu' "
                   "AND collnamespace = 'pg_catalog'::regnamespace AND collprovider = 'i') "
                   "AND current_setting('server_encoding') = 'UTF8'")) &&
               q.next() && q.value(0).toBool();
    }

    // The catalogue lists no column of a table the role may not read: tell that apart from no table.
    static void requireReadableTable(QSqlDatabase& db)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT current_user, CASE WHEN to_regclass(?) IS NULL THEN false "
                                 "ELSE NOT has_table_privilege(?, 'SELECT') END"));
        q.addBindValue(quotedTable());
        q.addBindValue(quotedTable());
        execOrThrow(q);
        if (q.next() && q.value(1).toBool())
            throw StoreError(QStringLiteral("数据库用户 %1 没有读取表 %2 的权限（permission denied）")
                                 .arg(q.value(0).toString(), QLatin1String(schema::TableName)));
    }
};

} // namespace

std::unique_ptr<SqlDialect> SqlDialect::forEngine(Engine engine)
{
    if (engine == Engine::Postgres)
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

} // namespace tervalo::store
