#include "ExcelExport.h"

#include "PrivateFiles.h"
#include "ReportError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <vector>
#include <xlsxwriter.h>

namespace tervalo::report {

namespace {

constexpr double PixelsPerMm = 96.0 / 25.4;
// The sheet is printed on A4, the standard paper the form fits on, centred.
// Its cells carry the form's own margins, so the page needs none of its own:
// spreadsheet programs size columns a little differently, and the A4 sheet's
// spare width takes that up.
constexpr uint8_t PaperA4 = 9;
constexpr double PictureDpi = 200;
constexpr double SheetMarginInches = 0;
// Excel keeps at most 65,535 merged ranges and 1,023 page breaks a sheet.
constexpr int FormsPerSheet = 400;
constexpr int MostSheetsPerPage = 1000;

// Edges in whole pixels of the sheet (1/96 inch): the cells' sizes are whole
// pixels, so each edge is rounded on its own and the widths add up to the
// whole width; edges that round to one pixel are one edge.
class Edges
{
  public:
    void add(double mm) { m_pixels.push_back(pixelOf(mm)); }
    void finish()
    {
        std::sort(m_pixels.begin(), m_pixels.end());
        // Edges a few pixels apart are one: spreadsheet programs round every
        // column on their own, and hundreds of slivers add up to pages of width.
        std::vector<long> kept;
        for (const long p : m_pixels)
            if (kept.empty() || p - kept.back() >= MergePixels)
                kept.push_back(p);
        if (kept.size() > 1 && m_pixels.back() != kept.back())
            kept.back() = m_pixels.back(); // the paper's edge stays where it is
        m_pixels = std::move(kept);
    }
    // The cell that starts at the edge (the first edge at or after it).
    int index(double mm) const
    {
        // The nearest edge.
        const long p = pixelOf(mm);
        const auto it = std::lower_bound(m_pixels.begin(), m_pixels.end(), p);
        if (it == m_pixels.end())
            return count() - 1;
        if (it != m_pixels.begin() && p - *(it - 1) < *it - p)
            return static_cast<int>(it - m_pixels.begin()) - 1;
        return static_cast<int>(it - m_pixels.begin());
    }
    // The cell that holds the position.
    int cellAt(double mm) const
    {
        const auto it = std::upper_bound(m_pixels.begin(), m_pixels.end(), pixelOf(mm));
        return std::max(0, static_cast<int>(it - m_pixels.begin()) - 1);
    }
    int count() const { return static_cast<int>(m_pixels.size()); }
    long pixel(int i) const { return m_pixels[static_cast<size_t>(i)]; }
    int pixelSize(int i) const { return static_cast<int>(pixel(i + 1) - pixel(i)); }

  private:
    static constexpr long MergePixels = 4;
    static long pixelOf(double mm) { return std::lround(mm * PixelsPerMm); }
    std::vector<long> m_pixels;
};

void addEdges(Edges& edges, const PageItem& item, bool horizontal)
{
    if (item.kind == PageItem::Kind::Line) {
        edges.add(horizontal ? item.line.x1() : item.line.y1());
        edges.add(horizontal ? item.line.x2() : item.line.y2());
    } else {
        edges.add(horizontal ? item.box.left() : item.box.top());
        edges.add(horizontal ? item.box.right() : item.box.bottom());
    }
}

enum Border { Top = 1, Bottom = 2, Left = 4, Right = 8 };

struct Cell
{
    int borders = 0;
    const PageItem* text = nullptr; // the text whose box starts here
    bool covered = false;           // inside a merged text box, not its first cell
    int mergeRows = 1, mergeColumns = 1;
    int textBorders = 0; // borders of the whole merged box
};

class WorkbookWriter
{
  public:
    WorkbookWriter(lxw_workbook* book, const ExcelExportOptions& options) : m_book(book), m_options(options)
    {}

