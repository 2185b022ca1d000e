#pragma once

#include "DatabaseLocation.h"
#include "Schema.h"
#include "TableInfo.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace tervalo::store {

// Every difference between SQLite and PostgreSQL lives behind this class:
// the rest of the store writes one SQL text for both engines.
class SqlDialect
{
  public:
    virtual ~SqlDialect() = default;

    static std::unique_ptr<SqlDialect> forEngine(DatabaseLocation::Engine engine);

    virtual DatabaseLocation::Engine engine() const = 0;
    virtual QString qtDriverName() const = 0;

    // Sets up a QSqlDatabase for the location (driver options, names); does not open it.
    virtual void configure(QSqlDatabase& db, const DatabaseLocation& location) const = 0;
    // Settings applied right after opening; also proves the database is usable.
    virtual void afterOpen(QSqlDatabase& db) const = 0;

    // DDL for an empty examination table with our row key and indexes.
    virtual QStringList createTableStatements() const = 0;

    // The examination table's columns; an empty list when there is no such table.
    virtual QList<ExistingColumn> readTableColumns(QSqlDatabase& db) const = 0;
    virtual Qt::CaseSensitivity columnNameCase() const = 0;

    // A value as bound to a statement: dates take the engine's stored form.
    virtual QVariant toDatabase(const QVariant& value) const = 0;
    // A value read from the engine, in the program's form for the column's kind.
    QVariant fromDatabase(ColumnKind kind, const QVariant& raw) const;

    // "column equals ?" where Null equals Null.
    virtual QString nullSafeEquals(const QString& quotedColumn) const = 0;
    // "column, as text, matches the LIKE pattern ?", a backslash escaping; ignores case where the engine can.
    virtual QString containsText(const QString& quotedColumn) const = 0;

    // A write transaction that other writers wait for.
    virtual void beginWrite(QSqlDatabase& db) const = 0;
    void commit(QSqlDatabase& db) const;
    void rollback(QSqlDatabase& db) const;

    static QString quoteIdentifier(const QString& name);
    static QString quotedTable();

  protected:
    virtual QDateTime dateTimeFromDatabase(const QVariant& raw) const = 0;
};

// Runs one statement; throws StoreError with the engine's text on failure.
void execOrThrow(QSqlQuery& query, const QString& context = {});
void execOrThrow(QSqlDatabase& db, const QString& sql);

} // namespace tervalo::store
