// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HistoryValues.h"
#include "RecordHistory.h"
#include "RowPageCache.h"

#include <QDateTime>
#include <QVariant>
#include <vector>

namespace tervalo::store {

class Connection;

namespace history {

// One row of the log.
struct Entry
{
    qint64 id = 0;
    QString serialNo;
    QDateTime at; // UTC
    QString workstation;
    QString osUser;
    QString dbRole; // empty on SQLite
    Kind kind = Kind::Changed;
    QString detail;
    std::vector<ShownChange> changes;
};

// A record's log, newest first, read a page at a time as it is asked for;
// only the last few pages are kept, however long the log.
class RecordHistoryReader
{
  public:
    // Counts the record's rows (none when the database has no log).
    RecordHistoryReader(Connection& connection, const QVariant& rowKey);

    int count() const { return m_count; }
    // The row at the position (0 = newest). Throws StoreError when it cannot be read.
    Entry entry(int index);
    int cachedPages() const { return m_pages.size(); }

    static constexpr int PageSize = 100;

  private:
    Connection& m_connection;
    QVariant m_rowKey;
    int m_count = 0;
    QString m_writerColumns;
    RowPageCache m_pages{4};
};

} // namespace history
} // namespace tervalo::store
