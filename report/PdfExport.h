#pragma once

#include "PageSource.h"

#include <QString>

namespace tervalo::report {

// Every page at its own paper size, without margins of the writer's own,
// laid out and written one at a time. Written aside and renamed at the end:
// false when `progress` cancelled, and then no file is left. Throws
// ReportError when the file cannot be written.
bool writePdf(PageSource& pages, const QString& path, const Progress& progress = {});

} // namespace tervalo::report
