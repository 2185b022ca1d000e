// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SchemaVersion.h"

#include <vector>

namespace tervalo::store {

// One numbered change of our tables, applied inside the write transaction
// that records it. Throws StoreError.
struct SchemaMigration
{
    int version;
    const char* description;
    std::function<void(Connection&, const UpgradeProgress&)> apply;
};

// Every migration, in the order of their numbers: 1 .. schemaversion::Latest.
const std::vector<SchemaMigration>& schemaMigrations();

} // namespace tervalo::store
