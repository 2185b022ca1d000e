#include "FormLayout.h"

#include "PrintFonts.h"
#include "photo/StoredPhoto.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>
#include <map>
#include <memory>

namespace tervalo::report {

namespace {

// Text is measured and painted in a space of 1/1200 inch, so that the layout
// in millimetres is the same on the screen, on an image and in a PDF.
constexpr double LayoutDpi = 1200;
constexpr int InnerGapSteps = 2;
constexpr int LineSpacingSteps = 2;
// Where the baseline sits below the top of a line, in ems: the ideographic em
// box of the Song faces fills the line's font height, as SimSun's does.
constexpr double BaselineInEm = 0.88;
// Positions come from whole steps; this keeps 0.1 mm sums from flipping a test.
constexpr double FitTolerance = 1e-6;

double mmToDots(double mm)
{
    return mm * LayoutDpi / 25.4;
}

double dotsToMm(double dots)
{
    return dots * 25.4 / LayoutDpi;
}

QPointF toDots(const QPointF& mm)
{
    return {mmToDots(mm.x()), mmToDots(mm.y())};
}

QRectF toDots(const QRectF& mm)
{
    return {toDots(mm.topLeft()), toDots(mm.bottomRight())};
}

// The font's height in the template's steps: the point size at 96 dpi, whole.
int fontHeightSteps(double pointSize)
{
    return static_cast<int>(std::lround(pointSize * 96.0 / 72.0));
}

// The same font at the same pixel size in layout dots on every device: the
// device turns points into pixels at its own resolution.
QFont printFont(const QString& family, double pointSize, bool bold, double deviceDpi)
{
    QFont font(family);
    font.setPointSizeF(pointSize * LayoutDpi / deviceDpi);
    font.setBold(bold);
    // Hinting would fit advances to the device's pixels and move the text.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

class Measurer
{
  public:
    Measurer() : m_device(1, 1, QImage::Format_RGB32)
    {
        const int dotsPerMeter = static_cast<int>(std::lround(LayoutDpi / 0.0254));
        m_device.setDotsPerMeterX(dotsPerMeter);
        m_device.setDotsPerMeterY(dotsPerMeter);
    }

    const QFontMetricsF& metrics(const QString& family, double pointSize, bool bold)
    {
        const QString key = QStringLiteral("%1|%2|%3").arg(family).arg(pointSize).arg(bold);
        auto it = m_metrics.find(key);
        if (it == m_metrics.end())
            it = m_metrics
                     .emplace(key, std::make_unique<QFontMetricsF>(
                                       printFont(family, pointSize, bold, m_device.logicalDpiY()), &m_device))
                     .first;
        return *it->second;
    }

  private:
    QImage m_device;
    std::map<QString, std::unique_ptr<QFontMetricsF>> m_metrics;
};

// A "double-byte" character of the Chinese code page: a break may fall on
// either side of it.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The text cut where it changes between wide characters and the rest: the
// rest prints in the face with half-width Latin letters, as the form's Song
// face printed it.
struct Run
{
    QString text;
    bool latin = false;
};

std::vector<Run> runsOf(const QString& text, bool split)
{
    if (!split)
        return {{text, false}};
    std::vector<Run> runs;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const char32_t c = length == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        const bool latin = !isWide(c);
        if (runs.empty() || runs.back().latin != latin)
            runs.push_back({{}, latin});
        runs.back().text += text.mid(i, length);
        i += length;
    }
    return runs;
}

Measurer& layoutMeasurer()
{
    // Painting and layout measure alike; both run on the thread of the GUI application.
    static Measurer measurer;
    return measurer;
}

// The width of a line in layout dots, each run in its own face.
double advanceDots(const QString& text, const QString& family, const QString& latinFamily, double pointSize,
                   bool bold)
{
    double width = 0;
    for (const Run& run : runsOf(text, !latinFamily.isEmpty()))
        width += layoutMeasurer()
                     .metrics(run.latin ? latinFamily : family, pointSize, bold)
                     .horizontalAdvance(run.text);
    return width;
}

// The pieces a line may be broken between: every wide character on its own;
// other runs end after their spaces or after a hyphen.
QStringList breakUnits(const QString& line)
{
    QStringList units;
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty())
            units << run;
        run.clear();
    };
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype length = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const char32_t c = length == 2 ? QChar::surrogateToUcs4(line[i], line[i + 1]) : line[i].unicode();
        const QString character = line.mid(i, length);
        i += length;
        if (isWide(c)) {
            flush();
            units << character;
            continue;
        }
        run += character;
        if ((c == u' ' && (i >= line.size() || line[i] != u' ')) || c == u'-')
            flush();
    }
    flush();
    return units;
}

