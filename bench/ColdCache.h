// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/Connection.h"
#include "store/DatabaseLocation.h"

namespace tervalo::bench {

// Closes the connection, evicts the database's pages from the operating
// system's cache (as in the morning) and opens it again. SQLite's file is
// evicted with posix_fadvise(POSIX_FADV_DONTNEED). A PostgreSQL server is
// halted, its files evicted and resumed, when TERVALO_BENCH_POSTGRES_DIR names
// its throw-away folder; false without it, the connection opened again warm.
bool reopenCold(store::Connection& connection, const store::DatabaseLocation& location);

} // namespace tervalo::bench
