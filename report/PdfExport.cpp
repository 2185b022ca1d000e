// SPDX-License-Identifier: GPL-3.0-or-later

#include "PdfExport.h"

#include "PdfTextMaps.h"
#include "PrivateFiles.h"
#include "ReportError.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tervalo::report {

namespace {

// Writes report pages into one PDF file or, when they would pass the size limit, into several.
// writePdfFiles hands the work to a SplitWriter, whose write takes the pages in order, learns from
// the file position how large a page gets, and starts a further file when the next page might pass
// the limit. Files are written under temporary names beside the target, and commit renames them
// after the last page; a cancelled run returns an empty list and drops them. The writePdf
// functions are shorter ways in.
constexpr int PdfDpi = 1200;
// Pages written before the size of the whole is estimated from them.
constexpr int EstimatePages = 5;

QPageLayout layoutFor(const QSizeF& paper)
{
    // ExactMatch keeps a custom size from being taken for a nearby standard one, and Portrait
    // leaves width and height as given.
    return QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QString sizeText(double bytes)
{
    if (bytes >= 1e9)
        return QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 1);
    if (bytes >= 1e6)
        return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1);
    // Whole kilobytes, and at least one: 200 bytes read 1 KB, 1500 read 2 KB.
    return QStringLiteral("%1 KB").arg(std::max(1.0, std::round(bytes / 1e3)));
}

ReportError cannotWrite(const QString& path, const QString& why = {})
{
    return ReportError(why.isEmpty() ? QStringLiteral("无法写入 PDF 文件 %1").arg(path)
                                     : QStringLiteral("无法写入 PDF 文件 %1：%2").arg(path, why));
}

// The pages in one or more files, each written aside in the folder of `path`
// and renamed only when all are written.
class SplitWriter
{
  public:
    SplitWriter(PageSource& pages, const QString& path, const PdfSplitting& splitting)
        : m_pages(pages), m_path(path), m_splitting(splitting)
    {}

    ~SplitWriter()
    {
        // Still active after a cancel or an exception: the painter has to end while its writer and
        // file exist.
        if (m_painter.isActive())
            m_painter.end();
    }

    std::vector<PdfFile> write(const Progress& progress)
    {
        const int count = m_pages.pageCount();
        // mark is where the current page's bytes begin, largestRest the most that newPage wrote
        // out for a page, largestPage the most a whole page took. With a limit of 1000, a position
        // of 850, a rest of 50 and a page of 120 the sum is 1020, so the page goes into a new
        // file.
        qint64 mark = 0, largestPage = 0, largestRest = 0;
        for (int i = 0; i < count; ++i) {
            const PagePointer page = m_pages.page(i);
            if (i == 0) {
                startFile(i, page->paperSize);
                mark = m_headerBytes = file().pos();
            } else if (file().pos() + largestRest + largestPage > m_splitting.fileLimit) {
                // The file holds the previous page's pictures already, the rest comes at its end.
                if (!tellOnce(count, largestPage, true))
                    return {};
                finishFile(i);
                startFile(i, page->paperSize);
                mark = file().pos();
            } else {
                if (page->paperSize != m_paper) {
                    m_paper = page->paperSize;
                    // Set before newPage, which is the call that applies it.
                    m_writer->setPageLayout(layoutFor(m_paper));
                }
                // Qt writes the rest of a page out when the next one starts.
                const qint64 before = file().pos();
                m_writer->newPage();
                const qint64 written = file().pos();
                largestRest = std::max(largestRest, written - before);
                largestPage = std::max(largestPage, written - mark);
                mark = written;
            }
            // Millimetres to dots: 210 mm / 25.4 × 1200 is about 9921.
            paintPage(*page, m_painter, QRectF(QPointF(0, 0), page->paperSize / 25.4 * PdfDpi));
            if (progress && !progress(i + 1, count))
                return {};
            // The page just painted is not measured yet; the estimate rests on those before it.
            if (i + 1 == std::min(count, EstimatePages) && !tellOnce(count, largestPage, false))
                return {};
        }
        finishFile(count);
        commit();
        return m_written;
    }

  private:
    QTemporaryFile& file() { return *m_files.back(); }

    QString targetOf(size_t index) const
    {
        return m_files.size() == 1 ? m_path : pdfPartPath(m_path, static_cast<int>(index) + 1);
    }

