// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryCopy.h"

#include "TransferError.h"
#include "store/HistoryDialect.h"
#include "store/RecordHistory.h"
#include "store/SchemaVersion.h"
#include "store/SqlDialect.h"
#include "store/StatementRunner.h"
#include "store/StoreError.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlRecord>
#include <array>
#include <map>

namespace tervalo::transfer {

namespace {

using store::SqlDialect;
namespace history = store::history;
namespace schema = store::schema;

// The log's columns that a copy carries and compares, in this order.
constexpr std::array<const char*, 11> Carried = {"SerialNo",      "ChangedAt",   "Workstation",  "OsUser",
                                                 "DbRole",        "Kind",        "Detail",       "Changes",
                                                 "ClientAddress", "Application", "SchemaVersion"};
// These numbers are positions in Carried, and LogRow::values uses the same positions. A column
// inserted or moved in Carried therefore shifts them, and they must be changed together.
constexpr size_t SerialNoField = 0;
constexpr size_t ChangedAtField = 1;
constexpr size_t WorkstationField = 2;
constexpr size_t OsUserField = 3;
constexpr size_t KindField = 5;
constexpr size_t DetailField = 6;
constexpr size_t SchemaVersionField = 10;

// Serves both as the LIMIT of a page query and as the test for the last page, so the two must stay
// one number.
constexpr int PageSize = 500;
// The record's row key and the 11 carried columns make the 12 values, so a full statement binds 50
// * 12 = 600 of them, and a full page of 500 rows takes ten statements.
constexpr int RowsPerStatement = 50; // 12 values a row

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QString quoted(const char* name)
{
    return SqlDialect::quoteIdentifier(QString::fromLatin1(name));
}

QString logTable()
{
    return quoted(history::TableName);
}

bool hasLog(store::Connection& connection)
{
    return connection.hasCompanionTable(QString::fromLatin1(history::TableName));
}

QString timeValue(store::Connection& connection)
{
    // Inserting a row and looking for it in holdsAlready() both go through this placeholder, so
    // that the same text stands for the same stored time in both.
    return history::HistoryDialect(connection.dialect()).timeParameter();
}

void checkCancelled(const CopyListener& listener)
{
    // An unset std::function throws when called, so it is tested first; a caller may leave the
    // member empty.
    if (listener.cancelled && listener.cancelled())
        throw TransferCancelled();
}

qint64 countOf(store::Connection& connection, const QString& where = {}, const QVariantList& values = {})
{
    QSqlQuery q = store::runPrepared(
        connection.database(), QStringLiteral("SELECT count(*) FROM %1 %2").arg(logTable(), where), values);
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The 复制 rows that a copy from `from` wrote, by the detail it gave them, and all others.
QString copiedRows()
{
    return QStringLiteral("\"Kind\" = ? AND \"Detail\" = ?");
}

QString otherRows()
{
    // The IS NULL test is needed because a comparison with Null is not true in SQL: a 复制 row
    // without a detail would otherwise be missed by copiedRows() and by this condition alike, and
    // so be neither counted nor compared.
    return QStringLiteral("\"Kind\" <> ? OR \"Detail\" IS NULL OR \"Detail\" <> ?");
}

QVariantList copiedValues(store::Connection& from)
{
    // In the order of the placeholders, Kind before Detail. Both conditions above take the same
    // two values, so their placeholders must keep that order.
    return {history::storedKind(history::Kind::Copied), from.location().displayName()};
}

struct LogRow
{
    // The row's key in the log it was read from. It drives the paging and is not written to the
    // target.
    qint64 historyId = 0;
    qint64 recordId = 0;
    QVariant serialNow; // the source record's serial number; Null when it is gone
    std::vector<QVariant> values = std::vector<QVariant>(Carried.size());
};

// A log read a page at a time in the order of its row key, each row in one
// form for both engines: time stamps as UTC text to the millisecond, the
// layout version 0 where none was written, columns an older log lacks Null.
class LogPages
{
  public:
    // With withRecords each row also brings the present serial number of its record, which a copy
    // needs to find the target's record; a comparison does without the join. The condition's
    // placeholders are filled from values.
    LogPages(store::Connection& connection, bool withRecords, const QString& condition = {},
             const QVariantList& values = {})
        : m_connection(connection), m_values(values), m_history(connection.dialect())
    {
        // A query without rows still describes its columns, which shows what this log has before
        // the real statement is built.
        QSqlQuery probe = store::runPrepared(
            connection.database(), QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(logTable()), {});
        const QSqlRecord present = probe.record();
        QStringList columns{QStringLiteral("h.\"HistoryId\""), QStringLiteral("h.\"RecordId\"")};
        for (const char* name : Carried) {
            const QString column = QStringLiteral("h.") + quoted(name);
            // A missing column is selected as NULL rather than left out, so that positions hold
            // for any log: 0 and 1 are the keys, 2 to 12 the carried columns, 13 the record's
            // serial number.
            if (present.indexOf(QString::fromLatin1(name)) < 0)
                columns << QStringLiteral("NULL");
            else if (qstrcmp(name, "ChangedAt") == 0)
                // One text whatever the server's DateStyle, always with its milliseconds.
                columns << m_history.timeAsText(column);
            else
                columns << column;
        }
        QString from = logTable() + QStringLiteral(" AS h");
        // A LEFT JOIN keeps log rows whose record is gone; their serial number comes back Null. A
        // record table without a row key cannot be joined and gives Null throughout.
        if (withRecords && connection.table().hasRowKey()) {
            columns << QStringLiteral("t.\"SerialNo\"");
            from += QStringLiteral(" LEFT JOIN %1 AS t ON t.%2 = h.\"RecordId\"")
                        .arg(SqlDialect::quotedTable(), quoted(schema::RowKey));
        } else {
            columns << QStringLiteral("NULL");
        }
        const QString select =
            QStringLiteral("SELECT %1 FROM %2 ").arg(columns.join(QLatin1String(", ")), from);
        // Paging depends on this order: the key of a page's last row is where the next page
        // starts.
        const QString order = QStringLiteral(" ORDER BY h.\"HistoryId\" LIMIT %1").arg(PageSize);
        // The brackets matter because otherRows() is a chain of ORs. Without them the key test
        // would bind to its first part alone, and rows of earlier pages would match again.
        const QString also = condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(condition);
        // The condition that is always true lets the optional one be added with AND here just as
        // in m_next.
        m_first = select + QStringLiteral("WHERE 1 = 1") + also + order;
        m_next = select + QStringLiteral("WHERE h.\"HistoryId\" > ?") + also + order;
    }

    // The next page; false after the last.
    bool next(std::vector<LogRow>& page)
    {
        page.clear();
        if (m_done)
            return false;
        // m_after is invalid until a page has been read, which selects the statement without a key
        // test. In m_next the key's placeholder comes before those of the condition, so its value
        // is put in front.
        QSqlQuery q = m_after.isValid() ? store::runPrepared(m_connection.database(), m_next,
                                                             QVariantList{m_after} + m_values)
                                        : store::runPrepared(m_connection.database(), m_first, m_values);
        while (q.next()) {
            LogRow row;
            row.historyId = q.value(0).toLongLong();
            row.recordId = q.value(1).toLongLong();
            for (size_t i = 0; i < Carried.size(); ++i)
                row.values[i] = value(q, static_cast<int>(i) + 2, i);
            const int serial = static_cast<int>(Carried.size()) + 2;
            // Left unset, serialNow stays Null, which later code reads as a record that is gone.
            if (!q.isNull(serial))
                row.serialNow = q.value(serial).toString();
            page.push_back(std::move(row));
        }
        // A forward-only PostgreSQL result is ended before the next statement runs.
        q.finish();
        // A short page is the last, so no further query is run: 1200 rows take three queries (500,
        // 500, 200). With exactly 1000 rows the third query finds nothing, and next() returns
        // false then.
        m_done = page.size() < static_cast<size_t>(PageSize);
        if (!page.empty())
            m_after = page.back().historyId;
        return !page.empty();
    }

  private:
    QVariant value(const QSqlQuery& q, int column, size_t field) const
    {
        // Null and 0 become the same value, so a row without a version still equals its copy,
        // which was written with 0.
        if (field == SchemaVersionField)
            return q.isNull(column) ? 0 : q.value(column).toInt();
        if (q.isNull(column))
            return {};
        if (field == ChangedAtField) {
            const QDateTime at = m_history.timeFromDatabase(q.value(column));
            // A time that cannot be parsed is passed on as the text the database gave, so it still
            // counts in a comparison instead of turning into Null.
            return at.isValid() ? at.toString(TimeFormat) : q.value(column).toString();
        }
        return q.value(column).toString();
    }

    store::Connection& m_connection;
    QVariantList m_values;
    const history::HistoryDialect m_history;
    QString m_first, m_next;
    QVariant m_after; // the row key of the last row read
    bool m_done = false;
};

// The target's row keys of the records of one page, by serial number.
QHash<QString, qint64> targetKeys(store::Connection& to, const std::vector<LogRow>& page)
{
    QVariantList serials;
    QSet<QString> seen;
    for (const LogRow& row : page) {
        const QString serial = row.serialNow.toString();
        // One record often has several log rows, so each serial number is bound once. A page thus
        // needs at most PageSize placeholders.
        if (!row.serialNow.isNull() && !seen.contains(serial)) {
            seen.insert(serial);
            serials << serial;
        }
    }
    // An empty IN () list is not valid SQL on every engine, so a page whose records are all gone
    // ends here.
    QHash<QString, qint64> keys;
    if (serials.isEmpty())
        return keys;
    QStringList marks;
    for (qsizetype i = 0; i < serials.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q = store::runPrepared(
        to.database(),
        QStringLiteral("SELECT \"SerialNo\", %1 FROM %2 WHERE \"SerialNo\" IN (%3)")
            .arg(quoted(schema::RowKey), SqlDialect::quotedTable(), marks.join(QLatin1String(", "))),
        serials);
    while (q.next())
        keys.insert(q.value(0).toString(), q.value(1).toLongLong());
    return keys;
}

// Adds log rows to the target, several per statement.
class LogWriter
{
  public:
    explicit LogWriter(store::Connection& to) : m_to(to) {}

    void insert(const std::vector<LogRow>& rows, const QHash<QString, qint64>& keys)
    {
        // Cuts the rows into groups of 50 and a remainder: 120 rows go out as 50, 50 and 20, using
        // two prepared statements, the first of them twice.
        for (size_t first = 0; first < rows.size(); first += RowsPerStatement) {
            const size_t count = std::min(rows.size() - first, static_cast<size_t>(RowsPerStatement));
            QSqlQuery& query = statementFor(static_cast<int>(count));
            int bound = 0;
            for (size_t r = first; r < first + count; ++r) {
                const LogRow& row = rows[r];
                // A record that the source still holds but the target lacks is treated like one
                // that is gone: row key 42 is written as -42, while -42 stays -42.
                const auto key = row.serialNow.isNull() ? keys.end() : keys.find(row.serialNow.toString());
                // A row key already made negative by an earlier copy stays so.
                const qint64 recordId =
                    key != keys.end() ? key.value() : (row.recordId > 0 ? -row.recordId : row.recordId);
                query.bindValue(bound++, recordId);
                for (const QVariant& value : row.values)
                    query.bindValue(bound++, value);
            }
            store::execOrThrow(query);
        }
    }

  private:
    // A prepared statement has a fixed number of placeholders, so one is kept for each row count
    // met. References into a std::map survive later insertions, which makes it sound to return
    // one.
    QSqlQuery& statementFor(int rows)
    {
        auto it = m_statements.find(rows);
        if (it != m_statements.end())
            return it->second;
        // The record's key comes first, then the columns of Carried in their order. insert() binds
        // by position and relies on exactly this sequence.
        QStringList names{QStringLiteral("\"RecordId\"")}, marks{QStringLiteral("?")};
        for (const char* name : Carried) {
            names << quoted(name);
            marks << (qstrcmp(name, "ChangedAt") == 0 ? timeValue(m_to) : QStringLiteral("?"));
        }
        const QString row = QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
        QStringList all;
        for (int r = 0; r < rows; ++r)
            all << row;
        QSqlQuery query(m_to.database());
        if (!query.prepare(
                QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                    .arg(logTable(), names.join(QLatin1String(", ")), all.join(QLatin1String(", ")))))
            throw store::StoreError(SqlDialect::failureText(query.lastError()));
        return m_statements.emplace(rows, std::move(query)).first->second;
    }

    store::Connection& m_to;
    std::map<int, QSqlQuery> m_statements;
};

// Whether the target holds the source's oldest log row already. The rows are
// added in one transaction, so then it holds all of them: a second run of a
// copy, or one that an interruption stopped after the log, adds none again.
bool holdsAlready(store::Connection& to, const LogRow& oldest)
{
    const SqlDialect& dialect = to.dialect();
    // Each condition is added together with its value, because the values are bound by position.
    // The row keys are left out of the test, as the target gives its rows keys of its own.
    QStringList conditions{QStringLiteral("\"ChangedAt\" = %1").arg(timeValue(to))};
    QVariantList values{oldest.values[ChangedAtField]};
    for (size_t field : {SerialNoField, KindField, DetailField, WorkstationField, OsUserField}) {
        // Any of these fields may be Null in the log, and a plain = would then fail to find the
        // very row that was copied.
        conditions << dialect.nullSafeEquals(quoted(Carried[field]));
        values << oldest.values[field];
    }
    return countOf(to, QStringLiteral("WHERE ") + conditions.join(QLatin1String(" AND ")), values) > 0;
}

} // namespace

bool carriesHistory(store::Connection& from, store::Connection& to)
{
    return hasLog(from) && store::databaseVersion(to) > 0;
}

void requireHistoryWriter(store::Connection& from, store::Connection& to)
{
    // An empty query means that this engine has no ownership to check. The row count comes last,
    // so the source's log is not counted when an earlier test settles the matter.
    const QString ownWrite = history::HistoryDialect(to.dialect()).ownWriteQuery();
    if (!carriesHistory(from, to) || ownWrite.isEmpty() || countOf(from) == 0)
        return;
    QSqlQuery q = store::runPrepared(to.database(), ownWrite, {logTable()});
    // The first column tells whether the role may write the log, the second names the role for the
    // message below.
    if (!q.next() || q.value(0).toBool())
        return;
    throw TransferError(
        QStringLiteral("目标数据库 %1 的修改记录只有其所有者（运行 --init-database 创建它的角色）能够"
                       "写入，角色 %2 不能复制修改记录，未做任何改动。请在目标地址中使用该所有者，"
                       "例如：tervalo --copy-database 源数据库 postgresql://所有者@服务器/数据库")
            .arg(to.location().displayName(), q.value(1).toString()));
}

qint64 carryHistory(store::Connection& from, store::Connection& to, const CopyListener& listener,
                    bool& present)
{
    // Set before the first return, so that the caller gets a definite answer on every path that
    // returns.
    present = false;
    if (!carriesHistory(from, to))
        return 0;
    const qint64 total = countOf(from);
    LogPages pages(from, true);
    std::vector<LogRow> page;
    // The first page is read before the transaction begins. It supplies the oldest row for
    // holdsAlready(), and the loop below then writes this same page before it asks for another.
    if (!pages.next(page))
        return 0;
    if (holdsAlready(to, page.front())) {
        present = true;
        return 0;
    }
    QSqlDatabase& db = to.database();
    const SqlDialect& dialect = to.dialect();
    LogWriter writer(to);
    qint64 done = 0;
    // Stands outside the try block: when no transaction could be started, there is none to roll
    // back.
    dialect.beginWrite(db);
    try {
        do {
            // Cancelling throws from inside the try block, so pages already inserted are rolled
            // back with the rest.
            checkCancelled(listener);
            writer.insert(page, targetKeys(to, page));
            done += static_cast<qint64>(page.size());
            // The source's log may grow after it was counted. With 900 rows counted and 1000 read,
            // the listener is told 1000 of 1000, not more than the total.
            if (listener.historyProgress)
                listener.historyProgress(done, std::max(done, total));
        } while (pages.next(page));
        dialect.commit(db);
    } catch (...) {
        dialect.rollback(db);
        throw;
    }
    return done;
}

HistoryComparison compareHistory(store::Connection& from, store::Connection& to, const CopyListener& listener)
{
    HistoryComparison comparison;
    comparison.targetHasLog = hasLog(to);
    const auto add = [&listener](RecordChecksum& checksum, LogPages& pages) {
        std::vector<LogRow> page;
        while (pages.next(page)) {
            checkCancelled(listener);
            // The two row keys stay out of the checksum since values holds the carried columns
            // alone.
            for (const LogRow& row : page)
                checksum.addTexts(row.values);
        }
    };
    // A database without a log keeps its checksum as constructed, as an empty log does.
    if (hasLog(from)) {
        LogPages pages(from, false);
        add(comparison.source, pages);
    }
    if (comparison.targetHasLog) {
        comparison.copiedRows = countOf(to, QStringLiteral("WHERE ") + copiedRows(), copiedValues(from));
        // Leaves out the 复制 rows just counted. They were written by the copy and have no
        // counterpart in the source, so they would make a faithful copy look different.
        LogPages pages(to, false, otherRows(), copiedValues(from));
        add(comparison.target, pages);
    }
    return comparison;
}

} // namespace tervalo::transfer
