// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryDialect.h"

#include "RecordHistory.h"

namespace tervalo::store::history {

namespace {

using Engine = DatabaseLocation::Engine;

// The log table. SqlDialect::quotedTable() is the examination table, and the code below uses both,
// so the qualifier matters.
QString quotedTable()
{
    return SqlDialect::quoteIdentifier(QString::fromLatin1(TableName));
}

// Every insert into the log supplies its values by position in this order: the triggers of both
// engines, the PostgreSQL marking function and markSelected. Adding or moving a column means
// changing all of them. HistoryId is left out because the database numbers it.
const QString LogColumns = QStringLiteral(
    "\"RecordId\", \"SerialNo\", \"ChangedAt\", \"Workstation\", \"OsUser\", \"DbRole\", "
    "\"Kind\", \"Detail\", \"Changes\", \"ClientAddress\", \"Application\", \"SchemaVersion\"");

// The kinds a writer may give a record it inserts; anything else is "new".
QString insertKind(const QString& given)
{
    // The argument is an SQL expression, not a value. NULL matches no WHEN, so a writer that gave
    // no kind gets 'new', and so does one that gave 'printed'.
    return QStringLiteral(
               "CASE %1 WHEN 'imported' THEN 'imported' WHEN 'copied' THEN 'copied' ELSE 'new' END")
        .arg(given);
}

// One engine's words for the parts of a log row.
struct Words
{
    Engine engine;

    bool postgres() const { return engine == Engine::Postgres; }

