#pragma once

#include "SqlDialect.h"

#include <QString>
#include <QStringList>

namespace tervalo::store::history {

// What the change log's SQL says differently on each engine: its column types,
// the clock its rows are stamped with (the engine's, in UTC, so that the
// workstations' clocks do not matter), and the database role.
class HistoryDialect
{
  public:
    explicit HistoryDialect(const SqlDialect& dialect) : m_engine(dialect.engine()) {}

    QStringList createStatements() const;
    // One row; values: row key, serial number, host, OS user, kind, detail, changes.
    QString insertEntry() const;
    // "INSERT INTO ... (...)" followed by the select list of a mark: row key and
    // serial number from the examination table; values: host, OS user, kind, detail.
    QString insertMarks() const;
    QString markSelectList() const;
    // A stored time stamp as UTC.
    QDateTime timeFromDatabase(const QVariant& raw) const;

  private:
    QString clock() const;
    QString role() const;

    DatabaseLocation::Engine m_engine;
};

} // namespace tervalo::store::history
