// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the benchmarks share: running set-up statements, Google Benchmark's
// results kept for the figure lines, and the figures' number format.

#include "store/DatabaseLocation.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace tervalo::bench {

[[noreturn]] inline void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Statements without values run unprepared: QPSQL cannot prepare
// CREATE DATABASE, VACUUM or EXPLAIN.
inline QSqlQuery execText(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        fail(sql.left(200) + QStringLiteral(": ") + q.lastError().text());
    return q;
}

// A batch insert whose one bound value is the records' photo.
inline void insertWithPhoto(QSqlDatabase& db, const QString& sql, const QByteArray& photo, qint64 from)
{
    QSqlQuery insert(db);
    if (!insert.prepare(sql))
        fail(insert.lastError().text());
    insert.addBindValue(photo);
    if (!insert.exec())
        fail(QStringLiteral("insert from %1: %2").arg(from).arg(insert.lastError().text()));
}

// One batch of generated records, first .. end - 1: on SQLite in a transaction
// of its own, with the photo bound; PostgreSQL's statement makes its photos.
using BatchStatement = QString (*)(qint64 first, qint64 end);
inline void insertBatch(QSqlDatabase& db, bool sqlite, BatchStatement sqliteBatch,
                        BatchStatement postgresBatch, const QByteArray& photo, qint64 first, qint64 end)
{
    if (sqlite) {
        execText(db, QStringLiteral("BEGIN"));
        insertWithPhoto(db, sqliteBatch(first, end), photo, first);
        execText(db, QStringLiteral("COMMIT"));
    } else {
        execText(db, postgresBatch(first, end));
    }
}

// The peak resident set of this process, KiB. VmHWM rather than getrusage: after
// exec, ru_maxrss may still hold the parent's peak.
inline qint64 peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
#ifdef Q_OS_UNIX
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return usage.ru_maxrss;
#endif
    return -1;
}

inline double secondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

inline QString engineSuffix(store::DatabaseLocation::Engine engine)
{
    return engine == store::DatabaseLocation::Engine::Sqlite ? QStringLiteral("sqlite")
                                                             : QStringLiteral("postgres");
}

// Hands the arguments the program does not take itself (argv[0] first) to Google
// Benchmark; false when it does not know one of them either, which it reports.
inline bool initializeBenchmark(std::vector<char*> args)
{
    int argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&argc, args.data());
    return !benchmark::ReportUnrecognizedArguments(argc, args.data());
}

// Google Benchmark's table, keeping every benchmark's wall-clock time per iteration.
class CollectingReporter : public benchmark::ConsoleReporter
{
  public:
    CollectingReporter() : ConsoleReporter(OO_Tabular)
    {
        SetOutputStream(&std::cerr);
        SetErrorStream(&std::cerr);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                failures.push_back(name + ": " + run.error_message);
                continue;
            }
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0)
                continue;
            // Repetitions are pooled: total time over total iterations.
            Total& t = totals[name];
            t.seconds += run.real_accumulated_time;
            t.iterations += static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration; negative when the benchmark did not run.
    double secondsPerIteration(const QString& name) const
    {
        const auto it = totals.find(name.toStdString());
        return it == totals.end() ? -1.0 : it->second.seconds / it->second.iterations;
    }

    std::vector<std::string> failures;

  private:
    struct Total
    {
        double seconds = 0;
        double iterations = 0;
    };
    std::map<std::string, Total> totals;
};

// Three significant digits, no exponent, no trailing zeros.
inline QString significant(double value)
{
    if (value == 0 || !std::isfinite(value))
        return QString::number(value);
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    QString text = QString::number(value, 'f', std::max(0, 2 - magnitude));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace tervalo::bench
