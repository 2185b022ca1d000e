// SPDX-License-Identifier: GPL-3.0-or-later
// The search window's dataset on a table of realistic size, against the way
// the search list used to be filled: every open read its whole result into
// memory, photos included, and "all records" read the whole table.
//   NAME: VALUE UNIT; ratio R to BASELINE
// These lines go to stdout; Google Benchmark's table, progress and notes go to stderr.
//
//   bench_search [--records=N] [--full-load-records=N] [--benchmark_...]
//   bench_search --cold-search-on=FILE|URL   # only the cold and warm first screens, on a database made
//   already
//
// The search figures are measured on a table of N records (default 1,000,000,
// each with a 20 KB photo). Reading such a table whole does not fit in memory,
// so the full-load baselines are timed on a table of --full-load-records
// (default 20,000) and scaled linearly to N: those are named
// ..._scaled_from_<count>, their measured times ..._measured_on_<count>.
// The name look-up reads about 10 rows either way and is timed on the big table.
// Two figures have baselines of their own, on the big table: a column filter's
// first screen of values (the name column has N / 10 different values) against
// reading every different value of it, and counting the whole list, as the
// status line does, against reading its first screen of rows.
// SQLite tables are made smaller when the temporary folder lacks the room, and
// a default-sized table stops growing after 5 minutes of generating; stderr says so.
// Peak memory is read in child processes of this program, one per figure,
// since a process's peak never goes down.
//
// The quick find is measured on the big table, whose search keys are made
// after generating it: the first screen of matches for pinyin initials, a
// part of a name of two characters (and of one) and four digits of a phone
// number, each against the same text looked for with LIKE in the table
// itself; and a save with its keys made right after it, against the same save
// once the keys are gone.
//
// Another program's rows (100,000 with photos, fewer on a smaller table)
// written in one transaction into an empty table with the triggers that log
// them and queue them for their keys, against the same rows into one without
// those triggers; then the keys of the queued rows made from the queue,
// against a rebuild of all keys of that table. Each is timed once.
//
// Runs on SQLite (files in a temporary folder) and, when
// TERVALO_TEST_POSTGRES_URL names a server, on databases of its own on that server.

#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "ColdSearch.h"

#include "search/FilterValuesModel.h"
#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "store/QueryDataset.h"
#include "store/QuickFind.h"
#include "store/RecordDataset.h"
#include "store/RecordHistory.h"
#include "store/Schema.h"
#include "store/SearchDataset.h"
#include "store/SearchKeys.h"
#include "store/SearchKeysDialect.h"
#include "store/Statement.h"

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

using namespace tervalo;
using namespace tervalo::bench;
using store::DatabaseLocation;
using Engine = DatabaseLocation::Engine;

constexpr qint64 DefaultRecords = 1'000'000;
constexpr qint64 DefaultFullLoadRecords = 20'000;
// Serial numbers carry a two-digit year: the generated days must stay within one century.
constexpr qint64 MaxRecords = 3'000'000;
// Counters 01..99 only, as in bench_store: a day's "100" would sort below its "99" as text.
constexpr qint64 RecordsPerDay = 99;
constexpr int PhotoBytes = 20'000;
// What a record takes on disk with its photo and index entries, with some room to spare.
constexpr double BytesPerRecord = 22.0 * 1024;
// Every name comes back 10 times in a block of 10,000 rows, 1,000 rows (about ten
// days) apart, so that a name look-up finds about 10 records in a table of any size.
constexpr qint64 NameBlock = 10'000;
constexpr qint64 NamesPerBlock = 1'000;
// Rows per INSERT while generating, and how long a default-sized table may take.
constexpr qint64 FillBatch = 50'000;
constexpr double FillBudgetSeconds = 300;
constexpr int ScrollRows = 5'000;
// Rows another program writes at once (fewer on a smaller table).
constexpr qint64 OtherWriterRows = 100'000;

const char* const Me = "bench_search";

qint64 nameNumber(qint64 row)
{
    return row / NameBlock * NamesPerBlock + row % NamesPerBlock;
}

// Names as an office meets them: a common surname and one or two given
// characters, different for every name number below 100 x 59 x 59.
const QString Surnames = QStringLiteral(
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢"
    "姜崔"
    "钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
const QString GivenCharacters = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞"
                                               "建国春梅海燕云峰志文顺帅淑森松思晨欣宇浩然子涵雨轩佳"
                                               "琪诗博");

QString nameOf(qint64 number)
{
    const qint64 s = Surnames.size(), g = GivenCharacters.size();
    return QString(Surnames.at(number % s)) + GivenCharacters.at(number / s % g) +
           GivenCharacters.at(number / (s * g) % g);
}

// The same name made by the database from the row number n.
QString nameExpression()
{
    const QString number = QStringLiteral("(n / %1 * %2 + n % %2)").arg(NameBlock).arg(NamesPerBlock);
    const qint64 s = Surnames.size(), g = GivenCharacters.size();
    return QStringLiteral("substr('%1', CAST(%3 % %4 AS INTEGER) + 1, 1) || "
                          "substr('%2', CAST(%3 / %4 % %5 AS INTEGER) + 1, 1) || "
                          "substr('%2', CAST(%3 / %6 % %5 AS INTEGER) + 1, 1)")
        .arg(Surnames, GivenCharacters, number)
        .arg(s)
        .arg(g)
        .arg(s * g);
}

// A name from the middle of the table.
QString lookupName(qint64 records)
{
    return nameOf(nameNumber(records / 2 / NameBlock * NameBlock));
}

// ---------------------------------------------------------------- test data

// The columns every generated row fills; the rows are the same on both engines.
const QString InsertColumns = QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"Sex\", "
                                             "\"TestDate\", \"BirthDate\", \"From\", \"IDNo\", "
                                             "\"婚否\", \"电话或住址\", \"PIC\") ");