    QString clock() const
    {
        // Both engines give UTC without a zone mark, and timeFromDatabase relies on that. On
        // SQLite the result is text with milliseconds.
        return postgres() ? QStringLiteral("(statement_timestamp() AT TIME ZONE 'UTC')")
                          : QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now')");
    }
    QString distinct() const
    {
        // A comparison that treats NULL as a value. With <> a change from or to NULL would itself
        // yield NULL, and the change would be missing from the log.
        return postgres() ? QStringLiteral("IS DISTINCT FROM") : QStringLiteral("IS NOT");
    }
    QString object(const QString& members) const
    {
        // PostgreSQL's result is cast to text because changes() joins the objects as strings.
        return postgres() ? QStringLiteral("json_build_object(%1)::text").arg(members)
                          : QStringLiteral("json_object(%1)").arg(members);
    }
    QString bytes(const QString& value) const
    {
        // A missing photo and an empty one both count as 0 bytes, which photoChange uses to tell
        // added from removed. On a SQLite blob length() counts bytes.
        return QStringLiteral("coalesce(%1(%2), 0)")
            .arg(postgres() ? QLatin1String("octet_length") : QLatin1String("length"), value);
    }
    // A stored value as the log writes it: dates "yyyy-MM-dd" (with the time
    // when not midnight), numbers as numbers, empty text as no value.
    QString logged(const ColumnSpec& column, const QString& value) const
    {
        // The bare word NULL stands for a row that does not exist. It is passed on as it is,
        // because to_char with an untyped NULL gives PostgreSQL no way to choose among its
        // overloads.
        if (value == QLatin1String("NULL"))
            return value;
        switch (column.kind) {
        case ColumnKind::Integer:
            // SQLite may hold text in an integer column. Real integers stay JSON numbers, anything
            // else is logged as text, and an empty string becomes NULL.
            return postgres() ? value
                              : QStringLiteral("CASE typeof(%1) WHEN 'integer' THEN %1 "
                                               "ELSE NULLIF(CAST(%1 AS TEXT), '') END")
                                    .arg(value);
        case ColumnKind::DateTime:
            // On SQLite the text from position 11 on is the time part. "yyyy-MM-ddT00:00:00" is
            // logged as its first ten characters, while "yyyy-MM-ddT08:30:00.000" is cut to 19
            // characters and its T replaced, giving "yyyy-MM-dd 08:30:00". PostgreSQL writes the
            // same two forms.
            return postgres() ? QStringLiteral("CASE WHEN %1::time = '00:00' THEN to_char(%1, 'YYYY-MM-DD') "
                                               "ELSE to_char(%1, 'YYYY-MM-DD HH24:MI:SS') END")
                                    .arg(value)
                              : QStringLiteral("NULLIF(CASE WHEN substr(%1, 11) IN ('', ' 00:00:00', "
                                               "'T00:00:00', ' 00:00:00.000', 'T00:00:00.000') "
                                               "THEN substr(%1, 1, 10) ELSE replace(substr(%1, 1, 19), 'T', "
                                               "' ') END, '')")
                                    .arg(value);
        case ColumnKind::Text:
        case ColumnKind::Memo:
        case ColumnKind::Blob:
            break;
        }
        // Numbers stored in a text column are compared and logged as text too. Blob columns do not
        // come this way, since changes() sends them to photoChange.
        return QStringLiteral("NULLIF(CAST(%1 AS TEXT), '')").arg(value);
    }
    // The photo's digest; on SQLite only the writer's note knows it.
    QString digest(const QString& value, const char* noted) const
    {
        // PostgreSQL computes the digest inside the trigger from the stored bytes, whatever
        // program wrote them.
        if (postgres())
            return QStringLiteral("encode(sha256(%1), 'hex')").arg(value);
        // Here w is the alias of tblWriteContext in the log insert, so this expression works only
        // inside that query. With no note from the writer the digest is NULL.
        return value == QLatin1String("NULL") ? value : QStringLiteral("w.\"%1\"").arg(QLatin1String(noted));
    }
};

QString columnOf(const QString& row, const ColumnSpec& column)
{
    // The exact word NULL is a signal as well as SQL: logged() and digest() compare against it.
    return row.isEmpty()
               ? QStringLiteral("NULL")
               : row + QLatin1Char('.') + SqlDialect::quoteIdentifier(QString::fromUtf8(column.name));
}

// {"column", "photo", "oldSize", "oldSha256", "newSize", "newSha256"}, or NULL when unchanged.
QString photoChange(const Words& w, const ColumnSpec& column, const QString& oldRow, const QString& newRow)
{
    const QString before = columnOf(oldRow, column), after = columnOf(newRow, column);
    const QString oldSize = w.bytes(before), newSize = w.bytes(after);
    // The sizes choose the word: 0 to 120 bytes is 'added', 120 to 0 is 'removed', and 120 to 150
    // is 'replaced'. A size of 0 is written as null, and a side without bytes gets no digest.
    const QString members =
        QStringLiteral("'column', '%1', 'photo', CASE WHEN %2 = 0 THEN 'added' WHEN %3 = 0 THEN 'removed' "
                       "ELSE 'replaced' END, 'oldSize', NULLIF(%2, 0), 'oldSha256', CASE WHEN %2 > 0 THEN %4 "
                       "END, 'newSize', NULLIF(%3, 0), 'newSha256', CASE WHEN %3 > 0 THEN %5 END")
            .arg(QString::fromUtf8(column.name), oldSize, newSize, w.digest(before, "OldPicSha256"),
                 w.digest(after, "NewPicSha256"));
    // The first test makes NULL against an empty blob count as unchanged, although the two are
    // distinct to the database. When both photos hold the same bytes no branch applies, and the
    // result is NULL as well.
    return QStringLiteral("CASE WHEN %1 = 0 AND %2 = 0 THEN NULL WHEN %3 %4 %5 THEN %6 END")
        .arg(oldSize, newSize, before, w.distinct(), after, w.object(members));
}

// {"column", "old", "new"}, or NULL when the logged values are the same.
QString valueChange(const Words& w, const ColumnSpec& column, const QString& oldRow, const QString& newRow)
{
    // The logged forms are compared, not the stored ones. NULL turned into an empty string, or a
    // SQLite date rewritten with a midnight time, is therefore no change.
    const QString before = w.logged(column, columnOf(oldRow, column));
    const QString after = w.logged(column, columnOf(newRow, column));
    return QStringLiteral("CASE WHEN %1 %2 %3 THEN %4 END")
        .arg(before, w.distinct(), after,
             w.object(QStringLiteral("'column', '%1', 'old', %2, 'new', %3")
                          .arg(QString::fromUtf8(column.name), before, after)));
}

// The JSON array of every changed column between two rows (an empty row
// name: no row), in the examination record's order; "[]" when none changed.
QString changes(const Words& w, const QString& oldRow, const QString& newRow)
{
    QStringList parts;
    for (const ColumnSpec& column : schema::Columns) {
        const QString change = column.kind == ColumnKind::Blob ? photoChange(w, column, oldRow, newRow)
                                                               : valueChange(w, column, oldRow, newRow);
        // NULL joined to a string gives NULL, so an unchanged column must become an empty string
        // or it would wipe out the whole array.
        parts << QStringLiteral("coalesce(%1 || ',', '')").arg(change);
    }
    // Each changed column leaves its object and a comma. With the first and third of three columns
    // changed, the pieces are {..}, then nothing, then {..}, and rtrim takes off the last comma to
    // give [{..},{..}]. An object ends in a brace, so rtrim cannot cut into one.
    return QStringLiteral("'[' || rtrim(%1, ',') || ']'").arg(parts.join(QLatin1String(" || ")));
}

// Placed between single quotes in both engines' SQL, and used as a RAISE format on PostgreSQL. An
// apostrophe or a percent sign in it would break the statement.
const QString RowKeyKept = QStringLiteral("体检记录的 RecordId 不能更改");

struct LogRow
{
    QString kind;   // an SQL expression
    QString oldRow; // names of the rows, empty for none
    QString newRow;

