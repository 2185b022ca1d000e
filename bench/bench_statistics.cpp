// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics of a year by month split by employer, counted by the
// database from its indexes, against reading the same rows' date and employer
// into the program and counting there; each cold (the database's pages evicted
// from the operating system's cache, as in the morning) and warm. The program
// reads a date as the store gives every date (read_and_count); a reader that
// takes only the day from SQLite's text (read_days_and_count) shows what
// reading could do at best.
//   NAME: VALUE UNIT; ratio R to BASELINE
// These lines go to stdout; notes go to stderr.
//
//   bench_statistics [--records=N]               # on tables made for the run
//   bench_statistics --database=FILE|URL         # on a database made already
//
// The tables hold N records (default 1,000,000), 90 a day from 1 January
// 2000, each with a 20 KB photo, the employers 60 names spread unevenly, a
// few blank or with spaces around them. The year counted is the middle one of
// the records' dates. Runs on SQLite (a file in a temporary folder) and, when
// TERVALO_TEST_POSTGRES_URL names a server, on PostgreSQL; PostgreSQL's cold
// figures need TERVALO_BENCH_POSTGRES_DIR (see ColdCache.h).

#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "ColdCache.h"

#include "statistics/StatisticsDialect.h"
#include "statistics/StatisticsQuery.h"
#include "store/Connection.h"
#include "store/ListTable.h"
#include "store/StatementRunner.h"

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

