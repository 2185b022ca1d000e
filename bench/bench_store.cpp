// SPDX-License-Identifier: GPL-3.0-or-later
// Timings of the store on a table of realistic size. Every figure is printed
// as a ratio to a baseline measured in the same run on the same table, so
// that runs on different machines can be compared:
//   NAME: VALUE UNIT; ratio R to BASELINE
// These lines go to stdout; Google Benchmark's table and progress go to stderr.
//
//   bench_store [--records=N] [--benchmark_...]
//
// Runs on SQLite (a temporary file) and, when TERVALO_TEST_POSTGRES_URL names
// a server, on a database of its own on that server.

#include "BenchDatabase.h"
#include "BenchSupport.h"

#include "app/SerialNumberGenerator.h"
#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "store/QueryDataset.h"
#include "store/RecordDataset.h"
#include "store/SerialNumbers.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tervalo;
using namespace tervalo::bench;
using store::DatabaseLocation;
using Engine = DatabaseLocation::Engine;

constexpr qint64 DefaultRecords = 1'000'000;
// The generated days plus the days the saved records take must stay within
// one century: serial numbers carry a two-digit year.
constexpr qint64 MaxRecords = 3'000'000;
// Counters 01..99 only: the old statement compares as text and would rank
// a day's "99" above its "100".
constexpr qint64 RecordsPerDay = 99;

QDate firstDay()
{
    return QDate(1990, 1, 1);
}

qint64 dayCount(qint64 records)
{
    return (records + RecordsPerDay - 1) / RecordsPerDay;
}

// ---------------------------------------------------------------- test data