    // An update that changed no value leaves no row; an insert or a delete always does.
    QString onlyChanges() const
    {
        // "Changes" is the alias given inside the inner SELECT, which is why both log inserts wrap
        // their query in SELECT * FROM: WHERE cannot test a computed column by its alias at the
        // level where it is made.
        return oldRow.isEmpty() || newRow.isEmpty() ? QString()
                                                    : QStringLiteral(" WHERE \"Changes\" <> '[]'");
    }
};

// ---------------------------------------------------------------- SQLite

QString sqliteInsertLogRow(const LogRow& row, int version)
{
    const Words w{Engine::Sqlite};
    // An insert or update is logged under the new row's key and serial number; a delete has just
    // the old row.
    const QString record = row.newRow.isEmpty() ? row.oldRow : row.newRow;
    // Joining to (SELECT 1) from the left gives one row even when tblWriteContext is empty. A
    // change made by another program is thus logged too, with no workstation or user and with
    // '其他程序' as the application. DbRole and ClientAddress are NULL because SQLite has neither. The
    // arg calls run one after another, so text filled in by the first must not contain a percent
    // sign followed by a digit; the clock's %Y and the like are no placeholders.
    return QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM (SELECT %3.\"RecordId\", %3.\"SerialNo\", %4, "
                          "w.\"Workstation\", w.\"OsUser\", NULL, %5, w.\"Detail\", %6 AS \"Changes\", NULL, "
                          "coalesce(w.\"Application\", '其他程序'), %7 FROM (SELECT 1) LEFT JOIN "
                          "\"tblWriteContext\" AS w ON w.\"Id\" = 1)%8")
        .arg(quotedTable(), LogColumns, record, w.clock(), row.kind, changes(w, row.oldRow, row.newRow))
        .arg(version)
        .arg(row.onlyChanges());
}

QStringList sqliteTriggers(int version)
{
    const QString t = SqlDialect::quotedTable();
    const QString log = quotedTable();
    // SQLite triggers fire once per row, so every record touched gets its own log row.
    // tblWriteContext may hold only the row with Id 1; with more rows the join could log a change
    // more than once. It is made only if missing because dropTriggers leaves it in place. The
    // version is written into the trigger text, so a new layout version takes effect only when the
    // triggers are made again.
    return {
        // Who writes, for one transaction of ours: never seen committed.
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"tblWriteContext\" (\"Id\" INTEGER PRIMARY KEY CHECK "
                       "(\"Id\" = 1), \"Workstation\" TEXT, \"OsUser\" TEXT, \"Application\" TEXT, \"Kind\" "
                       "TEXT, \"Detail\" TEXT, \"OldPicSha256\" TEXT, \"NewPicSha256\" TEXT)"),
        QStringLiteral("CREATE TRIGGER \"trTervaloLogInsert\" AFTER INSERT ON %1 BEGIN %2; END")
            .arg(t, sqliteInsertLogRow({insertKind(QStringLiteral("w.\"Kind\"")), {}, QStringLiteral("NEW")},
                                       version)),
        QStringLiteral("CREATE TRIGGER \"trTervaloLogUpdate\" AFTER UPDATE ON %1 BEGIN %2; END")
            .arg(t,
                 sqliteInsertLogRow(
                     {QStringLiteral("'changed'"), QStringLiteral("OLD"), QStringLiteral("NEW")}, version)),
        QStringLiteral("CREATE TRIGGER \"trTervaloLogDelete\" AFTER DELETE ON %1 BEGIN %2; END")
            .arg(t, sqliteInsertLogRow({QStringLiteral("'deleted'"), QStringLiteral("OLD"), {}}, version)),
        // A record keeps its row key: its log is found by it.
        QStringLiteral("CREATE TRIGGER \"trTervaloKeepRowKey\" BEFORE UPDATE OF \"RecordId\" ON %1 WHEN "
                       "OLD.\"RecordId\" IS NOT NEW.\"RecordId\" BEGIN SELECT RAISE(ABORT, '%2'); END")
            .arg(t, RowKeyKept),
        // Rows are only added, and only by writers that know this layout.
        QStringLiteral(
            "CREATE TRIGGER \"trTervaloHistoryWriter\" BEFORE INSERT ON %1 WHEN "
            "NEW.\"SchemaVersion\" IS NULL BEGIN SELECT RAISE(ABORT, '此数据库的修改记录由数据库自动"
            "填写，本程序版本过旧，不能写入；请使用新版本的 Tervalo'); END")
            .arg(log),
        QStringLiteral("CREATE TRIGGER \"trTervaloHistoryKept\" BEFORE UPDATE ON %1 BEGIN SELECT "
                       "RAISE(ABORT, '修改记录只能添加，不能更改或删除'); END")
            .arg(log),
        QStringLiteral("CREATE TRIGGER \"trTervaloHistoryKeptRows\" BEFORE DELETE ON %1 BEGIN SELECT "
                       "RAISE(ABORT, '修改记录只能添加，不能更改或删除'); END")
            .arg(log),
    };
}

// ---------------------------------------------------------------- PostgreSQL

QString who(const char* setting)
{
    // With true, a setting that was never given reads as NULL and raises no error. One that was
    // set for a transaction or cleared may read as an empty string afterwards, and NULLIF treats
    // that as missing too.
    return QStringLiteral("NULLIF(current_setting('tervalo.%1', true), '')").arg(QLatin1String(setting));
}

// The body is enclosed in $fn$ and so must not contain that mark. The fixed search path lets the
// bodies use table names without a schema. pg_temp is listed last because PostgreSQL otherwise
// searches it first, and a caller's temporary table could stand in for the log. CREATE OR REPLACE
// lets a function that dropTriggers left behind be defined anew.
QString postgresFunction(const QString& name, const QString& arguments, const QString& returns,
                         const QString& schema, const QString& body)
{
    // Runs as the log's owner, with a search path no caller can change.
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION \"%1\"(%2) RETURNS %3 LANGUAGE plpgsql SECURITY DEFINER "
               "SET search_path = %4, pg_temp AS $fn$ %5 $fn$")
        .arg(name, arguments, returns, SqlDialect::quoteIdentifier(schema), body);
}

