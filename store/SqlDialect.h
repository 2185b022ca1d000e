// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatabaseLocation.h"
#include "Schema.h"
#include "StoreError.h"
#include "TableInfo.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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

    // How long a statement waits for another program's lock before it fails.
    void setLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }
    std::chrono::milliseconds lockWait() const { return m_lockWait; }

    // Why this account may not write where the database lives, seen in the
    // file system before the engine touches it; empty when it may, or where
    // the server decides (PostgreSQL).
    virtual QString placeRefusal(const DatabaseLocation& location) const;
    // Opens the database only to read it, leaving nothing beside it; for the next open.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly; }

    // Sets up a QSqlDatabase for the location (driver options, names); does not open it.
    virtual void configure(QSqlDatabase& db, const DatabaseLocation& location) const = 0;
    // Settings applied right after opening (on SQLite also those that keep a
    // file's own schema from running code beyond its tables), and what the
    // dialect must know of the database; also proves the database is usable.
    // Changes nothing stored.
    virtual void afterOpen(QSqlDatabase& db) = 0;
    // Settings that change the database itself (SQLite's journal); only for a database of ours.
    // Throws when they cannot be made although the database can be written.
    virtual void prepareForWriting(QSqlDatabase& db) const = 0;
    // Why the examination table cannot be written by this connection; empty when it can.
    virtual QString writeRefusal(QSqlDatabase& db) const = 0;

    // Why this connection may not change the tables (add ours, put triggers on
    // the examination table); empty when it may.
    virtual QString schemaChangeRefusal(QSqlDatabase& db) const = 0;
    // Statements that let every role read a table (none where the engine has no roles).
    virtual QStringList readableByAll(const QString& quotedTable) const = 0;
    // Where our tables live: SQLite's "main", PostgreSQL's current schema.
    virtual QString schemaName(QSqlDatabase& db) const = 0;

    // DDL for an empty examination table with our row key and indexes.
    virtual QStringList createTableStatements() const = 0;

    // The examination table's columns; an empty list when there is no such table.
    virtual QList<ExistingColumn> readTableColumns(QSqlDatabase& db) const = 0;
    virtual Qt::CaseSensitivity columnNameCase() const = 0;

    // A value as bound to a statement: dates take the engine's stored form.
    virtual QVariant toDatabase(const QVariant& value) const = 0;
    // A value read from the engine, in the program's form for the column's kind.
    // Text read as bytes is UTF-8; a broken sequence, or a lone surrogate a
    // UTF-16 database may hold, reads as U+FFFD.
    QVariant fromDatabase(ColumnKind kind, const QVariant& raw) const;

    // A text column's value exactly as stored, for a select list and for
    // nullSafeEquals(): bound to what it read, it equals only the very same
    // stored value, even one whose text does not read back exactly (SQLite
    // holds whatever bytes another program wrote).
    virtual QString exactText(const QString& quotedColumn) const = 0;

    // "column equals ?" where Null equals Null; the column may be an expression.
    virtual QString nullSafeEquals(const QString& quotedColumn) const = 0;
    // "column, as text, matches the LIKE pattern ?", a backslash escaping; ignores case where the engine can.
    virtual QString containsText(const QString& quotedColumn) const = 0;
    // The column as an ORDER BY term in Chinese (pinyin) order, or as it is
    // where the engine has no such order. Only for ORDER BY: nothing stored
    // (index, view, trigger) may name the collation, which other programs lack.
    virtual QString inChineseOrder(const QString& quotedColumn) const = 0;

    // Stops the statement running on this connection, from any thread: the
    // statement then fails. Made while the connection is open; valid while
    // that session lasts.
    using Interrupter = std::function<void()>;
    virtual Interrupter interrupter(QSqlDatabase& db) const = 0;

    // A write transaction that other writers wait for.
    virtual void beginWrite(QSqlDatabase& db) const = 0;
    // The same without waiting: nullopt once the transaction has begun, else
    // the failure of another program holding the lock (nothing begun). Other
    // failures throw.
    virtual std::optional<StoreError> tryBeginWrite(QSqlDatabase& db) const = 0;
    void commit(QSqlDatabase& db) const;
    void rollback(QSqlDatabase& db) const;

    static QString quoteIdentifier(const QString& name);
    static QString quotedTable();

    // The reason of a failure for the operator (see failureReason()).
    static QString failureText(const QSqlError& error);

  protected:
    virtual QDateTime dateTimeFromDatabase(const QVariant& raw) const = 0;

  private:
    std::chrono::milliseconds m_lockWait{10000};
    bool m_readOnly = false;
};

// The error for a failed statement on `driver`: its kind and its reason for
// the operator; any failure on a connection found gone is the lost connection.
StoreError statementFailure(const QSqlError& error, const QSqlDriver* driver, const QString& context = {});

// The indexes that keep the search list's orders on a table that holds its
// columns (the examination table, the list table), named `namePrefix`...;
// the same text on both engines.
QStringList listOrderIndexes(const QString& quotedTable, const char* namePrefix);

// Runs one statement; throws StoreError with the engine's text on failure.
void execOrThrow(QSqlQuery& query, const QString& context = {});
void execOrThrow(QSqlDatabase& db, const QString& sql);

} // namespace tervalo::store
