// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatabaseLocation.h"

#include <QString>
#include <functional>

namespace tervalo::store {

struct BackupReport
{
    qint64 records = 0; // rows of the examination table in the copy
    qint64 photos = 0;  // of which with a photo
    qint64 bytes = 0;   // size of the copy
};

// Copies an SQLite examination database with SQLite's online backup: a
// consistent copy of what is committed, the write-ahead log included, while
// other programs keep working on it. The copy is written beside the target
// under another name, checked (integrity_check, the table's records) and
// only then put in place: a failed backup leaves neither a partial file nor
// a damaged older one. An existing target is replaced only when asked to,
// the source never. `progress` gets the pages copied and the pages in all.
// Throws StoreError.
BackupReport backupSqliteDatabase(const QString& source, const QString& target, bool replaceExisting,
                                  const std::function<void(int copied, int total)>& progress = {});

// The pg_dump command that backs up a PostgreSQL database to `file` as
// `role` (the location's own user when empty), ready for a shell. It writes
// beside the file first and renames only a finished dump, readable by its
// owner alone, so a refused or broken dump leaves no file. It names no
// password (libpq finds it as for the program).
QString postgresBackupCommand(const DatabaseLocation& location, const QString& file,
                              const QString& role = {});

// The role that owns the examination table: the one whose dump reads every
// table and sequence. Empty when the database cannot be asked.
QString postgresTableOwner(const DatabaseLocation& location);

} // namespace tervalo::store