// Rows n = first..end-1: day n / 99 from 1 January 1990, counter n % 99 + 1.
QString sqliteBatch(qint64 first, qint64 end)
{
    return InsertColumns +
           QStringLiteral(
               "WITH RECURSIVE g(n) AS (SELECT %1 UNION ALL SELECT n + 1 FROM g WHERE n + 1 < %2), "
               "r(n, d) AS (SELECT n, date('1990-01-01', '+' || (n / %3) || ' days') FROM g) "
               "SELECT substr(replace(d, '-', ''), 3) || substr('0' || (n % %3 + 1), -2), "
               "%4, "
               "CASE WHEN n % 2 = 1 THEN '女' ELSE '男' END, "
               "d || ' 00:00:00', "
               "date('1950-01-01', '+' || (n * 37 % 15000) || ' days') || ' 00:00:00', "
               "CASE n % 4 WHEN 0 THEN '本市' WHEN 1 THEN '本省' WHEN 2 THEN '外省' ELSE '境外' END, "
               "CAST(110101000000000000 + n AS TEXT), "
               "CASE WHEN n % 3 = 0 THEN '未婚' ELSE '已婚' END, "
               "CAST(13800000000 + n AS TEXT), "
               "? FROM r")
               .arg(first)
               .arg(end)
               .arg(RecordsPerDay)
               .arg(nameExpression());
}

QString postgresBatch(qint64 first, qint64 end)
{
    // A chain of SHA-256 digests: 20,000 bytes that TOAST cannot compress, as a
    // JPEG's could not be; made once per statement, stored once per row.
    return InsertColumns +
           QStringLiteral("SELECT to_char(d, 'YYMMDD') || lpad((n % %3 + 1)::text, 2, '0'), "
                          "%5, "
                          "CASE WHEN n % 2 = 1 THEN '女' ELSE '男' END, "
                          "d, "
                          "(date '1950-01-01' + (n * 37 % 15000)::int)::timestamp, "
                          "(ARRAY['本市', '本省', '外省', '境外'])[(n % 4)::int + 1], "
                          "(110101000000000000 + n)::text, "
                          "CASE WHEN n % 3 = 0 THEN '未婚' ELSE '已婚' END, "
                          "(13800000000 + n)::text, "
                          "(SELECT string_agg(sha256(int4send(i)), ''::bytea ORDER BY i) FROM "
                          "generate_series(1, %4) AS i) "
                          "FROM (SELECT n, (date '1990-01-01' + (n / %3)::int)::timestamp AS d "
                          "FROM generate_series(%1::bigint, %2 - 1) AS n) AS g")
               .arg(first)
               .arg(end)
               .arg(RecordsPerDay)
               .arg(PhotoBytes / 32)
               .arg(nameExpression());
}

