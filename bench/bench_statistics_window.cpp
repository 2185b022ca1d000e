// SPDX-License-Identifier: GPL-3.0-or-later

// bench_statistics_window --database=PATH|URL [--year=YYYY]: the 统计 window's
// first paint of a year by month split by conclusion, from its making until
// its chart has been painted with the counted table, on a warm cache; against
// the empty search window's first paint. The median of five, after one run
// that warms the cache. Use a large generated database
// (/work/shared/tools/gen-records.sh or bench_statistics' own).

#include "messages/QtOperatorMessages.h"
#include "search/SearchWindow.h"
#include "statistics/window/StatisticsWindow.h"
#include "store/Connection.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tervalo;

// Runs the event loop until `done`, for at most two minutes.
void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Milliseconds from its making until `ready` says its widget was painted as wanted.
class PaintClock : public QObject
{
  public:
    explicit PaintClock(std::function<bool()> ready) : m_ready(std::move(ready)) { m_clock.start(); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_elapsed < 0 && m_ready())
            m_elapsed = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
        return QObject::eventFilter(watched, event);
    }
    double elapsed() const { return m_elapsed; }

  private:
    std::function<bool()> m_ready;
    QElapsedTimer m_clock;
    double m_elapsed = -1;
};

double statisticsFirstPaint(store::Connection& connection, ui::OperatorMessages& messages, int year)
{
    statistics::StatisticsWindow* window = nullptr;
    PaintClock clock([&] { return window && !window->isCounting() && window->table().rowCount() > 0; });
    window = new statistics::StatisticsWindow(connection, messages);
    window->chartView()->viewport()->installEventFilter(&clock);
    window->setRequest(
        {QDate(year, 1, 1), QDate(year, 12, 31), statistics::Grouping::Month, statistics::Split::Result});
    window->show();
    waitFor([&] { return clock.elapsed() >= 0; });
    delete window;
    return clock.elapsed();
}

double searchFirstPaint(store::Connection& connection, ui::OperatorMessages& messages)
{
    PaintClock clock([] { return true; });
    auto* window = new search::SearchWindow(connection, messages);
    window->grid()->viewport()->installEventFilter(&clock);
    window->show();
    waitFor([&] { return clock.elapsed() >= 0; });
    delete window;
    return clock.elapsed();
}

double medianOfFive(const std::function<double()>& run)
{
    run(); // warms the cache
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(run());
    std::sort(times.begin(), times.end());
    return times[2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QString database;
    int year = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--database=")))
            database = arg.section(QLatin1Char('='), 1);
        else if (arg.startsWith(QLatin1String("--year=")))
            year = arg.section(QLatin1Char('='), 1).toInt();
    }
    if (database.isEmpty()) { // run among the others by scripts/bench.sh
        std::printf(
            "bench_statistics_window: skipped: it measures a large database named by --database=PATH|URL\n");
        return 0;
    }
    try {
        store::Connection connection;
        connection.open(store::DatabaseLocation::parse(database));
        if (year == 0) { // the year of the middle record
            QSqlQuery middle(connection.database());
            middle.exec(QStringLiteral("SELECT max(\"TestDate\") FROM \"tblTervalo\""));
            year = middle.next() ? middle.value(0).toDate().year() : QDate::currentDate().year();
        }
        ui::QtOperatorMessages messages;
        const double search = medianOfFive([&] { return searchFirstPaint(connection, messages); });
        const double figures = medianOfFive([&] { return statisticsFirstPaint(connection, messages, year); });
        std::printf("statistics window first paint, %d by month by result, warm: %.1f ms; ratio %.2f to "
                    "the empty search window's first paint (%.1f ms)\n",
                    year, figures, figures / search, search);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_statistics_window: %s\n", e.what());
        return 1;
    }
    return 0;
}
