// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RecordHistory.h"
#include "Statement.h"

#include <QVariant>
#include <vector>

namespace tervalo::store {

class Connection;

namespace history {

// Marks that records were printed or exported: one log row per record, with
// what they went to (a printer's name, a file) as the detail. Nothing is
// written where the log cannot be (see canRecord). Throw StoreError.

// The records with these row keys, a block of keys per statement.
void markRecords(Connection& connection, const std::vector<QVariant>& rowKeys, Kind kind,
                 const QString& detail);

inline constexpr int KeysPerMark = 200;

} // namespace history
} // namespace tervalo::store
