// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "statistics/StatisticsTable.h"

namespace tervalo::testing {

// Three months split by conclusion: 合格, 不合格 and the blank ones; February
// without records.
inline statistics::StatisticsTable threeMonthsByResult()
{
    using statistics::StatisticsColumn;
    statistics::StatisticsTable table;
    table.request = {QDate(2026, 1, 1), QDate(2026, 3, 31), statistics::Grouping::Month,
                     statistics::Split::Result};
    table.periodStarts = {QDate(2026, 1, 1), QDate(2026, 2, 1), QDate(2026, 3, 1)};
    table.columns = {{StatisticsColumn::Kind::Value, QStringLiteral("合格")},
                     {StatisticsColumn::Kind::Value, QStringLiteral("不合格")},
                     {StatisticsColumn::Kind::Blank, {}}};
    table.counts = {{2, 1, 0}, {0, 0, 0}, {3, 0, 1}};
    return table;
}

} // namespace tervalo::testing
