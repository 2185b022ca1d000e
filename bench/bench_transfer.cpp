// SPDX-License-Identifier: GPL-3.0-or-later
// Moving an office's records from the embedded SQLite file to PostgreSQL:
// records per second of the copy (tervalo --copy-database, SQLite ->
// PostgreSQL, photos of 20 KB) against a plain INSERT ... SELECT of the very
// same rows on the target server, and the copy's peak memory for two table
// sizes, which must stay flat. Figure lines on stdout:
//   NAME: VALUE UNIT; ratio R to BASELINE
//
//   bench_transfer [--records=N]      (default 100,000; the smaller table has N/4)
//
// Needs TERVALO_TEST_POSTGRES_URL (scripts/bench.sh sets it). The copy runs in
// a child process of its own, so that its peak resident set is the copy's.

#include "BenchDatabase.h"
#include "BenchSupport.h"

#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "store/Schema.h"
#include "store/SqlDialect.h"
#include "transfer/DatabaseCopy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

using namespace tervalo;
using namespace tervalo::bench;
using store::DatabaseLocation;
using Engine = DatabaseLocation::Engine;

// Times the copy at two table sizes and sets it against a load done wholly inside the server. The
// program plays two roles: the parent fills a SQLite source, starts its own executable again as a
// worker, and reads the worker's key=value lines from a pipe. The worker copies, compares both
// databases and reports its seconds and peak memory. The parent times its baseline only
// afterwards, because that load reads the rows the copy has just put into the target. Figures go
// to stdout and everything meant for a person goes to stderr.
const char* const Me = "bench_transfer";
constexpr qint64 DefaultRecords = 100'000;
constexpr int PhotoBytes = 20 * 1024;

// Photos as incompressible as JPEG data is, different in every record.
QByteArray photo(qint64 n)
{
    // May start uninitialized because the loop overwrites every byte: 20,480 bytes are 2,560 steps
    // of 8.
    QByteArray bytes(PhotoBytes, Qt::Uninitialized);
    // The generator would stay at zero for ever if it started there. The constant has its top bit
    // set and n + 1 does not, so the seed is never zero, and a different n gives a different seed.
    quint64 x = 0x9E3779B97F4A7C15ULL ^ static_cast<quint64>(n + 1);
    for (int i = 0; i < PhotoBytes; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The min() keeps the last step inside the buffer should PhotoBytes stop being a multiple
        // of 8.
        std::memcpy(bytes.data() + i, &x, std::min(8, PhotoBytes - i));
    }
    // The two bytes a JPEG file starts with; the rest stays noise, so nothing can decode the
    // picture.
    bytes[0] = '\xff';
    bytes[1] = '\xd8';
    return bytes;
}

