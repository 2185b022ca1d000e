// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "FormTemplate.h"
#include "ReportError.h"

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace tervalo::report {

// The printed form as a display list: everything placed on the paper in
// millimetres, so that painting, the preview, a saved prepared report and the
// spreadsheet export all see the same pages.

struct TextLine
{
    QString text;
    QPointF origin; // left end of the line's baseline, mm from the paper's top-left
};

struct PageItem
{
    enum class Kind { Text, Line, Rectangle, Picture, BrokenPicture };
    Kind kind = Kind::Text;
    QString element;             // "text6", "line2", "frame", "photo"
    QRectF box;                  // mm from the paper's top-left corner (the element's box on paper)
    QLineF line;                 // Kind::Line: the drawn line, mm on paper
    QString text;                // Kind::Text: the filled text, lines joined by '\n' (before wrapping)
    std::vector<TextLine> lines; // Kind::Text: the printed lines after wrapping, positioned
    QString fontFamily;          // the face of the Chinese text
    QString latinFamily;         // the face of everything else; empty: all in fontFamily
    double pointSize = 10;
    bool bold = false;
    Qt::Alignment alignment; // Qt::AlignLeft or AlignHCenter, | AlignTop or AlignVCenter
    bool wrap = false;
    QImage picture;  // Kind::Picture
    QByteArray jpeg; // Kind::Picture: the stored JPEG stream, when the photo is one; empty otherwise
};

struct PreparedPage
{
    QSizeF paperSize;            // mm
    std::vector<PageItem> items; // in drawing order
};

struct PreparedReport
{
    std::vector<PreparedPage> pages;
};

// A record's value of a column. Null = invalid QVariant; dates are QDateTime, PIC a QByteArray.
using ColumnValues = std::function<QVariant(const QString& column)>;

class Layouter;

// Lays out the form one record at a time: every record is one page, headed
// by the title. Fonts are looked up once, so that pages can be laid out on
// demand. Throws ReportError when no Chinese font is installed.
class PageLayouter
{
  public:
    explicit PageLayouter(const FormTemplate& form);
    ~PageLayouter();
    PageLayouter(const PageLayouter&) = delete;
    PageLayouter& operator=(const PageLayouter&) = delete;

    PreparedPage layOut(const ColumnValues& record) const;

  private:
    const FormTemplate& m_form;
    std::unique_ptr<Layouter> m_layouter;
};

// One page per record (all held at once: for a few records only).
PreparedReport layoutReport(const FormTemplate& form, const std::vector<ColumnValues>& records);

// Paints one page; `target` is where the paper goes on the device, in device
// pixels (the painter's coordinates; the page's mm are scaled into it).
void paintPage(const PreparedPage& page, QPainter& painter, const QRectF& target);

// The page on white paper at the given resolution.
QImage renderPageImage(const PreparedPage& page, double dotsPerInch);

// Every page at its own paper size, without margins of the writer's own.
// Throws ReportError when the file cannot be written.
void writePdf(const PreparedReport& report, const QString& path);

// The printed width of a text in the item's faces, mm.
double textAdvanceMm(const PageItem& item, const QString& text);

// How a value prints in a text box: nothing for Null, 0 and "0"; dates in the
// system's short format, with the time when it is not midnight.
QString printedValue(const QVariant& value);

} // namespace tervalo::report
