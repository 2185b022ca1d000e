#include "CompanionTables.h"

namespace tervalo::store {

const std::vector<CompanionTable>& companionTables()
{
    static const std::vector<CompanionTable> tables = {};
    return tables;
}

} // namespace tervalo::store
