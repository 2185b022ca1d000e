// The printed examination form: laying out and painting one page to PDF and
// to a 300 dpi image, and a batch of 1,000 records to one PDF. Each figure is
// printed with its ratio to painting the same, already laid out pages only,
// so the ratio is what the layout adds to the renderer's own work:
//   NAME: VALUE UNIT; ratio R to BASELINE

#include "BenchSupport.h"
#include "CameraStill.h"

#include "photo/JpegCodec.h"
#include "report/FormLayout.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace tervalo;

constexpr int BatchRecords = 1000;

// A record as an office fills it: every section, a few wrapped findings, a photo.
QHash<QString, QVariant> typicalRecord(int number)
{
    QHash<QString, QVariant> v;
    const auto set = [&](const char* column, const QString& value) {
        v.insert(QString::fromUtf8(column), value);
    };
    set("SerialNo", QStringLiteral("240305%1").arg(number % 100, 2, 10, QLatin1Char('0')));
    set("Name", QStringLiteral("张三丰"));
    set("Sex", QStringLiteral("男"));
    set("婚否", QStringLiteral("已婚"));
    set("电话或住址", QStringLiteral("13800138000 北京市海淀区中关村大街1号"));
    set("ToFactory", QStringLiteral("北京市某某机械制造有限公司"));
    set("DiseaseHistroy", QStringLiteral("无"));
    for (const char* column : {"EyesightRight", "EyesightLeft", "矫正视力右", "矫正视力左"})
        set(column, QStringLiteral("5.0"));
    for (const char* column :
         {"单色识别", "彩色图案及编码", "颜面部", "嗅觉", "咽喉", "唇腭", "门齿", "皮肤", "脊柱", "四肢",
          "甲状腺", "关节", "发育及营养状况", "神经及精神", "Lung", "Heart"})
        set(column, QStringLiteral("正常"));
    for (const char* column :
         {"其它眼病", "耳疾", "鼻病", "口吃", "五官科其它", "扁平足", "外科其它", "内科其它"})
        set(column, QStringLiteral("无"));
    set("身高", QStringLiteral("175"));
    set("体重", QStringLiteral("68"));
    set("BloodPreasure", QStringLiteral("120/80"));
    set("Pulsation", QStringLiteral("72"));
    set("血", QStringLiteral("血红蛋白Hb 135g/L，白细胞WBC 6.5×10^9/L，血小板PLT-count 210"));
    set("LiverFunction", QStringLiteral("ALT 25U/L, AST 22U/L 正常"));
    set("尿", QStringLiteral("尿常规正常"));
    set("心电图检查", QStringLiteral("窦性心律，正常心电图"));
    set("肺部X光检查", QStringLiteral("两肺纹理清晰，心膈正常"));
    set("B超及其它检查", QStringLiteral("肝胆脾胰肾未见异常"));
    set("TervaloResults",
        QStringLiteral("经检查，该同志身体健康，各项指标均在正常范围之内，符合招工体检标准，同意录用。"));
    v.insert(QStringLiteral("TestDate"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    v.insert(QStringLiteral("BirthDate"), QDateTime(QDate(1990, 12, 31), QTime(0, 0)));
    static const QByteArray still = photo::encodeJpeg(bench::cameraStill());
    v.insert(QStringLiteral("PIC"), still);
    return v;
}

std::vector<report::RecordValues> records(int count)
{
    std::vector<report::RecordValues> result;
    for (int i = 0; i < count; ++i)
        result.push_back(
            [values = typicalRecord(i + 1)](const QString& column) { return values.value(column); });
    return result;
}

double printFigure(const bench::CollectingReporter& reporter, const char* measured, const char* baseline,
                   double pages = 0)
{
    const double m = reporter.secondsPerIteration(QString::fromLatin1(measured));
    const double b = reporter.secondsPerIteration(QString::fromLatin1(baseline));
    if (m <= 0 || b <= 0)
        return -1;
    if (pages > 0)
        std::printf("%s: %s pages/s; ratio %s to %s\n", measured, qPrintable(bench::significant(pages / m)),
                    qPrintable(bench::significant(m / b)), baseline);
    else
        std::printf("%s: %s ms; ratio %s to %s\n", measured, qPrintable(bench::significant(m * 1e3)),
                    qPrintable(bench::significant(m / b)), baseline);
    return m / b;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const report::FormTemplate& form = report::FormTemplate::standard();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    const std::vector<report::RecordValues> one = records(1);
    const std::vector<report::RecordValues> batch = records(BatchRecords);
    const report::PreparedReport onePrepared = report::layoutReport(form, one);
    const report::PreparedReport batchPrepared = report::layoutReport(form, batch);
    if (batchPrepared.pages.size() != BatchRecords)
        bench::fail(
            QStringLiteral("%1 records gave %2 pages").arg(BatchRecords).arg(batchPrepared.pages.size()));

    benchmark::RegisterBenchmark("form_page_pdf", [&](benchmark::State& s) {
        for (auto _ : s)
            report::writePdf(report::layoutReport(form, one), pdf);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paint_only_page_pdf", [&](benchmark::State& s) {
        for (auto _ : s)
            report::writePdf(onePrepared, pdf);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("form_page_image_300dpi", [&](benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(
                report::renderPageImage(report::layoutReport(form, one).pages.front(), 300));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paint_only_page_image_300dpi", [&](benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(report::renderPageImage(onePrepared.pages.front(), 300));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("form_batch_1000_pdf",
                                 [&](benchmark::State& s) {
                                     for (auto _ : s)
                                         report::writePdf(report::layoutReport(form, batch), pdf);
                                 })
        ->Unit(benchmark::kSecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("paint_only_batch_1000_pdf",
                                 [&](benchmark::State& s) {
                                     for (auto _ : s)
                                         report::writePdf(batchPrepared, pdf);
                                 })
        ->Unit(benchmark::kSecond)
        ->Iterations(2);

    bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printFigure(reporter, "form_page_pdf", "paint_only_page_pdf");
    printFigure(reporter, "form_page_image_300dpi", "paint_only_page_image_300dpi");
    printFigure(reporter, "form_batch_1000_pdf", "paint_only_batch_1000_pdf", BatchRecords);
    for (const std::string& failure : reporter.failures)
        std::fprintf(stderr, "bench_report: FAILED %s\n", failure.c_str());
    return reporter.failures.empty() ? 0 : 1;
}
