#include "CompanionTables.h"

#include "RecordHistory.h"

namespace tervalo::store {

const std::vector<CompanionTable>& companionTables()
{
    static const std::vector<CompanionTable> tables = {history::table()};
    return tables;
}

} // namespace tervalo::store
