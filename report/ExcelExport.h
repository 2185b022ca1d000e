#pragma once

#include "FormLayout.h"

#include <QString>

namespace tervalo::report {

struct ExcelExportOptions
{
    bool includePhoto = true;
    bool sheetPerPage = false; // otherwise every page on one sheet, one below the other
};

// Writes the prepared pages as an .xlsx workbook that reproduces the form:
// columns and rows cut at the elements' edges, each text in the merged cells
// of its box with its alignment, the lines as cell borders, the photo as a
// picture over its box. Throws ReportError when the file cannot be written.
void exportWorkbook(const PreparedReport& report, const QString& path, const ExcelExportOptions& options);

} // namespace tervalo::report
