// SPDX-License-Identifier: GPL-3.0-or-later
// The printed examination form at an office's scale:
//   NAME: VALUE UNIT; ratio R to BASELINE
// These lines go to stdout; Google Benchmark's table and notes go to stderr.
//
//   bench_report [--records=N] [--benchmark_...]
//
// A SQLite table of N records (default 100,000), ten a day, each with a real
// 640 x 480 JPEG photo, is made for the run. Figures:
// - the preview's first page shown for the list of all N records, against the
//   same for the list of one day (10 records);
// - peak memory of preparing and previewing (first pages, the last page) the
//   list of all records, against the list of 1,000 records, each in a child
//   process of its own, since a process's peak never goes down;
// - a PDF of 1,000 pages read from the table and laid out one at a time, in
//   pages per second, against painting an already laid-out page 1,000 times;
// - one page laid out and written, against painting it only;
// - peak memory of exporting 5,000 forms as a workbook, each with a photo of
//   its own (a real JPEG), against 500 forms, each in a child process.
//   `--workbook=PATH` with `--measure-workbook=N` keeps the child's workbook.

#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "CameraStill.h"

#include "messages/OperatorMessages.h"
#include "photo/JpegCodec.h"
#include "report/ExcelExport.h"
#include "report/FormLayout.h"
#include "report/PdfExport.h"
#include "report/ReportPreview.h"
#include "report/StoredListPages.h"
#include "store/Statement.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace tervalo;
using namespace tervalo::bench;
using Engine = store::DatabaseLocation::Engine;

constexpr qint64 DefaultRecords = 100'000;
constexpr qint64 RecordsPerDay = 10;
constexpr qint64 FillBatch = 10'000;
constexpr int PdfPages = 1000;
constexpr int WorkbookForms = 5000;
constexpr int WorkbookBaselineForms = 500;
const char* const Me = "bench_report";

// Answers nothing: the benchmarks never ask the operator.
class SilentMessages final : public ui::OperatorMessages
{
  public:
    void notify(ui::MessageKind, const QString& text) override { fail(QStringLiteral("notice: ") + text); }
    ui::Answer ask(const QString&) override { return ui::Answer::No; }
    ui::Answer askBeforeDiscarding(const QString&) override { return ui::Answer::No; }
    void showError(const QString& text) override { fail(QStringLiteral("error: ") + text); }
    QString chooseFileToOpen(const QString&, const QString&) override { return {}; }
    QString chooseFileToSave(const QString&, const QString&, QString*) override { return {}; }
};

QDate firstDay()
{
    return QDate(2015, 1, 1);
}

// Records n = first..end-1: day n / 10 from the first day, counter n % 10 + 1, all with one real photo.
void fill(store::Connection& connection, qint64 records)
{
    QSqlDatabase& db = connection.database();
    execText(db, QStringLiteral("PRAGMA journal_mode=OFF"));
    execText(db, QStringLiteral("PRAGMA synchronous=OFF"));
    const QByteArray photo = photo::encodeJpeg(cameraStill());
    for (qint64 made = 0; made < records; made += FillBatch) {
        const qint64 end = std::min(records, made + FillBatch);
        execText(db, QStringLiteral("BEGIN"));
        const QString sql =
            QStringLiteral(
                "INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"Sex\", \"TestDate\", \"BirthDate\", "
                "\"ToFactory\", \"BloodPreasure\", \"TervaloResults\", \"PIC\") "
                "WITH RECURSIVE g(n) AS (SELECT %1 UNION ALL SELECT n + 1 FROM g WHERE n + 1 < %2), "
                "r(n, d) AS (SELECT n, date('%3', '+' || (n / %4) || ' days') FROM g) "
                "SELECT substr(replace(d, '-', ''), 3) || substr('0' || (n % %4 + 1), -2), "
                "'受检者' || n, CASE WHEN n % 2 = 1 THEN '女' ELSE '男' END, d || ' 00:00:00', "
                "'1990-12-31 00:00:00', '北京市某某机械制造有限公司', '120/80', "
                "'经检查，该同志身体健康，各项指标均在正常范围之内，符合招工体检标准，同意录用。', ? FROM r")
                .arg(made)
                .arg(end)
                .arg(firstDay().toString(Qt::ISODate))
                .arg(RecordsPerDay);
        insertWithPhoto(db, sql, photo, made);
        execText(db, QStringLiteral("COMMIT"));
    }
    execText(db, QStringLiteral("PRAGMA journal_mode=WAL"));
}

// The records of `days` days from the first: ten a day.
store::Statement daysList(int days)
{
    return {QStringLiteral("FROM \"tblTervalo\""),
            QStringLiteral("\"TestDate\" >= ? AND \"TestDate\" < ?"),
            {QDateTime(firstDay(), QTime(0, 0)), QDateTime(firstDay().addDays(days), QTime(0, 0))},
            {},
            store::statements::serialOrderDescending()};
}

// The same laid-out page, as often as asked: painting without laying out.
class RepeatedPage : public report::PageSource
{
  public:
    RepeatedPage(report::PreparedPage page, int count) : m_page(std::move(page)), m_count(count) {}
    int pageCount() const override { return m_count; }

