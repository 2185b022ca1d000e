// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SqlDialect.h"

#include <QString>
#include <QStringList>

namespace tervalo::store::history {

// What the change log's SQL says differently on each engine. The log is
// written by the database itself: triggers on the examination table add a row
// for every record inserted, changed or deleted, by whatever program, and
// stamp it with the engine's clock in UTC. The writer may say who it is for
// its transaction (noteWriter); a writer that says nothing is logged with what
// the database knows of it. On PostgreSQL the trigger functions and the
// function that marks prints run as the log's owner, so that a workstation
// role needs, and gets, no right to write the log itself.
class HistoryDialect
{
  public:
    explicit HistoryDialect(const SqlDialect& dialect) : m_engine(dialect.engine()) {}
    explicit HistoryDialect(DatabaseLocation::Engine engine) : m_engine(engine) {}

    // The log table of a database without one.
    QStringList createTable() const;
    // A log table made before the database kept it: its added columns.
    QStringList widenTable() const;
    // The triggers and functions; `schema` is where our tables live on
    // PostgreSQL (the functions' search path), ignored on SQLite.
    QStringList createTriggers(const QString& schema, int layoutVersion) const;
    // Drops what createTriggers() made.
    QStringList dropTriggers() const;

    // Tells the triggers who writes for the connection's whole session, once
    // it opens (values: workstation, OS user); empty where each transaction
    // says it in its note.
    QString announceWriter() const;
    // Tells the triggers who writes and what, until clearWriter(); inside a
    // write transaction. Values: workstation, OS user, application, kind of a
    // new record ("imported", "copied" or empty), detail, and the SHA-256 of
    // the old and of the new photo; the statement takes those it needs (the
    // server computes PostgreSQL's digests). Empty when the note says nothing
    // the session has not said already.
    QString noteWriter(bool kindOrDetail) const;
    QVariantList noteValues(const QVariantList& all) const;
    // Takes back what noteWriter() said, for the rest of the transaction;
    // empty where it said nothing.
    QString clearWriter(bool kindOrDetail) const;

    // Marks records as printed or exported. Values: workstation, OS user,
    // application, kind, detail, then the row keys (`keys` of them).
    QString markRecords(int keys) const;
    // The same for the rows of a list: `rowKeys` is a SELECT of their row
    // keys with its own values, which follow the five above.
    QString markSelected(const QString& rowKeys) const;

    // A time stamp bound as UTC text ("yyyy-MM-dd HH:mm:ss.zzz"), never shifted by a time zone.
    QString timeParameter() const;
    // The stored time stamp of `column` as that text, whatever the server's date style.
    QString timeAsText(const QString& column) const;
    // A SELECT of (whether this role may add log rows itself, the role) where
    // the engine has roles; empty elsewhere. Binds the log's quoted name.
    QString ownWriteQuery() const;

    // A stored time stamp as UTC.
    QDateTime timeFromDatabase(const QVariant& raw) const;

  private:
    DatabaseLocation::Engine m_engine;
};

} // namespace tervalo::store::history