QString withoutTrailingSpaces(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QStringList wrapLine(const QString& line, double innerWidthMm,
                     const std::function<double(const QString&)>& advance)
{
    const double limit = mmToDots(innerWidthMm) + FitTolerance;
    const auto fits = [&](const QString& text) { return advance(withoutTrailingSpaces(text)) <= limit; };
    QStringList lines;
    QString current;
    for (const QString& unit : breakUnits(line)) {
        if (fits(current + unit)) {
            current += unit;
            continue;
        }
        if (!current.isEmpty()) {
            lines << withoutTrailingSpaces(current);
            current.clear();
        }
        if (fits(unit)) {
            current = unit;
            continue;
        }
        // A run wider than the box on its own is broken between characters.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, unit);
        qsizetype start = 0;
        for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
            const QString character = unit.mid(start, end - start);
            start = end;
            if (!current.isEmpty() && !fits(current + character)) {
                lines << withoutTrailingSpaces(current);
                current.clear();
            }
            current += character;
        }
    }
    lines << withoutTrailingSpaces(current);
    return lines;
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

} // namespace

class Layouter
{
  public:
    explicit Layouter(const FormTemplate& form)
    {
        // Fonts first: a missing Chinese font stops the report before any page.
        for (const FormBand* band : {&form.header(), &form.recordBand()})
            for (const FormElement& e : band->elements)
                if (e.kind == ElementKind::Text && !m_families.contains(e.fontFamily))
                    m_families.insert(e.fontFamily, printFamily(e.fontFamily));
        m_latinFamily = halfWidthLatinFace();
        m_left = form.margins().left();
    }

    void placeBand(const FormBand& band, double top, const RecordValues* record, PreparedPage& page)
    {
        const QPointF origin(m_left, top);
        for (const FormElement& e : band.elements) {
            const QRectF box = e.box.toMm().translated(origin);
            switch (e.kind) {
            case ElementKind::Text:
                page.items.push_back(text(e, box, record));
                break;
            case ElementKind::Line: {
                PageItem item = itemFor(PageItem::Kind::Line, e, box);
                item.line = e.direction == LineDirection::Horizontal
                                ? QLineF(box.left(), box.center().y(), box.right(), box.center().y())
                                : QLineF(box.center().x(), box.top(), box.center().x(), box.bottom());
                page.items.push_back(std::move(item));
                break;
            }
            case ElementKind::Rectangle:
                page.items.push_back(itemFor(PageItem::Kind::Rectangle, e, box));
                break;
            case ElementKind::Picture: {
                const QVariant value = record ? (*record)(e.column) : QVariant();
                const QByteArray bytes = value.isNull() ? QByteArray() : value.toByteArray();
                if (bytes.isEmpty())
                    break; // no photo: a blank cell
                // The same rule as the window's photo box: what it shows, the paper prints.
                const photo::StoredPhoto decoded = photo::decodeStoredPhoto(bytes);
                const auto kind =
                    decoded.image.isNull() ? PageItem::Kind::BrokenPicture : PageItem::Kind::Picture;
                PageItem item = itemFor(kind, e, box);
                item.picture = decoded.image;
                page.items.push_back(std::move(item));
                break;
            }
            }
        }
    }

  private:
    static PageItem itemFor(PageItem::Kind kind, const FormElement& e, const QRectF& box)
    {
        PageItem item;
        item.kind = kind;
        item.element = e.name;
        item.box = box;
        return item;
    }

    PageItem text(const FormElement& e, const QRectF& box, const RecordValues* record)
    {
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        QStringList filled;
        for (const TextLinePieces& pieces : e.pieces) {
            QString line;
            for (const TextPiece& piece : pieces) {
                if (piece.column.isEmpty())
                    line += piece.literal;
                else
                    line += printedValue(record ? (*record)(piece.column) : QVariant());
            }
            filled << line.split(lineBreak);
        }

        PageItem item = itemFor(PageItem::Kind::Text, e, box);
        item.text = filled.join(QLatin1Char('\n'));
        item.fontFamily = m_families.value(e.fontFamily);
        item.pointSize = e.pointSize;
        item.bold = e.bold;
        item.alignment = e.alignment;
        item.wrap = e.wrap;

        item.latinFamily = m_latinFamily;
        const auto advance = [&item](const QString& text) {
            return advanceDots(text, item.fontFamily, item.latinFamily, item.pointSize, item.bold);
        };
        const double gap = stepsToMm(InnerGapSteps);
        QStringList printed;
        if (e.wrap) {
            for (const QString& line : filled)
                printed << wrapLine(line, box.width() - 2 * gap, advance);
        } else {
            printed = filled;
        }

        const int fontSteps = fontHeightSteps(e.pointSize);
        const double fontHeight = stepsToMm(fontSteps);
        const double pitch = stepsToMm(fontSteps + LineSpacingSteps);
        const double blockHeight = printed.size() * pitch - stepsToMm(LineSpacingSteps);
        const double firstTop = e.alignment.testFlag(Qt::AlignVCenter)
                                    ? box.top() + (box.height() - blockHeight) / 2
                                    : box.top() + gap;
        const double baseline = BaselineInEm * e.pointSize * 25.4 / 72.0;
        for (qsizetype i = 0; i < printed.size(); ++i) {
            const double top = firstTop + static_cast<double>(i) * pitch;
            // Lines wholly outside the box would be clipped away entirely.
            if (printed[i].isEmpty() || top >= box.bottom() || top + fontHeight <= box.top())
                continue;
            const double x = e.alignment.testFlag(Qt::AlignHCenter)
                                 ? box.left() + (box.width() - dotsToMm(advance(printed[i]))) / 2
                                 : box.left() + gap;
            item.lines.push_back({printed[i], QPointF(x, top + baseline)});
        }
        return item;
    }

