// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace tervalo::store {

class Connection;

// Long work reports how far it got; false from it cancels.
using UpgradeProgress = std::function<bool(qint64 done, qint64 total)>;

// The layout of our tables beside the examination table is numbered: a
// version table records each numbered migration applied, and only migrations
// change the layout. A database of ours made before the table has version 0.
namespace schemaversion {

inline constexpr const char* TableName = "tblTervaloSchema";
// The layout this program writes and reads.
inline constexpr int Latest = 5;

} // namespace schemaversion

// The version of the connection's database (asked anew each time).
int databaseVersion(Connection& connection);

// Throws StoreError, naming both versions, when the database is newer than
// this program knows; nothing is written then.
void requireKnownVersion(Connection& connection);

// Why this connection cannot bring its database up to date (it may not write,
// or not change the tables), with the command its owner runs; empty when it
// is up to date or can be upgraded.
QString upgradeRefusal(Connection& connection);

// Applies each migration the database lacks, each in one write transaction
// that another workstation upgrading at the same moment waits for (and then
// finds done). A database without our row key is left alone. Returns the
// versions applied; throws StoreError (the failed migration left out) when
// one fails, the progress cancels or the connection may not upgrade.
QList<int> upgradeDatabase(Connection& connection, const UpgradeProgress& progress = {});

} // namespace tervalo::store
