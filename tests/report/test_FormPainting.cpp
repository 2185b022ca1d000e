// SPDX-License-Identifier: GPL-3.0-or-later

#include "PdfFacts.h"
#include "ReportTestSupport.h"

#include "photo/JpegCodec.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace tervalo;
using namespace tervalo::testing;

// Renders laid-out pages to images or PDF files and checks the result. Positions come from the
// expected tables or from the layout's own items, are converted from millimetres to pixels, and
// the pixels there are tested for ink or blank paper. Most tests go from pageOf through
// renderPageImage to the pixel helpers; one paints through paintPage into part of a larger image,
// and the last two write PDF files. Each image test picks a resolution fine enough for the
// distances it has to tell apart.
constexpr double Dpi = 96;

// Paper millimetres to the pixel of a page rendered at 96 dpi.
QPoint pixel(double xMm, double yMm)
{
    return {static_cast<int>(xMm * Dpi / 25.4), static_cast<int>(yMm * Dpi / 25.4)};
}

// Band coordinates of the master band, as the tables give them.
QPoint masterPixel(double x, double y)
{
    return pixel(5.0 + x, 24.0 + y);
}

// Searches the 3 by 3 pixels around `at`, which must therefore lie at least one pixel inside the
// image. A higher `below` accepts lighter greys, as needed for lines thinner than a pixel.
bool darkNear(const QImage& image, QPoint at, int below = 160)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (qGray(image.pixel(at + QPoint(dx, dy))) < below)
                return true;
    return false;
}

// Looks at a single pixel, unlike darkNear, so points tested with it need some distance from any
// line.
bool white(const QImage& image, QPoint at)
{
    return qGray(image.pixel(at)) > 250;
}

