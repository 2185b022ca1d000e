// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SchemaVersion.h"

#include <QString>

namespace tervalo::store {

class Connection;

// The quick find's keys of every record, beside the examination table: the
// name's keys, found by their start (its pinyin prefixes, and every tail of
// the name, which any part of the name begins), and one text of the name,
// phone or address, ID number, laboratory sheet number and serial number,
// found by trigrams. Whoever writes a record, the database's triggers queue
// it; the program makes the queued records' keys (drainSearchQueue).

// Whether the connection's database has the keys and their queue.
bool hasSearchKeys(Connection& connection);

// Makes the keys' tables, the queue and its triggers anew and fills them from
// every stored record, inside the caller's write transaction.
void makeSearchKeys(Connection& connection, const UpgradeProgress& progress);

// Empties the keys' tables and the queue and fills them from every stored
// record, inside the caller's write transaction; tables, triggers and
// indexes stay as they are.
void refillSearchKeys(Connection& connection, const UpgradeProgress& progress);

// Drops the keys and makes them anew from the stored records, in one write
// transaction; returns how many records it went through. Throws StoreError
// (nothing changed) on failure, when the progress cancels, or when the
// database is not one of ours, not up to date, or may not be written.
qint64 rebuildSearchKeys(Connection& connection, const UpgradeProgress& progress = {});

// How many records wait for their keys; 0 without keys.
qint64 queuedForKeys(Connection& connection);

// Makes the keys of the queued records and takes them off the queue, a step
// of records per write transaction; returns how many it made. Throws
// StoreError on failure or when the progress cancels; the steps done stay.
qint64 drainSearchQueue(Connection& connection, const UpgradeProgress& progress = {});

// The text a record is found in by its parts, lower case.
QString searchText(const QString& name, const QString& phone, const QString& idNo, const QString& labNo,
                   const QString& serialNo);

} // namespace tervalo::store
