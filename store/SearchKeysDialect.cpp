#include "SearchKeysDialect.h"

namespace tervalo::store::searchkeys {

using Engine = DatabaseLocation::Engine;

QStringList createStatements(Engine engine)
{
    if (engine == Engine::Sqlite)
        return {
            QStringLiteral("CREATE TABLE \"tblSearchKeys\" (\"NameKey\" TEXT NOT NULL, "
                           "\"RecordId\" INTEGER NOT NULL, PRIMARY KEY (\"NameKey\", \"RecordId\")) "
                           "WITHOUT ROWID"),
            QStringLiteral("CREATE INDEX \"ixSearchKeysRecord\" ON \"tblSearchKeys\" (\"RecordId\")"),
            // The text is stored in lower case: a case-sensitive index then serves GLOB.
            QStringLiteral("CREATE VIRTUAL TABLE \"tblSearchText\" USING fts5(\"Text\", "
                           "tokenize = 'trigram case_sensitive 1')"),
        };
    return {
        QStringLiteral("CREATE TABLE \"tblSearchKeys\" (\"NameKey\" TEXT COLLATE \"C\" NOT NULL, "
                       "\"RecordId\" BIGINT NOT NULL, PRIMARY KEY (\"NameKey\", \"RecordId\"))"),
        QStringLiteral("CREATE INDEX \"ixSearchKeysRecord\" ON \"tblSearchKeys\" (\"RecordId\")"),
        QStringLiteral(
            "CREATE TABLE \"tblSearchText\" (\"RecordId\" BIGINT PRIMARY KEY, \"Text\" TEXT NOT NULL)"),
        // pg_trgm is set up by the database's owner; without it the text is scanned.
        QStringLiteral("DO $$ BEGIN "
                       "IF EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm') THEN "
                       "EXECUTE 'CREATE INDEX \"ixSearchTextTrigram\" ON \"tblSearchText\" "
                       "USING gin (\"Text\" gin_trgm_ops)'; "
                       "END IF; END $$"),
    };
}

QStringList dropStatements(Engine)
{
    return {QStringLiteral("DROP TABLE IF EXISTS \"tblSearchKeys\""),
            QStringLiteral("DROP TABLE IF EXISTS \"tblSearchText\"")};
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

// A save waits for every statement sent: PostgreSQL takes both tables in one.
QString insertOneRecord(Engine engine, int nameKeys)
{
    if (engine != Engine::Postgres)
        return {};
    const QString text =
        QStringLiteral("INSERT INTO \"tblSearchText\" (\"RecordId\", \"Text\") VALUES (?, ?)");
    if (nameKeys == 0)
        return text;
    QStringList tuples;
    for (int i = 0; i < nameKeys; ++i)
        tuples << QStringLiteral("(?, ?)");
    return QStringLiteral(
               "WITH \"text\" AS (%1) INSERT INTO \"tblSearchKeys\" (\"NameKey\", \"RecordId\") VALUES %2")
        .arg(text, tuples.join(QLatin1String(", ")));
}

QString deleteOneRecord(Engine engine)
{
    if (engine != Engine::Postgres)
        return {};
    return QStringLiteral("WITH \"text\" AS (DELETE FROM \"tblSearchText\" WHERE \"RecordId\" = ?) "
                          "DELETE FROM \"tblSearchKeys\" WHERE \"RecordId\" = ?");
}

QString rowKeyNotLookedUp(Engine engine)
{
    // SQLite's unary plus hides the column from its planner; PostgreSQL plans by its statistics.
    return engine == Engine::Sqlite ? QStringLiteral("+\"RecordId\"") : QStringLiteral("\"RecordId\"");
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
    QString escaped;
    for (const QChar c : lowerText) {
        if (engine == Engine::Sqlite) {
            if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
                escaped += QLatin1Char('[') + c + QLatin1Char(']');
            else
                escaped += c;
        } else {
            if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
    }
    const QChar any = engine == Engine::Sqlite ? QLatin1Char('*') : QLatin1Char('%');
    return any + escaped + any;
}

} // namespace tervalo::store::searchkeys
