// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatabaseLocation.h"

#include <QStringList>

namespace tervalo::store::statisticsindexes {

// Indexes that hold the examination date with each column the statistics
// split by, so that counting a range of dates reads only an index: on
// SQLite on the search list's table, which the statistics read there; on
// PostgreSQL on the examination table. Each is dropped first where it
// exists. A statement that remakes the list table must make these again.
QStringList createStatements(DatabaseLocation::Engine engine);

} // namespace tervalo::store::statisticsindexes