QString postgresLogBody(const LogRow& row, const QString& from, int version)
{
    const Words w{Engine::Postgres};
    const QString record = row.newRow.isEmpty() ? row.oldRow : row.newRow;
    // One INSERT logs all rows of the statement, read from the transition tables named in from.
    // session_user is used because current_user would be the function's owner here. The first arg
    // call fills %1 to %9, the next %10, and the last %11 and %12, so the order of the calls
    // matters. The return value of an AFTER statement trigger is ignored, hence NULL.
    return QStringLiteral("BEGIN INSERT INTO %1 (%2) SELECT * FROM (SELECT %3.\"RecordId\", %3.\"SerialNo\", "
                          "%4, %5, %6, session_user, %7, %8, %9 AS \"Changes\", host(inet_client_addr()), "
                          "current_setting('application_name'), %10 FROM %11) AS \"logged\"%12; RETURN NULL; "
                          "END")
        .arg(quotedTable(), LogColumns, record, w.clock(), who("workstation"), who("os_user"), row.kind,
             who("detail"), changes(w, row.oldRow, row.newRow))
        .arg(version)
        .arg(from, row.onlyChanges());
}

QStringList postgresTriggers(const QString& schema, int version)
{
    const QString t = SqlDialect::quotedTable();
    const QString log = quotedTable();
    // The names must match the REFERENCING clauses, and the aliases o and n must match the row
    // names passed to postgresLogBody. An update pairs old and new rows by RecordId. This works
    // because trTervaloKeepRowKey refuses a changed key; without it such a row would find no
    // partner and go unlogged.
    const QString oldRows = QStringLiteral("\"tervalo_old\" AS o"),
                  newRows = QStringLiteral("\"tervalo_new\" AS n");
    const QString trigger = QStringLiteral("trigger");
    // Each function stands before the trigger that uses it, since CREATE TRIGGER needs the
    // function to exist. tervalo_mark_records has no trigger: markRecords and markSelected call
    // it, and it returns the number of rows written. It skips keys without a record. The closing
    // DO block takes the write rights from roles that were granted them by name, which the REVOKE
    // for PUBLIC does not reach; grantee 0 stands for PUBLIC, and the table's owner is left out.
    return {
        postgresFunction(
            QStringLiteral("tervalo_log_insert"), {}, trigger, schema,
            postgresLogBody({insertKind(who("kind")), {}, QStringLiteral("n")}, newRows, version)),
        postgresFunction(
            QStringLiteral("tervalo_log_update"), {}, trigger, schema,
            postgresLogBody({QStringLiteral("'changed'"), QStringLiteral("o"), QStringLiteral("n")},
                            oldRows + QStringLiteral(" JOIN ") + newRows +
                                QStringLiteral(" ON n.\"RecordId\" = o.\"RecordId\""),
                            version)),
        postgresFunction(
            QStringLiteral("tervalo_log_delete"), {}, trigger, schema,
            postgresLogBody({QStringLiteral("'deleted'"), QStringLiteral("o"), {}}, oldRows, version)),
        QStringLiteral("CREATE TRIGGER \"trTervaloLogInsert\" AFTER INSERT ON %1 REFERENCING NEW TABLE AS "
                       "\"tervalo_new\" FOR EACH STATEMENT EXECUTE FUNCTION \"tervalo_log_insert\"()")
            .arg(t),
        QStringLiteral("CREATE TRIGGER \"trTervaloLogUpdate\" AFTER UPDATE ON %1 REFERENCING OLD TABLE AS "
                       "\"tervalo_old\" NEW TABLE AS \"tervalo_new\" FOR EACH STATEMENT EXECUTE FUNCTION "
                       "\"tervalo_log_update\"()")
            .arg(t),
        QStringLiteral("CREATE TRIGGER \"trTervaloLogDelete\" AFTER DELETE ON %1 REFERENCING OLD TABLE AS "
                       "\"tervalo_old\" FOR EACH STATEMENT EXECUTE FUNCTION \"tervalo_log_delete\"()")
            .arg(t),
        // Prints and exports of records that exist, stamped by the server.
        postgresFunction(
            QStringLiteral("tervalo_mark_records"),
            QStringLiteral("mark_workstation text, mark_os_user text, mark_application text, mark_kind text, "
                           "mark_detail text, record_ids bigint[]"),
            QStringLiteral("integer"), schema,
            QStringLiteral(
                "DECLARE marked integer; BEGIN IF mark_kind IS NULL OR mark_kind NOT IN ('printed', "
                "'exported') THEN RAISE EXCEPTION '修改记录只能由本函数标记打印或导出'; END IF; "
                "INSERT INTO %1 (%2) SELECT t.\"RecordId\", t.\"SerialNo\", %3, NULLIF(mark_workstation, "
                "''), NULLIF(mark_os_user, ''), session_user, mark_kind, NULLIF(mark_detail, ''), NULL, "
                "host(inet_client_addr()), coalesce(NULLIF(mark_application, ''), "
                "current_setting('application_name')), %4 FROM %5 AS t WHERE t.\"RecordId\" = ANY "
                "(record_ids); GET DIAGNOSTICS marked = ROW_COUNT; RETURN marked; END")
                .arg(log, LogColumns, Words{Engine::Postgres}.clock())
                .arg(version)
                .arg(t)),
        // A record keeps its row key: its log is found by it.
        postgresFunction(QStringLiteral("tervalo_keep_row_key"), {}, trigger, schema,
                         QStringLiteral("BEGIN RAISE EXCEPTION '%1'; END").arg(RowKeyKept)),
        QStringLiteral(
            "CREATE TRIGGER \"trTervaloKeepRowKey\" BEFORE UPDATE OF \"RecordId\" ON %1 FOR EACH ROW "
            "WHEN (OLD.\"RecordId\" IS DISTINCT FROM NEW.\"RecordId\") EXECUTE FUNCTION "
            "\"tervalo_keep_row_key\"()")
            .arg(t),
        // Rows are only added, and only by writers that know this layout.
        postgresFunction(
            QStringLiteral("tervalo_history_kept"), {}, trigger, schema,
            QStringLiteral("BEGIN IF TG_OP = 'INSERT' AND NEW.\"SchemaVersion\" IS NOT NULL THEN "
                           "RETURN NEW; END IF; IF TG_OP = 'INSERT' THEN RAISE EXCEPTION "
                           "'此数据库的修改记录由数据库自动填写，本程序版本过旧，不能写入；请使用新版本的 "
                           "Tervalo'; END IF; RAISE EXCEPTION '修改记录只能添加，不能更改或删除'; END")),
        QStringLiteral(
            "CREATE TRIGGER \"trTervaloHistoryKept\" BEFORE INSERT OR UPDATE OR DELETE ON %1 FOR EACH "
            "ROW EXECUTE FUNCTION \"tervalo_history_kept\"()")
            .arg(log),
        // Only the functions above write the log, as its owner: no other role may.
        QStringLiteral("REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON %1 FROM PUBLIC").arg(log),
        QStringLiteral("DO $$ DECLARE g oid; BEGIN FOR g IN SELECT DISTINCT a.grantee FROM pg_class c, "
                       "aclexplode(c.relacl) a WHERE c.oid = to_regclass('%1') AND a.grantee NOT IN (0, "
                       "c.relowner) AND a.privilege_type IN ('INSERT', 'UPDATE', 'DELETE', 'TRUNCATE') LOOP "
                       "EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON %I FROM %I', '%2', "
                       "pg_get_userbyid(g)); END LOOP; END $$")
            .arg(log, QLatin1String(TableName)),
    };
}

} // namespace

