#pragma once

#include "FormLayout.h"

#include <QString>

namespace tervalo::report {

// Our own file of prepared pages: what the preview shows, saved so that it
// can be opened again exactly as it was, without the database.
void savePreparedReport(const PreparedReport& report, const QString& path);
// Throws ReportError for a file that is not one of ours or is damaged.
PreparedReport loadPreparedReport(const QString& path);

inline constexpr const char* PreparedReportSuffix = "tvr";

} // namespace tervalo::report
