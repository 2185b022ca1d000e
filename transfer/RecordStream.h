// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MdbRowConversion.h"
#include "PostgresPages.h"
#include "store/Connection.h"

#include <QSqlQuery>
#include <memory>
#include <vector>

namespace tervalo::transfer {

// Reads every examination record of a database, photos included, a page at
// a time in the order of the row key, so that memory does not grow with the
// table. A table without our row key is read in one forward-only pass.
// PostgreSQL is read through libpq in binary form (see PostgresPages).
class RecordStream
{
  public:
    explicit RecordStream(store::Connection& source, int pageSize = 200);

    // The next record in the program's form; false after the last.
    bool next(RecordValues& values);

  private:
    bool fetchPage();

    bool nextFromPostgres(RecordValues& values);

    store::Connection& m_source;
    const int m_pageSize;
    const bool m_keyed;
    std::unique_ptr<PostgresPages> m_postgres; // the way for PostgreSQL
    std::vector<RecordValues> m_page;
    size_t m_inPage = 0;
    QSqlQuery m_query;
    QVariant m_lastKey;
    int m_rowsInPage = 0;
    bool m_done = false;
    QString m_columns;
};

} // namespace tervalo::transfer
