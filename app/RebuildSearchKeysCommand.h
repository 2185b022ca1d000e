#pragma once

#include "store/DatabaseLocation.h"

namespace tervalo::app {

// tervalo --rebuild-search-keys: makes the quick find's keys of the database
// anew, with the progress on a terminal; the exit status of the program.
int runRebuildSearchKeys(const store::DatabaseLocation& location);

} // namespace tervalo::app
