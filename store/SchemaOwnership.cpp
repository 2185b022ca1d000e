// SPDX-License-Identifier: GPL-3.0-or-later

#include "SchemaOwnership.h"

#include "Connection.h"
#include "HistoryDialect.h"
#include "ListTable.h"
#include "RecordHistory.h"
#include "SchemaVersion.h"
#include "SearchKeysDialect.h"
#include "StatisticsIndexes.h"
#include "StoreError.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>

namespace tervalo::store {

using Engine = DatabaseLocation::Engine;

namespace {

// Compares what the database catalogue holds around our tables with the statements this program
// would run itself, and describes the differences for the operator. The expected definitions are
// built first, then the catalogue is read along a separate path for SQLite or PostgreSQL, and the
// column kinds of the examination table are checked last. SQLite hands back a statement's text, so
// evening out white space is enough there; PostgreSQL prints definitions afresh, so both sides are
// first brought to a common form. A failed catalogue query throws, because an empty answer would
// read as nothing foreign found.
QStringList ourTables(Engine engine)
{
    return QStringList{QString::fromLatin1(schema::TableName), QString::fromLatin1(history::TableName),
                       QString::fromLatin1(schemaversion::TableName), QStringLiteral("tblWriteContext")} +
           searchkeys::tableNames(engine) +
           (engine == Engine::Sqlite ? QStringList{QString::fromLatin1(listtable::TableName)}
                                     : QStringList());
}

// Every statement with which the migrations make our tables' triggers,
// indexes and functions.
QStringList ourStatements(const SqlDialect& dialect, const QString& schemaName)
{
    // The definitions expected in the database come from the same builders that supply the
    // creating statements, so a trigger or index made by a source not joined here would be
    // reported as foreign.
    const history::HistoryDialect log(dialect);
    return dialect.createTableStatements() + log.createTable() +
           log.createTriggers(schemaName, history::LogLayoutVersion) +
           searchkeys::createStatements(dialect.engine(), schemaName) +
           listtable::createStatements(dialect.engine(), {}) +
           statisticsindexes::createStatements(dialect.engine());
}

// The index and trigger definitions among them; an index may be made inside a block, as a quoted text.
QStringList ourDefinitions(const QStringList& statements)
{
    // Anchored at the start and letting the dot match line breaks, so a trigger is taken whole,
    // with its body of several lines.
    static const QRegularExpression trigger(QStringLiteral("^CREATE TRIGGER .*$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Not anchored, since the index may stand within a longer statement; the match ends at the
    // first apostrophe, which closes the quoted text around it.
    static const QRegularExpression index(QStringLiteral("CREATE (UNIQUE )?INDEX [^']*"));
    QStringList definitions;
    // A statement gives at most one definition, and one that holds neither a trigger nor an index,
    // such as a plain table, gives none.
    for (const QString& sql : statements) {
        if (const auto m = trigger.match(sql); m.hasMatch())
            definitions << m.captured(0);
        else if (const auto i = index.match(sql); i.hasMatch())
            definitions << i.captured(0);
    }
    return definitions;
}

// Builds the inside of an SQL IN list: a and b become 'a', 'b'. The names are not escaped, so they
// must hold no apostrophe. An empty list becomes '', which keeps IN (...) valid and merely matches
// an empty name.
QString quotedList(const QStringList& names)
{
    return QStringLiteral("'") + names.join(QStringLiteral("', '")) + QStringLiteral("'");
}

// The type is SQLite's own word or one chosen by the PostgreSQL queries. Name and table go into
// one arg call, so a percent sign in a name is not taken for a placeholder. A function's text
// leaves the table out, and its callers pass an empty one.
QString describe(const QString& type, const QString& name, const QString& table)
{
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器“%1”（表 %2）").arg(name, table);
    if (type == QLatin1String("index"))
        return QStringLiteral("索引“%1”（表 %2）").arg(name, table);
    if (type == QLatin1String("rule"))
        return QStringLiteral("规则“%1”（表 %2）").arg(name, table);
    if (type == QLatin1String("function"))
        return QStringLiteral("函数“%1”的内容已被改动").arg(name);
    if (type == QLatin1String("view"))
        return QStringLiteral("视图“%1”占用了本程序的表名").arg(name);
    // Reached by the remaining kinds, such as a PostgreSQL sequence under one of our table names,
    // which arrives here as "relkind S".
    return QStringLiteral("“%1”不是数据表（%2）").arg(name, type);
}

// Looks only at kinds that differ from the expected ones. A table that does not exist yet gives an
// empty list, and so does a missing row key, because other code treats a table without that key as
// a case of its own.
QStringList foreignColumns(const TableInfo& table)
{
    QStringList found;
    if (!table.exists())
        return found;
    if (const ExistingColumn* key = table.find(QString::fromLatin1(schema::RowKey));
        key && key->kind != ColumnKind::Integer)
        found << QStringLiteral("行号字段“%1”不是整数").arg(QLatin1String(schema::RowKey));
    for (const ColumnSpec& spec : schema::Columns) {
        const QString name = QString::fromUtf8(spec.name);
        // A missing column is told when the record is read: it makes nothing go elsewhere.
        if (const ExistingColumn* c = table.find(name); c && c->kind != spec.kind)
            found << QStringLiteral("字段“%1”的类型不符（应为 %2）").arg(name, schema::kindName(spec.kind));
    }
    return found;
}

// ---------------------------------------------------------------- SQLite

QStringList foreignSqliteObjects(QSqlDatabase& db, const SqlDialect& dialect)
{
    const QStringList tables = ourTables(Engine::Sqlite);
    // FTS5 keeps its index in shadow tables, which it writes with SQL of its own.
    const auto isOurs = [&tables](const QString& table) {
        // The shadow tables are known by prefix alone, without regard to case; they count as ours
        // only when deciding whose triggers and indexes are examined.
        return tables.contains(table, Qt::CaseInsensitive) ||
               table.startsWith(QLatin1String("tblSearchNames_"), Qt::CaseInsensitive) ||
               table.startsWith(QLatin1String("tblSearchText_"), Qt::CaseInsensitive);
    };
    // Runs of white space are reduced to single spaces here and again on the catalogue's text, so
    // line breaks and indentation do not matter, while any other difference, letter case included,
    // does.
    QSet<QString> definitions;
    for (const QString& sql : ourDefinitions(ourStatements(dialect, QStringLiteral("main"))))
        definitions.insert(sql.simplified());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master")))
        throw StoreError(SqlDialect::failureText(q.lastError()));
    QStringList found;
    while (q.next()) {
        const QString type = q.value(0).toString(), name = q.value(1).toString(),
                      table = q.value(2).toString();
        // One of our table names borne by something other than a table is reported whatever its
        // definition says. Otherwise triggers and indexes on our tables must match in full text,
        // so a familiar name with a changed body is still foreign. A null text belongs to an index
        // SQLite made itself for a PRIMARY KEY or UNIQUE constraint, and is passed over.
        if (tables.contains(name, Qt::CaseInsensitive) && type != QLatin1String("table"))
            found << describe(type, name, table);
        else if ((type == QLatin1String("trigger") || type == QLatin1String("index")) && isOurs(table) &&
                 !q.value(3).isNull() && !definitions.contains(q.value(3).toString().simplified()))
            found << describe(type, name, table);
    }
    return found;
}

// ---------------------------------------------------------------- PostgreSQL

// The server's text of a definition and ours compared alike: without the
// schema, quotes, brackets, implied casts and the default index method.
QString comparable(QString definition, const QString& schemaName)
{
    // The schema prefix is removed in its quoted and its bare form, and before the quotes are
    // stripped below, since the server quotes a name only where it must. With schema public,
    // CREATE INDEX "IX" ON public."T" USING btree ("Name") ends as: create index ix on t name.
    definition.replace(SqlDialect::quoteIdentifier(schemaName) + QLatin1Char('.'), QString());
    definition.replace(schemaName + QLatin1Char('.'), QString());
    for (const char* noise : {"::text", " USING btree", "\"", "(", ")"})
        definition.remove(QLatin1String(noise));
    // Lower case has to come before the event pattern, which is written in lower case only.
    definition = definition.simplified().toLower();
    // The server names a trigger's events in its own order.
    static const QRegularExpression events(
        QStringLiteral("\\b(?:insert|delete|update|truncate)(?: or (?:insert|delete|update|truncate))+\\b"));
    static const QStringList order{QStringLiteral("insert"), QStringLiteral("delete"),
                                   QStringLiteral("update"), QStringLiteral("truncate")};
    // An event list is put into the fixed order insert, delete, update, truncate: "update or
    // insert" becomes "insert or update". Applied to our text and the server's alike, it makes two
    // triggers with the same events equal however they were written.
    if (const auto m = events.match(definition); m.hasMatch()) {
        QStringList named = m.captured(0).split(QStringLiteral(" or "));
        std::sort(named.begin(), named.end(),
                  [](const QString& a, const QString& b) { return order.indexOf(a) < order.indexOf(b); });
        definition.replace(m.capturedStart(), m.capturedLength(), named.join(QStringLiteral(" or ")));
    }
    return definition;
}

// Runs a catalogue query with the names listed for %1 and our schema's oid for %2.
QSqlQuery runOnSchema(QSqlDatabase& db, const QString& sql, const QStringList& names)
{
    // Both placeholders are filled in one arg call, so text within the names is not searched for
    // placeholders again. The schema is the current one of the connection, and the caller gets a
    // query that can only be read forward.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString schemaOid =
        QStringLiteral("(SELECT oid FROM pg_namespace WHERE nspname = current_schema())");
    if (!q.exec(sql.arg(quotedList(names), schemaOid)))
        throw StoreError(SqlDialect::failureText(q.lastError()));
    return q;
}

QStringList foreignPostgresObjects(QSqlDatabase& db, const SqlDialect& dialect)
{
    const QString schemaName = dialect.schemaName(db);
    const QStringList tables = ourTables(Engine::Postgres);
    const QStringList statements = ourStatements(dialect, schemaName);
    // Our own definitions pass through the same reduction as the server's; a step applied to one
    // side only would make every comparison fail.
    QSet<QString> definitions;
    for (const QString& sql : ourDefinitions(statements))
        definitions.insert(comparable(sql, schemaName));
    // Our functions' bodies, as the server keeps them.
    static const QRegularExpression function(
        QStringLiteral("^CREATE OR REPLACE FUNCTION \"(\\w+)\".*\\$fn\\$(.*)\\$fn\\$$"),
        QRegularExpression::DotMatchesEverythingOption);
    // Maps a function's name to the text between its $fn$ marks, which PostgreSQL stores unchanged
    // in prosrc, so bodies can be compared exactly. When two statements create the same function,
    // the later body replaces the earlier one, as it does on the server.
    QHash<QString, QString> bodies;
    for (const QString& sql : statements) {
        if (const auto m = function.match(sql); m.hasMatch())
            bodies.insert(m.captured(1), m.captured(2));
    }

    QStringList found;
    // Ordinary and partitioned tables (r, p) are what we expect under our names. Views and
    // materialized views are both told as a view, and any other kind carries its letter.
    QSqlQuery kinds = runOnSchema(
        db,
        QStringLiteral(
            "SELECT relname, CASE relkind WHEN 'v' THEN 'view' WHEN 'm' THEN 'view' ELSE "
            "'relkind ' || relkind::text END FROM pg_class WHERE relnamespace = %2 AND relname IN (%1) "
            "AND relkind NOT IN ('r', 'p')"),
        tables);
    while (kinds.next())
        found << describe(kinds.value(1).toString(), kinds.value(0).toString(), kinds.value(0).toString());

    // Internal triggers, which PostgreSQL makes for constraints such as foreign keys, are left
    // out. The function's schema and body are fetched too, because the trigger's definition gives
    // no more than the function's name.
    QSqlQuery triggers = runOnSchema(
        db,
        QStringLiteral("SELECT t.tgname, c.relname, pg_get_triggerdef(t.oid), p.proname, p.pronamespace = "
                       "c.relnamespace, p.prosrc FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "JOIN pg_proc p ON p.oid = t.tgfoid WHERE NOT t.tgisinternal AND c.relnamespace = %2 "
                       "AND c.relname IN (%1)"),
        tables);
    while (triggers.next()) {
        const QString proname = triggers.value(3).toString();
        // A trigger is ours only if its definition matches and the function it calls lies in the
        // same schema as the table, is one of our functions and has our body. Without the last
        // three tests an unchanged trigger could run replaced code unnoticed.
        const bool ours = definitions.contains(comparable(triggers.value(2).toString(), schemaName)) &&
                          triggers.value(4).toBool() && bodies.contains(proname) &&
                          bodies.value(proname) == triggers.value(5).toString();
        if (!ours)
            found << describe(QStringLiteral("trigger"), triggers.value(0).toString(),
                              triggers.value(1).toString());
    }

    // Indexes of our primary keys come with the tables.
    QSqlQuery indexes = runOnSchema(
        db,
        QStringLiteral("SELECT i.relname, c.relname, pg_get_indexdef(i.oid), EXISTS (SELECT 1 FROM "
                       "pg_constraint k WHERE k.conindid = i.oid AND k.contype = 'p') FROM pg_index x JOIN "
                       "pg_class i ON i.oid = x.indexrelid JOIN pg_class c ON c.oid = x.indrelid WHERE "
                       "c.relnamespace = %2 AND c.relname IN (%1)"),
        tables);
    // An index behind a UNIQUE constraint gets no such exemption as a primary key's: its printed
    // definition must be among ours.
    while (indexes.next()) {
        if (!indexes.value(3).toBool() &&
            !definitions.contains(comparable(indexes.value(2).toString(), schemaName)))
            found << describe(QStringLiteral("index"), indexes.value(0).toString(),
                              indexes.value(1).toString());
    }

    // The rule _RETURN is how PostgreSQL implements a view, and a view is already told by the
    // first query; other rules can redirect or add to a write.
    QSqlQuery rules = runOnSchema(
        db,
        QStringLiteral("SELECT r.rulename, c.relname FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class "
                       "WHERE c.relnamespace = %2 AND c.relname IN (%1) AND r.rulename <> '_RETURN'"),
        tables);
    while (rules.next())
        found << describe(QStringLiteral("rule"), rules.value(0).toString(), rules.value(1).toString());

    // Checks the bodies once more by function name, so a changed function is told even if no
    // trigger calls it. One that does not exist gives no row and is not reported.
    QSqlQuery functions = runOnSchema(
        db, QStringLiteral("SELECT proname, prosrc FROM pg_proc WHERE pronamespace = %2 AND proname IN (%1)"),
        bodies.keys());
    while (functions.next()) {
        if (bodies.value(functions.value(0).toString()) != functions.value(1).toString())
            found << describe(QStringLiteral("function"), functions.value(0).toString(), {});
    }
    return found;
}

} // namespace

// Two changed overloads of one function give the same description, since it names no arguments;
// removing duplicates leaves one. The column findings are added after that, behind the
// catalogue's.
QStringList foreignSchemaObjects(QSqlDatabase& db, const SqlDialect& dialect, const TableInfo& table)
{
    QStringList found = dialect.engine() == Engine::Postgres ? foreignPostgresObjects(db, dialect)
                                                             : foreignSqliteObjects(db, dialect);
    found.removeDuplicates();
    return found + foreignColumns(table);
}

// An empty text from the connection means nothing foreign was found, and the caller goes on.
// upgradeDatabase calls this first, ahead of any migration that could set off a foreign trigger.
void requireOwnSchema(Connection& connection)
{
    if (!connection.foreignSchema().isEmpty())
        throw StoreError(connection.foreignSchema());
}

} // namespace tervalo::store
