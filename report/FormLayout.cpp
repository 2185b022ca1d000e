// SPDX-License-Identifier: GPL-3.0-or-later

#include "FormLayout.h"

#include "PrintFonts.h"
#include "photo/JpegCodec.h"
#include "photo/StoredPhoto.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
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
// A value too long for its box prints smaller rather than cut: down to 60% of
// the template's size, so the form's 10 pt values stop at 6 pt, the smallest
// size at which a Song face's strokes still print apart on an office laser
// printer and read without a magnifier; never below 6 pt.
constexpr double SmallestShareOfSize = 0.6;
constexpr double SmallestPointSize = 6;
constexpr double PointSizeStep = 0.5;
// Lines of a value run on after each other when a box has no room for them
// apart; the ideographic space keeps them apart without adding punctuation.
constexpr char16_t RunOnSeparator = u'\u3000';
constexpr char16_t Ellipsis = u'\u2026';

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

// How many lines of a size a box holds whole. The gap above top-aligned
// text gives way to a line that would not fit otherwise.
int linesThatFit(double boxHeightMm, double pointSize)
{
    const double pitch = stepsToMm(fontHeightSteps(pointSize) + LineSpacingSteps);
    const double room = boxHeightMm + stepsToMm(LineSpacingSteps);
    return std::max(1, static_cast<int>(std::floor(room / pitch + FitTolerance)));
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

// The longest start of `line` that fits `limit` dots with "…" after it, and the "…".
QString cutWithEllipsis(const QString& line, double limit,
                        const std::function<double(const QString&)>& advance)
{
    const QString ellipsis(QChar{Ellipsis});
    QString kept;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QString longer = line.left(end);
        if (advance(withoutTrailingSpaces(longer) + ellipsis) > limit)
            break;
        kept = longer;
    }
    return withoutTrailingSpaces(kept) + ellipsis;
}