// Inserts the rows with one prepared statement and returns their number; measureSize hands it to
// the source BenchDatabase as its filler.
qint64 fillSource(const DatabaseLocation& location, qint64 records)
{
    store::Connection connection;
    connection.open(location);
    QSqlDatabase& db = connection.database();
    // Has to precede BEGIN, as SQLite refuses to change this setting inside a transaction. Losing
    // the file in a crash would cost only bench data.
    execText(db, QStringLiteral("PRAGMA synchronous=OFF"));
    // One transaction around all rows; otherwise each INSERT would commit by itself and the
    // filling would take far longer.
    execText(db, QStringLiteral("BEGIN"));
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral(
            "INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"Sex\", \"TestDate\", \"BirthDate\", "
            "\"DiseaseHistroy\", \"TervaloResults\", \"电话或住址\", \"PIC\") VALUES (?, ?, ?, ?, ?, ?, ?, "
            "?, ?)")))
        fail(insert.lastError().text());
    const QDate first(2000, 1, 1);
    for (qint64 n = 0; n < records; ++n) {
        // 99 records share a day, so the number within the day always fits two digits. n = 98
        // gives 00010199 and n = 99 gives 00010201. With a two-digit year the serial numbers stay
        // distinct for 36,525 days, or 3,615,975 records.
        const QDate day = first.addDays(n / 99);
        insert.bindValue(0, day.toString(QStringLiteral("yyMMdd")) +
                                QString::number(n % 99 + 1).rightJustified(2, QLatin1Char('0')));
        insert.bindValue(1, QStringLiteral("受检者%1").arg(n));
        insert.bindValue(2, n % 2 ? QStringLiteral("女") : QStringLiteral("男"));
        insert.bindValue(3, day.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        // Every fifth record has a NULL birth date, so the copy and the comparison meet NULLs as
        // well.
        insert.bindValue(4, n % 5 ? QVariant(QStringLiteral("1980-06-01 00:00:00")) : QVariant());
        // Line breaks and both kinds of quotes have to arrive unchanged for the comparison to
        // pass.
        insert.bindValue(5, QStringLiteral("无特殊病史。\r\n“引号”'撇号'"));
        insert.bindValue(6, QStringLiteral("合格"));
        insert.bindValue(7, QString::number(13800000000LL + n));
        insert.bindValue(8, photo(n));
        if (!insert.exec())
            fail(insert.lastError().text());
    }
    insert.finish();
    execText(db, QStringLiteral("COMMIT"));
    // In WAL mode this moves the committed pages into the main file and empties the log, so the
    // worker does not start with a log left by the filling. It must follow COMMIT, as it cannot
    // run inside the write transaction.
    execText(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return records;
}

// ---------------------------------------------------------------- the child's side

int copyInChild(const QString& from, const QString& to)
{
    // Both connections are opened before the timer starts, so connecting is not counted as
    // copying.
    store::Connection source, target;
    source.open(DatabaseLocation::parse(from));
    target.open(DatabaseLocation::parse(to));
    QElapsedTimer timer;
    timer.start();
    const transfer::CopyResult result = transfer::copyDatabase(source, target, {}, {});
    const double copySeconds = secondsSince(timer);
    timer.restart();
    const transfer::Comparison comparison = transfer::compareDatabases(source, target);
    const double verifySeconds = secondsSince(timer);
    // The keys must match those copyInChildProcess requires. The peak is read after the
    // comparison, so it covers both phases.
    std::printf("copied=%lld\ncopy_seconds=%f\nverify_seconds=%f\nidentical=%d\npeak_rss_kib=%lld\n",
                static_cast<long long>(result.copied), copySeconds, verifySeconds,
                comparison.identical() ? 1 : 0, static_cast<long long>(peakRssKiB()));
    // Differing databases still end with 0: the parent judges by identical=0. Only an exception,
    // caught in main, makes the exit code 1.
    return 0;
}

// ---------------------------------------------------------------- the parent's side

std::map<QString, double> copyInChildProcess(const BenchDatabase& source, const BenchDatabase& target)
{
    QProcess child;
    // Only stdout is captured; the worker's error messages pass straight through to the parent's
    // stderr.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--copy-worker"), QStringLiteral("--from=") + source.argument(),
                 QStringLiteral("--to=") + target.argument()});
    // -1 waits without limit, where the default of 30 seconds could cut off a long copy. The exit
    // status is tested before the exit code, which means nothing after a crash.
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1) ||
        child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        fail(QStringLiteral("copying child failed: %1").arg(child.errorString()));
    std::map<QString, double> values;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // "copied=25000" has its sign at 6 and gives the key "copied" with 25000. The empty piece
        // after the last newline has none and is skipped.
        if (eq > 0)
            values[QString::fromLatin1(line.left(eq))] = line.mid(eq + 1).toDouble();
    }
    // Checked here so that measureSize can use at() on these keys without a further test.
    for (const char* key : {"copied", "copy_seconds", "verify_seconds", "identical", "peak_rss_kib"}) {
        if (!values.count(QLatin1String(key)))
            fail(QStringLiteral("copying child did not report %1").arg(QLatin1String(key)));
    }
    return values;
}

// The same rows loaded on the target server in one statement, into a table
// with the same columns and indexes: the fastest a plain load can be there.
double insertSelectSeconds(const BenchDatabase& target)
{
    store::Connection connection;
    connection.open(target.location());
    QSqlDatabase& db = connection.database();
    // Created before the timer starts, with the indexes included, so that the baseline also pays
    // for index upkeep.
    execText(db, QStringLiteral("CREATE TABLE \"tblBaseline\" (LIKE \"tblTervalo\" INCLUDING ALL)"));
    QStringList columns;
    for (int i = 0; i < store::schema::ColumnCount; ++i)
        columns << store::SqlDialect::quoteIdentifier(store::schema::columnName(i));
    const QString list = columns.join(QLatin1String(", "));
    QElapsedTimer timer;
    timer.start();
    // arg() replaces both %1 with the same list, so each column is filled from its namesake
    // whatever the order in the table.
    execText(db, QStringLiteral("INSERT INTO \"tblBaseline\" (%1) SELECT %1 FROM \"tblTervalo\"").arg(list));
    const double seconds = secondsSince(timer);
    execText(db, QStringLiteral("DROP TABLE \"tblBaseline\""));
    return seconds;
}

