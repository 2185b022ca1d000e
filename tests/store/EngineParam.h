#pragma once

#include "TestDatabase.h"

#include <gtest/gtest.h>

// Runs a suite once on SQLite and once on PostgreSQL.
#define TERVALO_ON_BOTH_ENGINES(Suite)                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                           \
                             ::testing::Values(tervalo::testing::Engine::Sqlite, tervalo::testing::Engine::Postgres),  \
                             [](const auto& info) { return tervalo::testing::TestDatabase::engineName(info.param).toStdString(); })