  protected:
    report::PreparedPage layOut(int) override
    {
        // A picture of its own on every page, as pages read from the table have:
        // the PDF writer would otherwise store one picture once.
        report::PreparedPage page = m_page;
        for (report::PageItem& item : page.items)
            if (!item.picture.isNull())
                item.picture = item.picture.copy();
        return page;
    }

  private:
    report::PreparedPage m_page;
    int m_count;
};

// Forms laid out one at a time, each with a photo of its own: the camera still's
// JPEG with the form's number in a comment segment, so that no two are alike.
class FormsWithPhotos : public report::PageSource
{
  public:
    explicit FormsWithPhotos(int count)
        : m_layouter(report::FormTemplate::standard()), m_photo(photo::encodeJpeg(cameraStill())),
          m_count(count)
    {}
    int pageCount() const override { return m_count; }
    qsizetype photoBytes() const { return m_photo.size(); }

  protected:
    report::PreparedPage layOut(int index) override
    {
        const QByteArray note = QByteArray::number(index);
        QByteArray comment("\xFF\xFE");
        comment.append(char((note.size() + 2) >> 8)).append(char((note.size() + 2) & 0xFF)).append(note);
        const QByteArray photo = m_photo.left(2) + comment + m_photo.mid(2);
        const QString name = QStringLiteral("受检者%1").arg(index);
        return m_layouter.layOut([&](const QString& column) -> QVariant {
            if (column == QLatin1String("PIC"))
                return photo;
            if (column == QLatin1String("Name"))
                return name;
            if (column == QLatin1String("ToFactory"))
                return QStringLiteral("北京市某某机械制造有限公司");
            return {};
        });
    }

  private:
    report::PageLayouter m_layouter;
    QByteArray m_photo;
    int m_count;
};

// The child's side: export `forms` forms as a workbook and print the process's peak memory.
int measureWorkbookMemory(int forms, QString path)
{
    QTemporaryDir dir;
    if (path.isEmpty())
        path = dir.filePath(QStringLiteral("forms.xlsx"));
    FormsWithPhotos pages(forms);
    if (!report::exportWorkbook(pages, path, {}))
        fail(QStringLiteral("the workbook was not written"));
    std::printf("peak_rss_kib=%lld\n", static_cast<long long>(peakRssKiB()));
    std::fprintf(stderr, "%s: %d forms, photo %lld bytes, workbook %lld bytes\n", Me, forms,
                 static_cast<long long>(pages.photoBytes()), static_cast<long long>(QFileInfo(path).size()));
    return 0;
}

// Opens the preview on the list and shows it, as "打印全部" does.
void showPreview(store::Connection& connection, const store::Statement& list, bool pageThrough)
{
    SilentMessages messages;
    report::ReportPreview preview(std::make_unique<report::StoredListPages>(connection, list), messages);
    preview.show();
    QCoreApplication::processEvents();
    if (pageThrough) {
        for (int i = 1; i < 20; ++i) {
            preview.setCurrentPage(i);
            QCoreApplication::processEvents();
        }
        preview.setCurrentPage(preview.pageCount() - 1);
        QCoreApplication::processEvents();
    }
    if (preview.pageCount() == 0)
        fail(QStringLiteral("the list has no pages"));
}

// The child's side: preview one list and print the process's peak memory.
int measurePreviewMemory(const QString& database, const QString& which)
{
    store::Connection connection;
    connection.open(store::DatabaseLocation::parse(database));
    const qint64 records = which == QLatin1String("all") ? -1 : which.toLongLong();
    showPreview(connection,
                records < 0 ? store::statements::recordsWithTestDate()
                            : daysList(static_cast<int>(records / RecordsPerDay)),
                true);
    std::printf("peak_rss_kib=%lld\n", static_cast<long long>(peakRssKiB()));
    return 0;
}

qint64 peakMemoryOfChild(const QStringList& arguments, const QString& which)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1) || child.exitCode() != 0)
        fail(QStringLiteral("measuring child (%1) failed").arg(which));
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.indexOf("peak_rss_kib=");
    const qint64 kib = at < 0 ? -1 : out.mid(at + 13).trimmed().toLongLong();
    if (kib <= 0)
        fail(QStringLiteral("measuring child (%1) gave no peak").arg(which));
    return kib;
}

