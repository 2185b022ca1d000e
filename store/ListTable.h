// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatabaseLocation.h"
#include "SchemaVersion.h"

#include <QString>
#include <QStringList>

namespace tervalo::store {

class Connection;

// The search list's columns of every record, without the photo, in a table
// of their own beside the examination table (SQLite only). A list, its
// counts, filters and orders are answered from it: in the examination table a
// column stored after the photo is reached only through the photo's overflow
// pages, which made a list of a few thousand records read tens of megabytes
// on a cold disk. The database's triggers keep it, whoever writes. PostgreSQL
// keeps large photos apart (TOAST) and reads the examination table itself.
namespace listtable {

inline constexpr const char* TableName = "tblSearchList";

// The row key and the columns the list reads.
const QStringList& columns();

// Drops whatever there is of the table, then makes it, its indexes and
// triggers; none on PostgreSQL. Column types are the examination table's as
// `declaredTypes` gives them, in the order of columns(), so that values are
// stored and compared alike in both.
QStringList createStatements(DatabaseLocation::Engine engine, const QStringList& declaredTypes);
QStringList dropStatements(DatabaseLocation::Engine engine);

// Makes the table anew and fills it from every stored record, inside the
// caller's write transaction.
void makeListTable(Connection& connection, const UpgradeProgress& progress);

// The FROM part that reads the list's columns fastest on this connection's database.
QString listFrom(Connection& connection);

} // namespace listtable
} // namespace tervalo::store
