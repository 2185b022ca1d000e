// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/DatabaseLocation.h"

namespace tervalo::app {

// Upkeep of a database from a terminal, with the progress there; each
// returns the exit status of the program.

// tervalo --rebuild-search-keys: makes the quick find's keys anew.
int runRebuildSearchKeys(const store::DatabaseLocation& location);

// tervalo --upgrade-database: applies the migrations the database lacks.
int runUpgradeDatabase(const store::DatabaseLocation& location);

// tervalo --check-database: compares the keys and the log's coverage with
// the records, mends the keys; 0 when the keys were right or are mended.
int runCheckDatabase(const store::DatabaseLocation& location);

} // namespace tervalo::app
