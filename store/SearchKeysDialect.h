#pragma once

#include "DatabaseLocation.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tervalo::store {

// Where the engines differ in the quick find's keys. SQLite keeps them in two
// FTS5 tables: the name keys as tokens found by their start, the text with
// the trigram tokenizer. PostgreSQL keeps the name keys in a plain table,
// found by a range on its index, and the text in one with a pg_trgm index
// (when the extension is there; else the text is scanned). Both keep the keys
// of records saved lately in a small plain table first: a save then writes
// one row, where the indexes would take a page for each key.
namespace searchkeys {

inline constexpr const char* RecentTable = "tblSearchRecent";
// A save that leaves this many records in the recent table moves them all
// into the indexed ones.
inline constexpr int RecentLimit = 64;

// Drops whatever there is of the keys, then makes the tables anew.
QStringList createStatements(DatabaseLocation::Engine engine);
QStringList dropStatements(DatabaseLocation::Engine engine);
// Statements around a fill of the keys: the keys go in all over their
// index, which a larger page cache keeps from rereading the file.
QStringList beforeFill(DatabaseLocation::Engine engine);
QStringList afterFill(DatabaseLocation::Engine engine);
// Statements that drop a record's indexed keys; each ? is its row key.
QStringList deleteIndexed(DatabaseLocation::Engine engine);
// Statements that move every recent record's keys into the indexed tables.
QStringList moveRecent(DatabaseLocation::Engine engine);
// The row keys of records with a name key that begins with one of `starts`
// (lower case), and the values bound to it.
QString namesStarting(DatabaseLocation::Engine engine, int starts);
QVariantList namesStartingBinds(DatabaseLocation::Engine engine, const QStringList& starts);
// "`column` holds ?": a plain search of the few rows of the recent table.
QString holds(DatabaseLocation::Engine engine, const QString& column);
// The examination table's row key in a condition that its primary key is not
// to answer: the engine then walks the list's order and stops at a full screen.
QString rowKeyNotLookedUp(DatabaseLocation::Engine engine);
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
