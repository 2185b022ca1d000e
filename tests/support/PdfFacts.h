#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

namespace tervalo::testing {

// What a test needs to know of a PDF file without a PDF library: whether it
// is one, its pages and each page's MediaBox in points.
struct PdfFacts
{
    bool isPdf = false;
    int pages = 0;
    QList<QSizeF> mediaBoxes;
};

// An unreadable file gives facts with isPdf false and no pages.
PdfFacts readPdf(const QString& path);

} // namespace tervalo::testing
