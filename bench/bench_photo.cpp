// SPDX-License-Identifier: GPL-3.0-or-later
// Encoding and decoding one camera still (640 x 480) with our libjpeg codec,
// against Qt's own JPEG writer and reader at the same quality, in one run:
//   NAME: VALUE UNIT; ratio R to BASELINE

#include "BenchSupport.h"
#include "CameraStill.h"

#include "photo/JpegCodec.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

using namespace tervalo;

// Baseline for encoding: the bytes are built in memory, so no disk time enters the figure. The
// format is named because a buffer has no file suffix to take it from.
QByteArray qtEncode(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(50);
    if (!writer.write(image))
        bench::fail(QStringLiteral("Qt could not write JPEG: %1").arg(writer.errorString()));
    return bytes;
}

// A failed read gives a null image, not an error; main checks for that once before timing, so the
// timed loop does not.
QImage qtDecode(const QByteArray& bytes)
{
    QBuffer buffer;
    // The data must be set before opening: QBuffer ignores setData while it is open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

// Both times are in seconds per iteration, and a ratio below 1 means the measured codec is faster:
// 0.002 s against 0.004 s prints 2 ms and ratio 0.5.
void printFigure(const bench::CollectingReporter& reporter, const char* measured, const char* baseline)
{
    const double m = reporter.secondsPerIteration(QString::fromLatin1(measured));
    const double b = reporter.secondsPerIteration(QString::fromLatin1(baseline));
    // Without a usable time for both, no line is printed; this also keeps the division below from
    // a zero baseline.
    if (m <= 0 || b <= 0)
        return;
    std::printf("%s: %s ms; ratio %s to %s\n", measured, qPrintable(bench::significant(m * 1e3)),
                qPrintable(bench::significant(m / b)), baseline);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is made, which loads the platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QImage image = bench::cameraStill(QPainter::Antialiasing);
    const QByteArray ours = photo::encodeJpeg(image);
    const QByteArray theirs = qtEncode(image);
    // Checked before timing, since a decoder that gives up early would look fast.
    if (qtDecode(ours).isNull() || photo::decodeJpeg(theirs).isNull())
        bench::fail(QStringLiteral("the two codecs do not read each other's output"));
    std::fprintf(stderr, "encoded sizes: ours %lld bytes, Qt %lld bytes\n",
                 static_cast<long long>(ours.size()), static_cast<long long>(theirs.size()));

    // The lambdas hold image and ours by reference and run only in RunSpecifiedBenchmarks, so both
    // must outlive that call.
    benchmark::RegisterBenchmark("encode_640x480", [&](benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(photo::encodeJpeg(image));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qt_encode_640x480", [&](benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(qtEncode(image));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("decode_640x480", [&](benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(photo::decodeJpeg(ours));
    })->Unit(benchmark::kMillisecond);
    // Decodes the same bytes as decode_640x480, so the ratio compares decoders and not files.
    benchmark::RegisterBenchmark("qt_decode_640x480", [&](benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(qtDecode(ours));
    })->Unit(benchmark::kMillisecond);

    bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These names must match the registered ones exactly, as the times are looked up by them.
    printFigure(reporter, "encode_640x480", "qt_encode_640x480");
    printFigure(reporter, "decode_640x480", "qt_decode_640x480");
    return reporter.failures.empty() ? 0 : 1;
}
