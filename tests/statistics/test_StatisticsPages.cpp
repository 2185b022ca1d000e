// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsFixture.h"
#include "statistics/output/StatisticsPages.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace tervalo;
using namespace tervalo::statistics;

namespace {

// The texts of a page, in drawing order.
QStringList textsOf(const report::PreparedPage& page)
{
    QStringList texts;
    for (const report::PageItem& item : page.items) {
        // Pictures and other items are left out, so a position in the list counts texts alone.
        if (item.kind == report::PageItem::Kind::Text)
            texts << item.text;
    }
    return texts;
}

// One row for each day of 2028 in a single column, long enough to fill many pages. The count is
// the day of the month. Rows are matched by index, so periodStarts and counts have to grow
// together.
StatisticsTable aYearByDay()
{
    StatisticsTable table;
    table.request = {QDate(2028, 1, 1), QDate(2028, 12, 31), Grouping::Day, Split::None};
    table.columns = {{StatisticsColumn::Kind::All, {}}};
    for (QDate day = table.request.from; day <= table.request.to; day = day.addDays(1)) {
        table.periodStarts.push_back(day);
        table.counts.push_back({day.day()});
    }
    return table;
}

TEST(StatisticsPages, ALongTableRunsOnWithItsHeaderEveryPageAndTheTotalsLast)
{
    // The content of the chart does not matter here, just whether a picture is placed.
    QImage chart(100, 40, QImage::Format_RGB32);
    chart.fill(Qt::white);
    const report::PreparedReport report = layOutPages(aYearByDay(), chart);
    ASSERT_GT(report.pages.size(), 10u);
    QStringList rows; // every row label, page after page
    for (size_t p = 0; p < report.pages.size(); ++p) {
        const report::PreparedPage& page = report.pages[p];
        EXPECT_EQ(page.paperSize, QSizeF(PaperWidthMm, PaperHeightMm));
        const QStringList texts = textsOf(page);
        // Only the beginning of the title is compared, so more text may follow it on the page.
        EXPECT_TRUE(texts.first().startsWith(QStringLiteral("体检人数统计：2028-01-01 至 2028-12-31，按日")));
        EXPECT_EQ(texts.at(1), QStringLiteral("时间段"));
        const bool hasChart =
            std::any_of(page.items.begin(), page.items.end(),
                        [](const report::PageItem& i) { return i.kind == report::PageItem::Kind::Picture; });
        // The chart stands on the first page alone.
        EXPECT_EQ(hasChart, p == 0);
        for (const report::PageItem& item : page.items) {
            // Everything on the paper, inside its margins.
            EXPECT_GE(item.box.left(), MarginMm - 0.01);
            // The hundredth of a millimetre allows for rounding in the floating-point layout.
            EXPECT_LE(item.box.right(), PaperWidthMm - MarginMm + 0.01);
            EXPECT_LE(item.box.bottom(), PaperHeightMm - MarginMm + 0.01) << item.text.toStdString();
        }
        // Texts 0 to 2 are the title and the two header cells. After them each row gives its label
        // and its count, so the labels stand at 3, 5, 7 and so on.
        for (qsizetype i = 3; i < texts.size(); i += 2)
            rows << texts[i];
    }
    // Stops the test if the number is wrong, as the fixed positions below rely on it: 0 to 365 are
    // the days, 366 is the totals row.
    ASSERT_EQ(rows.size(), 367); // 366 days of a leap year, then the totals
    EXPECT_EQ(rows.first(), QStringLiteral("2028-01-01"));
    EXPECT_EQ(rows.at(365), QStringLiteral("2028-12-31"));
    EXPECT_EQ(rows.last(), QStringLiteral("合计"));
}

TEST(StatisticsPages, ASplitCellShowsItsCountAndShareOnTwoLines)
{
    // A null image stands for a report without a chart.
    const report::PreparedReport report = layOutPages(tervalo::testing::threeMonthsByResult(), QImage());
    ASSERT_EQ(report.pages.size(), 1u);
    const QStringList texts = textsOf(report.pages[0]);
    // January has 2 + 1 + 0 = 3 records, and 2 of 3 is 66.7%. Both lines belong to one text item.
    EXPECT_TRUE(texts.contains(QStringLiteral("2\n66.7%")));
    // The totals row: 2 + 0 + 3 = 5 of 7 records.
    EXPECT_TRUE(texts.contains(QStringLiteral("5\n71.4%"))); // 合格 of all records
    EXPECT_TRUE(texts.contains(QStringLiteral("（空白）")));
}

} // namespace