    void startSheet(const QString& name, const PreparedPage& first)
    {
        finishSheet();
        const QByteArray utf8 = name.toUtf8();
        m_sheet = workbook_add_worksheet(m_book, utf8.constData());
        if (!m_sheet)
            throw ReportError(QStringLiteral("无法在工作簿中添加工作表“%1”").arg(name));
        // Every form has the same columns: those of the first.
        m_xs = Edges();
        m_xs.add(0);
        m_xs.add(first.paperSize.width());
        for (const PageItem& item : first.items)
            addEdges(m_xs, item, true);
        m_xs.finish();
        for (int c = 0; c + 1 < m_xs.count(); ++c)
            worksheet_set_column_pixels(m_sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                        std::max(1, m_xs.pixelSize(c)), nullptr);
        worksheet_set_paper(m_sheet, PaperA4);
        worksheet_set_portrait(m_sheet);
        worksheet_set_margins(m_sheet, SheetMarginInches, SheetMarginInches, SheetMarginInches,
                              SheetMarginInches);
        worksheet_center_horizontally(m_sheet);
        worksheet_center_vertically(m_sheet);
        worksheet_set_print_scale(m_sheet, 100);
        m_nextRow = 0;
        m_breaks.clear();
    }

    void writePage(const PreparedPage& page)
    {
        if (m_nextRow > 0)
            m_breaks.push_back(static_cast<lxw_row_t>(m_nextRow));
        Edges ys;
        ys.add(0);
        ys.add(page.paperSize.height());
        for (const PageItem& item : page.items)
            addEdges(ys, item, false);
        ys.finish();
        const int rows = ys.count() - 1;
        const int cols = m_xs.count() - 1;
        std::vector<Cell> cells(static_cast<size_t>(rows * cols));
        const auto cell = [&](int r, int c) -> Cell* {
            return r >= 0 && r < rows && c >= 0 && c < cols ? &cells[static_cast<size_t>(r * cols + c)]
                                                            : nullptr;
        };
        const auto border = [&](int r, int c, int side) {
            if (Cell* x = cell(r, c))
                x->borders |= side;
        };
        const auto horizontal = [&](double y, double x1, double x2) {
            const int r = ys.index(y);
            for (int c = m_xs.index(std::min(x1, x2)); c < m_xs.index(std::max(x1, x2)); ++c) {
                border(r - 1, c, Bottom);
                border(r, c, Top);
            }
        };
        const auto vertical = [&](double x, double y1, double y2) {
            const int c = m_xs.index(x);
            for (int r = ys.index(std::min(y1, y2)); r < ys.index(std::max(y1, y2)); ++r) {
                border(r, c - 1, Right);
                border(r, c, Left);
            }
        };
        for (const PageItem& item : page.items) {
            if (item.kind == PageItem::Kind::Line) {
                if (std::abs(item.line.dy()) < 0.01)
                    horizontal(item.line.y1(), item.line.x1(), item.line.x2());
                else
                    vertical(item.line.x1(), item.line.y1(), item.line.y2());
            } else if (item.kind == PageItem::Kind::Rectangle) {
                horizontal(item.box.top(), item.box.left(), item.box.right());
                horizontal(item.box.bottom(), item.box.left(), item.box.right());
                vertical(item.box.left(), item.box.top(), item.box.bottom());
                vertical(item.box.right(), item.box.top(), item.box.bottom());
            }
        }
        for (const PageItem& item : page.items)
            if (item.kind == PageItem::Kind::Text && !item.text.isEmpty())
                placeText(item, ys, cell);

        // Rows strictly in order: the constant-memory writer flushes a row once the next begins.
        for (int r = 0; r < rows; ++r) {
            const auto row = static_cast<lxw_row_t>(m_nextRow + r);
            worksheet_set_row_pixels(m_sheet, row, std::max(1, ys.pixelSize(r)), nullptr);
            for (int c = 0; c < cols; ++c) {
                const Cell& x = *cell(r, c);
                const auto col = static_cast<lxw_col_t>(c);
                if (x.text) {
                    const QByteArray utf8 = x.text->text.toUtf8();
                    worksheet_write_string(m_sheet, row, col, utf8.constData(),
                                           format(x.text, x.textBorders));
                    if (x.mergeRows > 1 || x.mergeColumns > 1)
                        recordMerge(row, col, x.mergeRows, x.mergeColumns);
                } else if (x.covered || x.borders) {
                    worksheet_write_blank(m_sheet, row, col, format(nullptr, x.borders));
                }
            }
        }
        for (const PageItem& item : page.items)
            if (item.kind == PageItem::Kind::Picture && m_options.includePhoto)
                insertPicture(item, ys);
        m_nextRow += rows;
    }

