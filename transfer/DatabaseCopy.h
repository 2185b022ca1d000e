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
    std::function<void(qint64 done, qint64 total)> progress;
    std::function<bool()> cancelled;
};

struct CopyResult
{
    qint64 sourceRecords = 0; // as counted before the copy
    qint64 copied = 0;
    qint64 skipped = 0; // serial number already in the target
};

struct Comparison
{
    RecordChecksum source;
    RecordChecksum target;
    bool identical() const { return source == target; }
};

// Copies every examination record, photos included, from one database into
// another that --init-database made. A target that holds records is refused
// unless options.skipExisting. Each batch is its own transaction, so an
// interruption (TransferCancelled, a failure, the process killed) leaves the
// target with whole batches only, which a second run with skipExisting
// completes. Throws TransferError or StoreError.
CopyResult copyDatabase(store::Connection& from, store::Connection& to, const CopyOptions& options,
                        const CopyListener& listener);

// Counts and checksums both databases over every column of every record.
Comparison compareDatabases(store::Connection& from, store::Connection& to,
                            const CopyListener& listener = {});

// Records in the examination table.
qint64 recordCount(store::Connection& connection);

} // namespace tervalo::transfer
