// SPDX-License-Identifier: GPL-3.0-or-later

#include "ListTable.h"

#include "Connection.h"
#include "Schema.h"
#include "SearchDataset.h"
#include "StatementRunner.h"
#include "StoreError.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <limits>

namespace tervalo::store::listtable {

using Engine = DatabaseLocation::Engine;

namespace {

// Records copied per statement of a fill; the progress is told after each.
constexpr qint64 FillStep = 5000;

// The order matters: triggers() takes the insert, update and delete names by position, and
// makeListTable() counts on three of them.
const char* const Triggers[] = {"trSearchListInsert", "trSearchListUpdate", "trSearchListDelete"};

QString quoted(const QString& name)
{
    return SqlDialect::quoteIdentifier(name);
}

QString table()
{
    return quoted(QString::fromLatin1(TableName));
}

QString columnList(const QString& prefix = {})
{
    QStringList names;
    for (const QString& c : columns())
        names << prefix + quoted(c);
    return names.join(QLatin1String(", "));
}

// REPLACE lets the copy overwrite a row already held under the same key. That can happen when a
// REPLACE on the examination table removes a record, as SQLite then fires delete triggers only
// with recursive triggers on.
QString copyOf(const QString& row)
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(table(), columnList(), columnList(row + QLatin1Char('.')));
}

QStringList triggers()
{
    const QString t = SqlDialect::quotedTable();
    // The update trigger runs this before copying, because the key itself may change: when record
    // 5 becomes 9, the copy alone would leave row 5 behind.
    const QString removeOld =
        QStringLiteral("DELETE FROM %1 WHERE \"RecordId\" = OLD.\"RecordId\"").arg(table());
    return {
        QStringLiteral("CREATE TRIGGER \"%1\" AFTER INSERT ON %2 BEGIN %3; END")
            .arg(QLatin1String(Triggers[0]), t, copyOf(QStringLiteral("NEW"))),
        // A change of the photo or of the findings leaves the list as it is.
        QStringLiteral("CREATE TRIGGER \"%1\" AFTER UPDATE OF %2 ON %3 BEGIN %4; %5; END")
            .arg(QLatin1String(Triggers[1]), columnList(), t, removeOld, copyOf(QStringLiteral("NEW"))),
        QStringLiteral("CREATE TRIGGER \"%1\" AFTER DELETE ON %2 BEGIN %3; END")
            .arg(QLatin1String(Triggers[2]), t, removeOld),
    };
}

QString createTable(const QStringList& declaredTypes)
{
    QStringList definitions{QStringLiteral("\"RecordId\" INTEGER PRIMARY KEY")};
    // Starts at 1 because columns() puts the row key first and it is defined above. Types are
    // matched by position, and a missing one leaves the column untyped.
    for (int i = 1; i < columns().size(); ++i)
        definitions << quoted(columns().at(i)) + QLatin1Char(' ') + declaredTypes.value(i);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table(), definitions.join(QLatin1String(", ")));
}

// The examination table's declared type of each list column, as SQLite keeps it.
QStringList declaredTypes(Connection& connection)
{
    QSqlQuery q =
        runPrepared(connection.database(), QStringLiteral("SELECT name, type FROM pragma_table_info(?)"),
                    {QString::fromLatin1(schema::TableName)});
    QHash<QString, QString> types;
    // Names are compared in lower case, as SQLite ignores the case of column names.
    while (q.next())
        types.insert(q.value(0).toString().toLower(), q.value(1).toString());
    QStringList found;
    for (const QString& c : columns()) {
        const QString type = types.value(c.toLower());
        // Only a plain type name goes into our DDL.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z ]*(\\(\\s*\\d+\\s*\\))?$"));
        found << (plain.match(type).hasMatch() ? type : QString());
    }
    return found;
}

