// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PageSource.h"

#include <QString>

namespace tervalo::report {

struct ExcelExportOptions
{
    bool includePhoto = true;
    bool sheetPerPage = false; // otherwise the forms one below the other, a page break between them
};

// Writes the pages as an .xlsx workbook that prints like the form: columns
// and rows cut at the elements' edges and sized so that a sheet is as wide
// as the paper, each text in the merged cells of its box, the lines as cell
// borders, the stored JPEG photo inside its box in its own proportions, one
// form per printed A4 page whatever fonts the reader has. Streams page by page
// (libxlsxwriter's constant-memory mode, photos and merged ranges through
// files); the file appears only when complete. The packing at the end runs on
// a worker thread while `progress` keeps being told the last page. False when
// `progress` cancelled: no file is left, at once or once the packing is done.
// Throws ReportError when the file cannot be written.
bool exportWorkbook(PageSource& pages, const QString& path, const ExcelExportOptions& options,
                    const Progress& progress = {});

} // namespace tervalo::report
