// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/FormLayout.h"
#include "statistics/StatisticsTable.h"

#include <QImage>

namespace tervalo::statistics {

// The counts on landscape A4 paper: the title, the chart (drawn by the
// caller at ChartWidthMm × ChartHeightMm, without a title of its own,
// `chart`) on the first page, then the table with its totals and
// shares, as many pages as its rows need; the header row on every page.
report::PreparedReport layOutPages(const StatisticsTable& table, const QImage& chart);

// The paper the pages are laid out on, mm.
inline constexpr double PaperWidthMm = 297;
inline constexpr double PaperHeightMm = 210;
inline constexpr double MarginMm = 20;
// The chart on the first page, beneath the title, mm.
inline constexpr double ChartWidthMm = PaperWidthMm - 2 * MarginMm;
inline constexpr double ChartHeightMm = 80;

} // namespace tervalo::statistics
