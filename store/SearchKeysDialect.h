#pragma once

#include "DatabaseLocation.h"

#include <QString>
#include <QStringList>

namespace tervalo::store {

// Where the engines differ in the quick find's keys: SQLite keeps the text in
// an FTS5 table with the trigram tokenizer, PostgreSQL in a plain table with a
// pg_trgm index (when the extension is there; else the text is scanned).
namespace searchkeys {

inline constexpr const char* PrefixTable = "tblSearchKeys";
inline constexpr const char* TextTable = "tblSearchText";

QStringList createStatements(DatabaseLocation::Engine engine);
QStringList dropStatements(DatabaseLocation::Engine engine);
// Statements around a fill of the keys: the keys go in all over their
// index, which a larger page cache keeps from rereading the file.
QStringList beforeFill(DatabaseLocation::Engine engine);
QStringList afterFill(DatabaseLocation::Engine engine);
// One statement that writes one record's text and its `nameKeys` name keys
// (values: row key, text, then key and row key for each), or that drops both
// (values: row key twice); empty where the engine has no such statement.
QString insertOneRecord(DatabaseLocation::Engine engine, int nameKeys);
QString deleteOneRecord(DatabaseLocation::Engine engine);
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
