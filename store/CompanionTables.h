#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace tervalo::store {

class Connection;
class SqlDialect;

// A record as one save wrote it, for the tables kept beside it.
struct SavedRecord
{
    enum class Kind { New, Changed };
    Kind kind = Kind::New;
    QVariant rowKey;
    // One value per column of the examination record (schema order), as bound
    // to the engine: before as loaded (empty for a new record), after as now
    // stored. changed marks the columns this save wrote.
    std::vector<QVariant> before;
    std::vector<QVariant> after;
    std::vector<bool> changed;
    // The serial number the record was to be saved under when the save had to
    // give it another (after holds the one it got); Null otherwise.
    QVariant requestedSerialNo;
};

// Long work reports how far it got; false from it cancels.
using UpgradeProgress = std::function<bool(qint64 done, qint64 total)>;

// A table of our own kept beside the examination table and keyed by its row
// key. The examination table itself never changes for it.
struct CompanionTable
{
    // The table whose presence on the connection's engine says that all of
    // it is there (the one made last).
    std::function<QString(const SqlDialect&)> name;
    // Tables, indexes and the like on the connection's engine.
    std::function<QStringList(const SqlDialect&)> createStatements;
    // Fills the new table from the records already stored; runs in the
    // transaction that created it. Empty when there is nothing to fill.
    std::function<void(Connection&, const UpgradeProgress&)> fillFromRecords;
    // Runs inside every save's write transaction once the record is written;
    // throwing undoes the whole save. Empty when saves do not concern it.
    std::function<void(Connection&, const SavedRecord&)> recordSaved;
};

// Every companion table, in the order they are created.
const std::vector<CompanionTable>& companionTables();

} // namespace tervalo::store