void printRatio(const CollectingReporter& reporter, const char* measured, const char* baseline,
                double pages = 0)
{
    const double m = reporter.secondsPerIteration(QString::fromLatin1(measured));
    const double b = reporter.secondsPerIteration(QString::fromLatin1(baseline));
    if (m <= 0 || b <= 0)
        return;
    if (pages > 0)
        std::printf("%s: %s pages/s; ratio %s to %s\n", measured, qPrintable(significant(pages / m)),
                    qPrintable(significant(b / m)), baseline);
    else
        std::printf("%s: %s ms; ratio %s to %s\n", measured, qPrintable(significant(m * 1e3)),
                    qPrintable(significant(m / b)), baseline);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    qint64 records = DefaultRecords;
    QString database, measure, measureWorkbook, workbook;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (i > 0 && arg.startsWith(QLatin1String("--records=")))
            records = std::max<qint64>(2000, arg.section(QLatin1Char('='), 1).toLongLong());
        else if (i > 0 && arg.startsWith(QLatin1String("--database=")))
            database = arg.section(QLatin1Char('='), 1);
        else if (i > 0 && arg.startsWith(QLatin1String("--measure-preview=")))
            measure = arg.section(QLatin1Char('='), 1);
        else if (i > 0 && arg.startsWith(QLatin1String("--measure-workbook=")))
            measureWorkbook = arg.section(QLatin1Char('='), 1);
        else if (i > 0 && arg.startsWith(QLatin1String("--workbook=")))
            workbook = arg.section(QLatin1Char('='), 1);
        else
            args.push_back(argv[i]);
    }
    if (!measure.isEmpty())
        return measurePreviewMemory(database, measure);
    if (!measureWorkbook.isEmpty())
        return measureWorkbookMemory(measureWorkbook.toInt(), workbook);
    if (!initializeBenchmark(args))
        return 2;

    BenchDatabase table(Engine::Sqlite,
                        {Me, QStringLiteral("tervalo_report"), QString(),
                         QDir::tempPath() + QStringLiteral("/tervalo-bench-report-XXXXXX")},
                        [records](const store::DatabaseLocation& location) {
                            store::Connection connection;
                            connection.open(location);
                            fill(connection, records);
                            return records;
                        });
    store::Connection connection;
    connection.open(table.location());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("forms.pdf"));
    const report::PreparedPage onePage = *report::StoredListPages(connection, daysList(1)).page(0);

    benchmark::RegisterBenchmark("preview_first_page_all_records", [&](benchmark::State& s) {
        for (auto _ : s)
            showPreview(connection, store::statements::recordsWithTestDate(), false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("preview_first_page_10_records", [&](benchmark::State& s) {
        for (auto _ : s)
            showPreview(connection, daysList(1), false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pdf_1000_pages_from_the_table",
                                 [&](benchmark::State& s) {
                                     for (auto _ : s) {
                                         report::StoredListPages pages(connection,
                                                                       daysList(PdfPages / RecordsPerDay));
                                         report::writePdf(pages, pdf);
                                     }
                                 })
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("paint_only_1000_pages_pdf",
                                 [&](benchmark::State& s) {
                                     for (auto _ : s) {
                                         RepeatedPage pages(onePage, PdfPages);
                                         report::writePdf(pages, pdf);
                                     }
                                 })
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("form_page_pdf", [&](benchmark::State& s) {
        for (auto _ : s) {
            report::StoredListPages pages(connection, daysList(1));
            RepeatedPage one(*pages.page(0), 1);
            report::writePdf(one, pdf);
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paint_only_page_pdf", [&](benchmark::State& s) {
        for (auto _ : s) {
            RepeatedPage one(onePage, 1);
            report::writePdf(one, pdf);
        }
    })->Unit(benchmark::kMillisecond);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "preview_first_page_all_records", "preview_first_page_10_records");
    printRatio(reporter, "pdf_1000_pages_from_the_table", "paint_only_1000_pages_pdf", PdfPages);
    printRatio(reporter, "form_page_pdf", "paint_only_page_pdf");

    const auto previewMemoryOfChild = [&table](const QString& which) {
        return peakMemoryOfChild(
            {QStringLiteral("--measure-preview=") + which, QStringLiteral("--database=") + table.argument()},
            which);
    };
    const qint64 thousand = previewMemoryOfChild(QStringLiteral("1000"));
    const qint64 all = previewMemoryOfChild(QStringLiteral("all"));
    std::printf(
        "preview_peak_memory_%lld_records: %s MB; ratio %s to preview_peak_memory_1000_records (%s MB)\n",
        static_cast<long long>(records), qPrintable(significant(all / 1024.0)),
        qPrintable(significant(double(all) / double(thousand))), qPrintable(significant(thousand / 1024.0)));
    const auto workbookMemoryOfChild = [](int forms) {
        return peakMemoryOfChild({QStringLiteral("--measure-workbook=%1").arg(forms)},
                                 QStringLiteral("workbook %1").arg(forms));
    };
    const qint64 fewForms = workbookMemoryOfChild(WorkbookBaselineForms);
    const qint64 manyForms = workbookMemoryOfChild(WorkbookForms);
    std::printf("workbook_peak_memory_%d_forms: %s MB; ratio %s to workbook_peak_memory_%d_forms (%s MB)\n",
                WorkbookForms, qPrintable(significant(manyForms / 1024.0)),
                qPrintable(significant(double(manyForms) / double(fewForms))), WorkbookBaselineForms,
                qPrintable(significant(fewForms / 1024.0)));
    for (const std::string& failure : reporter.failures)
        std::fprintf(stderr, "%s: FAILED %s\n", Me, failure.c_str());
    return reporter.failures.empty() ? 0 : 1;
}
