// SPDX-License-Identifier: GPL-3.0-or-later

#include "SearchKeys.h"

#include "Connection.h"
#include "RecordKeys.h"
#include "Schema.h"
#include "SearchKeysDialect.h"
#include "StatementRunner.h"
#include "StoreError.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

namespace tervalo::store {

using searchkeys::joinedNameKeys;
using searchkeys::keyColumnList;
using searchkeys::nameKeys;
using searchkeys::textOf;
using searchkeys::valuesOf;

namespace {

// Records read per step of a fill, and rows sent per INSERT.
constexpr int FillStep = 2000;
constexpr int RowsPerInsert = 250;

// Rows of two values sent many to one INSERT, the statement prepared once.
class BatchInsert
{
  public:
    BatchInsert(QSqlDatabase& db, QString head) : m_db(db), m_head(std::move(head)) {}
    ~BatchInsert() = default;

    void add(const QVariant& a, const QVariant& b)
    {
        m_values << a << b;
        if (m_values.size() == 2 * RowsPerInsert)
            flush();
    }

    void flush()
    {
        if (m_values.isEmpty())
            return;
        const int rows = int(m_values.size() / 2);
        QSqlQuery* query = &m_single;
        if (rows == RowsPerInsert) {
            if (!m_full)
                m_full.emplace(prepare(rows));
            query = &*m_full;
        } else {
            m_single = prepare(rows);
        }
        for (const QVariant& v : std::as_const(m_values))
            query->addBindValue(v);
        execOrThrow(*query);
        m_values.clear();
    }

  private:
    QSqlQuery prepare(int rows)
    {
        QStringList tuples;
        for (int i = 0; i < rows; ++i)
            tuples << QStringLiteral("(?, ?)");
        QSqlQuery query(m_db);
        if (!query.prepare(m_head + tuples.join(QLatin1String(", "))))
            throw StoreError(SqlDialect::failureText(query.lastError()));
        return query;
    }

    QSqlDatabase& m_db;
    QString m_head;
    QVariantList m_values;
    std::optional<QSqlQuery> m_full;
    QSqlQuery m_single;
};

// Writes the keys of records straight into the indexed tables.
class KeyWriter
{
  public:
    explicit KeyWriter(Connection& connection)
        : m_oneRow(searchkeys::namesInOneRow(connection.dialect().engine())),
          m_names(connection.database(), searchkeys::namesInsert(connection.dialect().engine())),
          m_texts(connection.database(),
                  QStringLiteral("INSERT INTO \"tblSearchText\" (%1, \"Text\") VALUES ")
                      .arg(searchkeys::textRowKey(connection.dialect().engine())))
    {}

    void add(const QVariant& key, const QString& name, const QString& text)
    {
        if (m_oneRow) {
            m_names.add(key, joinedNameKeys(name));
        } else {
            for (const QString& nameKey : nameKeys(name))
                m_names.add(key, nameKey);
        }
        m_texts.add(key, text);
    }

    void flush()
    {
        m_names.flush();
        m_texts.flush();
    }

