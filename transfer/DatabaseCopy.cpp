// SPDX-License-Identifier: GPL-3.0-or-later

#include "DatabaseCopy.h"

#include "HistoryCopy.h"
#include "RecordStream.h"
#include "RecordWriter.h"
#include "TransferError.h"
#include "store/RecordHistory.h"
#include "store/SchemaVersion.h"
#include "store/SqlDialect.h"
#include "store/StatementRunner.h"
#include "store/StoreError.h"

#include <optional>

namespace tervalo::transfer {

namespace schema = store::schema;

namespace {

// Records sent in one INSERT: fewer round trips, while a statement stays well
// within the engines' limits on bound values.
constexpr int RecordsPerStatement = 25;

QStringList allColumns()
{
    QStringList names;
    for (int i = 0; i < schema::ColumnCount; ++i)
        names << schema::columnName(i);
    return names;
}

// Puts the database's display name in front of the store's message, since copyDatabase runs this
// on both sides and the user must see which one failed.
void requireExaminationTable(store::Connection& connection)
{
    try {
        connection.table().requireColumns(allColumns());
    } catch (const store::StoreError& e) {
        throw TransferError(QStringLiteral("%1：%2").arg(connection.location().displayName(), e.message()));
    }
}

// Leaves by exception, so a copy under way passes through its rollback. A listener without a
// cancelled callback never stops the work.
void checkCancelled(const CopyListener& listener)
{
    if (listener.cancelled && listener.cancelled())
        throw TransferCancelled();
}

} // namespace

qint64 recordCount(store::Connection& connection)
{
    QSqlQuery q = store::runPrepared(
        connection.database(),
        QStringLiteral("SELECT count(*) FROM %1").arg(store::SqlDialect::quotedTable()), {});
    return q.next() ? q.value(0).toLongLong() : 0;
}

// All checks come before the first write. Records then go over in batches, each in its own
// transaction, so a failure or cancellation loses only the open batch: with a batchSize of 100, an
// error at record 250 leaves the first 200 in place, and a later run with skipExisting can
// complete them.
CopyResult copyDatabase(store::Connection& from, store::Connection& to, const CopyOptions& options,
                        const CopyListener& listener)
{
    if (from.location().displayName() == to.location().displayName())
        throw TransferError(
            QStringLiteral("源数据库和目标数据库是同一个：%1").arg(from.location().displayName()));
    requireExaminationTable(from);
    requireExaminationTable(to);

    CopyResult result;
    result.sourceRecords = recordCount(from);
    const qint64 present = recordCount(to);
    if (present > 0 && !options.skipExisting)
        throw TransferError(QStringLiteral("目标数据库 %1 已有 %2 条体检记录，未做任何改动。"
                                           "要补齐一次中断的复制，请加 --skip-existing（跳过已有的体检编号）")
                                .arg(to.location().displayName())
                                .arg(present));
    requireHistoryWriter(from, to);

    QSqlDatabase& db = to.database();
    const store::SqlDialect& dialect = to.dialect();
    // The target's triggers log each copied record as 复制, naming the source.
    const bool logged = store::databaseVersion(to) > 0;
    const store::history::WriterNote note{
        store::history::Kind::Copied, from.location().displayName(), {}, {}};
    // Optional so that the note can begin and end with each batch instead of lasting until the
    // function returns.
    std::optional<store::history::WriterNoteScope> noted;
    RecordWriter writer(to);
    RecordStream records(from);
    std::vector<RecordValues> pending;
    RecordValues values;
    int inBatch = 0;
    bool writing = false; // a batch's transaction is open
    qint64 done = 0;
    // Whatever insertAll did not insert counts as skipped: 25 pending with 20 inserted adds 20 to
    // copied and 5 to skipped.
    const auto send = [&] {
        const int inserted = writer.insertAll(pending);
        result.copied += inserted;
        result.skipped += static_cast<qint64>(pending.size()) - inserted;
        pending.clear();
    };
    try {
        while (records.next(values)) {
            checkCancelled(listener);
            // The transaction opens only once a record is in hand, so an empty source, or one
            // ending exactly on a full batch, leaves none open.
            if (inBatch == 0) {
                dialect.beginWrite(db);
                writing = true;
                if (logged)
                    noted.emplace(to, note);
            }
            pending.push_back(std::move(values));
            ++done;
            if (static_cast<int>(pending.size()) == RecordsPerStatement)
                send();
            if (++inBatch == options.batchSize) {
                // When batchSize is a multiple of RecordsPerStatement, the send above has just
                // emptied pending, so insertAll must accept an empty list.
                send();
                noted.reset(); // what it noted must be gone before the commit
                dialect.commit(db);
                // Cleared only after the commit, so that a commit that throws is still rolled
                // back.
                writing = false;
                inBatch = 0;
                if (listener.progress)
                    listener.progress(done, result.sourceRecords);
            }
        }
        // The last, partly filled batch is committed here.
        if (inBatch > 0) {
            send();
            noted.reset();
            dialect.commit(db);
            writing = false;
        }
    } catch (...) {
        // The note ends before the rollback, in the same order as before a commit.
        noted.reset();
        if (writing)
            dialect.rollback(db);
        throw;
    }
    // Reached for an empty source too, and repeats the last report when the final batch was full.
    if (listener.progress)
        listener.progress(done, result.sourceRecords);
    // After the records, so that each row can point at its record in the target.
    result.historyRows = carryHistory(from, to, listener, result.historyPresent);
    return result;
}

// Reads each side to its end into its own checksum, then compares the histories. Differences are
// not thrown but left in the result for the caller to judge.
Comparison compareDatabases(store::Connection& from, store::Connection& to, const CopyListener& listener)
{
    Comparison comparison;
    RecordValues values;
    // The pairs hold pointers, so the loop fills the checksums inside comparison directly.
    for (auto [connection, checksum] :
         {std::pair{&from, &comparison.source}, std::pair{&to, &comparison.target}}) {
        RecordStream records(*connection);
        while (records.next(values)) {
            checksum->add(values);
            if (checksum->records() % 1000 == 0)
                checkCancelled(listener);
        }
    }
    comparison.history = compareHistory(from, to, listener);
    return comparison;
}

} // namespace tervalo::transfer