// Fills the table in batches; returns how many rows it made. A table that may be
// cut short stops after the batch that used up the time budget.
qint64 fill(store::Connection& connection, qint64 records, bool mayCut)
{
    QSqlDatabase& db = connection.database();
    const bool sqlite = connection.location().engine == Engine::Sqlite;
    // SQLite does not compress: any bytes will do, as long as they are not all alike.
    QByteArray photo(PhotoBytes, Qt::Uninitialized);
    QRandomGenerator random(20'000);
    random.fillRange(reinterpret_cast<quint32*>(photo.data()), PhotoBytes / 4);
    if (sqlite) {
        // Throw-away data: no journal and no sync. Through the WAL every page would be written twice.
        execText(db, QStringLiteral("PRAGMA journal_mode=OFF"));
        execText(db, QStringLiteral("PRAGMA synchronous=OFF"));
        execText(db, QStringLiteral("PRAGMA cache_size=-262144"));
    }

    QElapsedTimer timer;
    timer.start();
    qint64 made = 0;
    while (made < records) {
        if (mayCut && made > 0 && secondsSince(timer) > FillBudgetSeconds) {
            std::fprintf(stderr, "%s: generating took over %.0f s; the table keeps %lld of %lld records\n",
                         Me, FillBudgetSeconds, static_cast<long long>(made),
                         static_cast<long long>(records));
            break;
        }
        const qint64 end = std::min(records, made + FillBatch);
        insertBatch(db, sqlite, sqliteBatch, postgresBatch, photo, made, end);
        made = end;
    }

    if (sqlite) {
        // Leave the file as the program would find it.
        execText(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    } else {
        // Statistics and visibility map as a table in use would have them from
        // autovacuum; the photos' TOAST table needs neither.
        QSqlQuery version = execText(db, QStringLiteral("SHOW server_version_num"));
        const bool canSkipToast = version.next() && version.value(0).toInt() >= 140000;
        execText(db, canSkipToast ? QStringLiteral("VACUUM (ANALYZE, PROCESS_TOAST FALSE) \"tblTervalo\"")
                                  : QStringLiteral("VACUUM ANALYZE \"tblTervalo\""));
    }
    return made;
}

// ---------------------------------------------------------------- databases

// One of a run's tables ("big", "full" or "small"), N records with photos.
class SearchTable : public BenchDatabase
{
  public:
    SearchTable(Engine engine, const QString& label, qint64 records, bool mayCut)
        : BenchDatabase(engine,
                        {Me, QStringLiteral("tervalo_search"), label,
                         QDir::tempPath() + QStringLiteral("/tervalo-bench-search-XXXXXX")},
                        [records, mayCut, label](const DatabaseLocation& location) {
                            store::Connection connection;
                            connection.open(location);
                            const qint64 made = fill(connection, records, mayCut);
                            if (label == QLatin1String("big"))
                                makeSearchKeys(connection);
                            return made;
                        })
    {}

  private:
    // The rows were written behind the program's back: their keys are made as
    // tervalo --rebuild-search-keys makes them, with pg_trgm where the server has it.
    static void makeSearchKeys(store::Connection& connection)
    {
        if (connection.location().engine == Engine::Postgres) {
            QSqlQuery extension(connection.database());
            if (!extension.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm")))
                std::fprintf(stderr, "%s: no pg_trgm (%s): the quick find scans its text\n", Me,
                             qPrintable(extension.lastError().text()));
        }
        QElapsedTimer timer;
        timer.start();
        const qint64 records = store::rebuildSearchKeys(connection);
        // The rebuild's pages out of the log: the first save measured does not pay for them.
        if (connection.location().engine == Engine::Sqlite)
            execText(connection.database(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        std::fprintf(stderr, "%s: search keys of %lld records made in %.1f s\n", Me,
                     static_cast<long long>(records), secondsSince(timer));
    }
};

// The record count whose SQLite files (the big table, its tenth and the full-load
// table) fit in the temporary folder's free space.
qint64 recordsThatFit(qint64 records, qint64 fullLoadRecords)
{
    const QStorageInfo storage(QDir::tempPath());
    const double free = static_cast<double>(storage.bytesAvailable());
    // The big table, its tenth, the full-load table and another program's rows twice.
    const auto need = [&](double n) {
        return (n * 1.1 + std::min(n, double(fullLoadRecords)) + 2 * std::min(n, double(OtherWriterRows))) *
               BytesPerRecord * 1.25;
    };
    if (!storage.isValid() || need(double(records)) <= free)
        return records;
    const double fit =
        (free / (BytesPerRecord * 1.25) - double(fullLoadRecords) - 2 * double(OtherWriterRows)) / 1.1;
    const qint64 cut = std::max<qint64>(0, static_cast<qint64>(fit) / 1000 * 1000);
    if (cut < 1000)
        fail(QStringLiteral("only %1 MB free in %2: too little for any test table")
                 .arg(free / 1e6, 0, 'f', 0)
                 .arg(QDir::tempPath()));
    std::fprintf(stderr,
                 "%s: only %.1f GB free in %s, %lld records would need about %.1f GB: SQLite tables cut to "
                 "%lld records\n",
                 Me, free / 1e9, qPrintable(QDir::tempPath()), static_cast<long long>(records),
                 need(double(records)) / 1e9, static_cast<long long>(cut));
    return cut;
}

// ---------------------------------------------------------------- the old way

// Every open read its whole result, all columns, the photo among them.
int fullLoad(store::QueryDataset& dataset, const store::Statement& statement)
{
    dataset.replaceStatement(statement);
    dataset.open();
    return dataset.recordCount();
}

// A column sort in the old grid: the loaded rows ordered in memory, ties by row key.
std::vector<int> sortedInMemory(store::QueryDataset& dataset, const QString& column)
{
    struct Key
    {
        QString value;
        qint64 rowKey;
    };
    std::vector<Key> keys;
    keys.reserve(static_cast<size_t>(dataset.recordCount()));
    const QString rowKey = QString::fromLatin1(store::schema::RowKey);
    for (int i = 0; i < dataset.recordCount(); ++i) {
        dataset.moveTo(i);
        keys.push_back({dataset.value(column).toString(), dataset.value(rowKey).toLongLong()});
    }
    // The list's order: Chinese (pinyin) through ICU, as the database sorts.
    const QCollator chinese{QLocale(QLocale::Chinese, QLocale::China)};
    std::vector<QCollatorSortKey> sortKeys;
    sortKeys.reserve(keys.size());
    for (const Key& k : keys)
        sortKeys.push_back(chinese.sortKey(k.value));
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = sortKeys[static_cast<size_t>(a)].compare(sortKeys[static_cast<size_t>(b)]);
        return c != 0 ? c < 0 : keys[static_cast<size_t>(a)].rowKey < keys[static_cast<size_t>(b)].rowKey;
    });
    return order;
}

// ---------------------------------------------------------------- peak memory

// The child's side: one way of working through the list, then the peak on stdout.
int measureInChild(const QString& what, const QString& database, qint64 records)
{
    store::Connection connection;
    connection.open(DatabaseLocation::parse(database));
    if (what == QLatin1String("search")) {
        store::SearchDataset search(connection);
        search.replaceStatement(store::statements::recordsWithTestDate());
        search.open();
        // Scrolling down the grid row by row, then to its end (Ctrl+End) and back up.
        const QString serialNo = QString::fromLatin1(store::schema::SerialNo);
        const int scrolled = std::min(ScrollRows, search.rowCount());
        for (int row = 0; row < scrolled; ++row)
            benchmark::DoNotOptimize(search.value(row, serialNo));
        for (int row = search.rowCount() - 1; row >= std::max(0, search.rowCount() - ScrollRows); --row)
            benchmark::DoNotOptimize(search.value(row, serialNo));
        search.setOrder(QString::fromLatin1(store::schema::Name), Qt::AscendingOrder);
        const QString from = QStringLiteral("From");
        const QVariantList places = search.distinctValues(from);
        if (!places.isEmpty())
            search.setFilter(from, places.first());
        search.setFilter(QString::fromLatin1(store::schema::Sex), QVariant(QStringLiteral("女")));
        search.replaceStatement(store::statements::recordsByName(lookupName(records)));
        search.open();
        std::fprintf(stderr, "%s: search process scrolled %d rows at each end, name look-up found %d\n", Me,
                     scrolled, search.rowCount());
    } else if (what == QLatin1String("full")) {
        store::QueryDataset all(connection);
        const int count = fullLoad(all, store::statements::recordsWithTestDate());
        std::fprintf(stderr, "%s: full-load process read %d rows\n", Me, count);
    } else {
        std::fprintf(stderr, "%s: --measure-rss takes search or full\n", Me);
        return 2;
    }
    std::printf("peak_rss_kib=%lld\n", static_cast<long long>(peakRssKiB()));
    return 0;
}

// The parent's side: runs this program again on the table and reads what it printed.
qint64 peakRssOfChild(const char* what, const BenchDatabase& database)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure-rss=") + QLatin1String(what),
                 QStringLiteral("--database=") + database.argument(),
                 QStringLiteral("--records=%1").arg(database.records())});
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1))
        fail(QStringLiteral("measuring child: ") + child.errorString());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        fail(QStringLiteral("measuring child (%1) failed with exit code %2")
                 .arg(QLatin1String(what))
                 .arg(child.exitCode()));
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.indexOf("peak_rss_kib=");
    bool ok = false;
    const qint64 kib = at < 0 ? -1 : out.mid(at + 13).trimmed().toLongLong(&ok);
    if (!ok || kib <= 0)
        fail(QStringLiteral("measuring child (%1) gave no peak: %2")
                 .arg(QLatin1String(what), QString::fromUtf8(out)));
    return kib;
}

