// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatabaseLocation.h"

namespace tervalo::store {

// Creates an empty examination table (with our row key and indexes) at the
// location. A new SQLite file is readable by its owner only, and a missing
// folder for it is made, open to its owner only.
// With a group, the SQLite file is shared by the accounts of that group: its
// folder (new, or empty) becomes group-writable with the setgid bit, so that
// SQLite's -wal and -shm files beside the database belong to the group too,
// and the file becomes group-writable.
// Throws StoreError when the table exists already or anything fails.
void createExaminationDatabase(const DatabaseLocation& location, const QString& group = {});

} // namespace tervalo::store
