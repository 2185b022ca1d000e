// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "TestDatabase.h"
#include "store/Connection.h"

#include <gtest/gtest.h>
#include <memory>

namespace tervalo::testing {

// A fresh examination database on the engine of the test's parameter, and
// the program's connection to it.
class EngineFixture : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam());
        TERVALO_REQUIRE_DATABASE(*db);
        connection.open(db->location());
    }

    std::unique_ptr<TestDatabase> db;
    store::Connection connection;
};

} // namespace tervalo::testing

// Runs a suite once on SQLite and once on PostgreSQL.
#define TERVALO_ON_BOTH_ENGINES(Suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Engines, Suite,                                                                                      \
        ::testing::Values(tervalo::testing::Engine::Sqlite, tervalo::testing::Engine::Postgres),             \
        [](const auto& info) {                                                                               \
            return tervalo::testing::TestDatabase::engineName(info.param).toStdString();                     \
        })
