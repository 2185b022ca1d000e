#pragma once

#include "DatabaseLocation.h"

namespace tervalo::store {

// Creates an empty examination table (with our row key and indexes) at the
// location; a new SQLite file is made readable by its owner only.
// Throws StoreError when the table exists already or anything fails.
void createExaminationDatabase(const DatabaseLocation& location);

} // namespace tervalo::store