    void startFile(int firstPage, const QSizeF& paper)
    {
        const QFileInfo target(m_path);
        // In the target's own folder, because rename(2) works only within one file system.
        auto file = std::make_unique<QTemporaryFile>(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
        if (!file->open())
            throw cannotWrite(m_path, file->errorString());
        // The target's own permissions if it exists, else private ones.
        if (!file->setPermissions(permissionsForReplacing(m_path)))
            throw cannotWrite(m_path, file->errorString());
        m_files.push_back(std::move(file));
        m_written.push_back({QString(), firstPage, 0});
        m_writer = std::make_unique<QPdfWriter>(m_files.back().get());
        m_writer->setResolution(PdfDpi);
        m_writer->setCreator(QStringLiteral("Tervalo"));
        m_writer->setTitle(QStringLiteral("企业事单位招工体格检查表"));
        m_paper = paper;
        m_writer->setPageLayout(layoutFor(m_paper));
        if (!m_painter.begin(m_writer.get()))
            throw cannotWrite(m_path);
    }

    void finishFile(int endPage)
    {
        // Qt writes the fonts when the painter ends, after every page.
        const qint64 fontsFrom = file().pos();
        if (!m_painter.end())
            throw cannotWrite(m_path);
        // The writer goes before the file under it is read and extended.
        m_writer.reset();
        // endPage is the first page not in this file: from 40 to 75 makes 35 pages.
        m_written.back().pageCount = endPage - m_written.back().firstPage;
        mapRadicalGlyphsToIdeographs(file(), fontsFrom);
    }

    // Before the first file is finished, when the pages will not fit in one:
    // estimated from the largest page so far, as the split itself is.
    bool tellOnce(int count, qint64 largestPage, bool splittingNow)
    {
        if (m_told || count < 2 || largestPage <= 0)
            return true;
        // With a limit of 1000, a header of 10 and a largest page of 100, nine pages fit, and 30
        // pages take (30 + 8) / 9 = 4 files. A page larger than the room still counts as one per
        // file.
        const qint64 pagesPerFile =
            std::max<qint64>(1, (m_splitting.fileLimit - m_headerBytes) / largestPage);
        const int files = static_cast<int>((count + pagesPerFile - 1) / pagesPerFile);
        if (files < 2 && !splittingNow)
            return true;
        m_told = true;
        const double total = double(largestPage) * count;
        const QString plan =
            QStringLiteral("这 %1 页的 PDF 约 %2，超过一个文件的上限 %3，将按页分成约 %4 "
                           "个文件（每个约 %5）：%6 至 %7。")
                .arg(count)
                .arg(sizeText(total), sizeText(double(m_splitting.fileLimit)))
                .arg(std::max(2, files))
                .arg(sizeText(double(largestPage) * double(std::min<qint64>(pagesPerFile, count))),
                     QFileInfo(pdfPartPath(m_path, 1)).fileName(),
                     QFileInfo(pdfPartPath(m_path, std::max(2, files))).fileName());
        return !m_splitting.beforeSplitting || m_splitting.beforeSplitting(plan);
    }

    void commit()
    {
        for (size_t i = 0; i < m_files.size(); ++i) {
            QTemporaryFile& aside = *m_files[i];
            const QString target = targetOf(i);
            aside.close();
            // rename(2) replaces an existing file in one step.
            if (std::rename(QFile::encodeName(aside.fileName()).constData(),
                            QFile::encodeName(target).constData()) != 0)
                throw cannotWrite(target, QString::fromLocal8Bit(std::strerror(errno)));
            // The temporary name is gone, so there is nothing left to remove.
            aside.setAutoRemove(false);
            m_written[i].path = target;
        }
    }

    PageSource& m_pages;
    QString m_path;
    // Only referred to, so it must outlive the SplitWriter.
    const PdfSplitting& m_splitting;
    std::vector<std::unique_ptr<QTemporaryFile>> m_files; // removed when not renamed
    std::vector<PdfFile> m_written;
    // The order of m_files, m_writer and m_painter matters: members are destroyed last first, so
    // the painter goes before the writer it paints on, and the writer before its file.
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    QSizeF m_paper;
    qint64 m_headerBytes = 0; // what a file holds before its first page
    bool m_told = false;
};

} // namespace

qint64 pdfFileLimit()
{
    bool ok = false;
    const qint64 limit = qEnvironmentVariable("TERVALO_PDF_FILE_LIMIT").toLongLong(&ok);
    // An unset, unreadable, zero or negative value gives the default.
    return ok && limit > 0 ? limit : DefaultPdfFileLimit;
}

QString pdfPartPath(const QString& path, int number)
{
    // Only the last suffix of the file name counts: a.tar.gz gives a.tar-1.gz.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return path + QStringLiteral("-%1").arg(number);
    return path.left(path.size() - suffix.size() - 1) + QStringLiteral("-%1.").arg(number) + suffix;
}

std::vector<PdfFile> writePdfFiles(PageSource& pages, const QString& path, const Progress& progress,
                                   const PdfSplitting& splitting)
{
    // Checked here, as write needs a first page to open a file, and an empty list already means
    // cancelled.
    if (pages.pageCount() == 0)
        throw ReportError(QStringLiteral("没有可写入 %1 的页").arg(path));
    SplitWriter writer(pages, path, splitting);
    return writer.write(progress);
}

bool writePdf(PageSource& pages, const QString& path, const Progress& progress)
{
    return !writePdfFiles(pages, path, progress).empty();
}

void writePdf(const PreparedReport& report, const QString& path)
{
    HeldPages pages(report);
    writePdf(pages, path);
}

} // namespace tervalo::report
