#pragma once

#include "CompanionTables.h"

#include <QStringList>

namespace tervalo::store {

class Connection;

// Adds the companion tables a database of ours lacks, each in one write
// transaction (filled from the stored records there), and logs each one added.
// A database without our row key, or one this connection may not write, is
// left alone. Returns the names of the tables added; throws StoreError, with
// that table left out, when one cannot be added or the progress cancels.
QStringList addMissingCompanionTables(Connection& connection, const UpgradeProgress& progress = {});

} // namespace tervalo::store
