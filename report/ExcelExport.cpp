#include "ExcelExport.h"

#include "ReportError.h"
#include <QBuffer>
#include <QHash>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <list>
#include <vector>
#include <xlsxwriter.h>

namespace tervalo::report {

namespace {

constexpr double PixelsPerMm = 96.0 / 25.4;
constexpr double PointsPerMm = 72.0 / 25.4;

// Positions closer than this are one edge.
double snapped(double mm)
{
    return std::round(mm * 10.0) / 10.0;
}

// Sorted, distinct edges with their index.
class Edges
{
  public:
    void add(double mm) { m_values.push_back(snapped(mm)); }
    void finish()
    {
        std::sort(m_values.begin(), m_values.end());
        m_values.erase(std::unique(m_values.begin(), m_values.end()), m_values.end());
    }
    int index(double mm) const
    {
        const double v = snapped(mm);
        const auto it = std::lower_bound(m_values.begin(), m_values.end(), v - 0.05);
        return static_cast<int>(it - m_values.begin());
    }
    int count() const { return static_cast<int>(m_values.size()); }
    double at(int i) const { return m_values[static_cast<size_t>(i)]; }

  private:
    std::vector<double> m_values;
};

enum Border { Top = 1, Bottom = 2, Left = 4, Right = 8 };

struct CellStyle
{
    int borders = 0;
    bool hasText = false;
    const PageItem* text = nullptr;
};

class SheetWriter
{
  public:
    SheetWriter(lxw_workbook* book, lxw_worksheet* sheet, const ExcelExportOptions& options,
                std::list<QByteArray>& keep)
        : m_book(book), m_sheet(sheet), m_options(options), m_keep(keep)
    {}

    void add(const PreparedPage& page) { m_pages.push_back(&page); }

    void write()
    {
        // All pages share the columns; each page adds its own rows below the previous.
        Edges xs;
        for (const PreparedPage* page : m_pages) {
            xs.add(0);
            xs.add(page->paperSize.width());
            for (const PageItem& item : page->items)
                addX(xs, item);
        }
        xs.finish();
        for (int c = 0; c + 1 < xs.count(); ++c)
            worksheet_set_column(m_sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 std::max(0.1, (xs.at(c + 1) - xs.at(c)) * PixelsPerMm / 7.0), nullptr);
        int firstRow = 0;
        for (const PreparedPage* page : m_pages)
            firstRow = writePage(*page, xs, firstRow);
    }

  private:
    static void addX(Edges& xs, const PageItem& item)
    {
        if (item.kind == PageItem::Kind::Line) {
            xs.add(item.line.x1());
            xs.add(item.line.x2());
        } else {
            xs.add(item.box.left());
            xs.add(item.box.right());
        }
    }
    static void addY(Edges& ys, const PageItem& item)
    {
        if (item.kind == PageItem::Kind::Line) {
            ys.add(item.line.y1());
            ys.add(item.line.y2());
        } else {
            ys.add(item.box.top());
            ys.add(item.box.bottom());
        }
    }

    int writePage(const PreparedPage& page, const Edges& xs, int firstRow)
    {
        Edges ys;
        ys.add(0);
        ys.add(page.paperSize.height());
        for (const PageItem& item : page.items)
            addY(ys, item);
        ys.finish();
        const int rows = ys.count() - 1;
        const int cols = xs.count() - 1;
        for (int r = 0; r < rows; ++r)
            worksheet_set_row(m_sheet, static_cast<lxw_row_t>(firstRow + r),
                              (ys.at(r + 1) - ys.at(r)) * PointsPerMm, nullptr);

        std::vector<std::vector<CellStyle>> cells(static_cast<size_t>(rows),
                                                  std::vector<CellStyle>(static_cast<size_t>(cols)));
        auto border = [&](int r, int c, int side) {
            if (r >= 0 && r < rows && c >= 0 && c < cols)
                cells[static_cast<size_t>(r)][static_cast<size_t>(c)].borders |= side;
        };
        auto horizontal = [&](double y, double x1, double x2) {
            const int r = ys.index(y);
            for (int c = xs.index(std::min(x1, x2)); c < xs.index(std::max(x1, x2)); ++c) {
                border(r - 1, c, Bottom);
                border(r, c, Top);
            }
        };
        auto vertical = [&](double x, double y1, double y2) {
            const int c = xs.index(x);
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

        std::vector<std::vector<bool>> taken(static_cast<size_t>(rows),
                                             std::vector<bool>(static_cast<size_t>(cols)));
        for (const PageItem& item : page.items) {
            if (item.kind == PageItem::Kind::Text && !item.text.isEmpty())
                writeText(item, xs, ys, firstRow, cells, taken);
            else if (item.kind == PageItem::Kind::Picture && m_options.includePhoto)
                writePicture(item, xs, ys, firstRow);
        }
        // Borders of cells without text.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const CellStyle& s = cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
                if (!taken[static_cast<size_t>(r)][static_cast<size_t>(c)] && s.borders)
                    worksheet_write_blank(m_sheet, static_cast<lxw_row_t>(firstRow + r),
                                          static_cast<lxw_col_t>(c), format(nullptr, s.borders));
            }
        return firstRow + rows;
    }

