// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportTestSupport.h"
#include "report/PageSource.h"

#include <gtest/gtest.h>

using namespace tervalo;
using namespace tervalo::testing;

namespace {

// Counts the pages it is asked to lay out.
class CountingPages : public report::PageSource
{
  public:
    int pageCount() const override { return 1000; }
    // One entry for each call of layOut(), repeats included, so a page served from the cache
    // leaves no trace here.
    std::vector<int> laidOut;

  protected:
    report::PreparedPage layOut(int index) override
    {
        laidOut.push_back(index);
        report::PreparedPage page{QSizeF(196.8, 273.0), {}};
        report::PageItem item;
        // The item carries its page's index, so a test can tell which page it was given.
        item.element = QString::number(index);
        item.box = QRectF(10, 20, 30, 40);
        page.items.push_back(item);
        return page;
    }
};

TEST(PageSource, KeepsOnlyTheLastFewPagesLaidOut)
{
    CountingPages pages;
    const auto first = pages.page(0);
    EXPECT_EQ(pages.page(0), first); // from the cache
    // Pages 1 to CachedPages, together with page 0, are one more than the cache holds, so the page
    // used longest ago, page 0, has to go.
    for (int i = 1; i <= static_cast<int>(report::PageSource::CachedPages); ++i)
        pages.page(i);
    EXPECT_EQ(pages.laidOut.size(), report::PageSource::CachedPages + 1);
    EXPECT_EQ(first->items[0].element, QStringLiteral("0")); // still valid for whoever holds it
    pages.page(0);                                           // fell out of the cache: laid out again
    EXPECT_EQ(pages.laidOut.back(), 0);
    EXPECT_EQ(pages.laidOut.size(), report::PageSource::CachedPages + 2);
}

TEST(PageSource, PlacementMovesThePagesOntoTheNewPaper)
{
    CountingPages pages;
    // Asked for before the placement changes, so page 5 is already cached in its old position and
    // must not be handed out like that afterwards.
    EXPECT_EQ(pages.page(5)->items[0].box, QRectF(10, 20, 30, 40));
    pages.setPlacement(QSizeF(210, 297), QPointF(15, 5));
    const auto moved = pages.page(5);
    EXPECT_EQ(moved->paperSize, QSizeF(210, 297));
    // The offset is added to the corner, 10 + 15 and 20 + 5, and the size stays.
    EXPECT_EQ(moved->items[0].box, QRectF(25, 25, 30, 40));
}

TEST(PageSource, RecordPagesAreOnePagePerRecord)
{
    Values a{{QStringLiteral("Name"), QStringLiteral("张三")}};
    Values b{{QStringLiteral("Name"), QStringLiteral("李四")}};
    report::RecordPages pages(report::FormTemplate::standard(), {recordOf(a), recordOf(b)});
    ASSERT_EQ(pages.pageCount(), 2);
    EXPECT_EQ(itemOf(*pages.page(1), QStringLiteral("text6")).text, QStringLiteral("李四"));
}

} // namespace
