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
#include <vector>

class QPainter;

namespace tervalo::store {
class RecordDataset;
}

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
    QString fontFamily;
    double pointSize = 10;
    bool bold = false;
    Qt::Alignment alignment; // Qt::AlignLeft or AlignHCenter, | AlignTop or AlignVCenter
    bool wrap = false;
    QImage picture; // Kind::Picture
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
using RecordValues = std::function<QVariant(const QString& column)>;

// One page per record, each headed by the title. Throws ReportError when no
// Chinese font is installed.
PreparedReport layoutReport(const FormTemplate& form, const std::vector<RecordValues>& records);

// Paints one page; `target` is where the paper goes on the device, in device
// pixels (the painter's coordinates; the page's mm are scaled into it).
void paintPage(const PreparedPage& page, QPainter& painter, const QRectF& target);

// The page on white paper at the given resolution.
QImage renderPageImage(const PreparedPage& page, double dotsPerInch);

// Every page at its own paper size, without margins of the writer's own.
// Throws ReportError when the file cannot be written.
void writePdf(const PreparedReport& report, const QString& path);

// The printed form of the record dataset's records, first to last (moves the
// dataset; it ends on its last record).
PreparedReport layoutRecordDataset(const FormTemplate& form, store::RecordDataset& records);

// How a value prints in a text box: nothing for Null, 0 and "0"; dates in the
// system's short format, with the time when it is not midnight.
QString printedValue(const QVariant& value);

} // namespace tervalo::report