  private:
    const bool m_oneRow;
    BatchInsert m_names;
    BatchInsert m_texts;
};

void moveRecentKeys(Connection& connection)
{
    for (const QString& sql : searchkeys::moveRecent(connection.dialect().engine()))
        execOrThrow(connection.database(), sql);
}

void fillFromRecords(Connection& connection, const UpgradeProgress& progress)
{
    QSqlDatabase& db = connection.database();
    const QString table = SqlDialect::quotedTable();
    const QString rowKey = SqlDialect::quoteIdentifier(QString::fromLatin1(schema::RowKey));
    qint64 total = 0;
    {
        QSqlQuery count = runPrepared(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), {});
        total = count.next() ? count.value(0).toLongLong() : 0;
    }
    if (progress && !progress(0, total))
        throw StoreError(QStringLiteral("已取消"));
    // Step by step along the row key: nothing holds the whole table.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ? ORDER BY %3 LIMIT %4")
                            .arg(keyColumnList(), table, rowKey)
                            .arg(FillStep);
    const auto engine = connection.dialect().engine();
    for (const QString& setting : searchkeys::beforeFill(engine))
        execOrThrow(db, setting);
    const auto restore = qScopeGuard([&] {
        for (const QString& setting : searchkeys::afterFill(engine))
            QSqlQuery(db).exec(setting);
    });
    KeyWriter writer(connection);
    QVariant last = qlonglong(-1);
    qint64 done = 0;
    for (;;) {
        // The step is read whole before anything is written: a statement run on
        // the connection ends the rows PostgreSQL is still sending.
        std::vector<std::pair<QVariant, QStringList>> step;
        step.reserve(FillStep);
        QSqlQuery rows = runPrepared(db, sql, {last});
        while (rows.next())
            step.emplace_back(rows.value(0), valuesOf(rows));
        rows.finish();
        const int read = int(step.size());
        if (read > 0)
            last = step.back().first;
        for (const auto& [key, values] : step)
            writer.add(key, values.at(0), textOf(values));
        writer.flush();
        done += read;
        if (progress && !progress(std::min(done, std::max(total, done)), std::max(total, done)))
            throw StoreError(QStringLiteral("已取消"));
        if (read < FillStep)
            break;
    }
}

// Records taken off the queue in one write transaction, and how many of them
// are few enough to be named one by one.
constexpr int DrainStep = 10000;
constexpr int FewQueued = 500;

QString queueTable()
{
    return SqlDialect::quoteIdentifier(QString::fromLatin1(searchkeys::QueueTable));
}

// A few records' keys go to the recent table, moved to the indexed ones once it is full.
void writeRecentKeys(Connection& connection, const std::vector<std::pair<QVariant, QStringList>>& records)
{
    QSqlQuery& insert = connection.preparedStatement(QStringLiteral(
        "INSERT INTO \"tblSearchRecent\" (\"RecordId\", \"NameKeys\", \"Text\") VALUES (?, ?, ?)"));
    for (const auto& [key, values] : records) {
        insert.bindValue(0, key);
        insert.bindValue(1, joinedNameKeys(values.at(0)));
        insert.bindValue(2, textOf(values));
        execOrThrow(insert);
    }
    QSqlQuery count =
        runPrepared(connection.database(), QStringLiteral("SELECT COUNT(*) FROM \"tblSearchRecent\""), {});
    const bool full = count.next() && count.value(0).toInt() >= searchkeys::RecentLimit;
    count.finish();
    if (full)
        moveRecentKeys(connection);
}

// Makes the keys of the first step of queued records and takes them off the
// queue, inside a write transaction (the queue cannot change meanwhile).
// Returns how many it took.
int drainStep(Connection& connection)
{
    QSqlDatabase& db = connection.database();
    const auto engine = connection.dialect().engine();
    QVariantList step;
    {
        QSqlQuery head =
            runPrepared(db,
                        QStringLiteral("SELECT \"RecordId\" FROM %1 ORDER BY \"RecordId\" LIMIT %2")
                            .arg(queueTable())
                            .arg(DrainStep),
                        {});
        while (head.next())
            step << head.value(0);
    }
    if (step.isEmpty())
        return 0;
    // A few row keys are bound one by one, each then looked up by its index
    // (a subquery would have PostgreSQL scan the keys); many are joined as the
    // queue up to the last of them.
    const bool few = step.size() <= FewQueued;
    const QString marks =
        few ? QStringList(step.size(), QStringLiteral("?")).join(QLatin1String(", "))
            : QStringLiteral("SELECT \"RecordId\" FROM %1 WHERE \"RecordId\" <= ?").arg(queueTable());
    const QVariantList binds = few ? step : QVariantList{step.back()};
    for (const QString& sql : searchkeys::deleteKeysOf(engine, marks))
        runPrepared(db, sql, binds);
    // Read whole before anything is written (see fillFromRecords); a deleted record has none.
    std::vector<std::pair<QVariant, QStringList>> records;
    {
        QSqlQuery rows =
            runPrepared(db,
                        QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                            .arg(keyColumnList(), SqlDialect::quotedTable(),
                                 SqlDialect::quoteIdentifier(QString::fromLatin1(schema::RowKey)), marks),
                        binds);
        while (rows.next())
            records.emplace_back(rows.value(0), valuesOf(rows));
    }
    if (searchkeys::keepsRecent(engine) && records.size() < size_t(searchkeys::RecentLimit)) {
        writeRecentKeys(connection, records);
    } else {
        KeyWriter writer(connection);
        for (const auto& [key, values] : records)
            writer.add(key, values.at(0), textOf(values));
        writer.flush();
    }
    runPrepared(db, QStringLiteral("DELETE FROM %1 WHERE \"RecordId\" <= ?").arg(queueTable()),
                {step.back()});
    return int(step.size());
}

} // namespace

