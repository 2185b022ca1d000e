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
// borders, the photo inside its box, one form per printed page. Streams page
// by page (libxlsxwriter's constant-memory mode); the file appears only when
// complete. False when `progress` cancelled. Throws ReportError when the file
// cannot be written.
bool exportWorkbook(PageSource& pages, const QString& path, const ExcelExportOptions& options,
                    const Progress& progress = {});

} // namespace tervalo::report
