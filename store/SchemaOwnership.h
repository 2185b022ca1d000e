// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SqlDialect.h"
#include "TableInfo.h"

#include <QSqlDatabase>
#include <QStringList>

namespace tervalo::store {

class Connection;

// What the examination table and our tables beside it hold that this program
// did not make: another program's trigger runs inside our saves, a view or a
// table of other columns takes what we write elsewhere. Ours are known by
// name and by the definition our statements give. One description each, for
// the operator; empty when everything there is ours. Reads the catalogue only.
QStringList foreignSchemaObjects(QSqlDatabase& db, const SqlDialect& dialect, const TableInfo& table);

// Throws StoreError listing what is not ours (see Connection::foreignSchema);
// before anything is written to the database.
void requireOwnSchema(Connection& connection);

} // namespace tervalo::store