    void writeText(const PageItem& item, const Edges& xs, const Edges& ys, int firstRow,
                   const std::vector<std::vector<CellStyle>>& cells, std::vector<std::vector<bool>>& taken)
    {
        const int r1 = ys.index(item.box.top());
        const int r2 = std::max(r1, ys.index(item.box.bottom()) - 1);
        const int c1 = xs.index(item.box.left());
        const int c2 = std::max(c1, xs.index(item.box.right()) - 1);
        bool free = true;
        for (int r = r1; r <= r2 && free; ++r)
            for (int c = c1; c <= c2 && free; ++c)
                free = !taken[static_cast<size_t>(r)][static_cast<size_t>(c)];
        int borders = 0;
        for (int c = c1; c <= c2; ++c) {
            borders |= cells[static_cast<size_t>(r1)][static_cast<size_t>(c)].borders & Top;
            borders |= cells[static_cast<size_t>(r2)][static_cast<size_t>(c)].borders & Bottom;
        }
        for (int r = r1; r <= r2; ++r) {
            borders |= cells[static_cast<size_t>(r)][static_cast<size_t>(c1)].borders & Left;
            borders |= cells[static_cast<size_t>(r)][static_cast<size_t>(c2)].borders & Right;
        }
        const QByteArray utf8 = item.text.toUtf8();
        lxw_format* f = format(&item, borders);
        const auto row = static_cast<lxw_row_t>(firstRow + r1);
        const auto col = static_cast<lxw_col_t>(c1);
        if (free && (r2 > r1 || c2 > c1)) {
            worksheet_merge_range(m_sheet, row, col, static_cast<lxw_row_t>(firstRow + r2),
                                  static_cast<lxw_col_t>(c2), utf8.constData(), f);
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c)
                    taken[static_cast<size_t>(r)][static_cast<size_t>(c)] = true;
        } else if (!taken[static_cast<size_t>(r1)][static_cast<size_t>(c1)]) {
            worksheet_write_string(m_sheet, row, col, utf8.constData(), f);
            taken[static_cast<size_t>(r1)][static_cast<size_t>(c1)] = true;
        }
    }

    void writePicture(const PageItem& item, const Edges& xs, const Edges& ys, int firstRow)
    {
        if (item.picture.isNull())
            return;
        QByteArray& png = m_keep.emplace_back();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        item.picture.save(&buffer, "PNG");
        lxw_image_options opt{};
        opt.x_scale = item.box.width() * PixelsPerMm / item.picture.width();
        opt.y_scale = item.box.height() * PixelsPerMm / item.picture.height();
        opt.x_offset = static_cast<int32_t>(
            std::lround((item.box.left() - xs.at(xs.index(item.box.left()))) * PixelsPerMm));
        opt.y_offset = static_cast<int32_t>(
            std::lround((item.box.top() - ys.at(ys.index(item.box.top()))) * PixelsPerMm));
        worksheet_insert_image_buffer_opt(
            m_sheet, static_cast<lxw_row_t>(firstRow + ys.index(item.box.top())),
            static_cast<lxw_col_t>(xs.index(item.box.left())),
            reinterpret_cast<const unsigned char*>(png.constData()), static_cast<size_t>(png.size()), &opt);
    }

    lxw_format* format(const PageItem* text, int borders)
    {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                .arg(borders)
                                .arg(text ? int(text->alignment) : -1)
                                .arg(text && (text->wrap || text->text.contains(QLatin1Char('\n'))))
                                .arg(text ? text->pointSize : 0)
                                .arg(text && text->bold)
                                .arg(text ? text->fontFamily : QString());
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
            if (text->wrap || text->text.contains(QLatin1Char('\n')))
                format_set_text_wrap(f);
            format_set_font_size(f, text->pointSize);
            if (text->bold)
                format_set_bold(f);
            m_keep.push_back(QStringLiteral("宋体").toUtf8());
            format_set_font_name(f, m_keep.back().constData());
        }
        m_formats.insert(key, f);
        return f;
    }

    lxw_workbook* m_book;
    lxw_worksheet* m_sheet;
    const ExcelExportOptions& m_options;
    std::list<QByteArray>& m_keep; // bytes libxlsxwriter reads only when the workbook closes
    std::vector<const PreparedPage*> m_pages;
    QHash<QString, lxw_format*> m_formats;
};

} // namespace

void exportWorkbook(const PreparedReport& report, const QString& path, const ExcelExportOptions& options)
{
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook* book = workbook_new(file.constData());
    if (!book)
        throw ReportError(QStringLiteral("无法创建工作簿 %1").arg(path));
    std::list<QByteArray> keep;
    std::vector<std::unique_ptr<SheetWriter>> writers;
    if (options.sheetPerPage) {
        for (size_t i = 0; i < report.pages.size(); ++i) {
            const QByteArray name = QStringLiteral("第%1页").arg(i + 1).toUtf8();
            auto w = std::make_unique<SheetWriter>(book, workbook_add_worksheet(book, name.constData()),
                                                   options, keep);
            w->add(report.pages[i]);
            writers.push_back(std::move(w));
        }
    } else {
        auto w = std::make_unique<SheetWriter>(book, workbook_add_worksheet(book, nullptr), options, keep);
        for (const PreparedPage& page : report.pages)
            w->add(page);
        writers.push_back(std::move(w));
    }
    for (auto& w : writers)
        w->write();
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR)
        throw ReportError(
            QStringLiteral("无法写入工作簿 %1：%2").arg(path, QString::fromUtf8(lxw_strerror(result))));
}

} // namespace tervalo::report
