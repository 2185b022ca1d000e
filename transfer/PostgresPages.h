// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MdbRowConversion.h"
#include "store/Connection.h"

#include <QVariant>
#include <vector>

struct pg_conn;

namespace tervalo::transfer {

// Reads the examination table of a PostgreSQL database a page at a time in
// the order of the row key, through libpq with results in binary form, so
// that photos arrive as their bytes rather than as hexadecimal text twice
// their size. Every other value is read as text and converted as the store
// converts it.
class PostgresPages
{
  public:
    // Throws StoreError when the connection is not a libpq one.
    explicit PostgresPages(store::Connection& source);

    // Up to `count` records after the row key `after` (from the first one when
    // it is invalid); returns the key of the last record read.
    QVariant read(const QVariant& after, int count, std::vector<RecordValues>& records);

  private:
    store::Connection& m_source;
    pg_conn* m_connection = nullptr;
    QByteArray m_first; // the statement for the first page
    QByteArray m_next;  // and for the pages after a key
};

// The libpq connection behind a Qt PostgreSQL connection; throws StoreError for another.
pg_conn* libpqConnection(store::Connection& connection);

} // namespace tervalo::transfer
