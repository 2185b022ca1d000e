// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PageSource.h"

#include <QString>
#include <memory>

namespace tervalo::report {

// Our own file of prepared pages: what the preview shows, saved so that it
// can be opened again exactly as it was, without the database. Written page
// by page; false when `progress` cancelled, and then no file is left.
bool savePreparedReport(PageSource& pages, const QString& path, const Progress& progress = {});
// Opens a saved report; its pages are read when they are shown. Throws
// ReportError for a file that is not one of ours or is damaged.
std::unique_ptr<PageSource> openPreparedReport(const QString& path);

inline constexpr const char* PreparedReportSuffix = "tvr";

} // namespace tervalo::report
