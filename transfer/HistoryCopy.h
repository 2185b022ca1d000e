// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatabaseCopy.h"
#include "store/Connection.h"

namespace tervalo::transfer {

// The change log travels with the records. Each row of the source's log is
// added to the target's as it stands, pointed at the target's record of the
// same serial number; a row of a record the source no longer holds gets the
// negative of its old row key, so that it points at no record. The row keys
// of the log and of the records are each database's own, and so are left out
// when the logs are compared.

// Whether the source has a log to carry and the target keeps one.
bool carriesHistory(store::Connection& from, store::Connection& to);

// Throws TransferError, before anything is written, when the source has log
// rows that the target's connection may not write: on PostgreSQL only the
// log's owner may.
void requireHistoryWriter(store::Connection& from, store::Connection& to);

// Adds the source's log to the target's in one write transaction, read and
// written a page at a time. Adds nothing when the target holds the rows
// already (a second run of a copy): `present` says so then. Returns the rows
// added. Throws TransferCancelled (nothing added), TransferError or StoreError.
qint64 carryHistory(store::Connection& from, store::Connection& to, const CopyListener& listener,
                    bool& present);

// Both logs over every column but the row keys, time stamps to the millisecond.
HistoryComparison compareHistory(store::Connection& from, store::Connection& to,
                                 const CopyListener& listener = {});

} // namespace tervalo::transfer
