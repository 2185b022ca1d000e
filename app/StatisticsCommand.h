// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "statistics/StatisticsRequest.h"
#include "store/DatabaseLocation.h"

namespace tervalo::app {

// tervalo --statistics FROM TO: counts the examinations of the database and
// writes the table as CSV on standard output. The exit status of the program.
int runStatistics(const store::DatabaseLocation& location, const statistics::StatisticsRequest& request);

} // namespace tervalo::app
