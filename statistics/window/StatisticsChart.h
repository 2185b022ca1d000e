// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "statistics/StatisticsTable.h"

#include <QImage>
#include <QSizeF>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace tervalo::statistics {

// The counts drawn: over several periods, a bar a period with the split's
// columns stacked in it; for one period, a bar a column.
QChart* makeChart(const StatisticsTable& table, bool titled = true);

// The chart as a picture for paper: `sizeMm` at `dotsPerInch`, white behind;
// untitled where the page has the title.
QImage renderChart(const StatisticsTable& table, const QSizeF& sizeMm, double dotsPerInch, bool titled);

} // namespace tervalo::statistics