struct SizeResult
{
    qint64 records;
    double copyRate;
    double verifyRate;
    double baselineRate;
    double peakMiB;
};

SizeResult measureSize(qint64 records, const QString& label)
{
    BenchDatabase source(Engine::Sqlite, {Me, QStringLiteral("tervalo_bench_transfer_src"), label, {}},
                         [records](const DatabaseLocation& l) { return fillSource(l, records); });
    // The target starts without records, hence the 0: the worker has to supply every row.
    BenchDatabase target(Engine::Postgres, {Me, QStringLiteral("tervalo_bench_transfer"), label, {}},
                         [](const DatabaseLocation&) { return qint64(0); });
    const auto copy = copyInChildProcess(source, target);
    // Tested before the baseline runs, so no rate is ever reported for an incomplete copy. The
    // count comes back as a double, which is exact for whole numbers up to 2^53.
    if (copy.at(QStringLiteral("identical")) != 1 || copy.at(QStringLiteral("copied")) != records)
        fail(QStringLiteral("the copy of %1 records was not verified identical").arg(records));
    const double baseline = insertSelectSeconds(target);
    // The seconds are doubles, so nothing is truncated: 100,000 records in 8 s are 12,500 per
    // second, and 51,200 KiB are 50 MiB.
    SizeResult r{records, records / copy.at(QStringLiteral("copy_seconds")),
                 records / copy.at(QStringLiteral("verify_seconds")), records / baseline,
                 copy.at(QStringLiteral("peak_rss_kib")) / 1024.0};
    std::fprintf(stderr,
                 "%s: %lld records: copy %.1f s, verify %.1f s, INSERT ... SELECT %.1f s, peak %.0f MiB\n",
                 Me, static_cast<long long>(records), copy.at(QStringLiteral("copy_seconds")),
                 copy.at(QStringLiteral("verify_seconds")), baseline, r.peakMiB);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    qint64 records = DefaultRecords;
    QString from, to;
    bool worker = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--records="))) {
            bool ok = false;
            records = arg.section(QLatin1Char('='), 1).toLongLong(&ok);
            // With fewer than 4 records the smaller table, records / 4, would be empty.
            if (!ok || records < 4) {
                std::fprintf(stderr, "%s: --records takes a number of at least 4\n", Me);
                return 2;
            }
        } else if (arg == QLatin1String("--copy-worker")) {
            worker = true;
        } else if (arg.startsWith(QLatin1String("--from="))) {
            // Takes everything after the first '=', so a location that contains '=' itself stays
            // whole.
            from = arg.section(QLatin1Char('='), 1);
        } else if (arg.startsWith(QLatin1String("--to="))) {
            to = arg.section(QLatin1Char('='), 1);
        }
        // Options meant for the Google Benchmark programs are not ours: ignored.
    }

    try {
        // Comes before the environment check, since the worker gets both locations as arguments.
        // Inside the try, so that its errors become exit code 1, which the parent looks for.
        if (worker)
            return copyInChild(from, to);
        if (qEnvironmentVariable(PostgresUrlVariable).isEmpty()) {
            std::fprintf(stderr, "%s: %s is not set; the copy to PostgreSQL is left out\n", Me,
                         PostgresUrlVariable);
            // A missing server counts as a skipped bench, not a failed one.
            return 0;
        }
        const SizeResult small = measureSize(records / 4, QStringLiteral("small"));
        const SizeResult large = measureSize(records, QStringLiteral("large"));
        // A ratio below 1 means the copy is slower than the baseline: 5,000 against 20,000
        // records/s gives 0.25.
        std::printf(
            "copy_database_sqlite_to_postgres_%lld: %s records/s; ratio %s to insert_select_on_target\n",
            static_cast<long long>(large.records), qPrintable(significant(large.copyRate)),
            qPrintable(significant(large.copyRate / large.baselineRate)));
        std::printf("copy_database_verify_%lld: %s records/s; ratio %s to copy_database_sqlite_to_postgres\n",
                    static_cast<long long>(large.records), qPrintable(significant(large.verifyRate)),
                    qPrintable(significant(large.verifyRate / large.copyRate)));
        // Near 1 the memory is flat; growth in step with the table would push the ratio towards 4.
        std::printf("copy_database_peak_rss_%lld: %s MiB; ratio %s to copy_database_peak_rss_%lld\n",
                    static_cast<long long>(large.records), qPrintable(significant(large.peakMiB)),
                    qPrintable(significant(large.peakMiB / small.peakMiB)),
                    static_cast<long long>(small.records));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", Me, e.what());
        return 1;
    }
}