// ---------------------------------------------------------------- timings

// What the benchmarks of one engine work on: the search figures on the big
// table, the full loads of all records on the full-load table.
struct EngineBench
{
    EngineBench(const BenchDatabase& big, const BenchDatabase& full)
        : suffix(engineSuffix(big.location().engine)), name(lookupName(big.records())),
          scaled(full.records() < big.records()), fullRecords(full.records()),
          scale(double(big.records()) / double(full.records()))
    {
        bigConnection.open(big.location());
        if (scaled)
            fullConnection.open(full.location());
        search = std::make_unique<store::SearchDataset>(bigConnection);
        lookup = std::make_unique<store::QueryDataset>(bigConnection);
        loaded = std::make_unique<store::QueryDataset>(scaled ? fullConnection : bigConnection);
    }

    QString figure(const char* stem) const { return QLatin1String(stem) + QLatin1Char('_') + suffix; }
    // The benchmark of a full load of all records, and the baseline as the figure names it.
    QString measuredBaseline(const char* stem) const
    {
        return figure(stem) + (scaled ? QStringLiteral("_measured_on_%1").arg(fullRecords) : QString());
    }
    QString shownBaseline(const char* stem) const
    {
        return figure(stem) + (scaled ? QStringLiteral("_scaled_from_%1").arg(fullRecords) : QString());
    }

    // What the quick find's figures look for: pinyin initials, the given name
    // of the look-up name (two characters), a surname, four digits of a phone.
    QString quickFindText(const char* what) const
    {
        if (qstrcmp(what, "initials") == 0)
            return QStringLiteral("zs");
        if (qstrcmp(what, "two_chars") == 0)
            return name.right(2);
        if (qstrcmp(what, "one_char") == 0)
            return QStringLiteral("张");
        return QStringLiteral("5678");
    }

    const QString suffix;
    const QString name;
    const bool scaled;
    const qint64 fullRecords;
    const double scale;
    store::Connection bigConnection;
    store::Connection fullConnection;
    std::unique_ptr<store::SearchDataset> search;
    std::unique_ptr<store::QueryDataset> lookup;
    std::unique_ptr<store::QueryDataset> loaded;
};

QStringList serialsOfFirstPage(store::SearchDataset& search)
{
    QStringList serials;
    const int shown = std::min(search.rowCount(), store::SearchDataset::PageSize);
    for (int i = 0; i < shown; ++i)
        serials << search.value(i, QStringLiteral("SerialNo")).toString();
    return serials;
}

// A figure means something only when both ways show the same rows.
void checkSameRows(EngineBench& e, const BenchDatabase& full)
{
    store::Connection connection;
    connection.open(full.location());
    store::SearchDataset search(connection);
    store::QueryDataset all(connection);
    const int count = fullLoad(all, store::statements::recordsWithTestDate());
    const int page = std::min(count, store::SearchDataset::PageSize);
    const QString serialNo = QStringLiteral("SerialNo");

    search.replaceStatement(store::statements::recordsWithTestDate());
    search.open();
    QStringList expected;
    for (int i = 0; i < page; ++i) {
        all.moveTo(i);
        expected << all.value(serialNo).toString();
    }
    if (serialsOfFirstPage(search) != expected)
        fail(e.suffix + QStringLiteral(": the first screen differs from the first rows of the full load"));

    search.setOrder(QString::fromLatin1(store::schema::Name), Qt::AscendingOrder);
    const std::vector<int> order = sortedInMemory(all, QString::fromLatin1(store::schema::Name));
    expected.clear();
    for (int i = 0; i < page; ++i) {
        all.moveTo(order[static_cast<size_t>(i)]);
        expected << all.value(serialNo).toString();
    }
    if (serialsOfFirstPage(search) != expected)
        fail(e.suffix +
             QStringLiteral(": sorted by name, the first screen differs from the sorted full load"));

    e.search->replaceStatement(store::statements::recordsByName(e.name));
    e.search->open();
    const int found = fullLoad(*e.lookup, store::statements::recordsByName(e.name));
    if (found == 0 || e.search->rowCount() != found)
        fail(QStringLiteral("%1: the name look-up of %2 finds %3 rows, the full load %4")
                 .arg(e.suffix, e.name)
                 .arg(e.search->rowCount())
                 .arg(found));
    std::fprintf(stderr, "%s: %s: both ways show the same first screen, sorted or not; %s has %d records\n",
                 Me, qPrintable(e.suffix), qPrintable(e.name), found);
}

