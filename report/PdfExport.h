// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PageSource.h"

#include <QString>

#include <functional>
#include <vector>

namespace tervalo::report {

// A PDF file records its offsets in ten digits, but Qt 6.4's writer counts
// them in a signed 32-bit int: past 2 GiB it writes negative offsets, and the
// file is damaged. Pages that would pass the limit go into further files; it
// leaves room for the fonts and the cross-reference table written after the
// pages. TERVALO_PDF_FILE_LIMIT (bytes) sets another limit.
inline constexpr qint64 DefaultPdfFileLimit = 1792LL * 1024 * 1024;
qint64 pdfFileLimit();

// The name of file `number` (from 1) of a save split into several files:
// 体检表.pdf gives 体检表-1.pdf, 体检表-2.pdf, …
QString pdfPartPath(const QString& path, int number);

struct PdfFile
{
    QString path;
    int firstPage = 0;
    int pageCount = 0;
};

struct PdfSplitting
{
    qint64 fileLimit = pdfFileLimit();
    // Told once, when the first pages show that the pages will not fit in
    // one file and before any file is finished: how many files of what size,
    // in Chinese. False cancels.
    std::function<bool(const QString& plan)> beforeSplitting;
};

// Every page at its own paper size, without margins of the writer's own,
// laid out and written one at a time; the text copied out of the file is the
// text drawn. Written aside and renamed at the end: the files written, in
// page order; none when `progress` or `beforeSplitting` cancelled, and then
// no file is left. Throws ReportError when a file cannot be written.
std::vector<PdfFile> writePdfFiles(PageSource& pages, const QString& path, const Progress& progress = {},
                                   const PdfSplitting& splitting = {});

// The same, split without asking: false when cancelled.
bool writePdf(PageSource& pages, const QString& path, const Progress& progress = {});

} // namespace tervalo::report