QStringList HistoryDialect::createTable() const
{
    const bool postgres = m_engine == Engine::Postgres;
    // AUTOINCREMENT keeps SQLite from using the number of a removed row again, so a higher
    // HistoryId is a later entry. BY DEFAULT lets an insert on PostgreSQL supply its own number.
    const QString key = postgres ? QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                 : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString stamp =
        postgres ? QStringLiteral("TIMESTAMP(3) WITHOUT TIME ZONE") : QStringLiteral("DATETIME");
    // RecordId has no foreign key to the examination table, so a record's log can outlive the
    // record. SchemaVersion may be NULL here; the triggers are what refuse new rows without it.
    return {
        QStringLiteral("CREATE TABLE %1 (\n"
                       "  \"HistoryId\" %2,\n"
                       "  \"RecordId\" BIGINT NOT NULL,\n"
                       "  \"SerialNo\" VARCHAR(50),\n"
                       "  \"ChangedAt\" %3 NOT NULL,\n"
                       "  \"Workstation\" VARCHAR(255),\n"
                       "  \"OsUser\" VARCHAR(255),\n"
                       "  \"DbRole\" VARCHAR(255),\n"
                       "  \"Kind\" VARCHAR(16) NOT NULL,\n"
                       "  \"Detail\" TEXT,\n"
                       "  \"Changes\" TEXT,\n"
                       "  \"ClientAddress\" VARCHAR(255),\n"
                       "  \"Application\" VARCHAR(255),\n"
                       "  \"SchemaVersion\" INTEGER\n"
                       ")")
            .arg(quotedTable(), key, stamp),
        // A record's log, newest first, straight from the index.
        QStringLiteral("CREATE INDEX \"ixTervaloHistoryRecord\" ON %1 (\"RecordId\", \"HistoryId\")")
            .arg(quotedTable()),
    };
}

