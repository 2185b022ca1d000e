// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RecordChecksum.h"
#include "store/Connection.h"

#include <functional>

namespace tervalo::transfer {

struct CopyOptions
{
    // Complete a copy into a target that holds records already (one that an
    // interrupted copy left): serial numbers it holds are left out.
    bool skipExisting = false;
    int batchSize = 500; // records per transaction on the target
};

struct CopyListener
{
    std::function<void(qint64 done, qint64 total)> progress;        // records
    std::function<void(qint64 done, qint64 total)> historyProgress; // rows of the change log
    std::function<bool()> cancelled;
};

struct CopyResult
{
    qint64 sourceRecords = 0; // as counted before the copy
    qint64 copied = 0;
    qint64 skipped = 0;          // serial number already in the target
    qint64 historyRows = 0;      // rows of the source's change log added to the target's
    bool historyPresent = false; // an earlier run of the copy had added them
};

// The change logs: the source's rows against the target's, without the
// 复制 rows that copies from this source wrote (counted apart).
struct HistoryComparison
{
    RecordChecksum source;
    RecordChecksum target;
    qint64 copiedRows = 0;
    bool targetHasLog = true;
    bool identical() const { return source == target; }
};

struct Comparison
{
    RecordChecksum source;
    RecordChecksum target;
    HistoryComparison history;
    bool recordsIdentical() const { return source == target; }
    bool identical() const { return recordsIdentical() && history.identical(); }
};

// Copies every examination record, photos included, from one database into
// another that --init-database made. A target that holds records is refused
// unless options.skipExisting. Each batch is its own transaction, so an
// interruption (TransferCancelled, a failure, the process killed) leaves the
// target with whole batches only, which a second run with skipExisting
// completes. The target's log gets a 复制 row for each record copied, then
// the source's whole change log (see HistoryCopy.h). Throws TransferError or
// StoreError.
CopyResult copyDatabase(store::Connection& from, store::Connection& to, const CopyOptions& options,
                        const CopyListener& listener);

// Counts and checksums both databases over every column of every record,
// and both change logs.
Comparison compareDatabases(store::Connection& from, store::Connection& to,
                            const CopyListener& listener = {});

// Records in the examination table.
qint64 recordCount(store::Connection& connection);

} // namespace tervalo::transfer
