// SPDX-License-Identifier: GPL-3.0-or-later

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

// The text poppler's pdftotext reads out of the file: what copying or
// searching it finds.
QString pdfText(const QString& path);

// The pages poppler's pdfinfo counts; -1 when it finds the file damaged.
int checkedPageCount(const QString& path);

} // namespace tervalo::testing
