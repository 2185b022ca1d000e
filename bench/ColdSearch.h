// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/DatabaseLocation.h"

namespace tervalo::bench {

// The search list's first screen with the database's pages evicted from the
// operating system's cache (as in the morning) and with them cached: the
// quick find for a surname, pinyin initials and four phone digits, against
// "all records"; and the surname's matches sorted by name, against the same
// list in serial order. Prints the figures; false when one failed.
//
// SQLite's file is evicted with posix_fadvise(POSIX_FADV_DONTNEED). A
// PostgreSQL server is halted, its files evicted and resumed, when
// TERVALO_BENCH_POSTGRES_DIR names its throw-away folder; otherwise its cold
// figures are left out.
bool measureColdSearch(const store::DatabaseLocation& location, qint64 records);

} // namespace tervalo::bench
