// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsPages.h"

#include "report/PrintFonts.h"
#include "statistics/StatisticsText.h"

#include <algorithm>

namespace tervalo::statistics {

namespace {

// Lays a statistics table out as pages of text, line and picture items placed in millimetres.
// layOutPages() puts the title and an optional chart on the first page, then calls
// TableWriter::write() page by page, each call returning the first row still to be written, until
// the totals' row is done. Each page repeats the title and the header row. Texts are measured with
// the item's own fonts before they are placed, so an item's fonts and size must be set first.
constexpr double TitleHeightMm = 10;
constexpr double GapMm = 4;
// Must hold two lines of TextPoints: at 9 points these take 3.175 + 3.81 = 6.985 mm.
constexpr double RowHeightMm = 9;
constexpr double FirstColumnMm = 24;
constexpr double TextPoints = 9;
constexpr double TitlePoints = 13;

// Looked up once for a report and passed by reference, so measuring and drawing use the same
// families.
struct Faces
{
    QString song = report::printFamily(QString::fromUtf8(report::SongFamily));
    QString latin = report::halfWidthLatinFace();
};

// Lines of text in a box, each cut with "…" when wider, placed as the form's
// text is (a baseline 0.88 em below the line's top), the block centred in the box.
report::PageItem textItem(const Faces& faces, const QStringList& lines, const QRectF& box, double points,
                          Qt::Alignment alignment, bool bold = false)
{
    report::PageItem item;
    item.kind = report::PageItem::Kind::Text;
    item.box = box;
    item.text = lines.join(QLatin1Char('\n'));
    item.fontFamily = faces.song;
    item.latinFamily = faces.latin;
    item.pointSize = points;
    item.bold = bold;
    item.alignment = alignment | Qt::AlignVCenter;
    constexpr double Inset = 1.0;
    // Points to millimetres, at 72 points to the inch: 9 points are 3.175 mm.
    const double emMm = points * 25.4 / 72.0;
    const double pitch = emMm * 1.2;
    // The block is one em high plus a pitch for each further line. Two 9-point lines in a 9 mm box
    // start (9 - 3.175 - 3.81) / 2, about 1.01 mm, below its top.
    const double firstTop =
        box.top() + (box.height() - emMm - pitch * static_cast<double>(lines.size() - 1)) / 2;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString shown = lines[i];
        // Each pass makes the text one character shorter: "abcdef" becomes "abcd…", then "abc…",
        // as the second pass takes the old ellipsis off too. It stops at a single character, even
        // if that is still too wide.
        while (shown.size() > 1 && report::textAdvanceMm(item, shown) > box.width() - 2 * Inset)
            shown = shown.left(shown.size() - 2) + QChar(u'\u2026');
        const double width = report::textAdvanceMm(item, shown);
        const double x = alignment.testFlag(Qt::AlignRight)     ? box.right() - Inset - width
                         : alignment.testFlag(Qt::AlignHCenter) ? box.left() + (box.width() - width) / 2
                                                                : box.left() + Inset;
        item.lines.push_back({shown, QPointF(x, firstTop + pitch * static_cast<double>(i) + 0.88 * emMm)});
    }
    return item;
}

report::PageItem textItem(const Faces& faces, const QString& text, const QRectF& box, double points,
                          Qt::Alignment alignment, bool bold = false)
{
    return textItem(faces, QStringList{text}, box, points, alignment, bold);
}

// A header's text on two lines when one is too narrow for it.
QStringList headerLines(const Faces& faces, const QString& text, double widthMm)
{
    report::PageItem probe;
    probe.fontFamily = faces.song;
    probe.latinFamily = faces.latin;
    probe.pointSize = TextPoints;
    probe.bold = true;
    // The 2 mm are the insets that textItem() keeps on both sides, and the probe is bold because
    // headers are drawn bold; otherwise a text judged to fit could still be cut.
    if (report::textAdvanceMm(probe, text) <= widthMm - 2 || text.size() < 2)
        return {text};
    // The first line takes the odd character: five split into three and two. A half that is still
    // too wide is cut by textItem().
    const qsizetype half = (text.size() + 1) / 2;
    return {text.left(half), text.mid(half)};
}

// A cell of a split on paper: its count, and its share beneath.
QStringList cellLines(const QString& text)
{
    // "12（25.0%）" splits at index 2 into "12" and "25.0%", the closing bracket chopped off. A text
    // without a bracket, such as a total, stays on one line.
    const qsizetype open = text.indexOf(QStringLiteral("（"));
    if (open < 0)
        return {text};
    return {text.left(open), text.mid(open + 1).chopped(1)};
}

report::PageItem lineItem(const QLineF& line)
{
    report::PageItem item;
    item.kind = report::PageItem::Kind::Line;
    item.line = line;
    // Normalized so that a line drawn right to left or upwards still has a box without negative
    // sizes.
    item.box = QRectF(line.p1(), line.p2()).normalized();
    return item;
}

// The table's grid, one text a cell: the header row, then rows first..last.
class TableWriter
{
  public:
    // Keeps references to the table and the faces, which must both outlive the writer.
    TableWriter(const StatisticsTable& table, const Faces& faces)
        : m_table(table), m_faces(faces), m_text(table)
    {
        const double rest = PaperWidthMm - 2 * MarginMm - FirstColumnMm;
        // The columns share the width left beside the period column, but none exceeds 40 mm, so a
        // table with few columns stays narrow. The lower bound of 1 keeps the division from
        // meeting zero.
        m_columnMm = std::min(rest / std::max(1, m_text.columnCount()), 40.0);
    }