    QHash<QString, QString> m_families; // the form's family -> the installed face
    QString m_latinFamily;
    double m_left = 0;
};

double textAdvanceMm(const PageItem& item, const QString& text)
{
    return dotsToMm(advanceDots(text, item.fontFamily, item.latinFamily, item.pointSize, item.bold));
}

QString printedValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QLocale locale = QLocale::system();
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        const QDateTime when =
            value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        QString text = locale.toString(when.date(), QLocale::ShortFormat);
        if (when.time() != QTime(0, 0))
            text += QLatin1Char(' ') + locale.toString(when.time(), QLocale::ShortFormat);
        return text;
    }
    if (isNumber(value))
        return value.toDouble() == 0 ? QString() : value.toString();
    const QString text = value.toString();
    return text == QLatin1String("0") ? QString() : text;
}

PageLayouter::PageLayouter(const FormTemplate& form)
    : m_form(form), m_layouter(std::make_unique<Layouter>(form))
{}

PageLayouter::~PageLayouter() = default;

PreparedPage PageLayouter::layOut(const RecordValues& record) const
{
    const double top = m_form.margins().top();
    PreparedPage page{m_form.paperSize(), {}};
    m_layouter->placeBand(m_form.header(), top, nullptr, page);
    m_layouter->placeBand(m_form.recordBand(), top + m_form.header().heightMm(), &record, page);
    return page;
}

PreparedReport layoutReport(const FormTemplate& form, const std::vector<RecordValues>& records)
{
    const PageLayouter layouter(form);
    PreparedReport report;
    for (const RecordValues& record : records)
        report.pages.push_back(layouter.layOut(record));
    return report;
}

void paintPage(const PreparedPage& page, QPainter& painter, const QRectF& target)
{
    if (!painter.isActive() || page.paperSize.isEmpty() || target.isEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / mmToDots(page.paperSize.width()),
                  target.height() / mmToDots(page.paperSize.height()));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const double deviceDpi = painter.device()->logicalDpiY();
    const QPen linePen(Qt::black, mmToDots(stepsToMm(1)), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);

    for (const PageItem& item : page.items) {
        const QRectF box = toDots(item.box);
        switch (item.kind) {
        case PageItem::Kind::Line:
            painter.setPen(linePen);
            painter.drawLine(QLineF(toDots(item.line.p1()), toDots(item.line.p2())));
            break;
        case PageItem::Kind::Rectangle:
            painter.setPen(linePen);
            painter.setBrush(Qt::white);
            painter.drawRect(box);
            painter.setBrush(Qt::NoBrush);
            break;
        case PageItem::Kind::Picture:
            painter.drawImage(box, item.picture);
            break;
        case PageItem::Kind::BrokenPicture:
            // A photo that cannot be read: the cell says so without stopping the report.
            painter.setPen(QPen(Qt::darkGray, mmToDots(stepsToMm(1))));
            painter.drawLine(box.topLeft(), box.bottomRight());
            painter.drawLine(box.topRight(), box.bottomLeft());
            break;
        case PageItem::Kind::Text:
            if (item.lines.empty())
                break;
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
            painter.setPen(Qt::black);
            for (const TextLine& line : item.lines) {
                QPointF at = toDots(line.origin);
                for (const Run& run : runsOf(line.text, !item.latinFamily.isEmpty())) {
                    const QString& family = run.latin ? item.latinFamily : item.fontFamily;
                    painter.setFont(printFont(family, item.pointSize, item.bold, deviceDpi));
                    painter.drawText(at, run.text);
                    at.rx() += layoutMeasurer()
                                   .metrics(family, item.pointSize, item.bold)
                                   .horizontalAdvance(run.text);
                }
            }
            painter.restore();
            break;
        }
    }
    painter.restore();
}

QImage renderPageImage(const PreparedPage& page, double dotsPerInch)
{
    const QSizeF pixels = page.paperSize / 25.4 * dotsPerInch;
    QImage image(static_cast<int>(std::ceil(pixels.width())), static_cast<int>(std::ceil(pixels.height())),
                 QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(page, painter, QRectF(QPointF(0, 0), pixels));
    return image;
}

} // namespace tervalo::report
