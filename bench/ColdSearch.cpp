// SPDX-License-Identifier: GPL-3.0-or-later

#include "ColdSearch.h"

#include "BenchSupport.h"
#include "ColdCache.h"

#include "store/Connection.h"
#include "store/QuickFind.h"
#include "store/SearchDataset.h"
#include "store/Statement.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace tervalo::bench {

namespace {

using Engine = store::DatabaseLocation::Engine;

const char* const Me = "bench_search";
constexpr int ColdRuns = 3;
constexpr int WarmRuns = 5;
// The rows and columns a first screen of the search window shows.
constexpr int ScreenRows = 40;
const QStringList ShownColumns{QStringLiteral("SerialNo"),  QStringLiteral("Name"),
                               QStringLiteral("Sex"),       QStringLiteral("BirthDate"),
                               QStringLiteral("TestDate"),  QStringLiteral("化验单编号"),
                               QStringLiteral("电话或住址")};

// Seconds to the first screen of the statement's list, filled as the grid
// fills it; or to the screen `at` (a fraction) down the list.
double firstScreen(store::Connection& connection, const std::function<store::Statement()>& statement,
                   const QString& sortColumn = {}, double at = 0)
{
    QElapsedTimer timer;
    timer.start();
    store::SearchDataset list(connection);
    // Opened in its order at once, as the search window's list worker opens a sorted list.
    list.open({statement(), {}, sortColumn, Qt::AscendingOrder});
    const int top = static_cast<int>(at * list.rowCount());
    for (int row = top; row < std::min(top + ScreenRows, list.rowCount()); ++row)
        for (const QString& column : ShownColumns)
            list.value(row, column);
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figure
{
    QString name;
    std::function<store::Statement(store::Connection&)> statement;
    QString sortColumn;
    double at = 0; // where the screen is, as a fraction of the list
};

void print(const QString& name, double seconds, double baseline, const QString& baselineName)
{
    std::printf("%s: %s ms; ratio %s to %s\n", qPrintable(name), qPrintable(significant(seconds * 1e3)),
                qPrintable(significant(seconds / baseline)), qPrintable(baselineName));
    std::fflush(stdout);
}

} // namespace

bool measureColdSearch(const store::DatabaseLocation& location, qint64 records)
{
    const QString suffix = engineSuffix(location.engine);
    const auto quickFind = [](const char* text) {
        return [text](store::Connection& c) { return store::quickFindStatement(c, QString::fromUtf8(text)); };
    };
    const std::vector<Figure> figures{
        {QStringLiteral("all"),
         [](store::Connection&) { return store::statements::recordsWithTestDate(); },
         {}},
        {QStringLiteral("quick_find_surname"), quickFind("张"), {}},
        {QStringLiteral("quick_find_initials"), quickFind("zs"), {}},
        {QStringLiteral("quick_find_phone_digits"), quickFind("5678"), {}},
        {QStringLiteral("quick_find_surname_by_name"), quickFind("张"), QStringLiteral("Name")},
        // Scrolled half way down every record in pinyin order: no index gives that order.
        {QStringLiteral("all_by_name_middle"),
         [](store::Connection&) { return store::statements::recordsWithTestDate(); }, QStringLiteral("Name"),
         0.5},
    };
    try {
        store::Connection connection;
        connection.open(location);
        bool cold = true;
        std::vector<double> coldTimes, warmTimes;
        for (const Figure& f : figures) {
            const auto once = [&] {
                return firstScreen(
                    connection, [&] { return f.statement(connection); }, f.sortColumn, f.at);
            };
            std::vector<double> runs;
            for (int i = 0; cold && i < ColdRuns; ++i) {
                cold = reopenCold(connection, location);
                if (cold)
                    runs.push_back(once());
            }
            coldTimes.push_back(cold ? median(runs) : -1);
            runs.clear();
            once(); // the cache filled
            for (int i = 0; i < WarmRuns; ++i)
                runs.push_back(once());
            warmTimes.push_back(median(runs));
        }
        for (size_t i = 1; i < figures.size(); ++i) {
            const bool sorted = !figures[i].sortColumn.isEmpty();
            // A sort of the quick find is held against the same list in
            // serial order; a find, and a sort of all records, against all records.
            const size_t base = sorted && figures[i].at == 0 ? 1 : 0;
            const auto name = [&](const char* kind, size_t f) {
                return QStringLiteral("%1_first_screen_%2_%3")
                    .arg(QLatin1String(kind), figures[f].name, suffix);
            };
            if (coldTimes[i] >= 0 && (!sorted || figures[i].at > 0))
                print(name("cold", i), coldTimes[i], coldTimes[base], name("cold", base));
            print(name("warm", i), warmTimes[i], warmTimes[base], name("warm", base));
        }
        if (coldTimes[0] >= 0)
            std::printf("%s: %s ms (cold baseline)\n",
                        qPrintable(QStringLiteral("cold_first_screen_all_") + suffix),
                        qPrintable(significant(coldTimes[0] * 1e3)));
        else
            std::fprintf(stderr, "%s: %s: cold figures left out: TERVALO_BENCH_POSTGRES_DIR is not set\n", Me,
                         qPrintable(suffix));
        std::printf("%s: %s ms (warm baseline)\n",
                    qPrintable(QStringLiteral("warm_first_screen_all_") + suffix),
                    qPrintable(significant(warmTimes[0] * 1e3)));
        std::fprintf(stderr,
                     "%s: %s: cold and warm first screens on %lld records: goals at most 3 (cold), 2 (warm), "
                     "3 (sort)\n",
                     Me, qPrintable(suffix), static_cast<long long>(records));
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: FAILED cold search: %s\n", Me, e.what());
        return false;
    }
}

} // namespace tervalo::bench
