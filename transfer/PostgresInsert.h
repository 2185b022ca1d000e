// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MdbRowConversion.h"
#include "store/Connection.h"

#include <map>
#include <string>
#include <vector>

struct pg_conn;

namespace tervalo::transfer {

// Inserts whole examination records into PostgreSQL through libpq on the
// program's own connection (and so within its transaction), sending photos as
// binary parameters. Qt's driver would send each one as an escaped text
// literal twice its size, which the server then has to parse back; for a
// table of photos that costs more than the insert itself.
class PostgresInsert
{
  public:
    // Throws StoreError when the connection is not a libpq one.
    explicit PostgresInsert(store::Connection& target);
    ~PostgresInsert();
    PostgresInsert(const PostgresInsert&) = delete;
    PostgresInsert& operator=(const PostgresInsert&) = delete;

    // How many of the records were new (the rest had a serial number already there).
    int insertAll(const std::vector<RecordValues>& records);

  private:
    const std::string& statementFor(int records);

    store::Connection& m_target;
    pg_conn* m_connection = nullptr;
    std::map<int, std::string> m_statements; // prepared statement names by number of records
};

} // namespace tervalo::transfer
