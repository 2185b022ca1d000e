#pragma once

#include "MdbRowConversion.h"
#include "store/Connection.h"

#include <QSqlQuery>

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

  private:
    store::Connection& m_target;
    QSqlQuery m_query;
};

} // namespace tervalo::transfer