// Stops once it has more than `enough` lines: a box holding fewer needs no more.
QStringList wrapLine(const QString& line, double innerWidthMm,
                     const std::function<double(const QString&)>& advance,
                     qsizetype enough = std::numeric_limits<qsizetype>::max())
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
            if (lines.size() > enough)
                return lines;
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
                if (lines.size() > enough)
                    return lines;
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

    void placeBand(const FormBand& band, double top, const ColumnValues* record, PreparedPage& page)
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
                // Kept as stored, so that a workbook embeds it without encoding it again.
                const int offset = photo::jpegOffsetInBlob(bytes);
                if (offset >= 0 && !decoded.image.isNull() && !bytes.startsWith("BM"))
                    item.jpeg = bytes.mid(offset);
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

    PageItem text(const FormElement& e, const QRectF& box, const ColumnValues* record)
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
        const bool holdsValue = std::any_of(e.pieces.begin(), e.pieces.end(), [](const TextLinePieces& line) {
            return std::any_of(line.begin(), line.end(),
                               [](const TextPiece& p) { return !p.column.isEmpty(); });
        });
        // Captions print as the template has them; values are fitted to their box.
        const QStringList printed =
            holdsValue ? fitted(filled, e, box, item) : laidOut(filled, e.wrap, box, item);
        placeLines(printed, e, box, item);
        return item;
    }

    std::function<double(const QString&)> measure(const PageItem& item, double pointSize) const
    {
        return [&item, pointSize](const QString& text) {
            return advanceDots(text, item.fontFamily, item.latinFamily, pointSize, item.bold);
        };
    }

    // The lines at the item's size, wrapped in the box when it wraps; no more
    // than one beyond `enough` of them.
    QStringList laidOut(const QStringList& lines, bool wrap, const QRectF& box, const PageItem& item,
                        qsizetype enough = std::numeric_limits<qsizetype>::max()) const
    {
        if (!wrap)
            return lines;
        QStringList wrapped;
        for (const QString& line : lines) {
            if (wrapped.size() > enough)
                break;
            wrapped << wrapLine(line, box.width() - 2 * stepsToMm(InnerGapSteps),
                                measure(item, item.pointSize), enough - wrapped.size());
        }
        return wrapped;
    }

    // The value's own lines at the largest size at which they fit; else its
    // lines run on, wrapped when the box holds more than one; at the smallest
    // size, the last line that fits ends with "…". Sets the item's size.
    QStringList fitted(const QStringList& filled, const FormElement& e, const QRectF& box,
                       PageItem& item) const
    {
        const double limit = mmToDots(box.width() - 2 * stepsToMm(InnerGapSteps)) + FitTolerance;
        const auto room = [&] { return linesThatFit(box.height(), item.pointSize); };
        const auto fits = [&](const QStringList& lines) {
            if (lines.size() > room())
                return false;
            const auto advance = measure(item, item.pointSize);
            return std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
                return advance(withoutTrailingSpaces(line)) <= limit;
            });
        };
        const double smallest =
            std::min(e.pointSize, std::max(SmallestPointSize, SmallestShareOfSize * e.pointSize));
        std::vector<double> sizes;
        for (double size = e.pointSize; size > smallest; size -= PointSizeStep)
            sizes.push_back(size);
        sizes.push_back(smallest);

        for (const double size : sizes) {
            item.pointSize = size;
            const QStringList lines = laidOut(filled, e.wrap, box, item, room());
            if (fits(lines))
                return lines;
        }
        QStringList pieces;
        for (const QString& line : filled)
            if (!line.trimmed().isEmpty())
                pieces << withoutTrailingSpaces(line);
        const QStringList runOn{pieces.join(QChar{RunOnSeparator})};
        const auto flowing = [&] { return laidOut(runOn, e.wrap || room() > 1, box, item, room()); };
        for (const double size : sizes) {
            item.pointSize = size;
            const QStringList lines = flowing();
            if (fits(lines))
                return lines;
        }
        // Still too long at the smallest size (left set): cut at the end, never elsewhere.
        QStringList lines = flowing().mid(0, room());
        lines.last() = cutWithEllipsis(lines.last(), limit, measure(item, item.pointSize));
        return lines;
    }

    void placeLines(const QStringList& printed, const FormElement& e, const QRectF& box, PageItem& item) const
    {
        const auto advance = measure(item, item.pointSize);
        const double gap = stepsToMm(InnerGapSteps);
        const int fontSteps = fontHeightSteps(item.pointSize);
        const double fontHeight = stepsToMm(fontSteps);
        const double pitch = stepsToMm(fontSteps + LineSpacingSteps);
        const double blockHeight = static_cast<double>(printed.size()) * pitch - stepsToMm(LineSpacingSteps);
        const double firstTop = e.alignment.testFlag(Qt::AlignVCenter)
                                    ? box.top() + (box.height() - blockHeight) / 2
                                    : box.top() + std::clamp(box.height() - blockHeight, 0.0, gap);
        const double baseline = BaselineInEm * item.pointSize * 25.4 / 72.0;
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
    }

    QHash<QString, QString> m_families; // the form's family -> the installed face
    QString m_latinFamily;
    double m_left = 0;
};

double textAdvanceMm(const PageItem& item, const QString& text)
{
    return dotsToMm(advanceDots(text, item.fontFamily, item.latinFamily, item.pointSize, item.bold));
}

namespace {

// Dates as the window shows them: the window makes the program's locale
// Chinese at start-up (the system's where that is Chinese). A command run
// without the window, under LANG=C say, prints them the same way.
QLocale printingLocale()
{
    const QLocale program;
    return program.language() == QLocale::Chinese ? program : QLocale(QLocale::Chinese, QLocale::China);
}

} // namespace

QString printedValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QLocale locale = printingLocale();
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

PreparedPage PageLayouter::layOut(const ColumnValues& record) const
{
    const double top = m_form.margins().top();
    PreparedPage page{m_form.paperSize(), {}};
    m_layouter->placeBand(m_form.header(), top, nullptr, page);
    m_layouter->placeBand(m_form.recordBand(), top + m_form.header().heightMm(), &record, page);
    return page;
}

PreparedReport layoutReport(const FormTemplate& form, const std::vector<ColumnValues>& records)
{
    const PageLayouter layouter(form);
    PreparedReport report;
    for (const ColumnValues& record : records)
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
