// SPDX-License-Identifier: GPL-3.0-or-later
// The text maps of a written PDF are corrected after Qt writes it: their cost
// must not grow with the pages. Time and peak memory of the correction on a
// file of many pages, against one of a hundredth of them.

#include "BenchSupport.h"
#include "report/PdfTextMaps.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace tervalo;

struct Written
{
    QString path;
    qint64 fontsFrom = 0;
    double seconds = 0;
};

// Pages of text with characters whose glyphs radicals share, as the form has.
Written writePages(const QString& path, int pages)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        bench::fail(file.errorString());
    Written written{path};
    {
        QPdfWriter writer(&file);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("Noto Serif CJK SC"), 12));
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            painter.drawText(500, 1000, QStringLiteral("出生年月 司马长生 %1").arg(i));
        }
        written.fontsFrom = file.pos();
    }
    written.seconds = bench::secondsSince(timer);
    return written;
}

qint64 statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct Correction
{
    double seconds = 0;
    qint64 peakKiB = 0; // above the resident set before
};

Correction correct(const Written& written)
{
    // Writing 5 to clear_refs starts the peak afresh at the resident set.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = statusKiB("VmRSS:");
    QFile file(written.path);
    if (!file.open(QIODevice::ReadWrite))
        bench::fail(file.errorString());
    QElapsedTimer timer;
    timer.start();
    report::mapRadicalGlyphsToIdeographs(file, written.fontsFrom);
    return {bench::secondsSince(timer), statusKiB("VmHWM:") - before};
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    int pages = 20000;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--pages="))
            pages = QByteArray(argv[i]).mid(8).toInt();
    const int fewPages = std::max(1, pages / 100);
    try {
        QTemporaryDir dir;
        correct(writePages(dir.filePath(QStringLiteral("warm.pdf")), 1)); // reads the face once
        const Correction few = correct(writePages(dir.filePath(QStringLiteral("few.pdf")), fewPages));
        const Written many = writePages(dir.filePath(QStringLiteral("many.pdf")), pages);
        const Correction manyCorrected = correct(many);
        const std::string manyName = "pdf_text_maps_" + std::to_string(pages) + "_pages";
        const std::string fewName = "pdf_text_maps_" + std::to_string(fewPages) + "_pages";
        std::printf("%s: %s ms; ratio %s to %s\n", manyName.c_str(),
                    qPrintable(bench::significant(manyCorrected.seconds * 1e3)),
                    qPrintable(bench::significant(manyCorrected.seconds / few.seconds)), fewName.c_str());
        std::printf("%s_against_writing: %s ms; ratio %s to qt_pdf_writing_%d_pages\n", manyName.c_str(),
                    qPrintable(bench::significant(manyCorrected.seconds * 1e3)),
                    qPrintable(bench::significant(manyCorrected.seconds / many.seconds)), pages);
        // Memory the heap had left free is used again: a peak of nothing is counted as 1 KiB.
        std::printf("%s_peak: %lld KiB; ratio %s to %s_peak\n", manyName.c_str(),
                    static_cast<long long>(manyCorrected.peakKiB),
                    qPrintable(bench::significant(double(std::max<qint64>(1, manyCorrected.peakKiB)) /
                                                  double(std::max<qint64>(1, few.peakKiB)))),
                    fewName.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pdf: %s\n", e.what());
        return 1;
    }
    return 0;
}
