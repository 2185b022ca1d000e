// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsFixture.h"
#include "statistics/StatisticsText.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tervalo;
using namespace tervalo::statistics;

namespace {

// Checks the texts that StatisticsText makes from a StatisticsTable: headers, row labels, counts
// with their shares, and the totals it adds. The tables are built in memory, so no database takes
// part. The default locale is process-wide and decides how numbers are grouped, so the fixture
// sets a Chinese one before each test and the C locale after it, lest later tests inherit it.
class StatisticsTextTest : public ::testing::Test
{
  protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(StatisticsTextTest, ASplitShowsCountsWithTheirSharesAndTotals)
{
    const StatisticsTable table = tervalo::testing::threeMonthsByResult();
    const StatisticsText text(table);
    EXPECT_EQ(text.headerTexts(), QStringList({"合格", "不合格", "（空白）", "合计"}));
    EXPECT_EQ(text.rowCount(), 4);
    EXPECT_EQ(text.rowLabel(0), QStringLiteral("2026-01"));
    EXPECT_EQ(text.rowLabel(3), QStringLiteral("合计"));
    // A cell's share is of its period; the totals' row's of all records.
    EXPECT_EQ(text.rowTexts(0), QStringList({"2（66.7%）", "1（33.3%）", "0（0.0%）", "3"}));
    EXPECT_EQ(text.rowTexts(1), QStringList({"0", "0", "0", "0"})); // a period without records has no shares
    // 5 of 7 is 71.4%, and 1 of 7 is 14.3%.
    EXPECT_EQ(text.rowTexts(3), QStringList({"5（71.4%）", "1（14.3%）", "1（14.3%）", "7"}));
}

TEST_F(StatisticsTextTest, ACellCountsWhatItsRowAndColumnSay)
{
    const StatisticsTable table = tervalo::testing::threeMonthsByResult();
    const StatisticsText text(table);
    EXPECT_EQ(text.countAt(2, 0), 3);
    EXPECT_EQ(text.countAt(2, 3), 4); // March's total
    EXPECT_EQ(text.countAt(3, 2), 1); // the blank ones' total
    EXPECT_EQ(text.countAt(3, 3), 7); // all records
    // Rows 0 to 2 are periods and columns 0 to 2 results; index 3 is the added total both ways,
    // with nothing in the table behind it.
    EXPECT_EQ(text.tableRow(3), std::nullopt);
    EXPECT_EQ(text.tableColumn(3), std::nullopt);
}

TEST_F(StatisticsTextTest, WithoutASplitThereIsOneColumnOfCounts)
{
    StatisticsTable table;
    table.request = {QDate(2026, 1, 1), QDate(2026, 1, 2), Grouping::Day, Split::None};
    table.periodStarts = {QDate(2026, 1, 1), QDate(2026, 1, 2)};
    table.columns = {{StatisticsColumn::Kind::All, {}}};
    table.counts = {{1200}, {3}};
    const StatisticsText text(table);
    // The totals' row is still added, at index 2, but no totals' column.
    EXPECT_EQ(text.columnCount(), 1);
    EXPECT_EQ(text.rowTexts(0), QStringList({"1,200"}));
    EXPECT_EQ(text.rowTexts(2), QStringList({"1,203"}));
    EXPECT_EQ(reportTitle(table.request), QStringLiteral("体检人数统计：2026-01-01 至 2026-01-02，按日"));
}

} // namespace