    void finishSheet()
    {
        if (!m_sheet || m_breaks.empty())
            return;
        std::vector<lxw_row_t> breaks = m_breaks;
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(m_sheet, breaks.data());
        m_breaks.clear();
    }

  private:
    template <typename CellOf> void placeText(const PageItem& item, const Edges& ys, const CellOf& cell)
    {
        const int r1 = ys.index(item.box.top());
        const int r2 = std::max(r1, ys.index(item.box.bottom()) - 1);
        const int c1 = m_xs.index(item.box.left());
        const int c2 = std::max(c1, m_xs.index(item.box.right()) - 1);
        Cell* first = cell(r1, c1);
        if (!first || first->text || first->covered)
            return;
        bool free = true;
        for (int r = r1; r <= r2 && free; ++r)
            for (int c = c1; c <= c2 && free; ++c)
                free = cell(r, c) && !cell(r, c)->text && !cell(r, c)->covered;
        int borders = 0;
        for (int c = c1; c <= c2; ++c) {
            if (const Cell* x = cell(r1, c))
                borders |= x->borders & Top;
            if (const Cell* x = cell(r2, c))
                borders |= x->borders & Bottom;
        }
        for (int r = r1; r <= r2; ++r) {
            if (const Cell* x = cell(r, c1))
                borders |= x->borders & Left;
            if (const Cell* x = cell(r, c2))
                borders |= x->borders & Right;
        }
        first->text = &item;
        first->textBorders = borders;
        if (!free)
            return;
        first->mergeRows = r2 - r1 + 1;
        first->mergeColumns = c2 - c1 + 1;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                if (r != r1 || c != c1) {
                    cell(r, c)->covered = true;
                    cell(r, c)->borders = borders & ((r == r1 ? Top : 0) | (r == r2 ? Bottom : 0) |
                                                     (c == c1 ? Left : 0) | (c == c2 ? Right : 0));
                }
    }

    // worksheet_merge_range writes the blank cells of the range at once, which the
    // constant-memory writer cannot take out of row order; the cells are written here
    // in order and only the range is recorded, as merge_range itself records it.
    void recordMerge(lxw_row_t row, lxw_col_t col, int rows, int cols)
    {
        auto* range = static_cast<lxw_merged_range*>(std::calloc(1, sizeof(lxw_merged_range)));
        if (!range)
            throw ReportError(QStringLiteral("内存不足，无法写入工作簿"));
        range->first_row = row;
        range->first_col = col;
        range->last_row = static_cast<lxw_row_t>(row + rows - 1);
        range->last_col = static_cast<lxw_col_t>(col + cols - 1);
        STAILQ_INSERT_TAIL(m_sheet->merged_ranges, range, list_pointers);
        m_sheet->merged_range_count++;
    }

    void insertPicture(const PageItem& item, const Edges& ys)
    {
        if (item.picture.isNull())
            return;
        // At 200 dpi in its box, with its resolution recorded: the reader sizes it by that.
        const QSize pixels = (item.box.size() / 25.4 * PictureDpi).toSize();
        QImage picture = item.picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        picture.setDotsPerMeterX(std::lround(PictureDpi / 0.0254));
        picture.setDotsPerMeterY(std::lround(PictureDpi / 0.0254));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const int row = ys.cellAt(item.box.top());
        const int col = m_xs.cellAt(item.box.left());
        const double left = item.box.left() * PixelsPerMm, top = item.box.top() * PixelsPerMm;
        lxw_image_options opt{};
        opt.x_offset = static_cast<int32_t>(std::lround(left - m_xs.pixel(col)));
        opt.y_offset = static_cast<int32_t>(std::lround(top - ys.pixel(row)));
        opt.x_scale = item.box.width() * PixelsPerMm / (picture.width() * 96.0 / PictureDpi);
        opt.y_scale = item.box.height() * PixelsPerMm / (picture.height() * 96.0 / PictureDpi);
        opt.object_position = LXW_OBJECT_MOVE_AND_SIZE;
        // The library copies the image into its own temporary file.
        worksheet_insert_image_buffer_opt(
            m_sheet, static_cast<lxw_row_t>(m_nextRow + row), static_cast<lxw_col_t>(col),
            reinterpret_cast<const unsigned char*>(png.constData()), static_cast<size_t>(png.size()), &opt);
    }

