// SPDX-License-Identifier: GPL-3.0-or-later

#include "ApplicationWindows.h"
#include "MainWindowFixture.h"

#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTimer>

using namespace tervalo;

namespace {

// The windows as the program makes them: 统计 from the toolbar and from the
// search list's popup, and a cell's records listed from it.
class ApplicationWindowsTest : public tervalo::testing::MainWindowFixture
{
  protected:
    // Three records that differ only in their serial number, all dated inside March 2024, so that
    // both tests expect a count of 3 for that month.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        for (int i = 1; i <= 3; ++i)
            db->insert({{QStringLiteral("Name"), QStringLiteral("张三")},
                        {QStringLiteral("SerialNo"), QStringLiteral("2403050%1").arg(i)},
                        {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
        app::MainWindowOptions options;
        options.database = db->location();
        // A fixed day keeps the windows independent of the computer's clock.
        options.today = [] { return Today; };
        options.camera = [] { return photo::makeCamera(photo::CameraKind::TestPattern); };
        windows = std::make_unique<app::ApplicationWindows>(messages, options);
        showAndStart(windows->mainWindow());
    }
    void TearDown() override
    {
        // The windows were built on the fixture's messages and database, so they go before the
        // fixture takes those down.
        windows.reset();
        MainWindowFixture::TearDown();
    }

    // Runs `action` once `window` shows, while something else waits modally.
    static void whenShown(QWidget* window, const std::function<void()>& action)
    {
        // The window owns the timer, so polling ends with the window even if it never shows.
        auto* poll = new QTimer(window);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, window, [window, poll, action] {
            if (!window->isVisible())
                return;
            // Stopped before the action, which runs event loops of its own: a later tick must not
            // start it again. The deletion is deferred because the lambda being executed, with its
            // copy of the action, belongs to the timer's connection.
            poll->stop();
            poll->deleteLater();
            action();
        });
        poll->start();
    }

    // The statistics of March 2024, counted, then the grand total double-clicked.
    void listEverythingCounted()
    {
        statistics::StatisticsWindow& figures = windows->statisticsWindow();
        figures.setRequest(
            {QDate(2024, 3, 1), QDate(2024, 3, 31), statistics::Grouping::Month, statistics::Split::None});
        // Counting finishes in the background, so the table is read only once it has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !figures.isCounting(); }, 20000));
        QTableView* view = figures.tableView();
        // The range covers a single month, so row 0 is March and row 1 the grand total.
        const QRect total = view->visualRect(view->model()->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, total.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, total.center());
    }

    QString searchStatus()
    {
        return windows->searchWindow().findChild<QLabel*>(QStringLiteral("recordCountLabel"))->text();
    }

    std::unique_ptr<app::ApplicationWindows> windows;
};

TEST_F(ApplicationWindowsTest, TheToolbarOpensTheStatisticsWhoseCellOpensTheSearchList)
{
    QString listed;
    // Both steps are set up before the trigger below, which does not return while the statistics
    // are open. The outer step counts and double-clicks; the inner one waits for the search list
    // that this opens, notes its status and closes both windows, the upper one first.
    whenShown(&windows->statisticsWindow(), [&] {
        whenShown(&windows->searchWindow(), [&] {
            // If the search never finishes, listed stays empty and the final comparison fails
            // instead of the test hanging.
            if (QTest::qWaitFor([&] { return !windows->searchWindow().isBusy(); }, 20000))
                listed = searchStatus();
            windows->searchWindow().reject();
            windows->statisticsWindow().reject();
        });
        listEverythingCounted();
    });
    windows->mainWindow().toolbarAction(app::ToolbarCommand::Statistics)->trigger();
    EXPECT_EQ(listed, QStringLiteral("共 3 条记录 · 统计：合计"));
}

TEST_F(ApplicationWindowsTest, FromTheSearchListTheCellsRecordsReplaceItsList)
{
    search::SearchWindow& search = windows->searchWindow();
    QString listed;
    bool searchStayed = false;
    // Here the search list is the outer window and the statistics open above it, so the nesting is
    // the reverse of the toolbar test.
    whenShown(&search, [&] {
        whenShown(&windows->statisticsWindow(), [&] {
            listEverythingCounted();
            // The statistics close; the search list, still open, lists the cell's records.
            if (QTest::qWaitFor([&] { return !windows->statisticsWindow().isVisible() && !search.isBusy(); },
                                20000)) {
                // Noted while the list is still open: once showModally() returns, it is closed and
                // could no longer show that it had stayed.
                searchStayed = search.isVisible();
                listed = searchStatus();
            }
            search.reject();
        });
        search.findChild<QMenu*>(QStringLiteral("gridMenu"))
            ->findChild<QAction*>(QStringLiteral("statisticsAction"))
            ->trigger();
    });
    // Blocks until the reject() above, so the steps must be in place beforehand.
    search.showModally();
    EXPECT_TRUE(searchStayed);
    EXPECT_EQ(listed, QStringLiteral("共 3 条记录 · 统计：合计"));
}

} // namespace