// The quick find's text looked for in the examination table itself: every
// row read, photos and all where the engine keeps them in the row.
store::Statement likeScan(store::Connection& connection, const QString& text)
{
    QStringList conditions;
    QVariantList binds;
    for (const char* column : {"Name", "电话或住址", "IDNo", "化验单编号", "SerialNo"}) {
        conditions << connection.dialect().containsText(
            store::SqlDialect::quoteIdentifier(QString::fromUtf8(column)));
        binds << QStringLiteral("%") + text + QStringLiteral("%");
    }
    return {QStringLiteral("FROM \"tblTervalo\""),
            conditions.join(QLatin1String(" OR ")),
            binds,
            {},
            store::statements::serialOrderDescending()};
}

// Saves of new records as the operator makes them: name, sex, dates, phone,
// ID number and a photo. With `makeKeys`, each record's keys are made right
// after its save, from the queue its insert went into.
void timeNewSaves(benchmark::State& state, EngineBench& e, bool makeKeys)
{
    static int saved = 0;
    QByteArray photo(PhotoBytes, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(photo.data()), PhotoBytes / 4);
#ifdef Q_OS_UNIX
    // The generated tables' pages on disk first: a commit's flush would otherwise
    // write them out with it, and the first of the two figures would pay for that.
    ::sync();
#endif
    store::RecordDataset record(e.bigConnection);
    const auto set = [&](const char* column, const QVariant& value) {
        record.setValue(QString::fromUtf8(column), value);
    };
    for (auto _ : state) {
        ++saved;
        record.startBlankRecord();
        set("SerialNo", QStringLiteral("9%1").arg(saved, 7, 10, QLatin1Char('0')));
        set("Name", nameOf(saved * 7919));
        set("Sex", QStringLiteral("女"));
        set("TestDate", QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
        set("BirthDate", QDateTime(QDate(1990, 2, 3), QTime(0, 0)));
        set("电话或住址", QStringLiteral("139%1").arg(saved, 8, 10, QLatin1Char('0')));
        set("IDNo", QStringLiteral("11010119900203%1").arg(saved % 10000, 4, 10, QLatin1Char('0')));
        set("PIC", photo);
        record.save();
        if (makeKeys && store::drainSearchQueue(e.bigConnection) != 1)
            fail(QStringLiteral("the saved record was not queued for its keys"));
    }
}

// A failure ends the benchmark with the store's message instead of the program.
template <typename Body> void guarded(benchmark::State& state, Body body)
{
    try {
        body();
    } catch (const std::exception& ex) {
        state.SkipWithError(ex.what());
    }
}

void registerBenchmarks(EngineBench& e)
{
    const auto add = [](const QString& name, auto body) {
        benchmark::RegisterBenchmark(
            name.toStdString().c_str(),
            [body](benchmark::State& state) { guarded(state, [&] { body(state); }); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };

    add(e.figure("search_all_first_screen"), [&e](benchmark::State& state) {
        for (auto _ : state) {
            e.search->replaceStatement(store::statements::recordsWithTestDate());
            e.search->open();
            benchmark::DoNotOptimize(e.search->value(0, QStringLiteral("SerialNo")));
        }
    });
    add(e.measuredBaseline("full_load_all"), [&e](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(fullLoad(*e.loaded, store::statements::recordsWithTestDate()));
    });

    // A click on the column's header in the open list.
    add(e.figure("search_sort_by_name"), [&e](benchmark::State& state) {
        e.search->replaceStatement(store::statements::recordsWithTestDate());
        e.search->open();
        const QString name = QString::fromLatin1(store::schema::Name);
        for (auto _ : state) {
            e.search->setOrder(name, Qt::AscendingOrder);
            benchmark::DoNotOptimize(e.search->value(0, QStringLiteral("SerialNo")));
        }
    });
    add(e.measuredBaseline("full_load_sort_by_name"), [&e](benchmark::State& state) {
        const QString name = QString::fromLatin1(store::schema::Name);
        for (auto _ : state) {
            fullLoad(*e.loaded, store::statements::recordsWithTestDate());
            benchmark::DoNotOptimize(sortedInMemory(*e.loaded, name));
        }
    });

    add(e.figure("search_name_lookup"), [&e](benchmark::State& state) {
        for (auto _ : state) {
            e.search->replaceStatement(store::statements::recordsByName(e.name));
            e.search->open();
            benchmark::DoNotOptimize(e.search->value(0, QStringLiteral("SerialNo")));
        }
    });
    // A column's filter drop-down opened on the whole list: its first screen of
    // values, against reading every different value of the column at once.
    add(e.figure("filter_popup_first_screen"), [&e](benchmark::State& state) {
        e.search->replaceStatement(store::statements::recordsWithTestDate());
        e.search->open();
        for (auto _ : state) {
            search::FilterValuesModel values(*e.search, QString::fromLatin1(store::schema::Name));
            benchmark::DoNotOptimize(values.rowCount());
        }
    });
    add(e.figure("filter_all_distinct_values"), [&e](benchmark::State& state) {
        e.search->replaceStatement(store::statements::recordsWithTestDate());
        e.search->open();
        for (auto _ : state) {
            const QVariantList all = e.search->distinctValues(QString::fromLatin1(store::schema::Name), {},
                                                              {}, std::numeric_limits<int>::max());
            state.counters["values"] = static_cast<double>(all.size());
        }
    });

    // The list's length as the status line shows it: "(全部)" on a column
    // counts the whole list again. Against the rows of its first screen, read
    // again as a click on 序列号 does (same order, no count).
    add(e.figure("search_count_all"), [&e](benchmark::State& state) {
        e.search->replaceStatement(store::statements::recordsWithTestDate());
        e.search->open();
        for (auto _ : state) {
            e.search->setFilter(QString::fromLatin1(store::schema::Name), std::nullopt);
            benchmark::DoNotOptimize(e.search->rowCount());
        }
    });
    add(e.figure("search_first_screen_rows"), [&e](benchmark::State& state) {
        e.search->replaceStatement(store::statements::recordsWithTestDate());
        e.search->open();
        const QString serialNo = QString::fromLatin1(store::schema::SerialNo);
        for (auto _ : state) {
            e.search->setOrder(serialNo, Qt::DescendingOrder);
            benchmark::DoNotOptimize(e.search->value(0, serialNo));
        }
    });

    // The quick find: its first screen as the window shows it (counted, first
    // page read), against the same text looked for with LIKE in the table.
    for (const char* what : {"initials", "two_chars", "one_char", "phone_digits"}) {
        const QString text = e.quickFindText(what);
        add(e.figure((std::string("quick_find_") + what).c_str()), [&e, text](benchmark::State& state) {
            for (auto _ : state) {
                e.search->replaceStatement(store::quickFindStatement(e.bigConnection, text));
                e.search->open();
                benchmark::DoNotOptimize(e.search->value(0, QStringLiteral("SerialNo")));
            }
            state.counters["found"] = e.search->rowCount();
        });
        add(e.figure((std::string("like_scan_") + what).c_str()), [&e, text](benchmark::State& state) {
            for (auto _ : state) {
                e.search->replaceStatement(likeScan(e.bigConnection, text));
                e.search->open();
                benchmark::DoNotOptimize(e.search->value(0, QStringLiteral("SerialNo")));
            }
            state.counters["found"] = e.search->rowCount();
        });
    }
    // Saves of new records with their keys made at once; then the same saves
    // once the keys, their queue and its triggers are gone (the log's stay).
    add(e.figure("save_making_keys"), [&e](benchmark::State& state) { timeNewSaves(state, e, true); });
    add(e.figure("save_without_keys"), [&e](benchmark::State& state) {
        QSqlDatabase& db = e.bigConnection.database();
        for (const QString& sql : store::searchkeys::dropStatements(e.bigConnection.dialect().engine()))
            execText(db, sql);
        e.bigConnection.forgetCompanionTables();
        timeNewSaves(state, e, false);
    });

    // Only the rows of that name either way: on the big table itself, not scaled.
    add(e.figure("full_load_name_lookup"), [&e](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(fullLoad(*e.lookup, store::statements::recordsByName(e.name)));
    });
}

void printLine(const QString& name, const QString& value, const char* unit, double ratio,
               const QString& baseline)
{
    std::printf("%s: %s %s; ratio %s to %s\n", qPrintable(name), qPrintable(value), unit,
                qPrintable(significant(ratio)), qPrintable(baseline));
    std::fflush(stdout);
}

// A search timing against its full-load baseline, and the scaled baseline's own line
// so that the output shows what it was scaled from. Returns the ratio, or -1.
double printTiming(const CollectingReporter& reporter, const EngineBench& e, const char* measuredStem,
                   const char* baselineStem, bool scaled)
{
    const double m = reporter.secondsPerIteration(e.figure(measuredStem));
    const double measuredBase =
        reporter.secondsPerIteration(scaled ? e.measuredBaseline(baselineStem) : e.figure(baselineStem));
    if (m < 0 || measuredBase <= 0)
        return -1; // filtered out, or failed (reported already)
    const double factor = scaled ? e.scale : 1.0;
    const double b = measuredBase * factor;
    const QString shown = scaled ? e.shownBaseline(baselineStem) : e.figure(baselineStem);
    printLine(e.figure(measuredStem), significant(m * 1e3), "ms", m / b, shown);
    if (scaled) {
        printLine(shown, significant(b * 1e3), "ms", factor, e.measuredBaseline(baselineStem));
        std::fprintf(stderr, "%s: %s is scaled: %s ms measured on %lld records, times %s\n", Me,
                     qPrintable(shown), qPrintable(significant(measuredBase * 1e3)),
                     static_cast<long long>(e.fullRecords), qPrintable(significant(factor)));
    }
    return m / b;
}

// ---------------------------------------------------------------- another writer

// Makes the disk and the server start a measurement with nothing left to write
// from the one before.
void settleWrites(store::Connection& connection)
{
#ifdef Q_OS_UNIX
    ::sync();
#endif
    if (connection.location().engine == Engine::Postgres)
        QSqlQuery(connection.database()).exec(QStringLiteral("CHECKPOINT")); // superusers only; else skipped
}

// The rows another program writes in one transaction, photos and all, as
// generated for the test tables; returns the seconds it took.
double timedOtherWriter(store::Connection& connection, qint64 rows)
{
    QByteArray photo(PhotoBytes, Qt::Uninitialized);
    QRandomGenerator random(31);
    random.fillRange(reinterpret_cast<quint32*>(photo.data()), PhotoBytes / 4);
    settleWrites(connection);
    QSqlDatabase& db = connection.database();
    QElapsedTimer timer;
    timer.start();
    execText(db, QStringLiteral("BEGIN"));
    if (connection.location().engine == Engine::Sqlite)
        insertWithPhoto(db, sqliteBatch(0, rows), photo, 0);
    else
        execText(db, postgresBatch(0, rows));
    execText(db, QStringLiteral("COMMIT"));
    return secondsSince(timer);
}

qint64 countOf(store::Connection& connection, const char* table)
{
    QSqlQuery q = execText(connection.database(),
                           QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QLatin1String(table)));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Another program's rows inserted into a table of their own with the
// triggers that log them and queue them for their keys, against the same rows
// into a table without those triggers; then the queued rows' keys made from
// the queue, against a rebuild of every record's keys on the same table (the
// same rows). Both tables start empty, so that both inserts extend a new file.
void measureOtherWriter(Engine engine, qint64 rows)
{
    const QString suffix = engineSuffix(engine);
    const auto table = [engine](const char* label) {
        return std::make_unique<BenchDatabase>(
            engine,
            BenchDatabaseNaming{Me, QStringLiteral("tervalo_search"), QLatin1String(label),
                                QDir::tempPath() + QStringLiteral("/tervalo-bench-search-XXXXXX")},
            [](const DatabaseLocation&) { return qint64(0); });
    };
    double without = -1, with = -1, drain = -1, rebuild = -1;
    {
        const auto plain = table("writes_plain");
        store::Connection connection;
        connection.open(plain->location());
        dropTableTriggers(connection);
        without = timedOtherWriter(connection, rows);
    }
    {
        const auto kept = table("writes");
        store::Connection connection;
        connection.open(kept->location());
        with = timedOtherWriter(connection, rows);
        const qint64 logged = countOf(connection, store::history::TableName);
        const qint64 queued = store::queuedForKeys(connection);
        if (logged != rows || queued != rows)
            fail(QStringLiteral("%1: %2 rows inserted, %3 logged, %4 queued for their keys")
                     .arg(suffix)
                     .arg(rows)
                     .arg(logged)
                     .arg(queued));
        settleWrites(connection);
        QElapsedTimer timer;
        timer.start();
        const qint64 drained = store::drainSearchQueue(connection);
        drain = secondsSince(timer);
        settleWrites(connection);
        timer.restart();
        const qint64 rebuilt = store::rebuildSearchKeys(connection);
        rebuild = secondsSince(timer);
        if (drained != rows || rebuilt != rows)
            fail(QStringLiteral("%1: keys of %2 rows made from the queue, of %3 by the rebuild")
                     .arg(suffix)
                     .arg(drained)
                     .arg(rebuilt));
    }
    const QString n = QString::number(rows);
    const QString insertName = QStringLiteral("other_writer_insert_%1_%2").arg(n, suffix);
    const QString plainName = QStringLiteral("other_writer_insert_%1_without_triggers_%2").arg(n, suffix);
    printLine(insertName, significant(with * 1e3), "ms", with / without, plainName);
    printLine(QStringLiteral("drain_search_queue_%1_%2").arg(n, suffix), significant(drain * 1e3), "ms",
              drain / rebuild, QStringLiteral("rebuild_search_keys_%1_%2").arg(n, suffix));
    std::fprintf(
        stderr,
        "%s: %s: %s rows of another program with the triggers take %s of the time without them: goal "
        "(at most 1.5) %s; their keys made from the queue take %s of a rebuild's time: goal (at most "
        "1.2) %s\n",
        Me, qPrintable(suffix), qPrintable(n), qPrintable(significant(with / without)),
        with / without <= 1.5 ? "met" : "MISSED", qPrintable(significant(drain / rebuild)),
        drain / rebuild <= 1.2 ? "met" : "MISSED");
}

// ---------------------------------------------------------------- one engine

// Generates the tables, measures, prints the figures. False when anything failed.
bool runEngine(Engine engine, qint64 records, qint64 fullLoadRecords, bool mayCut)
{
    const QString suffix = engineSuffix(engine);
    if (engine == Engine::Sqlite)
        records = recordsThatFit(records, fullLoadRecords);
    std::fprintf(stderr, "%s: %s, %lld records\n", Me, qPrintable(suffix), static_cast<long long>(records));

    const SearchTable big(engine, QStringLiteral("big"), records, mayCut);
    std::unique_ptr<SearchTable> fullTable;
    if (fullLoadRecords < big.records())
        fullTable = std::make_unique<SearchTable>(engine, QStringLiteral("full"), fullLoadRecords, false);
    const BenchDatabase& full = fullTable ? *fullTable : big;
    const SearchTable small(engine, QStringLiteral("small"), std::max<qint64>(1, big.records() / 10), false);

    bool ok = true;
    {
        EngineBench e(big, full);
        checkSameRows(e, full);
        std::fprintf(stderr, "%s: %s: search figures measured on %lld records; ", Me, qPrintable(suffix),
                     static_cast<long long>(big.records()));
        if (e.scaled)
            std::fprintf(stderr,
                         "full loads of all records measured on %lld records and scaled linearly to %lld "
                         "(the in-memory sort grows a little faster than that)\n",
                         static_cast<long long>(full.records()), static_cast<long long>(big.records()));
        else
            std::fprintf(stderr, "full loads measured on the same table\n");

        CollectingReporter reporter;
        registerBenchmarks(e);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::ClearRegisteredBenchmarks();
        std::cerr.flush();

        const double firstScreen =
            printTiming(reporter, e, "search_all_first_screen", "full_load_all", e.scaled);
        printTiming(reporter, e, "search_sort_by_name", "full_load_sort_by_name", e.scaled);
        const double lookup = printTiming(reporter, e, "search_name_lookup", "full_load_name_lookup", false);
        const double popup =
            printTiming(reporter, e, "filter_popup_first_screen", "filter_all_distinct_values", false);
        const double count = printTiming(reporter, e, "search_count_all", "search_first_screen_rows", false);
        for (const auto& [what, goal] : {std::pair{"initials", 0.05}, std::pair{"two_chars", -1.0},
                                         std::pair{"one_char", -1.0}, std::pair{"phone_digits", 0.05}}) {
            const std::string measured = std::string("quick_find_") + what;
            const std::string baseline = std::string("like_scan_") + what;
            const double ratio = printTiming(reporter, e, measured.c_str(), baseline.c_str(), false);
            if (ratio >= 0)
                std::fprintf(stderr, "%s: %s: quick find of \"%s\" in %s of a LIKE scan's time%s%s\n", Me,
                             qPrintable(suffix), qPrintable(e.quickFindText(what)),
                             qPrintable(significant(ratio)),
                             goal > 0 ? ": goal (at most 0.05) " : " (no goal)",
                             goal > 0 ? (ratio <= goal ? "met" : "MISSED") : "");
        }
        const double saving = printTiming(reporter, e, "save_making_keys", "save_without_keys", false);
        if (saving >= 0)
            std::fprintf(
                stderr, "%s: %s: a save with its keys made takes %s of one without: goal (at most 1.2) %s\n",
                Me, qPrintable(suffix), qPrintable(significant(saving)), saving <= 1.2 ? "met" : "MISSED");
        if (popup >= 0)
            std::fprintf(
                stderr,
                "%s: %s: the filter's first screen of %lld names in %s of the time to read them all: "
                "goal (at most 0.1) %s\n",
                Me, qPrintable(suffix), static_cast<long long>(big.records() / 10),
                qPrintable(significant(popup)), popup <= 0.1 ? "met" : "MISSED");
        if (count >= 0)
            std::fprintf(
                stderr,
                "%s: %s: counting %lld records takes %s times the first screen of rows: goal (at most 2) "
                "%s\n",
                Me, qPrintable(suffix), static_cast<long long>(big.records()), qPrintable(significant(count)),
                count <= 2 ? "met" : "MISSED");
        if (firstScreen >= 0)
            std::fprintf(
                stderr,
                "%s: %s: first screen of %lld records in %s of the full load's time: goal (under 0.01) %s\n",
                Me, qPrintable(suffix), static_cast<long long>(big.records()),
                qPrintable(significant(firstScreen)), firstScreen < 0.01 ? "met" : "MISSED");
        if (lookup >= 0)
            std::fprintf(stderr,
                         "%s: %s: the name look-up reads the same %d rows either way: no gain is to be "
                         "expected from leaving out their photos (ratio %s)\n",
                         Me, qPrintable(suffix), e.lookup->recordCount(), qPrintable(significant(lookup)));
        for (const std::string& failure : reporter.failures)
            std::fprintf(stderr, "%s: FAILED %s\n", Me, failure.c_str());
        ok = reporter.failures.empty();
    }

    try {
        const qint64 searchBig = peakRssOfChild("search", big);
        const qint64 searchSmall = peakRssOfChild("search", small);
        const qint64 fullLoadPeak = peakRssOfChild("full", full);
        const QString fullName =
            QStringLiteral("peak_rss_full_load_%1_measured_on_%2").arg(suffix).arg(full.records());
        printLine(QStringLiteral("peak_rss_search_") + suffix, QString::number(searchBig), "KiB",
                  double(searchBig) / double(fullLoadPeak), fullName);
        printLine(QStringLiteral("peak_rss_search_small_") + suffix, QString::number(searchSmall), "KiB",
                  double(searchSmall) / double(searchBig), QStringLiteral("peak_rss_search_") + suffix);
        std::fprintf(stderr,
                     "%s: %s: peak RSS measured: search %lld KiB on %lld records, %lld KiB on %lld records; "
                     "full load %lld KiB on %lld records\n",
                     Me, qPrintable(suffix), static_cast<long long>(searchBig),
                     static_cast<long long>(big.records()), static_cast<long long>(searchSmall),
                     static_cast<long long>(small.records()), static_cast<long long>(fullLoadPeak),
                     static_cast<long long>(full.records()));
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s: FAILED peak memory: %s\n", Me, ex.what());
        ok = false;
    }

    ok = measureColdSearch(big.location(), big.records()) && ok;

    try {
        measureOtherWriter(engine, std::min(big.records(), OtherWriterRows));
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s: FAILED another program's rows: %s\n", Me, ex.what());
        ok = false;
    }
    return ok;
}

// Reads the N of --NAME=N into value; false (with a message) for a bad number.
bool countArgument(const QString& arg, const QString& name, qint64& value)
{
    bool ok = false;
    value = arg.section(QLatin1Char('='), 1).toLongLong(&ok);
    if (!ok || value < 1 || value > MaxRecords) {
        std::fprintf(stderr, "%s: --%s takes a number from 1 to %lld\n", Me, qPrintable(name),
                     static_cast<long long>(MaxRecords));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);

    // --records and --full-load-records are ours, and so are --measure-rss and
    // --database, with which the program runs itself to measure peak memory;
    // everything else belongs to Google Benchmark.
    qint64 records = DefaultRecords, fullLoadRecords = DefaultFullLoadRecords;
    bool recordsGiven = false;
    QString measure, database, coldOn;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (i > 0 && arg.startsWith(QLatin1String("--records="))) {
            if (!countArgument(arg, QStringLiteral("records"), records))
                return 2;
            recordsGiven = true;
        } else if (i > 0 && arg.startsWith(QLatin1String("--full-load-records="))) {
            if (!countArgument(arg, QStringLiteral("full-load-records"), fullLoadRecords))
                return 2;
        } else if (i > 0 && arg.startsWith(QLatin1String("--measure-rss="))) {
            measure = arg.section(QLatin1Char('='), 1);
        } else if (i > 0 && arg.startsWith(QLatin1String("--cold-search-on="))) {
            coldOn = arg.section(QLatin1Char('='), 1);
        } else if (i > 0 && arg.startsWith(QLatin1String("--database="))) {
            database = arg.section(QLatin1Char('='), 1);
        } else {
            args.push_back(argv[i]);
        }
    }

    if (!measure.isEmpty()) {
        try {
            return measureInChild(measure, database, records);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", Me, e.what());
            return 1;
        }
    }

    if (!coldOn.isEmpty()) {
        return measureColdSearch(store::DatabaseLocation::parse(coldOn), records) ? 0 : 1;
    }

    if (!initializeBenchmark(args))
        return 2;

    // A default-sized table that takes too long to generate is cut short; a given size is not.
    const bool ok = runOnEachEngine(
        Me, [&](Engine engine) { return runEngine(engine, records, fullLoadRecords, !recordsGiven); });

    benchmark::Shutdown();
    return ok ? 0 : 1;
}