namespace tervalo::bench {

namespace {

using Engine = store::DatabaseLocation::Engine;

const char* const Me = "bench_statistics";
constexpr qint64 DefaultRecords = 1'000'000;
constexpr qint64 MaxRecords = 10'000'000;
constexpr int RecordsPerDay = 90;
constexpr int PhotoBytes = 20'000;
constexpr qint64 FillBatch = 20'000;
constexpr int ColdRuns = 3;
constexpr int WarmRuns = 5;
constexpr double Goal = 0.2;

// ---------------------------------------------------------------- test data

// Row n's employer, alike on both engines: 60 names, the low numbers far more
// frequent; one in 40 Null, one in 40 blank, one in 13 with spaces around it.
const QString Employer = QStringLiteral("CASE WHEN n % 40 = 0 THEN NULL WHEN n % 40 = 1 THEN '  ' "
                                        "WHEN n % 13 = 0 THEN ' 单位' || ((n % 7) * (n % 11) % 60) || ' ' "
                                        "ELSE '单位' || ((n % 7) * (n % 11) % 60) END");

const QString InsertColumns = QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"Sex\", "
                                             "\"TestDate\", \"ToFactory\", \"TervaloResults\", \"PIC\") ");

// Rows n = first..end-1: day n / 90 from 1 January 2000, at midnight as the
// entry form stores a date.
QString sqliteBatch(qint64 first, qint64 end)
{
    return InsertColumns +
           QStringLiteral(
               "WITH RECURSIVE g(n) AS (SELECT %1 UNION ALL SELECT n + 1 FROM g WHERE n + 1 < %2), "
               "r(n, d) AS (SELECT n, date('2000-01-01', '+' || (n / %3) || ' days') FROM g) "
               "SELECT substr(replace(d, '-', ''), 3) || substr('0' || (n % %3 + 1), -2), '测试', "
               "CASE WHEN n % 2 = 1 THEN '女' ELSE '男' END, "
               "d || ' 00:00:00', %4, "
               "CASE WHEN n % 9 = 0 THEN '不合格' ELSE '合格' END, ? FROM r")
               .arg(first)
               .arg(end)
               .arg(RecordsPerDay)
               .arg(Employer);
}

QString postgresBatch(qint64 first, qint64 end)
{
    // A chain of SHA-256 digests: bytes that TOAST cannot compress, as a JPEG's.
    return InsertColumns +
           QStringLiteral("SELECT to_char(d, 'YYMMDD') || lpad((n % %3 + 1)::text, 2, '0'), '测试', "
                          "CASE WHEN n % 2 = 1 THEN '女' ELSE '男' END, "
                          "d, %5, "
                          "CASE WHEN n % 9 = 0 THEN '不合格' ELSE '合格' END, "
                          "(SELECT string_agg(sha256(int4send(i)), ''::bytea ORDER BY i) FROM "
                          "generate_series(1, %4) AS i) "
                          "FROM (SELECT n, (date '2000-01-01' + (n / %3)::int)::timestamp AS d "
                          "FROM generate_series(%1::bigint, %2 - 1) AS n) AS g")
               .arg(first)
               .arg(end)
               .arg(RecordsPerDay)
               .arg(PhotoBytes / 32)
               .arg(Employer);
}

qint64 fill(const store::DatabaseLocation& location, qint64 records)
{
    store::Connection connection;
    connection.open(location);
    QSqlDatabase& db = connection.database();
    const bool sqlite = location.engine == Engine::Sqlite;
    QByteArray photo(PhotoBytes, Qt::Uninitialized);
    QRandomGenerator random(20'261'215);
    random.fillRange(reinterpret_cast<quint32*>(photo.data()), PhotoBytes / 4);
    if (sqlite) {
        execText(db, QStringLiteral("PRAGMA journal_mode=OFF"));
        execText(db, QStringLiteral("PRAGMA synchronous=OFF"));
    }
    for (qint64 made = 0; made < records; made += FillBatch) {
        const qint64 end = std::min(records, made + FillBatch);
        insertBatch(db, sqlite, sqliteBatch, postgresBatch, photo, made, end);
    }
    if (sqlite) {
        execText(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    } else {
        // The visibility map as autovacuum leaves a table in use: an index
        // alone answers only for pages marked all-visible.
        execText(db, QStringLiteral("VACUUM (ANALYZE, PROCESS_TOAST FALSE) \"tblTervalo\""));
    }
    return records;
}

// ---------------------------------------------------------------- measurements

// The middle year of the records' dates.
int middleYear(store::Connection& connection)
{
    QSqlQuery q = execText(connection.database(),
                           QStringLiteral("SELECT min(\"TestDate\"), max(\"TestDate\") FROM \"tblTervalo\""));
    if (!q.next())
        fail(QStringLiteral("no records"));
    const auto year = [&](int column) {
        return connection.dialect()
            .fromDatabase(store::ColumnKind::DateTime, q.value(column))
            .toDate()
            .year();
    };
    return (year(0) + year(1)) / 2;
}

statistics::StatisticsRequest yearByMonth(int year)
{
    return {QDate(year, 1, 1), QDate(year, 12, 31), statistics::Grouping::Month, statistics::Split::Employer};
}

// How the program reads a stored date: as the store gives every date, in the
// program's own type; or only its day, as cheaply as each engine gives it.
using DateReader = std::function<QDate(store::Connection&, const QVariant&)>;

QDate asTheProgramReads(store::Connection& connection, const QVariant& stored)
{
    return connection.dialect().fromDatabase(store::ColumnKind::DateTime, stored).toDate();
}

QDate dayOfText(store::Connection&, const QVariant& stored)
{
    return stored.typeId() == QMetaType::QString ? QDate::fromString(stored.toString().left(10), Qt::ISODate)
                                                 : stored.toDate();
}

// The baseline: every row's date and employer read into the program, the
// months, top ten and others worked out here. Returns the grand total.
qint64 readAndCount(store::Connection& connection, const statistics::StatisticsRequest& request,
                    const DateReader& readDate)
{
    const Engine engine = connection.dialect().engine();
    QSqlQuery rows = store::runPrepared(
        connection.database(),
        QStringLiteral("SELECT \"TestDate\", \"ToFactory\" %1 WHERE \"TestDate\" >= ? AND \"TestDate\" < ?")
            .arg(store::listtable::listFrom(connection)),
        {statistics::dialect::dayStart(engine, request.from),
         statistics::dialect::dayStart(engine, request.to.addDays(1))});
    QHash<QString, qint64> byEmployer;
    QHash<QString, std::vector<qint64>> cells;
    qint64 total = 0;
    while (rows.next()) {
        const QDate date = readDate(connection, rows.value(0));
        const QString employer = rows.value(1).toString().trimmed();
        std::vector<qint64>& months = cells[employer];
        months.resize(12);
        ++months[static_cast<size_t>(date.month() - 1)];
        ++byEmployer[employer];
        ++total;
    }
    std::vector<std::pair<qint64, QString>> ranked;
    for (auto it = byEmployer.cbegin(); it != byEmployer.cend(); ++it) {
        if (!it.key().isEmpty())
            ranked.emplace_back(-it.value(), it.key());
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<qint64> others(12, 0);
    for (size_t i = statistics::StatisticsQuery::ShownValues; i < ranked.size(); ++i) {
        const std::vector<qint64>& months = cells[ranked[i].second];
        std::transform(others.begin(), others.end(), months.begin(), others.begin(), std::plus<>());
    }
    return total;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Timing
{
    double cold = -1; // seconds; negative when the pages could not be evicted
    double warm = 0;
};

Timing timed(store::Connection& connection, const store::DatabaseLocation& location,
             const std::function<qint64()>& once, qint64 expected)
{
    const auto run = [&] {
        QElapsedTimer timer;
        timer.start();
        const qint64 total = once();
        const double seconds = secondsSince(timer);
        if (total != expected)
            fail(QStringLiteral("counted %1 records, expected %2").arg(total).arg(expected));
        return seconds;
    };
    Timing t;
    std::vector<double> runs;
    for (int i = 0; i < ColdRuns && reopenCold(connection, location); ++i)
        runs.push_back(run());
    if (!runs.empty())
        t.cold = median(runs);
    runs.clear();
    run(); // the cache filled
    for (int i = 0; i < WarmRuns; ++i)
        runs.push_back(run());
    t.warm = median(runs);
    return t;
}

void printFigure(const QString& name, double seconds, double baseline, const QString& baselineName)
{
    std::printf("%s: %s ms; ratio %s to %s\n", qPrintable(name), qPrintable(significant(seconds * 1e3)),
                qPrintable(significant(seconds / baseline)), qPrintable(baselineName));
    std::fflush(stdout);
}

// The counting's cold and warm figures against the baseline's, then the baseline's.
void printAgainst(const QString& suffix, const Timing& counted, const Timing& baseline,
                  const char* baselineName)
{
    const auto name = [&](const char* what, const char* kind) {
        return QStringLiteral("%1_%2_%3").arg(QLatin1String(what), QLatin1String(kind), suffix);
    };
    for (const auto& [kind, countedSeconds, baselineSeconds] :
         {std::tuple{"cold", counted.cold, baseline.cold}, std::tuple{"warm", counted.warm, baseline.warm}}) {
        if (countedSeconds < 0 || baselineSeconds < 0)
            continue;
        printFigure(name("statistics_year_by_month_employer", kind), countedSeconds, baselineSeconds,
                    name(baselineName, kind));
        std::printf("%s: %s ms (%s baseline)\n", qPrintable(name(baselineName, kind)),
                    qPrintable(significant(baselineSeconds * 1e3)), kind);
    }
    std::fflush(stdout);
}

bool measure(const store::DatabaseLocation& location)
{
    const QString suffix = engineSuffix(location.engine);
    store::Connection connection;
    connection.open(location);
    const statistics::StatisticsRequest request = yearByMonth(middleYear(connection));
    const qint64 expected = statistics::StatisticsQuery(connection).count(request).grandTotal();
    const Timing counted = timed(
        connection, location,
        [&] { return statistics::StatisticsQuery(connection).count(request).grandTotal(); }, expected);
    const Timing read = timed(
        connection, location, [&] { return readAndCount(connection, request, asTheProgramReads); }, expected);
    const Timing readDays = timed(
        connection, location, [&] { return readAndCount(connection, request, dayOfText); }, expected);

    if (counted.cold < 0)
        std::fprintf(stderr, "%s: %s: cold figures left out: TERVALO_BENCH_POSTGRES_DIR is not set\n", Me,
                     qPrintable(suffix));
    printAgainst(suffix, counted, read, "read_and_count");
    // Against a reader that takes only the day of the text, as no other part
    // of the program reads a date: what the program could do at best.
    printAgainst(suffix, counted, readDays, "read_days_and_count");
    std::fprintf(stderr, "%s: %s: %lld records in %d: goal a ratio of at most %s\n", Me, qPrintable(suffix),
                 static_cast<long long>(expected), request.from.year(), qPrintable(significant(Goal)));
    return true;
}

bool recordsArgument(const QString& arg, qint64& records)
{
    bool ok = false;
    records = arg.section(QLatin1Char('='), 1).toLongLong(&ok);
    if (ok && records >= RecordsPerDay * 366 && records <= MaxRecords)
        return true;
    std::fprintf(stderr, "%s: --records takes a number from %d to %lld\n", Me, RecordsPerDay * 366,
                 static_cast<long long>(MaxRecords));
    return false;
}

} // namespace

} // namespace tervalo::bench

int main(int argc, char** argv)
{
    using namespace tervalo::bench;
    QCoreApplication application(argc, argv);
    qint64 records = DefaultRecords;
    QString database;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--records="))) {
            if (!recordsArgument(arg, records))
                return 2;
        } else if (arg.startsWith(QLatin1String("--database="))) {
            database = arg.section(QLatin1Char('='), 1);
        } else {
            std::fprintf(stderr, "%s: unknown argument %s\n", Me, argv[i]);
            return 2;
        }
    }
    try {
        if (!database.isEmpty())
            return measure(tervalo::store::DatabaseLocation::parse(database)) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", Me, e.what());
        return 1;
    }
    const bool ok = runOnEachEngine(Me, [&](Engine engine) {
        BenchDatabase table(
            engine,
            {Me,
             QStringLiteral("tervalo_statistics"),
             {},
             QDir::tempPath() + QStringLiteral("/tervalo-bench-statistics-XXXXXX")},
            [records](const tervalo::store::DatabaseLocation& location) { return fill(location, records); });
        return measure(table.location());
    });
    return ok ? 0 : 1;
}
