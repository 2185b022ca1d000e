// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "ScriptedMessages.h"
#include "statistics/QuickRanges.h"
#include "statistics/window/StatisticsWindow.h"
#include "store/SearchDataset.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tervalo;
using namespace tervalo::statistics;

namespace {

// Drives the statistics window through its widgets on a real database, once per engine. The setup
// inserts six records and gives the window a lister that keeps the last restriction and origin it
// was handed. A test sets a request, waits for the count to end, then reads the view, chart and
// status label. Counting goes on after the request is set, so the table must not be read before
// that wait. For double-clicks, the kept restriction is run as a search of its own and its row
// count compared with the number in the cell.
class StatisticsWindowTest : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A skip in the base's SetUp ends only that function; without this check the inserts would
        // go on without a usable database.
        if (IsSkipped())
            return;
        // January: two passed, one failed, one without conclusion; February: none; March: one passed.
        const std::pair<const char*, QVariant> records[] = {
            {"2026-01-05 09:30:00", QStringLiteral("合格")},
            {"2026-01-20 00:00:00", QStringLiteral(" 合格 ")},
            {"2026-01-31 23:00:00", QStringLiteral("不合格")},
            {"2026-01-31 08:00:00", QVariant()},
            {"2026-03-01 00:00:00", QStringLiteral("合格")},
            {"2025-12-31 23:59:00", QStringLiteral("合格")},
        };
        int serial = 0;
        // The times probe the edges: 2025-12-31 23:59 is a minute too early for the quarter, while
        // 2026-01-31 23:00 still belongs to January. Five of the six records are in the quarter.
        for (const auto& [date, result] : records)
            db->insert({{QStringLiteral("Name"), QStringLiteral("张三")},
                        {QStringLiteral("SerialNo"), QString::number(++serial)},
                        {QStringLiteral("TestDate"), QString::fromLatin1(date)},
                        {QStringLiteral("TervaloResults"), result}});
        window = std::make_unique<StatisticsWindow>(connection, messages);
        window->setRecordsLister([this](const store::Restriction& records, const QString& origin) {
            listed = records;
            listedOrigin = origin;
        });
    }

    // Counts the request and waits for its table.
    void countAndWait(const StatisticsRequest& request)
    {
        window->setRequest(request);
        // The wait runs the event loop so the result can arrive. A timeout ends this helper only;
        // the calling test records the failure and goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isCounting(); }, 30000));
    }

    QString cell(int row, int column) const
    {
        QAbstractItemModel* model = window->tableView()->model();
        return model->data(model->index(row, column)).toString();
    }

    // Needs listed to hold a value, so callers assert that first.
    qint64 listedCount()
    {
        store::SearchDataset dataset(connection);
        store::SearchDataset::ListState list{store::statements::recordsWithTestDate()};
        list.restriction = *listed;
        dataset.open(list);
        return dataset.rowCount();
    }

    tervalo::testing::ScriptedMessages messages;
    // Built with the connection and the messages; declared after both, it is destroyed before
    // them.
    std::unique_ptr<StatisticsWindow> window;
    std::optional<store::Restriction> listed;
    QString listedOrigin;
};

// Three months and three results, so the totals stand at row 3 and column 3.
const StatisticsRequest FirstQuarterByResult{QDate(2026, 1, 1), QDate(2026, 3, 31), Grouping::Month,
                                             Split::Result};

TEST_P(StatisticsWindowTest, ShowsTheTableWithSharesAndTheChartStacked)
{
    window->show();
    countAndWait(FirstQuarterByResult);
    EXPECT_EQ(window->table().grandTotal(), 5);
    // January has four records in range, the one without conclusion included: 2 of 4 is 50.0%.
    EXPECT_EQ(cell(0, 0), QStringLiteral("2（50.0%）")); // " 合格 " is 合格
    // February keeps its row though it has no records, and shows no share, as there is nothing to
    // divide by.
    EXPECT_EQ(cell(1, 0), QStringLiteral("0"));
    EXPECT_EQ(cell(3, 3), QStringLiteral("5"));
    auto* bars = qobject_cast<QStackedBarSeries*>(window->chartView()->chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->count(), 3);                  // 合格, 不合格, （空白）
    EXPECT_EQ(bars->barSets().at(0)->count(), 3); // a bar a month
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("statisticsStatus"))
                    ->text()
                    .contains(QStringLiteral("共体检 5 人")));
}

TEST_P(StatisticsWindowTest, ADoubleClickListsExactlyTheCellsRecords)
{
    window->show();
    countAndWait(FirstQuarterByResult);
    QTableView* view = window->tableView();
    // January's 合格, its blank ones, March's total, all of 不合格, everything.
    const std::pair<int, int> cells[] = {{0, 0}, {0, 2}, {2, 3}, {3, 1}, {3, 3}};
    for (const auto& [row, column] : cells) {
        // Cleared each time, so a double-click that lists nothing fails instead of passing on the
        // previous cell's restriction.
        listed.reset();
        const QRect at = view->visualRect(view->model()->index(row, column));
        // An item view reports a double-click only on the cell last pressed, so a plain click on
        // the same spot goes first.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at.center());
        ASSERT_TRUE(listed.has_value()) << row << "," << column;
        // The count stands before the full-width bracket: "2（50.0%）" gives 2. A text without a
        // bracket, such as "5", is taken whole.
        const qint64 counted = cell(row, column).section(QStringLiteral("（"), 0, 0).toLongLong();
        EXPECT_EQ(listedCount(), counted) << row << "," << column;
    }
    EXPECT_EQ(listedOrigin, QStringLiteral("统计：合计，合计"));
}

TEST_P(StatisticsWindowTest, AQuickPickSetsItsRangeAndARangeBackwardsIsNotCounted)
{
    window->show();
    countAndWait(FirstQuarterByResult);
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("quickRange4")), Qt::LeftButton); // 今年
    const auto [first, last] = datesOf(QuickRange::ThisYear, QDate::currentDate());
    // The request must change at once, but the table only when its count is done, hence the wait
    // before the table is checked.
    EXPECT_EQ(window->request().from, first);
    EXPECT_EQ(window->request().to, last);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isCounting(); }, 30000));
    EXPECT_EQ(window->table().request.from, first);

    window->findChild<QDateEdit*>(QStringLiteral("fromDate"))->setDate(last.addDays(1));
    // Gives a count that should not have started time to end and show itself in the table.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isCounting(); }, 30000));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statisticsStatus"))->text(),
              QStringLiteral("开始日期晚于结束日期，请重新选择日期。"));
    EXPECT_EQ(window->table().request.from, first); // the table shown stays
}

TEST_P(StatisticsWindowTest, SavesTheWorkbookAndThePdfWhereTheOperatorChose)
{
    window->show();
    countAndWait(FirstQuarterByResult);
    QTemporaryDir dir;
    // Chosen without a suffix; each button must add its own, so one scripted answer serves both
    // files.
    messages.fileToSave = dir.filePath(QStringLiteral("统计"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("excelStatisticsButton")),
                      Qt::LeftButton);
    // The size of a missing file is 0, so this fails for an absent file as well as an empty one.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("统计.xlsx"))).size(), 0);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("pdfStatisticsButton")), Qt::LeftButton);
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("统计.pdf"))).size(), 0);
    EXPECT_TRUE(messages.texts().filter(QStringLiteral("失败")).isEmpty())
        << messages.texts().join('|').toStdString();
}

TERVALO_ON_BOTH_ENGINES(StatisticsWindowTest);

} // namespace
