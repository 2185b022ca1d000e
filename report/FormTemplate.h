// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ReportError.h"

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <Qt>

#include <vector>

namespace tervalo::report {

// The template's own unit: boxes and bands are whole steps of 1/96 inch.
inline constexpr double MillimetresPerStep = 25.4 / 96.0;
inline double stepsToMm(double steps)
{
    return steps * MillimetresPerStep;
}

struct StepBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // In millimetres, relative to the band's origin.
    QRectF toMm() const { return {stepsToMm(x), stepsToMm(y), stepsToMm(width), stepsToMm(height)}; }
};

// A piece of one line of a text box: printed as written, or a column's value.
struct TextPiece
{
    QString literal;
    QString column; // not empty: the piece is the value of this column
};
using TextLinePieces = std::vector<TextPiece>;

enum class ElementKind { Text, Line, Rectangle, Picture };
enum class LineDirection { Horizontal, Vertical };

struct FormElement
{
    QString name;
    ElementKind kind = ElementKind::Text;
    StepBox box;

    // Text
    QStringList text;                   // as written in the template, one entry a line
    std::vector<TextLinePieces> pieces; // the same, with the expressions resolved
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = false;
    QString fontFamily; // as the template names it ("宋体")
    double pointSize = 10;
    bool bold = false;

    // Line
    LineDirection direction = LineDirection::Horizontal;

    // Picture
    QString column;
};

struct FormBand
{
    enum class Kind { Header, Record };

    QString name;
    Kind kind = Kind::Header;
    int widthSteps = 0;
    int heightSteps = 0;
    std::vector<FormElement> elements; // in drawing order

    double heightMm() const { return stepsToMm(heightSteps); }
};

// The printed examination form: sheet, bands and elements, checked when loaded.
class FormTemplate
{
  public:
    // Throw TemplateError with a message naming `origin` and the fault.
    static FormTemplate fromJson(const QByteArray& json, const QString& origin);
    static FormTemplate load(const QString& path);
    // The form built into the program, loaded once.
    static const FormTemplate& standard();

    QSizeF paperSize() const { return m_paperSize; } // mm
    QMarginsF margins() const { return m_margins; }  // mm
    // Printed at the top of every page.
    const FormBand& header() const { return m_bands[0]; }
    // Printed once for each record, below the header.
    const FormBand& recordBand() const { return m_bands[1]; }

    const FormElement* find(const QString& name) const;
    const FormElement& element(const QString& name) const; // throws TemplateError
    const FormBand& bandOf(const QString& elementName) const;
    int count(ElementKind kind) const;
    // Every column the form reads, the photo's included.
    QStringList columns() const;

  private:
    QSizeF m_paperSize;
    QMarginsF m_margins;
    std::vector<FormBand> m_bands;
};

} // namespace tervalo::report
