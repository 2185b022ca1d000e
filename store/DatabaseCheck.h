// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SchemaVersion.h"

#include <QStringList>

namespace tervalo::store {

class Connection;

// What tervalo --check-database found.
struct DatabaseCheck
{
    qint64 records = 0;
    // Records whose quick-find keys were missing or not those of their
    // values, and keys of records that no longer exist.
    qint64 wrongKeys = 0;
    qint64 orphanedKeys = 0;
    // Records waiting for their keys before the check, and keys made by it.
    qint64 queued = 0;
    qint64 mended = 0;
    bool mendable = true; // false: the database may not be written here
    // Records the change log has no row of (saved before it was kept).
    qint64 withoutLog = 0;
    bool hasLog = false;

    // The lines the command prints.
    QStringList report() const;
};

// Compares every record's quick-find keys with its values, and the change
// log's coverage with the records, a step of records at a time (memory stays
// flat); queues the records with wrong keys and makes their keys where the
// database may be written. Throws StoreError (what was mended stays), also
// when the database is not one of ours at this program's version.
DatabaseCheck checkDatabase(Connection& connection, const UpgradeProgress& progress = {});

} // namespace tervalo::store
