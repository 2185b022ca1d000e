// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <utility>

namespace tervalo::statistics {

// The ranges an office reports on, next to any pair of dates.
enum class QuickRange { Today, ThisWeek, ThisMonth, LastMonth, ThisYear };

inline constexpr std::array<QuickRange, 5> QuickRanges = {QuickRange::Today, QuickRange::ThisWeek,
                                                          QuickRange::ThisMonth, QuickRange::LastMonth,
                                                          QuickRange::ThisYear};

// "今天", "本周", "本月", "上月", "今年".
QString caption(QuickRange range);

// The first and last day of the range that holds `today`; weeks run Monday to Sunday.
std::pair<QDate, QDate> datesOf(QuickRange range, const QDate& today);

} // namespace tervalo::statistics
