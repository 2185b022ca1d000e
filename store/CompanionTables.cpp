/*
 * Builds the fixed list of companion tables once: the history table, then the search keys.
 */
#include "CompanionTables.h"

#include "RecordHistory.h"
#include "SearchKeys.h"

namespace tervalo::store {

const std::vector<CompanionTable>& companionTables()
{
    static const std::vector<CompanionTable> tables = {history::table(), searchKeysTable()};
    return tables;
}

} // namespace tervalo::store