QStringList HistoryDialect::widenTable() const
{
    QStringList statements;
    // createTable makes these columns already, so this is for a log table that lacks them; on a
    // new table the statements would fail. The columns allow NULL, and rows already stored read as
    // NULL in them.
    for (const char* column : {"ClientAddress", "Application"})
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN \"%2\" VARCHAR(255)")
                          .arg(quotedTable(), QLatin1String(column));
    statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN \"SchemaVersion\" INTEGER").arg(quotedTable());
    // The record's serial number in full (SQLite does not hold text to a width).
    if (m_engine == Engine::Postgres)
        statements
            << QStringLiteral("ALTER TABLE %1 ALTER COLUMN \"SerialNo\" TYPE VARCHAR(50)").arg(quotedTable());
    return statements;
}

QStringList HistoryDialect::createTriggers(const QString& schema, int layoutVersion) const
{
    // The schema serves only the search path of the PostgreSQL functions; SQLite has no use for
    // it.
    return m_engine == Engine::Postgres ? postgresTriggers(schema, layoutVersion)
                                        : sqliteTriggers(layoutVersion);
}

// To be run before createTriggers on a database that has the triggers, because their CREATE
// TRIGGER statements fail when the name is taken. The PostgreSQL functions and SQLite's
// tblWriteContext are left; createTriggers copes with both.
QStringList HistoryDialect::dropTriggers() const
{
    const QString t = SqlDialect::quotedTable(), log = quotedTable();
    QStringList statements;
    // A PostgreSQL trigger belongs to its table and must be dropped with the table named. In
    // SQLite the trigger's name is enough.
    for (const char* trigger :
         {"trTervaloLogInsert", "trTervaloLogUpdate", "trTervaloLogDelete", "trTervaloKeepRowKey"})
        statements
            << (m_engine == Engine::Postgres
                    ? QStringLiteral("DROP TRIGGER IF EXISTS \"%1\" ON %2").arg(QLatin1String(trigger), t)
                    : QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(QLatin1String(trigger)));
    // One PostgreSQL trigger guards the log against three operations. A SQLite trigger handles a
    // single kind of event, so there are three to drop below.
    if (m_engine == Engine::Postgres)
        return statements << QStringLiteral("DROP TRIGGER IF EXISTS \"trTervaloHistoryKept\" ON %1").arg(log);
    for (const char* trigger : {"trTervaloHistoryWriter", "trTervaloHistoryKept", "trTervaloHistoryKeptRows"})
        statements << QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(QLatin1String(trigger));
    return statements;
}

