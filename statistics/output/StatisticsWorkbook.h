// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "statistics/StatisticsTable.h"

#include <QString>

namespace tervalo::statistics {

// The counts as an Excel workbook: the title, the table with its totals as
// numbers, the shares beneath it, and beneath them a native Excel chart of the
// counts (stacked columns over the periods; a column a value for one period). Written
// beside `path` and renamed into place, readable by its owner alone unless it
// replaces a file. Throws StatisticsError when it cannot be written.
void writeWorkbook(const StatisticsTable& table, const QString& path);

} // namespace tervalo::statistics