    lxw_format* format(const PageItem* text, int borders)
    {
        const bool wrap = text && (text->wrap || text->text.contains(QLatin1Char('\n')));
        const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(borders)
                                .arg(text ? int(text->alignment) : -1)
                                .arg(wrap)
                                .arg(text ? text->pointSize : 0)
                                .arg(text && text->bold);
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return *it;
        lxw_format* f = workbook_add_format(m_book);
        if (borders & Top)
            format_set_top(f, LXW_BORDER_THIN);
        if (borders & Bottom)
            format_set_bottom(f, LXW_BORDER_THIN);
        if (borders & Left)
            format_set_left(f, LXW_BORDER_THIN);
        if (borders & Right)
            format_set_right(f, LXW_BORDER_THIN);
        if (text) {
            format_set_align(f, text->alignment & Qt::AlignHCenter ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
            format_set_align(f, text->alignment & Qt::AlignVCenter ? LXW_ALIGN_VERTICAL_CENTER
                                                                   : LXW_ALIGN_VERTICAL_TOP);
            if (wrap)
                format_set_text_wrap(f);
            format_set_font_size(f, text->pointSize);
            if (text->bold)
                format_set_bold(f);
            format_set_font_name(f, "宋体");
        }
        m_formats.insert(key, f);
        return f;
    }

    lxw_workbook* m_book;
    const ExcelExportOptions& m_options;
    lxw_worksheet* m_sheet = nullptr;
    Edges m_xs;
    int m_nextRow = 0;
    std::vector<lxw_row_t> m_breaks;
    QHash<QString, lxw_format*> m_formats;
};

QString sheetName(const ExcelExportOptions& options, int first, int last)
{
    if (options.sheetPerPage || first == last)
        return QStringLiteral("第%1页").arg(first);
    return QStringLiteral("第%1-%2页").arg(first).arg(last);
}

} // namespace

bool exportWorkbook(PageSource& pages, const QString& path, const ExcelExportOptions& options,
                    const Progress& progress)
{
    const int count = pages.pageCount();
    if (count == 0)
        throw ReportError(QStringLiteral("没有可写入 %1 的页").arg(path));
    if (options.sheetPerPage && count > MostSheetsPerPage)
        throw ReportError(QStringLiteral("每页一个工作表最多可导出 %1 页；请选择“所有页面放在同一个工作表”")
                              .arg(MostSheetsPerPage));
    // Written under a name of its own beside the target and renamed when complete.
    QString temporary;
    {
        QTemporaryFile reserve(
            QFileInfo(path).absoluteDir().filePath(QStringLiteral(".tervalo-XXXXXX.xlsx")));
        if (!reserve.open())
            throw ReportError(QStringLiteral("无法写入工作簿 %1：%2").arg(path, reserve.errorString()));
        reserve.setAutoRemove(false);
        temporary = reserve.fileName();
    }
    struct RemoveUnlessKept
    {
        QString path;
        ~RemoveUnlessKept()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } cleanup{temporary};

    const QByteArray file = QFile::encodeName(temporary);
    lxw_workbook_options bookOptions{};
    bookOptions.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.constData(), &bookOptions);
    if (!book)
        throw ReportError(QStringLiteral("无法创建工作簿 %1").arg(path));
    bool cancelled = false;
    try {
        WorkbookWriter writer(book, options);
        const int perSheet = options.sheetPerPage ? 1 : FormsPerSheet;
        for (int i = 0; i < count && !cancelled; ++i) {
            const PagePointer page = pages.page(i);
            if (i % perSheet == 0)
                writer.startSheet(sheetName(options, i + 1, std::min(count, i + perSheet)), *page);
            writer.writePage(*page);
            cancelled = progress && !progress(i + 1, count);
        }
        writer.finishSheet();
    } catch (...) {
        workbook_close(book);
        throw;
    }
    const lxw_error result = workbook_close(book);
    if (cancelled)
        return false;
    if (result != LXW_NO_ERROR)
        throw ReportError(
            QStringLiteral("无法写入工作簿 %1：%2").arg(path, QString::fromUtf8(lxw_strerror(result))));
    QFile::setPermissions(temporary, permissionsForReplacing(path));
    QFile::remove(path);
    if (!QFile::rename(temporary, path))
        throw ReportError(QStringLiteral("无法写入工作簿 %1").arg(path));
    cleanup.path.clear();
    return true;
}

} // namespace tervalo::report