    double width() const { return FirstColumnMm + m_columnMm * m_text.columnCount(); }

    // Rows of the table (the totals' row last) from `first` while they fit below `top`.
    int write(report::PreparedPage& page, double top, int first) const
    {
        // One row is taken off for the header: 100 mm of room holds 11 rows of 9 mm, so 10 of the
        // table.
        const int fitting = static_cast<int>((PaperHeightMm - MarginMm - top) / RowHeightMm) - 1;
        // `last` is exclusive. At least one row is written however little room there is, or the
        // loop in layOutPages() would never advance.
        const int last = std::min(m_text.rowCount(), first + std::max(fitting, 1));
        writeHeader(page, top);
        for (int r = first; r < last; ++r)
            writeRow(page, top + (r - first + 1) * RowHeightMm, m_text.rowLabel(r), m_text.rowTexts(r),
                     r == m_text.rowCount() - 1);
        // The grid counts the header as a row, hence one more than the rows written.
        drawGrid(page, top, last - first + 1);
        return last;
    }

  private:
    // Column 0 is the first after the period column, whose own box the callers give directly.
    QRectF cellBox(qsizetype column, double top) const
    {
        return {MarginMm + FirstColumnMm + static_cast<double>(column) * m_columnMm, top, m_columnMm,
                RowHeightMm};
    }

    void writeHeader(report::PreparedPage& page, double top) const
    {
        page.items.push_back(textItem(m_faces, m_text.cornerText(),
                                      {MarginMm, top, FirstColumnMm, RowHeightMm}, TextPoints, Qt::AlignLeft,
                                      true));
        const QStringList headers = m_text.headerTexts();
        for (qsizetype c = 0; c < headers.size(); ++c)
            page.items.push_back(textItem(m_faces, headerLines(m_faces, headers[c], m_columnMm),
                                          cellBox(c, top), TextPoints, Qt::AlignHCenter, true));
    }

    void writeRow(report::PreparedPage& page, double top, const QString& label, const QStringList& cells,
                  bool bold) const
    {
        page.items.push_back(textItem(m_faces, label, {MarginMm, top, FirstColumnMm, RowHeightMm}, TextPoints,
                                      Qt::AlignLeft, bold));
        for (qsizetype c = 0; c < cells.size(); ++c)
            page.items.push_back(
                textItem(m_faces, cellLines(cells[c]), cellBox(c, top), TextPoints, Qt::AlignRight, bold));
    }

    void drawGrid(report::PreparedPage& page, double top, int rows) const
    {
        const double bottom = top + rows * RowHeightMm;
        // One line more than there are rows, to close the bottom edge.
        for (int r = 0; r <= rows; ++r)
            page.items.push_back(
                lineItem({MarginMm, top + r * RowHeightMm, MarginMm + width(), top + r * RowHeightMm}));
        page.items.push_back(lineItem({MarginMm, top, MarginMm, bottom}));
        // Starts with the line between the period column and the counts and ends with the right
        // edge; the left edge is drawn above.
        for (int c = 0; c <= m_text.columnCount(); ++c) {
            const double x = MarginMm + FirstColumnMm + c * m_columnMm;
            page.items.push_back(lineItem({x, top, x, bottom}));
        }
    }

    const StatisticsTable& m_table;
    const Faces& m_faces;
    StatisticsText m_text;
    double m_columnMm = 20;
};

report::PreparedPage startPage(const Faces& faces, const QString& title, int number)
{
    report::PreparedPage page;
    page.paperSize = {PaperWidthMm, PaperHeightMm};
    // The first page bears the title alone, later ones their number too, as in "（续 2）".
    const QString heading = number == 1 ? title : QStringLiteral("%1（续 %2）").arg(title).arg(number);
    page.items.push_back(textItem(faces, heading,
                                  {MarginMm, MarginMm, PaperWidthMm - 2 * MarginMm, TitleHeightMm},
                                  TitlePoints, Qt::AlignHCenter, true));
    return page;
}

} // namespace

report::PreparedReport layOutPages(const StatisticsTable& table, const QImage& chart)
{
    // Declared before the writer, which refers to it until the last page is done.
    const Faces faces;
    const TableWriter writer(table, faces);
    const QString title = reportTitle(table.request);
    report::PreparedReport pages;
    report::PreparedPage first = startPage(faces, title, 1);
    double top = MarginMm + TitleHeightMm;
    // Without a chart the table moves up to just below the title.
    if (!chart.isNull()) {
        report::PageItem picture;
        picture.kind = report::PageItem::Kind::Picture;
        picture.box = {MarginMm, top, ChartWidthMm, ChartHeightMm};
        picture.picture = chart;
        first.items.push_back(std::move(picture));
        top += ChartHeightMm + GapMm;
    }
    // The rows go in before the page is moved into the report; `first` must not be used after
    // that.
    int next = writer.write(first, top, 0);
    pages.pages.push_back(std::move(first));
    // This count includes the totals' row, so the loop ends only once that is written.
    while (next < StatisticsText(table).rowCount()) {
        // The number is taken before the page is added: with one page stored, the new one is 2.
        report::PreparedPage page = startPage(faces, title, static_cast<int>(pages.pages.size()) + 1);
        next = writer.write(page, MarginMm + TitleHeightMm, next);
        pages.pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace tervalo::statistics