// Rows n = 0..records-1: day n / 99 from 1 January 1990, counter n % 99 + 1.
// The PostgreSQL statement below makes the very same rows.
void fillSqlite(const DatabaseLocation& location, qint64 records)
{
    store::Connection connection;
    connection.open(location);
    QSqlDatabase& db = connection.database();
    // Throw-away data: no need to survive a crash while it is written.
    execText(db, QStringLiteral("PRAGMA synchronous=OFF"));
    execText(db, QStringLiteral("PRAGMA cache_size=-262144"));
    execText(db, QStringLiteral("BEGIN"));

    QSqlQuery insert(db);
    if (!insert.prepare(
            QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"Sex\", \"TestDate\", "
                           "\"BirthDate\", \"From\", "
                           "\"IDNo\", \"婚否\", \"电话或住址\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        fail(insert.lastError().text());

    const QString places[] = {QStringLiteral("本市"), QStringLiteral("本省"), QStringLiteral("外省"),
                              QStringLiteral("境外")};
    const QString male = QStringLiteral("男"), female = QStringLiteral("女");
    const QString single = QStringLiteral("未婚"), married = QStringLiteral("已婚");
    const QString namePrefix = QStringLiteral("受检者");
    const QDate birthBase(1950, 1, 1);

    qint64 currentDay = -1;
    QString prefix, testDate;
    for (qint64 n = 0; n < records; ++n) {
        const qint64 day = n / RecordsPerDay;
        if (day != currentDay) {
            currentDay = day;
            const QDate date = firstDay().addDays(day);
            prefix = store::serials::datePrefix(date);
            testDate = date.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
        }
        const qint64 counter = n % RecordsPerDay + 1;
        insert.bindValue(0, prefix + QString::number(counter).rightJustified(2, QLatin1Char('0')));
        insert.bindValue(1, namePrefix + QString::number(n * 7919 % 250000));
        insert.bindValue(2, n % 2 == 1 ? female : male);
        insert.bindValue(3, testDate);
        insert.bindValue(4,
                         birthBase.addDays(n * 37 % 15000).toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        insert.bindValue(5, places[n % 4]);
        insert.bindValue(6, QString::number(110101000000000000LL + n));
        insert.bindValue(7, n % 3 == 0 ? single : married);
        insert.bindValue(8, QString::number(13800000000LL + n));
        if (!insert.exec())
            fail(QStringLiteral("insert %1: %2").arg(n).arg(insert.lastError().text()));
    }
    insert.finish();
    execText(db, QStringLiteral("COMMIT"));
    // Leave the file as a program would find it: everything in the database, an empty log.
    execText(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void fillPostgres(const DatabaseLocation& location, qint64 records)
{
    store::Connection connection;
    connection.open(location);
    QSqlDatabase& db = connection.database();
    execText(db, QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"Sex\", \"TestDate\", "
                                "\"BirthDate\", \"From\", "
                                "\"IDNo\", \"婚否\", \"电话或住址\") "
                                "SELECT to_char(d, 'YYMMDD') || lpad((n % %2 + 1)::text, 2, '0'), "
                                "'受检者' || (n * 7919 % 250000), "
                                "CASE WHEN n % 2 = 1 THEN '女' ELSE '男' END, "
                                "d, "
                                "(date '1950-01-01' + (n * 37 % 15000)::int)::timestamp, "
                                "(ARRAY['本市', '本省', '外省', '境外'])[(n % 4)::int + 1], "
                                "(110101000000000000 + n)::text, "
                                "CASE WHEN n % 3 = 0 THEN '未婚' ELSE '已婚' END, "
                                "(13800000000 + n)::text "
                                "FROM (SELECT n, (date '1990-01-01' + (n / %2)::int)::timestamp AS d "
                                "FROM generate_series(0::bigint, %1 - 1) AS n) AS g")
                     .arg(records)
                     .arg(RecordsPerDay));
    // Statistics and visibility map as a table in use would have them from autovacuum.
    execText(db, QStringLiteral("VACUUM ANALYZE \"tblTervalo\""));
}

// Both engines get the very same rows.
qint64 fillTable(const DatabaseLocation& location, qint64 records)
{
    if (location.engine == Engine::Sqlite)
        fillSqlite(location, records);
    else
        fillPostgres(location, records);
    return records;
}

// Serial numbers no generated record has: the days after the generated ones,
// 999 numbers a day.
class FreshSerials
{
  public:
    explicit FreshSerials(const QDate& firstFreeDay) : m_day(firstFreeDay) {}

    QString next()
    {
        if (m_usedToday == 999) {
            m_day = m_day.addDays(1);
            m_usedToday = 0;
            m_last = QVariant();
        }
        m_last = store::serials::nextAfter(store::serials::datePrefix(m_day), m_last);
        ++m_usedToday;
        return m_last.toString();
    }
    QDate day() const { return m_day; }

  private:
    QDate m_day;
    int m_usedToday = 0;
    QVariant m_last;
};

// What the benchmarks of one engine work on: the program's own connection and datasets.
struct EngineBench
{
    EngineBench(const DatabaseLocation& location, qint64 records)
        : suffix(engineSuffix(location.engine)), probeDay(firstDay().addDays(dayCount(records) / 2)),
          probePrefix(store::serials::datePrefix(probeDay)), fresh(firstDay().addDays(dayCount(records)))
    {
        // The probe day lies in the middle of the table: an engine may answer the old
        // Max by walking an index down from the top until the day turns up, and the
        // newest day would then make the old statement look cheap.
        connection.open(location);
        scratch = std::make_unique<store::QueryDataset>(connection);
        record = std::make_unique<store::RecordDataset>(connection);
        // How the greatest number of a day used to be found: the first six characters
        // compared row by row. The appended '' keeps our search-order index (which
        // starts with the same expression) from answering it, so this stays the scan
        // it was on a table without such an index.
        leftSix = {QStringLiteral("FROM \"tblTervalo\""),
                   QStringLiteral("substr(\"SerialNo\" || '', 1, 6) = ?"),
                   {probePrefix},
                   QStringLiteral("Max(\"SerialNo\") AS \"SerialNo\""),
                   QString()};
    }

    QString name(const char* stem) const { return QLatin1String(stem) + QLatin1Char('_') + suffix; }

    QVariant greatestBy(const store::Statement& statement)
    {
        scratch->replaceStatement(statement);
        scratch->open();
        return scratch->value(QStringLiteral("SerialNo"));
    }

    const QString suffix;
    const QDate probeDay;
    const QString probePrefix;
    store::Statement leftSix;
    FreshSerials fresh;
    store::Connection connection;
    std::unique_ptr<store::QueryDataset> scratch;
    std::unique_ptr<store::RecordDataset> record;
};

// The measured statement must give the same answer as the baseline, or the ratio means nothing.
void checkSameAnswer(EngineBench& e)
{
    const QVariant indexed = e.greatestBy(store::statements::greatestSerialOfDay(e.probePrefix));
    const QVariant scanned = e.greatestBy(e.leftSix);
    if (indexed.isNull() || indexed.toString() != scanned.toString())
        fail(QStringLiteral("%1: greatest serial number of %2 is \"%3\" by the index but \"%4\" by the scan")
                 .arg(e.suffix, e.probePrefix, indexed.toString(), scanned.toString()));
    const QString next = app::nextSerialNo(*e.scratch, e.probeDay);
    if (next != store::serials::nextAfter(e.probePrefix, scanned))
        fail(QStringLiteral("%1: next serial number %2 does not follow %3")
                 .arg(e.suffix, next, scanned.toString()));
    std::fprintf(stderr, "bench_store: %s: day %s has greatest serial number %s by both statements\n",
                 qPrintable(e.suffix), qPrintable(e.probeDay.toString(Qt::ISODate)),
                 qPrintable(indexed.toString()));
}

// '?' replaced by quoted values, for statements that cannot be prepared.
QString withValues(QString sql, const QVariantList& values)
{
    for (const QVariant& v : values) {
        const int at = sql.indexOf(QLatin1Char('?'));
        if (at < 0)
            break;
        QString text = v.toString();
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        sql.replace(at, 1, QLatin1Char('\'') + text + QLatin1Char('\''));
    }
    return sql;
}

// The engine's plan goes to stderr: it explains a ratio far from the expected one.
void printPlan(EngineBench& e, const char* stem, const store::Statement& statement)
{
    const QString select = QStringLiteral("SELECT ") + statement.selectList +
                           (statement.rest().isEmpty() ? QString() : QStringLiteral(" ") + statement.rest());
    const bool sqlite = e.connection.location().engine == Engine::Sqlite;
    QSqlQuery q = execText(e.connection.database(),
                           (sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) +
                               withValues(select, statement.binds));
    QStringList lines;
    while (q.next())
        lines << q.value(sqlite ? 3 : 0).toString().trimmed();
    std::fprintf(stderr, "bench_store: plan of %s: %s\n", qPrintable(e.name(stem)),
                 qPrintable(lines.join(QLatin1String("; "))));
}

// ---------------------------------------------------------------- benchmarks

// A failure ends the benchmark with the store's message instead of the program.
template <typename Body> void guarded(benchmark::State& state, EngineBench& e, Body body)
{
    try {
        body();
    } catch (const std::exception& ex) {
        if (e.connection.isOpen())
            e.connection.dialect().rollback(e.connection.database());
        state.SkipWithError(ex.what());
    }
}

// The body runs on the table without its triggers, which come back even when it fails.
template <typename Body> void withoutTriggers(EngineBench& e, Body body)
{
    dropTableTriggers(e.connection);
    try {
        body();
    } catch (...) {
        if (e.connection.isOpen())
            e.connection.dialect().rollback(e.connection.database());
        restoreTableTriggers(e.connection);
        throw;
    }
    restoreTableTriggers(e.connection);
}

void registerBenchmarks(EngineBench& e)
{
    const auto add = [&](const char* stem, auto body) {
        benchmark::RegisterBenchmark(
            e.name(stem).toStdString().c_str(),
            [&e, body](benchmark::State& state) { guarded(state, e, [&] { body(state); }); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };

    add("get_serial_no", [&e](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(app::nextSerialNo(*e.scratch, e.probeDay));
    });
    // Same work through the same dataset, only with the old statement.
    add("left6_scan", [&e](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(store::serials::nextAfter(e.probePrefix, e.greatestBy(e.leftSix)));
    });

    // SQLite copies its journal into the file every thousand pages: start each
    // measurement on an empty journal, so that none pays for the one before.
    const auto settle = [&e] {
        if (e.connection.location().engine == Engine::Sqlite)
            execText(e.connection.database(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    };
    // A new record typed and saved; `saveOnly` times the save alone, as the
    // plain insert it is compared with does no typing.
    const auto newRecord = [&e, settle](benchmark::State& state, bool saveOnly) {
        settle();
        const QString testDate = QStringLiteral("TestDate"), serialNo = QStringLiteral("SerialNo");
        const QString name = QStringLiteral("Name"), sex = QStringLiteral("Sex");
        const QString newName = QStringLiteral("新受检者"), male = QStringLiteral("男");
        for (auto _ : state) {
            if (saveOnly)
                state.PauseTiming();
            const QString serial = e.fresh.next();
            e.record->startBlankRecord();
            e.record->setValue(testDate, QDateTime(e.fresh.day(), QTime(0, 0)));
            e.record->setValue(serialNo, serial);
            e.record->setValue(name, newName);
            e.record->setValue(sex, male);
            if (saveOnly)
                state.ResumeTiming();
            e.record->save();
        }
    };
    const auto saveNew = [newRecord](benchmark::State& state) { newRecord(state, false); };
    // What the main window does for a new record, up to the save.
    add("save_record", saveNew);

    // The same new record written by another program: a plain INSERT of the
    // same columns and values, bound, in a transaction of its own, into the
    // table without the triggers that keep the log and the keys' queue.
    const auto insertPlain = [&e, settle](benchmark::State& state) {
        settle();
        QSqlDatabase& db = e.connection.database();
        const store::SqlDialect& dialect = e.connection.dialect();
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"Sex\", "
                                           "\"TestDate\") VALUES (?, ?, ?, ?)")))
            fail(insert.lastError().text());
        const QString newName = QStringLiteral("新受检者"), male = QStringLiteral("男");
        for (auto _ : state) {
            const QString serial = e.fresh.next();
            execText(db, QStringLiteral("BEGIN"));
            insert.bindValue(0, serial);
            insert.bindValue(1, newName);
            insert.bindValue(2, male);
            insert.bindValue(3, dialect.toDatabase(QDateTime(e.fresh.day(), QTime(0, 0))));
            if (!insert.exec())
                fail(insert.lastError().text());
            execText(db, QStringLiteral("COMMIT"));
        }
    };

    // A loaded record corrected: two findings and the name, as an operator
    // does. Only the save is timed: the record was loaded before the operator
    // began to type.
    const QString corrected = e.probePrefix + QStringLiteral("50");
    const auto saveCorrection = [&e, settle, corrected](benchmark::State& state) {
        settle();
        const QString name = QStringLiteral("Name"), heart = QStringLiteral("Heart"),
                      lung = QStringLiteral("Lung");
        const store::Statement probe = store::statements::recordBySerialNo(corrected);
        // Counted across runs: a value saved again unchanged would leave no log row.
        static qint64 n = 0;
        for (auto _ : state) {
            state.PauseTiming();
            e.record->replaceStatement(probe);
            e.record->open();
            state.ResumeTiming();
            const QString mark = QString::number(++n);
            e.record->setValue(name, QStringLiteral("更正") + mark);
            e.record->setValue(heart, QStringLiteral("心律齐") + mark);
            e.record->setValue(lung, QStringLiteral("未见异常") + mark);
            e.record->save();
        }
    };
    // The same correction as a plain UPDATE of the three columns by row key.
    const auto updatePlain = [&e, settle, corrected](benchmark::State& state) {
        settle();
        QSqlDatabase& db = e.connection.database();
        QSqlQuery key(db);
        key.prepare(QStringLiteral("SELECT \"RecordId\" FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"));
        key.addBindValue(corrected);
        if (!key.exec() || !key.next())
            fail(QStringLiteral("no record %1: %2").arg(corrected, key.lastError().text()));
        const QVariant rowKey = key.value(0);
        key.finish();
        QSqlQuery update(db);
        if (!update.prepare(
                QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = ?, \"Heart\" = ?, \"Lung\" = ? "
                               "WHERE \"RecordId\" = ?")))
            fail(update.lastError().text());
        static qint64 n = 0;
        for (auto _ : state) {
            const QString mark = QStringLiteral("p") + QString::number(++n);
            execText(db, QStringLiteral("BEGIN"));
            update.bindValue(0, QStringLiteral("更正") + mark);
            update.bindValue(1, QStringLiteral("心律齐") + mark);
            update.bindValue(2, QStringLiteral("未见异常") + mark);
            update.bindValue(3, rowKey);
            if (!update.exec() || update.numRowsAffected() != 1)
                fail(QStringLiteral("plain update: ") + update.lastError().text());
            execText(db, QStringLiteral("COMMIT"));
        }
    };
    // Each pair measured one right after the other, so that the table and its
    // journal have grown alike for both; the triggers go for the first of a
    // pair and come back for the second.
    add("insert_new_plain",
        [&e, insertPlain](benchmark::State& state) { withoutTriggers(e, [&] { insertPlain(state); }); });
    add("save_new", [newRecord](benchmark::State& state) { newRecord(state, true); });
    // The same saves with the triggers taken off: what the triggers alone cost a save.
    add("save_new_without_triggers",
        [&e, newRecord](benchmark::State& state) { withoutTriggers(e, [&] { newRecord(state, true); }); });
    add("update_correction_plain",
        [&e, updatePlain](benchmark::State& state) { withoutTriggers(e, [&] { updatePlain(state); }); });
    add("save_correction", saveCorrection);

    // The least any save costs: taking and releasing the write lock.
    add("empty_write_transaction", [&e](benchmark::State& state) {
        QSqlDatabase& db = e.connection.database();
        const store::SqlDialect& dialect = e.connection.dialect();
        for (auto _ : state) {
            dialect.beginWrite(db);
            dialect.commit(db);
        }
    });
}

void printFigure(const CollectingReporter& reporter, const QString& measured, const QString& baseline)
{
    const double m = reporter.secondsPerIteration(measured);
    const double b = reporter.secondsPerIteration(baseline);
    if (m < 0 || b <= 0)
        return; // filtered out, or failed (reported already)
    std::printf("%s: %s ms; ratio %s to %s\n", qPrintable(measured), qPrintable(significant(m * 1e3)),
                qPrintable(significant(m / b)), qPrintable(baseline));
    std::fflush(stdout);
}

// Generates the table, measures, prints the figures. False when anything failed.
bool runEngine(Engine engine, qint64 records)
{
    std::fprintf(stderr, "bench_store: %s, %lld records\n", qPrintable(engineSuffix(engine)),
                 static_cast<long long>(records));
    const BenchDatabase database(
        engine, {"bench_store", QStringLiteral("tervalo_bench"), {}, {}},
        [records](const DatabaseLocation& location) { return fillTable(location, records); });
    EngineBench e(database.location(), records);
    checkSameAnswer(e);
    printPlan(e, "get_serial_no", store::statements::greatestSerialOfDay(e.probePrefix));
    printPlan(e, "left6_scan", e.leftSix);

    CollectingReporter reporter;
    registerBenchmarks(e);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    std::cerr.flush();

    printFigure(reporter, e.name("get_serial_no"), e.name("left6_scan"));
    printFigure(reporter, e.name("save_record"), e.name("empty_write_transaction"));
    printFigure(reporter, e.name("save_new"), e.name("insert_new_plain"));
    printFigure(reporter, e.name("save_new"), e.name("save_new_without_triggers"));
    printFigure(reporter, e.name("save_correction"), e.name("update_correction_plain"));
    for (const std::string& failure : reporter.failures)
        std::fprintf(stderr, "bench_store: FAILED %s\n", failure.c_str());
    return reporter.failures.empty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);

    // --records=N is ours; everything else belongs to Google Benchmark.
    qint64 records = DefaultRecords;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (i > 0 && arg.startsWith(QLatin1String("--records="))) {
            bool ok = false;
            records = arg.mid(10).toLongLong(&ok);
            if (!ok || records < 1 || records > MaxRecords) {
                std::fprintf(stderr, "bench_store: --records takes a number from 1 to %lld\n",
                             static_cast<long long>(MaxRecords));
                return 2;
            }
            continue;
        }
        args.push_back(argv[i]);
    }
    if (!initializeBenchmark(args))
        return 2;

    const bool ok =
        runOnEachEngine("bench_store", [records](Engine engine) { return runEngine(engine, records); });

    benchmark::Shutdown();
    return ok ? 0 : 1;
}
