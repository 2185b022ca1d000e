// SPDX-License-Identifier: GPL-3.0-or-later

#include "statistics/QuickRanges.h"

#include <gtest/gtest.h>

using namespace tervalo::statistics;

namespace {

// Checks the first and last day, both included, that datesOf() gives for a quick range. Today is
// passed in as an argument, so the results do not depend on the clock.
TEST(QuickRanges, EachRangeHoldsTodayFromItsFirstToItsLastDay)
{
    struct Case
    {
        QuickRange range;
        QDate today, first, last;
    };
    // LastMonth is the range that ends before today: from 31 March 2026 it gives 1 to 28 February,
    // though February has no 31st, and from January it goes back to December of the year before.
    const Case cases[] = {
        {QuickRange::Today, {2026, 12, 15}, {2026, 12, 15}, {2026, 12, 15}},
        {QuickRange::ThisWeek, {2026, 12, 15}, {2026, 12, 14}, {2026, 12, 20}}, // a Tuesday
        {QuickRange::ThisWeek, {2026, 12, 20}, {2026, 12, 14}, {2026, 12, 20}}, // a Sunday ends its week
        {QuickRange::ThisWeek, {2027, 1, 1}, {2026, 12, 28}, {2027, 1, 3}},     // across the new year
        {QuickRange::ThisMonth, {2026, 2, 10}, {2026, 2, 1}, {2026, 2, 28}},
        {QuickRange::ThisMonth, {2028, 2, 29}, {2028, 2, 1}, {2028, 2, 29}},
        {QuickRange::LastMonth, {2026, 3, 31}, {2026, 2, 1}, {2026, 2, 28}},
        {QuickRange::LastMonth, {2027, 1, 15}, {2026, 12, 1}, {2026, 12, 31}},
        {QuickRange::ThisYear, {2026, 12, 15}, {2026, 1, 1}, {2026, 12, 31}},
    };
    for (const Case& c : cases) {
        const auto [first, last] = datesOf(c.range, c.today);
        // Several rows share a range, so the message names today as well as the caption.
        EXPECT_EQ(first, c.first) << caption(c.range).toStdString() << " "
                                  << c.today.toString().toStdString();
        EXPECT_EQ(last, c.last) << caption(c.range).toStdString() << " " << c.today.toString().toStdString();
    }
}

} // namespace
