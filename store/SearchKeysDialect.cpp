#include "SearchKeysDialect.h"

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

QStringList tablesOf(Engine engine)
{
    // SQLite's name keys were once a plain table too: one of those goes with the rest.
    if (engine == Engine::Sqlite)
        return {QStringLiteral("tblSearchKeys"), QStringLiteral("tblSearchNames"),
                QStringLiteral("tblSearchText"), QStringLiteral("tblSearchRecent")};
    return {QStringLiteral("tblSearchKeys"), QStringLiteral("tblSearchText")};
}

} // namespace

QString completeWith(Engine engine)
{
    return engine == Engine::Sqlite ? QStringLiteral("tblSearchRecent") : QStringLiteral("tblSearchKeys");
}

bool keepsRecent(Engine engine)
{
    return engine == Engine::Sqlite;
}

QStringList createStatements(Engine engine)
{
    // Whatever an older layout left is made anew.
    QStringList statements = dropStatements(engine);
    if (engine == Engine::Sqlite)
        return statements +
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
    return statements +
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
           };
}

QStringList dropStatements(Engine engine)
{
    QStringList statements;
    if (engine == Engine::Postgres) {
        // Looked for first: PostgreSQL's IF EXISTS would tell of each table it does not find.
        QString block = QStringLiteral("DO $$ BEGIN ");
        for (const QString& table : tablesOf(engine))
            block += QStringLiteral("IF to_regclass('\"%1\"') IS NOT NULL THEN DROP TABLE \"%1\"; END IF; ")
                         .arg(table);
        return {block + QStringLiteral("END $$")};
    }
    for (const QString& table : tablesOf(engine))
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

QStringList deleteIndexed(Engine engine)
{
    if (engine == Engine::Sqlite)
        return {QStringLiteral("DELETE FROM \"tblSearchNames\" WHERE rowid = ?"),
                QStringLiteral("DELETE FROM \"tblSearchText\" WHERE rowid = ?")};
    return {QStringLiteral("WITH \"text\" AS (DELETE FROM \"tblSearchText\" WHERE \"RecordId\" = ?) "
                           "DELETE FROM \"tblSearchKeys\" WHERE \"RecordId\" = ?")};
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
               "WITH \"text\" AS (%1) INSERT INTO \"tblSearchKeys\" (\"RecordId\", \"NameKey\") VALUES %2")
        .arg(text, tuples.join(QLatin1String(", ")));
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
