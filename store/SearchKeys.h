#pragma once

#include "CompanionTables.h"

#include <QString>

namespace tervalo::store {

class Connection;

// The quick find's keys of every record, beside the examination table: the
// name's keys, found by their start (its pinyin prefixes, and every tail of
// the name, which any part of the name begins), and one text of the name,
// phone or address, ID number, laboratory sheet number and serial number,
// found by trigrams. Filled when added to a database, rewritten by every save
// that changes one of those columns: the save writes them to a small table
// of recent keys, and every so many saves one moves those into the indexed
// tables in its transaction.
CompanionTable searchKeysTable();

// Whether the connection's database has the keys (all of them).
bool hasSearchKeys(Connection& connection);

// Drops the keys and makes them anew from the stored records, in one write
// transaction; returns how many records it went through. Throws StoreError
// (nothing changed) on failure, when the progress cancels, or when the
// database is not one of ours or may not be written.
qint64 rebuildSearchKeys(Connection& connection, const UpgradeProgress& progress = {});

// The text a record is found in by its parts, lower case.
QString searchText(const QString& name, const QString& phone, const QString& idNo, const QString& labNo,
                   const QString& serialNo);

} // namespace tervalo::store
