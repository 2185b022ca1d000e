// SPDX-License-Identifier: GPL-3.0-or-later

#include "SearchKeysDialect.h"

#include "LikePattern.h"
#include "SqlDialect.h"

namespace tervalo::store::searchkeys {

using Engine = DatabaseLocation::Engine;

namespace {

// The first text after every text that begins with `prefix`, in code point
// order (SQLite's binary order, PostgreSQL's "C" collation).
QString afterPrefix(const QString& prefix)
{
    QList<uint> chars = prefix.toUcs4();
    while (!chars.isEmpty() && chars.back() >= 0x10FFFF)
        chars.removeLast();
    if (chars.isEmpty())
        return QString(QChar(0xFFFF)); // only above the BMP: as good as no bound at all
    ++chars.back();
    // A bump into the surrogate range skips past it.
    if (chars.back() >= 0xD800 && chars.back() <= 0xDFFF)
        chars.back() = 0xE000;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

// Every printable ASCII character but letters and digits: with them a name key
// is one token of FTS5's ascii tokenizer, and only a line break ends it.
QString nameTokenizer()
{
    QString characters;
    for (char c = ' '; c < 127; ++c) {
        if (!QChar::isLetterOrNumber(uint(c)))
            characters += QLatin1Char(c);
    }
    // Quoted twice: once for the tokenizer's arguments, once for the table's.
    const QString inner = QStringLiteral("ascii tokenchars '%1'")
                              .arg(characters.replace(QLatin1String("'"), QLatin1String("''")));
    return QLatin1Char('\'') + QString(inner).replace(QLatin1String("'"), QLatin1String("''")) +
           QLatin1Char('\'');
}

const char* const QueueTriggers[] = {"trTervaloKeysInsert", "trTervaloKeysUpdate", "trTervaloKeysDelete"};

// The columns the keys are made of, and the row key.
QStringList keyedColumns()
{
    return {QStringLiteral("\"RecordId\""),   QStringLiteral("\"Name\""),
            QStringLiteral("\"电话或住址\""), QStringLiteral("\"IDNo\""),
            QStringLiteral("\"化验单编号\""), QStringLiteral("\"SerialNo\"")};
}

QString queued(const QString& rowKey)
{
    return QStringLiteral("INSERT INTO \"%1\" (\"RecordId\") VALUES (%2) ON CONFLICT DO NOTHING")
        .arg(QLatin1String(QueueTable), rowKey);
}

QStringList sqliteQueueTriggers()
{
    const QString t = SqlDialect::quotedTable();
    QStringList changed;
    for (const QString& column : keyedColumns())
        changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column);
    return {
        QStringLiteral("CREATE TABLE \"%1\" (\"RecordId\" INTEGER PRIMARY KEY)")
            .arg(QLatin1String(QueueTable)),
        QStringLiteral("CREATE TRIGGER \"%1\" AFTER INSERT ON %2 BEGIN %3; END")
            .arg(QLatin1String(QueueTriggers[0]), t, queued(QStringLiteral("NEW.\"RecordId\""))),
        QStringLiteral("CREATE TRIGGER \"%1\" AFTER UPDATE OF %2 ON %3 WHEN %4 BEGIN %5; %6; END")
            .arg(QLatin1String(QueueTriggers[1]), keyedColumns().join(QLatin1String(", ")), t,
                 changed.join(QLatin1String(" OR ")), queued(QStringLiteral("OLD.\"RecordId\"")),
                 queued(QStringLiteral("NEW.\"RecordId\""))),
        QStringLiteral("CREATE TRIGGER \"%1\" AFTER DELETE ON %2 BEGIN %3; END")
            .arg(QLatin1String(QueueTriggers[2]), t, queued(QStringLiteral("OLD.\"RecordId\""))),
    };
}

QStringList postgresQueueTriggers(const QString& schema)
{
    const QString t = SqlDialect::quotedTable();
    const QString queue = QStringLiteral("INSERT INTO \"%1\" (\"RecordId\") ").arg(QLatin1String(QueueTable));
    QStringList oldKeyed, newKeyed;
    for (const QString& column : keyedColumns()) {
        oldKeyed << QStringLiteral("o.") + column;
        newKeyed << QStringLiteral("n.") + column;
    }
    const QString differ = QStringLiteral("(%1) IS DISTINCT FROM (%2)")
                               .arg(oldKeyed.join(QLatin1String(", ")), newKeyed.join(QLatin1String(", ")));
    const QString body =
        QStringLiteral(
            "BEGIN IF TG_OP = 'INSERT' THEN %1 SELECT \"RecordId\" FROM \"tervalo_new\" ON CONFLICT DO "
            "NOTHING; ELSIF TG_OP = 'DELETE' THEN %1 SELECT \"RecordId\" FROM \"tervalo_old\" ON "
            "CONFLICT DO NOTHING; ELSE %1 SELECT o.\"RecordId\" FROM \"tervalo_old\" AS o LEFT JOIN "
            "\"tervalo_new\" AS n ON n.\"RecordId\" = o.\"RecordId\" WHERE %2 UNION SELECT "
            "n.\"RecordId\" FROM \"tervalo_new\" AS n LEFT JOIN \"tervalo_old\" AS o ON o.\"RecordId\" = "
            "n.\"RecordId\" WHERE %2 ON CONFLICT DO NOTHING; END IF; RETURN NULL; END")
            .arg(queue, differ);
    return {
        QStringLiteral("CREATE TABLE \"%1\" (\"RecordId\" BIGINT PRIMARY KEY)")
            .arg(QLatin1String(QueueTable)),
        // Runs as the queue's owner: a writer needs no right to the queue.
        QStringLiteral("CREATE OR REPLACE FUNCTION \"tervalo_queue_keys\"() RETURNS trigger LANGUAGE plpgsql "
                       "SECURITY DEFINER SET search_path = %1, pg_temp AS $fn$ %2 $fn$")
            .arg(SqlDialect::quoteIdentifier(schema), body),
        QStringLiteral(
            "CREATE TRIGGER \"%1\" AFTER INSERT ON %2 REFERENCING NEW TABLE AS \"tervalo_new\" FOR "
            "EACH STATEMENT EXECUTE FUNCTION \"tervalo_queue_keys\"()")
            .arg(QLatin1String(QueueTriggers[0]), t),
        QStringLiteral(
            "CREATE TRIGGER \"%1\" AFTER UPDATE ON %2 REFERENCING OLD TABLE AS \"tervalo_old\" NEW "
            "TABLE AS \"tervalo_new\" FOR EACH STATEMENT EXECUTE FUNCTION \"tervalo_queue_keys\"()")
            .arg(QLatin1String(QueueTriggers[1]), t),
        QStringLiteral(
            "CREATE TRIGGER \"%1\" AFTER DELETE ON %2 REFERENCING OLD TABLE AS \"tervalo_old\" FOR "
            "EACH STATEMENT EXECUTE FUNCTION \"tervalo_queue_keys\"()")
            .arg(QLatin1String(QueueTriggers[2]), t),
    };
}

// Whoever may change records keeps their keys: the roles a guide or an older
// version granted that to keep it.
QString postgresGrants()
{
    return QStringLiteral(
               "DO $$ DECLARE g oid; BEGIN FOR g IN SELECT DISTINCT a.grantee FROM pg_class c, "
               "aclexplode(c.relacl) a WHERE c.oid = to_regclass('%1') AND a.grantee NOT IN (0, "
               "c.relowner) AND a.privilege_type = 'UPDATE' LOOP EXECUTE format('GRANT SELECT, INSERT, "
               "UPDATE, DELETE ON \"tblSearchKeys\", \"tblSearchText\" TO %I; GRANT SELECT, DELETE "
               "ON \"%2\" TO %I', pg_get_userbyid(g), pg_get_userbyid(g)); END LOOP; END $$")
        .arg(SqlDialect::quotedTable(), QLatin1String(QueueTable));
}

} // namespace

QStringList tableNames(Engine engine)
{
    // SQLite's name keys were once a plain table too: one of those goes with the rest.
    if (engine == Engine::Sqlite)
        return {QStringLiteral("tblSearchKeys"), QStringLiteral("tblSearchNames"),
                QStringLiteral("tblSearchText"), QStringLiteral("tblSearchRecent"),
                QString::fromLatin1(QueueTable)};
    return {QStringLiteral("tblSearchKeys"), QStringLiteral("tblSearchText"),
            QString::fromLatin1(QueueTable)};
}

bool keepsRecent(Engine engine)
{
    return engine == Engine::Sqlite;
}

QStringList createStatements(Engine engine, const QString& schema)
{
    // Whatever an older layout left is made anew.
    QStringList statements = dropStatements(engine);
    if (engine == Engine::Sqlite)
        return statements + sqliteQueueTriggers() +
               QStringList{
                   // Each record's name keys in one row, one token each: FTS5 finds a token by its start.
                   QStringLiteral("CREATE VIRTUAL TABLE \"tblSearchNames\" USING fts5(\"NameKeys\", "
                                  "tokenize = %1, detail = none)")
                       .arg(nameTokenizer()),
                   // The text is stored in lower case: a case-sensitive index then serves GLOB.
                   QStringLiteral("CREATE VIRTUAL TABLE \"tblSearchText\" USING fts5(\"Text\", "
                                  "tokenize = 'trigram case_sensitive 1')"),
                   QStringLiteral("CREATE TABLE \"tblSearchRecent\" (\"RecordId\" INTEGER PRIMARY KEY, "
                                  "\"NameKeys\" TEXT NOT NULL, \"Text\" TEXT NOT NULL)"),
               };
    return statements + postgresQueueTriggers(schema) +
           QStringList{
               QStringLiteral("CREATE TABLE \"tblSearchKeys\" (\"NameKey\" TEXT COLLATE \"C\" NOT NULL, "
                              "\"RecordId\" BIGINT NOT NULL, PRIMARY KEY (\"NameKey\", \"RecordId\"))"),
               QStringLiteral("CREATE INDEX \"ixSearchKeysRecord\" ON \"tblSearchKeys\" (\"RecordId\")"),
               QStringLiteral("CREATE TABLE \"tblSearchText\" (\"RecordId\" BIGINT PRIMARY KEY, \"Text\" "
                              "TEXT NOT NULL)"),
               // pg_trgm is set up by the database's owner; without it the text is scanned.
               QStringLiteral("DO $$ BEGIN "
                              "IF EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm') THEN "
                              "EXECUTE 'CREATE INDEX \"ixSearchTextTrigram\" ON \"tblSearchText\" "
                              "USING gin (\"Text\" gin_trgm_ops)'; "
                              "END IF; END $$"),
               postgresGrants(),
           };
}

QStringList dropTriggers(Engine engine)
{
    QStringList statements;
    for (const char* trigger : QueueTriggers) {
        // PostgreSQL's IF EXISTS would tell of each one it does not find: looked for first.
        statements << (engine == Engine::Postgres
                           ? QStringLiteral(
                                 "DO $$ BEGIN IF to_regclass('%2') IS NOT NULL THEN DROP TRIGGER IF EXISTS "
                                 "\"%1\" ON %2; END IF; END $$")
                                 .arg(QLatin1String(trigger), SqlDialect::quotedTable())
                           : QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(QLatin1String(trigger)));
    }
    return statements;
}

QStringList dropStatements(Engine engine)
{
    QStringList statements = dropTriggers(engine);
    if (engine == Engine::Postgres) {
        QString block = QStringLiteral("DO $$ BEGIN ");
        for (const QString& table : tableNames(engine))
            block += QStringLiteral("IF to_regclass('\"%1\"') IS NOT NULL THEN DROP TABLE \"%1\"; END IF; ")
                         .arg(table);
        return statements << block + QStringLiteral("END $$");
    }
    for (const QString& table : tableNames(engine))
        statements << QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(table);
    return statements;
}

QStringList beforeFill(Engine engine)
{
    if (engine == Engine::Sqlite)
        return {QStringLiteral("PRAGMA cache_size = -131072")}; // 128 MiB
    return {};
}

QStringList afterFill(Engine engine)
{
    if (engine == Engine::Sqlite)
        return {QStringLiteral("PRAGMA cache_size = -2000")}; // SQLite's default
    return {};
}

QStringList deleteKeysOf(Engine engine, const QString& rowKeys)
{
    if (engine == Engine::Sqlite)
        return {QStringLiteral("DELETE FROM \"tblSearchRecent\" WHERE \"RecordId\" IN (%1)").arg(rowKeys),
                QStringLiteral("DELETE FROM \"tblSearchNames\" WHERE rowid IN (%1)").arg(rowKeys),
                QStringLiteral("DELETE FROM \"tblSearchText\" WHERE rowid IN (%1)").arg(rowKeys)};
    return {QStringLiteral("DELETE FROM \"tblSearchText\" WHERE \"RecordId\" IN (%1)").arg(rowKeys),
            QStringLiteral("DELETE FROM \"tblSearchKeys\" WHERE \"RecordId\" IN (%1)").arg(rowKeys)};
}

QStringList storedKeys(Engine engine)
{
    if (engine == Engine::Sqlite)
        return {
            QStringLiteral(
                "SELECT rowid, \"NameKeys\", NULL FROM \"tblSearchNames\" WHERE rowid BETWEEN ? AND ?"),
            QStringLiteral("SELECT rowid, NULL, \"Text\" FROM \"tblSearchText\" WHERE rowid BETWEEN ? AND ?"),
            QStringLiteral("SELECT \"RecordId\", \"NameKeys\", \"Text\" FROM \"tblSearchRecent\" WHERE "
                           "\"RecordId\" BETWEEN ? AND ?")};
    return {
        QStringLiteral("SELECT \"RecordId\", string_agg(\"NameKey\", E'\\n'), NULL FROM \"tblSearchKeys\" "
                       "WHERE \"RecordId\" BETWEEN ? AND ? GROUP BY \"RecordId\""),
        QStringLiteral("SELECT \"RecordId\", NULL, \"Text\" FROM \"tblSearchText\" WHERE \"RecordId\" "
                       "BETWEEN ? AND ?")};
}

QStringList moveRecent(Engine engine)
{
    if (!keepsRecent(engine))
        return {};
    return {QStringLiteral("INSERT INTO \"tblSearchNames\" (rowid, \"NameKeys\") "
                           "SELECT \"RecordId\", \"NameKeys\" FROM \"tblSearchRecent\""),
            QStringLiteral("INSERT INTO \"tblSearchText\" (rowid, \"Text\") "
                           "SELECT \"RecordId\", \"Text\" FROM \"tblSearchRecent\""),
            QStringLiteral("DELETE FROM \"tblSearchRecent\"")};
}

QString namesInsert(Engine engine)
{
    if (engine == Engine::Sqlite)
        return QStringLiteral("INSERT INTO \"tblSearchNames\" (rowid, \"NameKeys\") VALUES ");
    return QStringLiteral("INSERT INTO \"tblSearchKeys\" (\"RecordId\", \"NameKey\") VALUES ");
}

bool namesInOneRow(Engine engine)
{
    return engine == Engine::Sqlite;
}

QString namesStarting(Engine engine, int starts)
{
    if (engine == Engine::Sqlite)
        return QStringLiteral("SELECT rowid FROM \"tblSearchNames\" WHERE \"tblSearchNames\" MATCH ?");
    QStringList ranges;
    for (int i = 0; i < starts; ++i)
        ranges << QStringLiteral("(\"NameKey\" >= ? AND \"NameKey\" < ?)");
    return QStringLiteral("SELECT DISTINCT \"RecordId\" FROM \"tblSearchKeys\" WHERE ") +
           ranges.join(QLatin1String(" OR "));
}

QVariantList namesStartingBinds(Engine engine, const QStringList& starts)
{
    QVariantList binds;
    if (engine == Engine::Sqlite) {
        // Each start as a quoted token, and * for any token that begins with it.
        QStringList tokens;
        for (const QString& start : starts)
            tokens << QLatin1Char('"') + QString(start).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                          QLatin1String("\"*");
        binds << tokens.join(QLatin1String(" OR "));
        return binds;
    }
    for (const QString& start : starts)
        binds << start << afterPrefix(start);
    return binds;
}

QString recentHolds(const QString& column)
{
    return QStringLiteral("instr(%1, ?) > 0").arg(column);
}

QString rowKeyAmongWalked(Engine engine, const QString& rowKeys)
{
    // SQLite's unary plus hides the column from its planner. PostgreSQL would
    // make the IN a join and read every match; as an operand it stays a filter.
    if (engine == Engine::Sqlite)
        return QStringLiteral("+\"RecordId\" IN (%1)").arg(rowKeys);
    return QStringLiteral("(\"RecordId\" IN (%1)) IS TRUE").arg(rowKeys);
}

QStringList afterRebuild(Engine engine)
{
    if (engine == Engine::Postgres)
        return {QStringLiteral("VACUUM ANALYZE \"tblSearchKeys\""),
                QStringLiteral("VACUUM ANALYZE \"tblSearchText\"")};
    return {QStringLiteral("PRAGMA optimize")};
}

QString textRowKey(Engine engine)
{
    return engine == Engine::Sqlite ? QStringLiteral("rowid") : QStringLiteral("\"RecordId\"");
}

QString textContains(Engine engine)
{
    // FTS5 answers GLOB from its trigrams, pg_trgm answers LIKE.
    return engine == Engine::Sqlite ? QStringLiteral("\"Text\" GLOB ?")
                                    : QStringLiteral("\"Text\" LIKE ? ESCAPE '\\'");
}

QString containsPattern(Engine engine, const QString& lowerText)
{
    if (engine == Engine::Postgres)
        return likeContaining(lowerText);
    // GLOB has no escape character: a wildcard stands for itself in brackets.
    QString escaped = QStringLiteral("*");
    for (const QChar c : lowerText) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            escaped += QLatin1Char('[') + c + QLatin1Char(']');
        else
            escaped += c;
    }
    return escaped + QLatin1Char('*');
}

} // namespace tervalo::store::searchkeys