QString HistoryDialect::announceWriter() const
{
    // The last argument false makes the settings last for the session, so running this once per
    // connection is enough. The values bound are the workstation, then the system user. SQLite has
    // no such settings and gets the same facts from noteWriter for each write.
    if (m_engine == Engine::Postgres)
        return QStringLiteral("SELECT set_config('tervalo.workstation', ?, false), "
                              "set_config('tervalo.os_user', ?, false)");
    return {};
}

QString HistoryDialect::noteWriter(bool kindOrDetail) const
{
    // With true the settings end with the transaction, so this must run inside the one that writes
    // the records; outside a transaction they would be gone at once. An empty statement means
    // there is nothing to run.
    if (m_engine == Engine::Postgres)
        return kindOrDetail ? QStringLiteral("SELECT set_config('tervalo.kind', ?, true), "
                                             "set_config('tervalo.detail', ?, true)")
                            : QString();
    // SQLite needs the note whatever the flag says, since the triggers learn the workstation, user
    // and photo digests from it alone. Replacing the row with Id 1 overwrites an earlier note, and
    // empty strings are stored as NULL.
    return QStringLiteral(
        "INSERT OR REPLACE INTO \"tblWriteContext\" (\"Id\", \"Workstation\", \"OsUser\", "
        "\"Application\", \"Kind\", \"Detail\", \"OldPicSha256\", \"NewPicSha256\") "
        "VALUES (1, NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), "
        "NULLIF(?, ''), NULLIF(?, ''))");
}

// The full list has the seven values of the SQLite note in its order: workstation, user,
// application, kind, detail, old digest and new digest. mid(3, 2) picks kind and detail, matching
// the two placeholders noteWriter has for PostgreSQL.
QVariantList HistoryDialect::noteValues(const QVariantList& all) const
{
    // PostgreSQL: kind and detail; the session said the rest, the server digests.
    return m_engine == Engine::Postgres ? all.mid(3, 2) : all;
}

// For use after the records are written and before the commit. On SQLite the note would otherwise
// be committed and ascribe later changes by other programs to this writer. On PostgreSQL it keeps
// the kind and detail from reaching a later write in the same transaction.
QString HistoryDialect::clearWriter(bool kindOrDetail) const
{
    if (m_engine == Engine::Postgres)
        return kindOrDetail ? QStringLiteral("SELECT set_config('tervalo.kind', '', true), "
                                             "set_config('tervalo.detail', '', true)")
                            : QString();
    return QStringLiteral("DELETE FROM \"tblWriteContext\"");
}