// Pages by key instead of OFFSET, so each step seeks straight to where the last one ended. With
// 12000 records the steps copy 5000, 5000 and 2000, and a fourth that copies nothing ends the
// loop. The list table must be empty at the start, since its highest key marks the position.
void fill(Connection& connection, const UpgradeProgress& progress)
{
    QSqlDatabase& db = connection.database();
    QSqlQuery count =
        runPrepared(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(SqlDialect::quotedTable()), {});
    const qint64 total = count.next() ? count.value(0).toLongLong() : 0;
    count.finish();
    // Step by step along the row key, whatever gaps it has.
    const QString copy = QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE \"RecordId\" > ? "
                                        "ORDER BY \"RecordId\" LIMIT %4")
                             .arg(table(), columnList(), SqlDialect::quotedTable())
                             .arg(FillStep);
    const QString reached = QStringLiteral("SELECT MAX(\"RecordId\") FROM %1").arg(table());
    // The lowest 64-bit value as the start lets zero and negative keys be copied too.
    QVariant last = qlonglong(std::numeric_limits<qint64>::min());
    qint64 done = 0;
    for (;;) {
        const int copied = runPrepared(db, copy, {last}).numRowsAffected();
        if (copied <= 0)
            break;
        done += copied;
        QSqlQuery end = runPrepared(db, reached, {});
        last = end.next() ? end.value(0) : QVariant();
        // min and max keep the reported count from exceeding the reported total. A false answer
        // cancels by throwing, which leaves undoing the partial fill to the caller's transaction.
        if (progress && !progress(std::min(done, total), std::max(done, total)))
            throw StoreError(QStringLiteral("已取消"));
    }
}

} // namespace

// Built once, on first use. The row key must stay first, as createTable() relies on it, and the
// same order serves the column lists and the declared types.
const QStringList& columns()
{
    static const QStringList names = [] {
        QStringList c{QString::fromLatin1(schema::RowKey)};
        c << SearchDataset::declaredColumns();
        c.removeAll(QString::fromLatin1(schema::Pic));
        return c;
    }();
    return names;
}

QStringList dropStatements(Engine engine)
{
    if (engine != Engine::Sqlite)
        return {};
    QStringList ddl;
    // The triggers sit on the examination table, so dropping the list table would not remove them,
    // and later writes to records would fail on the missing table.
    for (const char* trigger : Triggers)
        ddl << QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(QLatin1String(trigger));
    return ddl << QStringLiteral("DROP TABLE IF EXISTS %1").arg(table());
}

QStringList createStatements(Engine engine, const QStringList& declaredTypes)
{
    if (engine != Engine::Sqlite)
        return {};
    // makeListTable() splits this list by position: drops, table and triggers first, indexes last.
    return dropStatements(engine) + QStringList{createTable(declaredTypes)} + triggers() +
           listOrderIndexes(table(), "ixSearchList");
}

void makeListTable(Connection& connection, const UpgradeProgress& progress)
{
    const Engine engine = connection.dialect().engine();
    if (engine != Engine::Sqlite)
        return;
    QSqlDatabase& db = connection.database();
    // Filled before its indexes are made: one sort each, not a million inserts into them.
    const QStringList statements = createStatements(engine, declaredTypes(connection));
    // One CREATE TABLE, four drops (three triggers and the table) and three triggers make 8, so
    // statements 0 to 7 run before the fill and the indexes start at 8. Another statement in that
    // first part must be counted here too.
    const qsizetype tableAndTriggers = 1 + dropStatements(engine).size() + 3;
    for (qsizetype i = 0; i < tableAndTriggers; ++i)
        execOrThrow(db, statements.at(i));
    fill(connection, progress);
    for (qsizetype i = tableAndTriggers; i < statements.size(); ++i)
        execOrThrow(db, statements.at(i));
    connection.forgetCompanionTables();
}

// Either table can stand in the same SELECT, as the list's columns bear the same names in both.
// Without the list table, SQLite reads the examination table too.
QString listFrom(Connection& connection)
{
    const QString name = QString::fromLatin1(TableName);
    if (connection.dialect().engine() == Engine::Sqlite && connection.hasCompanionTable(name))
        return QStringLiteral("FROM ") + table();
    return QStringLiteral("FROM ") + SqlDialect::quotedTable();
}

} // namespace tervalo::store::listtable