bool hasSearchKeys(Connection& connection)
{
    return connection.hasCompanionTable(QString::fromLatin1(searchkeys::QueueTable));
}

void makeSearchKeys(Connection& connection, const UpgradeProgress& progress)
{
    QSqlDatabase& db = connection.database();
    for (const QString& sql :
         searchkeys::createStatements(connection.dialect().engine(), connection.dialect().schemaName(db)))
        execOrThrow(db, sql);
    fillFromRecords(connection, progress);
}

void refillSearchKeys(Connection& connection, const UpgradeProgress& progress)
{
    // Keys someone dropped are made whole again.
    if (!hasSearchKeys(connection)) {
        makeSearchKeys(connection, progress);
        return;
    }
    for (const QString& table : searchkeys::tableNames(connection.dialect().engine())) {
        if (connection.hasCompanionTable(table))
            execOrThrow(connection.database(),
                        QStringLiteral("DELETE FROM %1").arg(SqlDialect::quoteIdentifier(table)));
    }
    fillFromRecords(connection, progress);
}

qint64 queuedForKeys(Connection& connection)
{
    if (!hasSearchKeys(connection))
        return 0;
    QSqlQuery count = runPrepared(
        connection.database(),
        QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QLatin1String(searchkeys::QueueTable)), {});
    return count.next() ? count.value(0).toLongLong() : 0;
}

qint64 drainSearchQueue(Connection& connection, const UpgradeProgress& progress)
{
    const qint64 total = queuedForKeys(connection);
    if (total == 0)
        return 0;
    if (!connection.writeRefusal().isEmpty())
        throw StoreError(QStringLiteral("数据库 %1 不能写入，%2 条记录的查找索引未能更新：%3")
                             .arg(connection.location().displayName())
                             .arg(total)
                             .arg(connection.writeRefusal()));
    QSqlDatabase& db = connection.database();
    const SqlDialect& dialect = connection.dialect();
    const auto engine = dialect.engine();
    const bool long_ = total > DrainStep;
    if (long_) {
        for (const QString& setting : searchkeys::beforeFill(engine))
            execOrThrow(db, setting);
    }
    const auto restore = qScopeGuard([&] {
        if (long_)
            for (const QString& setting : searchkeys::afterFill(engine))
                QSqlQuery(db).exec(setting);
    });
    qint64 done = 0;
    for (;;) {
        int taken = 0;
        dialect.beginWrite(db);
        try {
            taken = drainStep(connection);
            dialect.commit(db);
        } catch (...) {
            dialect.rollback(db);
            throw;
        }
        done += taken;
        if (taken < DrainStep)
            break;
        if (progress && !progress(std::min(done, total), std::max(done, total)))
            throw StoreError(QStringLiteral("已取消"));
    }
    if (progress)
        progress(done, done);
    return done;
}

qint64 rebuildSearchKeys(Connection& connection, const UpgradeProgress& progress)
{
    if (!connection.table().hasRowKey())
        throw StoreError(QStringLiteral("数据库 %1 的体检记录表不是本程序建立的，没有查找索引")
                             .arg(connection.location().displayName()));
    if (!connection.writeRefusal().isEmpty())
        throw StoreError(QStringLiteral("数据库 %1 不能写入：%2")
                             .arg(connection.location().displayName(), connection.writeRefusal()));
    upgradeDatabase(connection, progress);
    QSqlDatabase& db = connection.database();
    const SqlDialect& dialect = connection.dialect();
    qint64 records = 0;
    dialect.beginWrite(db);
    try {
        makeSearchKeys(connection, [&](qint64 done, qint64 total) {
            records = done;
            return !progress || progress(done, total);
        });
        dialect.commit(db);
    } catch (...) {
        dialect.rollback(db);
        connection.forgetCompanionTables();
        throw;
    }
    connection.forgetCompanionTables();
    for (const QString& sql : searchkeys::afterRebuild(dialect.engine()))
        execOrThrow(db, sql);
    return records;
}

} // namespace tervalo::store
