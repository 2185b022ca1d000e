// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatabaseLocation.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tervalo::store {

// Where the engines differ in the quick find's keys. Triggers on the
// examination table put the row key of every record inserted, deleted or
// changed in a keyed column into a queue table, whoever writes; the program
// makes the keys of the queued records (pinyin needs ICU) and takes them off
// the queue. SQLite keeps the keys in two FTS5 tables: the name keys as
// tokens found by their start, the text with the trigram tokenizer. A few
// records' keys go to a small plain table of recent keys, which every so
// often are moved to the FTS5 tables: each commit that writes to FTS5 begins
// a new segment of several pages. PostgreSQL keeps the name keys in a plain
// table, found by a range on its index, and the text in one with a pg_trgm
// index (when the extension is there; else the text is scanned).
namespace searchkeys {
// Once the recent table holds this many records, they are moved into the
// indexed ones.
inline constexpr int RecentLimit = 64;

inline constexpr const char* QueueTable = "tblSearchQueue";

// The tables that hold the keys and the queue.
QStringList tableNames(DatabaseLocation::Engine engine);
// Whether a few records' keys go to the recent table.
bool keepsRecent(DatabaseLocation::Engine engine);
// Drops whatever there is of the keys, then makes the tables, the queue and
// its triggers anew; `schema` as for the log's triggers.
QStringList createStatements(DatabaseLocation::Engine engine, const QString& schema);
QStringList dropStatements(DatabaseLocation::Engine engine);
// Drops only the queue's triggers: writers then go unnoticed.
QStringList dropTriggers(DatabaseLocation::Engine engine);
// Statements around a fill of the keys: the keys go in all over their
// index, which a larger page cache keeps from rereading the file.
QStringList beforeFill(DatabaseLocation::Engine engine);
QStringList afterFill(DatabaseLocation::Engine engine);
// Statements that drop the keys, recent or indexed, of the records whose row
// keys `rowKeys` (a SELECT, or a list of values) gives.
QStringList deleteKeysOf(DatabaseLocation::Engine engine, const QString& rowKeys);
// SELECTs of the stored keys of the records with row keys between two bound
// values: rows of (row key, name keys joined by line breaks or Null, text or
// Null); a record comes in one row per table that holds keys of it.
QStringList storedKeys(DatabaseLocation::Engine engine);
// Statements that move every recent record's keys into the indexed tables.
QStringList moveRecent(DatabaseLocation::Engine engine);
// The start of an INSERT of name keys, two values a row: the row key, then
// all its keys joined as the recent table holds them when namesInOneRow(),
// else one key.
QString namesInsert(DatabaseLocation::Engine engine);
bool namesInOneRow(DatabaseLocation::Engine engine);
// The row keys of records with a name key that begins with one of `starts`
// (lower case), and the values bound to it.
QString namesStarting(DatabaseLocation::Engine engine, int starts);
QVariantList namesStartingBinds(DatabaseLocation::Engine engine, const QStringList& starts);
// "`column` holds ?": a plain search of the few rows of the recent table,
// which only the engines that keepsRecent() have.
QString recentHolds(const QString& column);
// "the examination table's row key is among `rowKeys`" (a SELECT), in a form
// that its primary key does not answer: the engine then walks the list's
// order and stops at a full screen, where looking up many matches one by one
// would read each of them.
QString rowKeyAmongWalked(DatabaseLocation::Engine engine, const QString& rowKeys);
// Upkeep once a rebuild has committed: PostgreSQL then answers the keys from
// their index alone (visibility map) and plans with fresh statistics.
QStringList afterRebuild(DatabaseLocation::Engine engine);
// The text table's column that holds the record's row key.
QString textRowKey(DatabaseLocation::Engine engine);
// "the text contains ?" for a text of three or more characters, and the value bound for it.
QString textContains(DatabaseLocation::Engine engine);
QString containsPattern(DatabaseLocation::Engine engine, const QString& lowerText);

} // namespace searchkeys
} // namespace tervalo::store
