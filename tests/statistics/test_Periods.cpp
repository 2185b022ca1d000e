// SPDX-License-Identifier: GPL-3.0-or-later

#include "statistics/Periods.h"

#include <gtest/gtest.h>

using namespace tervalo::statistics;

namespace {

// Checks how a date is mapped to the period that holds it and how a range of dates is cut into
// periods. A table pairs dates with the first day and the label expected for a grouping, and one
// test walks it; the other asks for the period starts of whole ranges.
struct PeriodCase
{
    QDate date;
    Grouping grouping;
    // May lie in an earlier year than the date: 3 January 2027 belongs to the week that starts on
    // 28 December 2026.
    QDate start;
    const char* label;
};

// ISO weeks around the turns of years: 2026 has 53 weeks, and 30 December
// 2024 lies in the first week of 2025.
const PeriodCase PeriodCases[] = {
    {QDate(2026, 12, 14), Grouping::Day, QDate(2026, 12, 14), "2026-12-14"},
    {QDate(2026, 12, 20), Grouping::Week, QDate(2026, 12, 14), "2026-W51"},
    {QDate(2026, 12, 21), Grouping::Week, QDate(2026, 12, 21), "2026-W52"},
    {QDate(2027, 1, 3), Grouping::Week, QDate(2026, 12, 28), "2026-W53"},
    {QDate(2027, 1, 4), Grouping::Week, QDate(2027, 1, 4), "2027-W01"},
    {QDate(2024, 12, 31), Grouping::Week, QDate(2024, 12, 30), "2025-W01"},
    {QDate(2021, 1, 3), Grouping::Week, QDate(2020, 12, 28), "2020-W53"},
    {QDate(2026, 12, 31), Grouping::Month, QDate(2026, 12, 1), "2026-12"},
    {QDate(2024, 2, 29), Grouping::Year, QDate(2024, 1, 1), "2024"},
};

TEST(Periods, StartAndLabelOfTheDatesPeriod)
{
    for (const PeriodCase& c : PeriodCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(periods::startOf(c.date, c.grouping), c.start);
        // The label is asked for the expected start, not for the result of startOf(), so a wrong
        // start does not upset this check too.
        EXPECT_EQ(periods::label(c.start, c.grouping), QString::fromLatin1(c.label));
    }
}

TEST(Periods, EveryPeriodOfTheRangeInOrderTheCutOnesWithTheirOwnStart)
{
    // 20 December is a Sunday, so its week starts on the 14th, before the range; 4 January is a
    // Monday and brings in a fourth week with a single day of the range.
    const std::vector<QDate> weeks =
        periods::startsIn({QDate(2026, 12, 20), QDate(2027, 1, 4), Grouping::Week});
    EXPECT_EQ(weeks, (std::vector<QDate>{QDate(2026, 12, 14), QDate(2026, 12, 21), QDate(2026, 12, 28),
                                         QDate(2027, 1, 4)}));
    const std::vector<QDate> months =
        periods::startsIn({QDate(2026, 1, 31), QDate(2026, 3, 1), Grouping::Month});
    EXPECT_EQ(months, (std::vector<QDate>{QDate(2026, 1, 1), QDate(2026, 2, 1), QDate(2026, 3, 1)}));
    // A range of one day still has one period.
    EXPECT_EQ(periods::startsIn({QDate(2026, 5, 5), QDate(2026, 5, 5), Grouping::Year}).size(), 1u);
}

} // namespace
