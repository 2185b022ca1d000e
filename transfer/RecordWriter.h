// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MdbRowConversion.h"
#include "PostgresInsert.h"
#include "store/Connection.h"

#include <QSqlQuery>
#include <map>
#include <memory>
#include <vector>

namespace tervalo::transfer {

// Adds whole examination records to a table made by --init-database, with
// one prepared statement. A record whose serial number the table already
// holds is left out, not an error: the unique index on SerialNo decides, so
// that the check and the insert cannot come apart.
class RecordWriter
{
  public:
    explicit RecordWriter(store::Connection& target);

    // values: the program's form, one per column of the examination record.
    // False when the serial number is taken. Throws StoreError otherwise.
    bool insert(const RecordValues& values);

    // Several records in one statement, which saves a round trip each; returns
    // how many of them were new.
    int insertAll(const std::vector<RecordValues>& records);

  private:
    QSqlQuery& statementFor(int records);
    void bind(QSqlQuery& query, int first, const RecordValues& values);

    store::Connection& m_target;
    std::map<int, QSqlQuery> m_statements;      // by the number of records they insert
    std::unique_ptr<PostgresInsert> m_postgres; // the way for PostgreSQL
};

} // namespace tervalo::transfer