int darkPixelsIn(const QImage& image, const QRectF& boxMm)
{
    // Built from two corner points, a QRect includes both, which is why the loops run up to and
    // including bottom() and right().
    const QRect box(pixel(boxMm.left(), boxMm.top()), pixel(boxMm.right(), boxMm.bottom()));
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

TEST(FormPainting, TheFrameAndTheLinesStandWhereTheTablesPutThem)
{
    const QImage image =
        report::renderPageImage(pageOf({{QStringLiteral("Name"), QStringLiteral("张三")}}), Dpi);
    EXPECT_EQ(image.size(), QSize(744, 1032)); // 196.8 x 273.0 mm
    // The right and bottom edges follow from the frame's origin and size: 1.3 + 184.2 = 185.5 and
    // 10.1 + 212.2 = 222.3.
    const struct
    {
        const char* what;
        QPoint at;
    } dark[] = {
        {"frame, left edge", masterPixel(1.3, 100)},
        {"frame, right edge", masterPixel(185.5, 100)},
        {"frame, top edge", masterPixel(90, 10.1)},
        {"frame, bottom edge", masterPixel(90, 222.3)},
        {"line9, below the photo", masterPixel(100, 44.1)},
        {"line25, the signature column", masterPixel(160.7, 120)},
        {"line8, left of the photo", masterPixel(142.6, 30)},
        {"line2, below the name", masterPixel(60, 16.9)},
        {"line60, above the conclusion", masterPixel(100, 198.6)},
    };
    for (const auto& d : dark)
        EXPECT_TRUE(darkNear(image, d.at)) << d.what;

    // The counterpart of the list above: without it, a page painted dark all over would pass.
    const struct
    {
        const char* what;
        QPoint at;
    } blank[] = {
        {"left margin", pixel(3.0, 124)},
        {"the photo cell without a photo", masterPixel(164, 27)},
        {"between the title and the heading", pixel(100, 24.0 + 1.5)},
        {"below the frame", masterPixel(90, 222.8 + 3)},
    };
    for (const auto& b : blank)
        EXPECT_TRUE(white(image, b.at)) << b.what;

    // Boxes do not depend on the values, so a page from an empty record is enough to locate them
    // in the image painted with a name.
    EXPECT_GT(darkPixelsIn(image, itemOf(pageOf({}), QStringLiteral("text1")).box), 100); // the title
    EXPECT_GT(darkPixelsIn(image, itemOf(pageOf({}), QStringLiteral("text6")).box), 10);  // the name
}

TEST(FormPainting, APhotoFillsItsCell)
{
    // A plain red picture, so that any pixel of the cell can be recognised as photo. The colour
    // limits below are wide enough for JPEG loss.
    QImage still(640, 480, QImage::Format_RGB32);
    still.fill(QColor(200, 0, 0));
    const report::PreparedPage page = pageOf({{QStringLiteral("PIC"), photo::encodeJpeg(still)}});
    const QImage image = report::renderPageImage(page, Dpi);
    // Points 1 mm inside two opposite corners would stay white if the picture were fitted with its
    // proportions kept and left a margin there.
    const QRectF box = itemOf(page, QStringLiteral("photo")).box;
    // Stretched to the box: its corners are photo too.
    for (const QPointF& at :
         {box.center(), box.topLeft() + QPointF(1, 1), box.bottomRight() - QPointF(1, 1)}) {
        const QRgb rgb = image.pixel(pixel(at.x(), at.y()));
        EXPECT_GT(qRed(rgb), 150);
        EXPECT_LT(qGreen(rgb), 60);
    }
}

TEST(FormPainting, ABrokenPhotoShowsACrossAndTheReportGoesOn)
{
    // Declared outside because ASSERT_NO_THROW puts its statement in a block of its own. The bytes
    // begin like a JPEG file but hold no image, so decoding has to fail without ending the report.
    report::PreparedPage page;
    ASSERT_NO_THROW(
        page = pageOf({{QStringLiteral("PIC"), QByteArrayLiteral("\xFF\xD8\xFF\xE0\x00\x10JFIF broken")}}));
    const report::PageItem& item = itemOf(page, QStringLiteral("photo"));
    EXPECT_EQ(item.kind, report::PageItem::Kind::BrokenPicture);
    QImage image;
    ASSERT_NO_THROW(image = report::renderPageImage(page, Dpi));
    const QRectF box = item.box;
    // A point at fraction t of a diagonal: falling runs from top left to bottom right, otherwise
    // from bottom left to top right.
    const auto along = [&](double t, bool falling) {
        return pixel(box.left() + t * box.width(),
                     falling ? box.top() + t * box.height() : box.bottom() - t * box.height());
    };
    for (double t : {0.25, 0.5, 0.75}) {
        EXPECT_TRUE(darkNear(image, along(t, true))) << t;
        EXPECT_TRUE(darkNear(image, along(t, false))) << t;
    }
    // 8 mm beside the centre, between the arms of the cross: the cell is crossed, not filled.
    EXPECT_TRUE(white(image, pixel(box.center().x() + 8, box.center().y())));
}

TEST(FormPainting, TextIsClippedToItsBox)
{
    // A centred name far wider than its box, and a history of several lines.
    const report::PreparedPage page =
        pageOf({{QStringLiteral("Name"), QStringLiteral("欧阳").repeated(25)},
                {QStringLiteral("DiseaseHistroy"), QStringLiteral("高血压\n糖尿病\n哮喘")}});
    // 300 dpi gives about 12 pixels per millimetre, enough to separate the name's box from line3,
    // only 1 mm to its left.
    const QImage image = report::renderPageImage(page, 300);
    const auto at300 = [](double x, double y) {
        return QPoint(static_cast<int>(x * 300 / 25.4), static_cast<int>(y * 300 / 25.4));
    };
    const QRectF name = itemOf(page, QStringLiteral("text6")).box;
    const QRectF history = itemOf(page, QStringLiteral("text18")).box;
    // Between line3 (x 18.8) and the name's box (x 19.8), and from the
    // history's bottom edge (41.0) to line10 (44.1): nothing.
    for (double y = name.top(); y < name.bottom(); y += 0.1)
        EXPECT_TRUE(white(image, at300(5.0 + 19.5, y))) << y;
    for (double x = history.left(); x < history.right(); x += 0.2)
        EXPECT_TRUE(white(image, at300(x, history.bottom() + 0.3))) << x;
    // Inside the boxes the text is there.
    int inside = 0;
    // Samples every 0.1 mm, slightly more than a pixel. Without this count the two blank checks
    // would also pass on a page with no text.
    for (double x = name.left(); x < name.right(); x += 0.1)
        for (double y = name.top(); y < name.bottom(); y += 0.1)
            inside += qGray(image.pixel(at300(x, y))) < 128 ? 1 : 0;
    EXPECT_GT(inside, 50);
}

// The painted ink of a box's text, in mm on paper: its left and right ends.
std::pair<double, double> inkAcross(const QImage& image, const QRectF& box, double dpi)
{
    const auto px = [dpi](double mm) { return static_cast<int>(mm * dpi / 25.4); };
    int left = px(box.right()), right = px(box.left());
    for (int y = px(box.top()); y <= px(box.bottom()); ++y)
        for (int x = px(box.left()); x <= px(box.right()); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // The right end is the far edge of the last dark pixel, hence the + 1: at 600 dpi, pixel 100
    // covers 4.233 to 4.276 mm.
    return {left * 25.4 / dpi, (right + 1) * 25.4 / dpi};
}

TEST(FormPainting, AShrunkValueIsPaintedAtItsSizeWithinItsBox)
{
    const report::PreparedPage page =
        pageOf({{QStringLiteral("Name"), QStringLiteral("O'Brien \"Jack\" D'Arcy")}});
    const report::PageItem& name = itemOf(page, QStringLiteral("text6"));
    // Makes sure that the value really was shrunk; otherwise the test would say nothing about
    // painting at a reduced size.
    ASSERT_LT(name.pointSize, 10.0);
    ASSERT_EQ(name.lines.size(), 1u);
    const QImage image = report::renderPageImage(page, 600);
    const auto [left, right] = inkAcross(image, name.box, 600);
    // Both ends painted where the layout put them, with the box's gap left free.
    const double start = name.lines[0].origin.x();
    const double end = start + report::textAdvanceMm(name, name.lines[0].text);
    // Half a millimetre of tolerance, since a glyph's ink does not start and end exactly where its
    // advance does.
    EXPECT_NEAR(left, start, 0.5);
    EXPECT_NEAR(right, end, 0.5);
    EXPECT_GT(left, name.box.left() + 0.2);
    EXPECT_LT(right, name.box.right() - 0.2);
}

// The target is 196.8 / 25.4 * 48, about 372 pixels wide, on an image marked as 96 dpi. The scale
// must therefore come from the rectangle and not from the device's resolution.
TEST(FormPainting, PaintsIntoTheTargetRectangle)
{
    // Half size, moved by (100, 40) pixels: the frame's top-left corner follows.
    const report::PreparedPage page = pageOf({});
    QImage image(600, 700, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    QPainter painter(&image);
    report::paintPage(page, painter, QRectF(100, 40, 196.8 / 25.4 * 48, 273.0 / 25.4 * 48));
    painter.end();
    // The same conversion applied to the frame's corner. The checks look 40 pixels down the left
    // edge and 40 pixels along the top edge, and the last one at a point left of the target that
    // must stay untouched.
    const QPointF corner = itemOf(page, QStringLiteral("frame")).box.topLeft() / 25.4 * 48 + QPointF(100, 40);
    // At 48 dpi a line is half a pixel wide: grey, not black.
    EXPECT_TRUE(
        darkNear(image, QPoint(static_cast<int>(corner.x()), static_cast<int>(corner.y()) + 40), 230));
    EXPECT_TRUE(
        darkNear(image, QPoint(static_cast<int>(corner.x()) + 40, static_cast<int>(corner.y())), 230));
    EXPECT_TRUE(white(image, QPoint(50, 300)));
}

TEST(FormPainting, WritesAPdfPageOfThePaperSizePerRecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("体检表.pdf"));
    const Values full = fullRecord();
    report::writePdf(report::layoutReport(report::FormTemplate::standard(), {recordOf(full), recordOf(full)}),
                     path);
    const PdfFacts pdf = readPdf(path);
    EXPECT_TRUE(pdf.isPdf);
    EXPECT_EQ(pdf.pages, 2);
    // An empty list would let the loop pass without checking a size.
    ASSERT_FALSE(pdf.mediaBoxes.isEmpty());
    for (const QSizeF& size : pdf.mediaBoxes) {
        // PDF sizes are in points: 196.8 / 25.4 * 72 = 557.86 and 273.0 / 25.4 * 72 = 773.86.
        EXPECT_NEAR(size.width(), 557.86, 1.0);
        EXPECT_NEAR(size.height(), 773.86, 1.0);
    }
}

TEST(FormPainting, AnUnwritablePdfFileIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no such folder/out.pdf"));
    // Caught by hand instead of with EXPECT_THROW because the message is examined too: it must
    // name the path. Reaching the line after writePdf counts as a failure.
    try {
        report::writePdf(report::layoutReport(report::FormTemplate::standard(), {recordOf({})}), path);
        ADD_FAILURE() << "written";
    } catch (const report::ReportError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
