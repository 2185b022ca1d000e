#pragma once

#include "CompanionTables.h"

#include <QString>

namespace tervalo::store {

class Connection;

// The change log of the examination records: one row for every save that
// changed a record, and for every time its form was printed or exported.
// Rows are only ever added; nothing in the program changes or deletes them.
namespace history {

inline constexpr const char* TableName = "tblTervaloHistory";

enum class Kind { New, Changed, Printed, Exported };

// The kind as stored ("new", "changed", "printed", "exported").
QString storedKind(Kind kind);
// The stored text's kind; Changed for a text of a later version.
Kind kindFromStored(const QString& text);
// The operator's word for it.
QString kindCaption(Kind kind);

// The companion table: created with a new database, added on start-up to an
// older one, and given one row by every save that changed a value.
CompanionTable table();

// Whether this connection can add rows: our database, with the table, writable.
bool canRecord(Connection& connection);

} // namespace history
} // namespace tervalo::store
