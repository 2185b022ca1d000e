// SPDX-License-Identifier: GPL-3.0-or-later

#include "DatabaseCheck.h"

#include "Connection.h"
#include "RecordHistory.h"
#include "RecordKeys.h"
#include "SchemaOwnership.h"
#include "SearchKeys.h"
#include "SearchKeysDialect.h"
#include "StatementRunner.h"
#include "StoreError.h"

#include <QLocale>
#include <map>
#include <set>

namespace tervalo::store {

namespace {

// Records read in one step; together with the keys of their range they bound the memory used.
constexpr int Step = 2000;

// The keys found for one row key, gathered from several rows. The texts stay a list so that a
// second text row for the same record shows up as a mismatch.
struct StoredKeys
{
    QStringList names;
    QStringList texts;
};

// Makes two key lists comparable whatever their order and without empty entries. Duplicates stay,
// so a key stored twice differs from one stored once.
QStringList sorted(QStringList keys)
{
    keys.removeAll(QString());
    keys.sort();
    return keys;
}

// The keys stored for records with row keys in [first, last].
std::map<qint64, StoredKeys> storedKeys(Connection& connection, qint64 first, qint64 last)
{
    // An engine may need more than one statement, and each adds to the same map. A NULL column
    // means that the row brings no key of that kind; names may come one to a row or several joined
    // by line breaks.
    std::map<qint64, StoredKeys> stored;
    for (const QString& sql : searchkeys::storedKeys(connection.dialect().engine())) {
        QSqlQuery rows = runPrepared(connection.database(), sql, {first, last});
        while (rows.next()) {
            StoredKeys& keys = stored[rows.value(0).toLongLong()];
            if (!rows.value(1).isNull())
                keys.names += rows.value(1).toString().split(QLatin1Char('\n'));
            if (!rows.value(2).isNull())
                keys.texts << rows.value(2).toString();
        }
    }
    return stored;
}

// Records still waiting for their keys are expected to have old or missing ones, so checkStep()
// does not count them as wrong.
std::set<qint64> queuedBetween(Connection& connection, qint64 first, qint64 last)
{
    std::set<qint64> queued;
    QSqlQuery rows =
        runPrepared(connection.database(),
                    QStringLiteral("SELECT \"RecordId\" FROM \"%1\" WHERE \"RecordId\" BETWEEN ? AND ?")
                        .arg(QLatin1String(searchkeys::QueueTable)),
                    {first, last});
    while (rows.next())
        queued.insert(rows.value(0).toLongLong());
    return queued;
}

// A row key that is already queued stays queued once.
void queue(Connection& connection, qint64 rowKey)
{
    runPrepared(connection.database(),
                QStringLiteral("INSERT INTO \"%1\" (\"RecordId\") VALUES (?) ON CONFLICT DO NOTHING")
                    .arg(QLatin1String(searchkeys::QueueTable)),
                {rowKey});
}

// Checks a step of records after the row key `after`, and the keys stored in
// their range (to the end once no step follows: `more` says which); returns
// the step's last row key.
qint64 checkStep(Connection& connection, qint64 after, DatabaseCheck& check, bool& more)
{
    std::vector<std::pair<qint64, QStringList>> records;
    {
        // The inner block ends this query before the next ones run on the same connection.
        QSqlQuery rows = runPrepared(connection.database(),
                                     QStringLiteral("SELECT %1 FROM %2 WHERE \"RecordId\" > ? ORDER BY "
                                                    "\"RecordId\" LIMIT %3")
                                         .arg(searchkeys::keyColumnList(), SqlDialect::quotedTable())
                                         .arg(Step),
                                     {after});
        while (rows.next())
            records.emplace_back(rows.value(0).toLongLong(), searchkeys::valuesOf(rows));
    }
    // A full step only suggests that more follows: with exactly 2000 records a second, empty step
    // runs and ends the walk.
    more = records.size() == size_t(Step);
    // The last step reaches to the largest row key, so keys stored beyond the last record are
    // found too. If 2000 records end at row key 2500, this step covers keys up to 2500, gaps
    // included, and the next one everything from 2501.
    const qint64 last = more ? records.back().first : std::numeric_limits<qint64>::max();
    std::map<qint64, StoredKeys> stored = storedKeys(connection, after + 1, last);
    const std::set<qint64> queued = queuedBetween(connection, after + 1, last);
    std::vector<qint64> wrong;
    for (const auto& [key, values] : records) {
        const auto found = stored.find(key);
        // Right means the same name keys in any order and exactly one text, equal to the one made
        // from the record's values now.
        const bool right = found != stored.end() &&
                           sorted(found->second.names) == sorted(searchkeys::nameKeys(values.at(0))) &&
                           found->second.texts == QStringList{searchkeys::textOf(values)};
        // Taken out whether right or wrong: what remains after the loop belongs to no record.
        if (found != stored.end())
            stored.erase(found);
        if (!right && !queued.count(key))
            wrong.push_back(key);
    }
    check.records += qint64(records.size());
    // Counted before the orphans join the same list, so that the two figures stay apart.
    check.wrongKeys += qint64(wrong.size());
    for (const auto& [key, keys] : stored) {
        if (!queued.count(key)) {
            wrong.push_back(key);
            ++check.orphanedKeys;
        }
    }
    // Queued only after the step's reading and counting, so its own entries cannot hide a wrong
    // key from it.
    if (check.mendable)
        for (qint64 key : wrong)
            queue(connection, key);
    // After the last step the value is no longer used, as the caller's loop ends with `more`
    // false.
    return more ? last : after;
}

// Counts records, not log rows. The log table must exist, which checkDatabase() makes sure of
// first.
qint64 recordsWithoutLog(Connection& connection)
{
    QSqlQuery count = runPrepared(
        connection.database(),
        QStringLiteral("SELECT COUNT(*) FROM %1 AS t WHERE NOT EXISTS (SELECT 1 FROM \"%2\" AS h WHERE "
                       "h.\"RecordId\" = t.\"RecordId\")")
            .arg(SqlDialect::quotedTable(), QLatin1String(history::TableName)),
        {});
    return count.next() ? count.value(0).toLongLong() : 0;
}

// Groups digits the same way whatever the user's locale: 12345 becomes 12,345.
QString number(qint64 n)
{
    return QLocale(QLocale::Chinese, QLocale::China).toString(n);
}

} // namespace

DatabaseCheck checkDatabase(Connection& connection, const UpgradeProgress& progress)
{
    // The queries below rely on the row key and the current tables, so an older database is
    // refused before any of them runs.
    if (!connection.table().hasRowKey() || databaseVersion(connection) < schemaversion::Latest)
        throw StoreError(
            QStringLiteral("数据库 %1 不是本版本程序的数据库，请先运行 tervalo --upgrade-database")
                .arg(connection.location().displayName()));
    requireKnownVersion(connection);
    requireOwnSchema(connection);
    DatabaseCheck check;
    check.mendable = connection.writeRefusal().isEmpty();
    // Read before the steps add entries of their own, as it reports what was waiting beforehand.
    check.queued = queuedForKeys(connection);
    qint64 total = 0;
    {
        QSqlQuery count =
            runPrepared(connection.database(),
                        QStringLiteral("SELECT COUNT(*) FROM %1").arg(SqlDialect::quotedTable()), {});
        total = count.next() ? count.value(0).toLongLong() : 0;
    }
    // Row keys can be negative, so the walk starts at the low end of the 64-bit range, not at 0.
    qint64 after = std::numeric_limits<qint64>::min() + 1;
    for (bool more = true; more;) {
        after = checkStep(connection, after, check, more);
        // Others may save or delete records meanwhile, so the total can be out of date. The pair
        // is kept in order: 5200 read where 5000 were counted is told as 5000 of 5200. A false
        // answer cancels the check.
        if (progress && !progress(std::min(check.records, total), std::max(check.records, total)))
            throw StoreError(QStringLiteral("已取消"));
    }
    // The queue holds the entries from before the check as well as the new ones, so more can be
    // mended than was found wrong.
    if (check.mendable)
        check.mended = drainSearchQueue(connection, progress);
    // Without a log table withoutLog stays 0, and hasLog keeps report() from presenting that as
    // full coverage.
    check.hasLog = connection.hasCompanionTable(QString::fromLatin1(history::TableName));
    if (check.hasLog)
        check.withoutLog = recordsWithoutLog(connection);
    return check;
}

QStringList DatabaseCheck::report() const
{
    QStringList lines{QStringLiteral("体检记录：%1 条").arg(number(records))};
    if (wrongKeys == 0 && orphanedKeys == 0)
        lines << QStringLiteral("快速查找索引：与记录一致");
    else
        lines << QStringLiteral("快速查找索引：%1 条记录的索引缺失或与记录不符，%2 条索引所属的记录已不存在")
                     .arg(number(wrongKeys), number(orphanedKeys));
    if (queued > 0)
        lines << QStringLiteral("检查前有 %1 条新写入的记录等待建立索引").arg(number(queued));
    if (mended > 0)
        lines << QStringLiteral("已重建 %1 条记录的索引").arg(number(mended));
    // Said only when something is left to do; a read-only database in order gets no such line.
    if (!mendable && (wrongKeys > 0 || orphanedKeys > 0 || queued > 0))
        lines << QStringLiteral("数据库不能写入，索引未修复；请由能写入的用户再运行一次");
    if (hasLog)
        lines << (withoutLog == 0
                      ? QStringLiteral("修改记录：每条体检记录都有")
                      : QStringLiteral(
                            "修改记录：%1 条体检记录没有任何修改记录（多为开始记录修改之前保存的记录）")
                            .arg(number(withoutLog)));
    return lines;
}

} // namespace tervalo::store