// The five values describing the mark are bound first, in the order workstation, user,
// application, kind, detail, and then one value per key. Three keys give "?, ?, ?". With no keys
// the cast to bigint[] still gives PostgreSQL's empty array a type.
QString HistoryDialect::markRecords(int keys) const
{
    QStringList marks;
    for (int i = 0; i < keys; ++i)
        marks << QStringLiteral("?");
    if (m_engine == Engine::Postgres)
        return QStringLiteral("SELECT \"tervalo_mark_records\"(?, ?, ?, ?, ?, ARRAY[%1]::bigint[])")
            .arg(marks.join(QLatin1String(", ")));
    return markSelected(marks.join(QLatin1String(", ")));
}

// rowKeys is SQL text, not data. For PostgreSQL it must be a subquery because it goes inside
// ARRAY(...), which is why markRecords builds its own array there; SQLite takes a list or a
// subquery. Placeholders inside it are bound after the first five.
QString HistoryDialect::markSelected(const QString& rowKeys) const
{
    if (m_engine == Engine::Postgres)
        return QStringLiteral("SELECT \"tervalo_mark_records\"(?, ?, ?, ?, ?, ARRAY(%1))").arg(rowKeys);
    // The kind is not checked here as the PostgreSQL function does. A key without a record adds no
    // row, and a repeated key adds one. LogLayoutVersion fills SchemaVersion, without which
    // trTervaloHistoryWriter would refuse the insert. Being an INSERT it returns no count as a
    // result row, unlike the PostgreSQL call.
    return QStringLiteral(
               "INSERT INTO %1 (%2) SELECT t.\"RecordId\", t.\"SerialNo\", %3, NULLIF(w.a, ''), "
               "NULLIF(w.b, ''), NULL, w.d, NULLIF(w.e, ''), NULL, NULL, w.c, %4 FROM (SELECT ? AS a, "
               "? AS b, ? AS c, ? AS d, ? AS e) AS w, %5 AS t WHERE t.\"RecordId\" IN (%6)")
        .arg(quotedTable(), LogColumns, Words{m_engine}.clock())
        .arg(LogLayoutVersion)
        .arg(SqlDialect::quotedTable(), rowKeys);
}

QString HistoryDialect::timeParameter() const
{
    // The cast gives the parameter a definite type on PostgreSQL. SQLite compares the stored times
    // as text, so the bound value should have the clock's form, "yyyy-MM-dd HH:mm:ss.zzz".
    return m_engine == Engine::Postgres ? QStringLiteral("CAST(? AS TIMESTAMP(3))") : QStringLiteral("?");
}

QString HistoryDialect::timeAsText(const QString& column) const
{
    // Yields the form SQLite stores already, so both engines hand back text that sorts by time.
    return m_engine == Engine::Postgres
               ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS.MS')").arg(column)
               : column;
}

// Gives two columns: whether the current role may insert into the table whose name is bound, and
// that role's name. The cast settles which overload of has_table_privilege is meant. Empty for
// SQLite, which has no roles.
QString HistoryDialect::ownWriteQuery() const
{
    if (m_engine != Engine::Postgres)
        return {};
    return QStringLiteral("SELECT has_table_privilege(CAST(? AS text), 'INSERT'), current_user");
}

QDateTime HistoryDialect::timeFromDatabase(const QVariant& raw) const
{
    QDateTime local;
    if (raw.typeId() == QMetaType::QDateTime) {
        local = raw.toDateTime();
    } else {
        // Accepts a T or a space between date and time. 23 characters reach to the milliseconds
        // and 19 to the seconds, so a value without a fraction is read by the second try.
        const QString text = raw.toString().trimmed().replace(QLatin1Char('T'), QLatin1Char(' '));
        local = QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!local.isValid())
            local = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // NULL, empty or unreadable values give an invalid QDateTime, which the caller has to expect.
    if (!local.isValid())
        return {};
    // The stored time is UTC but carries no zone, so its date and time are taken as they stand and
    // labelled UTC: 08:30 stays 08:30. Converting with toUTC() would shift it by the workstation's
    // offset.
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

} // namespace tervalo::store::history
