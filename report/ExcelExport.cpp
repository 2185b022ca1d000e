// SPDX-License-Identifier: GPL-3.0-or-later

#include "ExcelExport.h"

#include "PrivateFiles.h"
#include "ReportError.h"
#include "WorkbookPackage.h"
#include "common/ThreadHandOff.h"
#include "photo/JpegCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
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
constexpr double SheetMarginInches = 0;
// Every cell names its face: the default one is what a reader may lack.
constexpr const char* CellFont = "宋体";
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

constexpr long EmuPerPixel = 9525;

class WorkbookWriter
{
  public:
    // The photos, merged ranges and photo anchors go through files in `work`: the
    // library would hold a photo's buffer, and every merged range and every row the
    // photos span, until the workbook is closed.
    WorkbookWriter(lxw_workbook* book, const ExcelExportOptions& options, const QString& work,
                   PackageAdditions& additions)
        : m_book(book), m_options(options), m_work(work), m_additions(additions)
    {}

    void startSheet(const QString& name, const PreparedPage& first)
    {
        finishSheet();
        const QByteArray utf8 = name.toUtf8();
        m_sheet = workbook_add_worksheet(m_book, utf8.constData());
        if (!m_sheet)
            throw ReportError(QStringLiteral("无法在工作簿中添加工作表“%1”").arg(name));
        // The library numbers the sheets in order, and the drawings of those with pictures.
        m_sheetMerges =
            addPart(m_additions.mergedRanges, QStringLiteral("xl/worksheets/sheet%1.xml").arg(++m_sheets));
        m_sheetAnchors = nullptr;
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
        // Column widths count characters of the reader's default face, so a reader
        // without it makes the sheet wider than the paper: it is fitted to the paper's
        // width, its height left free so that the breaks still put a form on each page.
        worksheet_fit_to_pages(m_sheet, 1, 0);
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
        for (PartLines* part : {m_sheetMerges, m_sheetAnchors})
            if (part)
                part->finish();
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
    // in order and the range is added to the sheet after packing.
    void recordMerge(lxw_row_t row, lxw_col_t col, int rows, int cols)
    {
        std::array<char, 64> range{};
        lxw_rowcol_to_range(range.data(), row, col, static_cast<lxw_row_t>(row + rows - 1),
                            static_cast<lxw_col_t>(col + cols - 1));
        m_sheetMerges->add(QByteArrayLiteral("<mergeCell ref=\"") + range.data() + "\"/>");
    }

    PartLines* addPart(std::map<QString, std::unique_ptr<PartLines>>& parts, const QString& name)
    {
        auto& part = parts[name];
        part = std::make_unique<PartLines>(
            QDir(m_work).filePath(QString(name).replace(QLatin1Char('/'), QLatin1Char('-'))));
        return part.get();
    }

    void insertPicture(const PageItem& item, const Edges& ys)
    {
        if (item.picture.isNull() || item.box.isEmpty())
            return;
        // The stored JPEG as it is; a photo stored otherwise is encoded once as JPEG.
        const QByteArray jpeg = item.jpeg.isEmpty() ? photo::encodeJpeg(item.picture) : item.jpeg;
        const QString path = QDir(m_work).filePath(QStringLiteral("%1.jpeg").arg(++m_pictureCount));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.flush())
            throw ReportError(QStringLiteral("无法写入照片的临时文件：%1").arg(file.errorString()));
        file.close();

        // Inside its box, centred, with its own proportions.
        const QSizeF fitted = QSizeF(item.picture.size()).scaled(item.box.size(), Qt::KeepAspectRatio);
        const QRectF placed(item.box.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted);
        const int row = ys.cellAt(placed.top());
        const int col = m_xs.cellAt(placed.left());
        lxw_image_options opt{};
        opt.x_offset = static_cast<int32_t>(std::lround(placed.left() * PixelsPerMm - m_xs.pixel(col)));
        opt.y_offset = static_cast<int32_t>(std::lround(placed.top() * PixelsPerMm - ys.pixel(row)));
        opt.x_scale = opt.y_scale = 1;
        opt.object_position = LXW_OBJECT_MOVE_AND_SIZE;
        const QByteArray name = QFile::encodeName(path);
        const auto sheetRow = static_cast<lxw_row_t>(m_nextRow + row);
        if (worksheet_insert_image_opt(m_sheet, sheetRow, static_cast<lxw_col_t>(col), name.constData(),
                                       &opt) != LXW_NO_ERROR)
            throw ReportError(QStringLiteral("无法把照片放入工作簿"));
        // The library read the picture's size and resolution; the scale makes it the box's size.
        lxw_object_properties* props = lastPicture();
        if (props && props->width > 0 && props->height > 0 && props->x_dpi > 0 && props->y_dpi > 0) {
            props->x_scale = fitted.width() * PixelsPerMm / (props->width * 96.0 / props->x_dpi);
            props->y_scale = fitted.height() * PixelsPerMm / (props->height * 96.0 / props->y_dpi);
        }
        anchorPicture(placed, ys);
    }

    // The tail of the sheet's list of pictures: its last link points into the last entry.
    lxw_object_properties* lastPicture() const
    {
        lxw_image_props* list = m_sheet->image_props;
        if (STAILQ_EMPTY(list))
            return nullptr;
        return reinterpret_cast<lxw_object_properties*>(reinterpret_cast<char*>(list->stqh_last) -
                                                        offsetof(lxw_object_properties, list_pointers));
    }

    // The library works the anchor out when the workbook is closed, from the rows it
    // still holds: the constant-memory writer has let them go by then and it would take
    // the default height. The anchor from the rows as set replaces it after packing.
    void anchorPicture(const QRectF& placed, const Edges& ys)
    {
        if (!m_sheetAnchors)
            m_sheetAnchors = addPart(m_additions.pictureAnchors,
                                     QStringLiteral("xl/drawings/drawing%1.xml").arg(++m_drawings));
        const auto corner = [&](const char* tag, QPointF mm) {
            const int col = m_xs.cellAt(mm.x()), row = ys.cellAt(mm.y());
            const long colOff = std::lround(mm.x() * PixelsPerMm) - m_xs.pixel(col);
            const long rowOff = std::lround(mm.y() * PixelsPerMm) - ys.pixel(row);
            return QStringLiteral(
                       "<xdr:%1><xdr:col>%2</xdr:col><xdr:colOff>%3</xdr:colOff><xdr:row>%4</xdr:row>"
                       "<xdr:rowOff>%5</xdr:rowOff></xdr:%1>")
                .arg(QLatin1String(tag))
                .arg(col)
                .arg(std::max(0L, colOff) * EmuPerPixel)
                .arg(m_nextRow + row)
                .arg(std::max(0L, rowOff) * EmuPerPixel);
        };
        m_sheetAnchors->add((corner("from", placed.topLeft()) + corner("to", placed.bottomRight())).toUtf8());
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
        format_set_font_name(f, CellFont);
        if (text) {
            format_set_align(f, text->alignment & Qt::AlignHCenter ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
            format_set_align(f, text->alignment & Qt::AlignVCenter ? LXW_ALIGN_VERTICAL_CENTER
                                                                   : LXW_ALIGN_VERTICAL_TOP);
            if (wrap)
                format_set_text_wrap(f);
            format_set_font_size(f, text->pointSize);
            if (text->bold)
                format_set_bold(f);
        }
        m_formats.insert(key, f);
        return f;
    }

    lxw_workbook* m_book;
    const ExcelExportOptions& m_options;
    QString m_work;
    PackageAdditions& m_additions;
    int m_sheets = 0, m_drawings = 0;
    PartLines* m_sheetMerges = nullptr;
    PartLines* m_sheetAnchors = nullptr;
    int m_pictureCount = 0;
    lxw_worksheet* m_sheet = nullptr;
    Edges m_xs;
    int m_nextRow = 0;
    std::vector<lxw_row_t> m_breaks;
    QHash<QString, lxw_format*> m_formats;
};

// The files a workbook is made of before it is complete: photos, merged ranges
// and the package the library writes.
struct WorkFiles
{
    QTemporaryDir dir;
    PackageAdditions additions;
    QString packed() const { return dir.filePath(QStringLiteral("packed.xlsx")); }
};

// A workbook being packed on a worker thread: workbook_close, then what it lacks added.
struct Closing
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    QString failure; // empty when written
    QString temporary;
    std::unique_ptr<WorkFiles> work;

    void close(lxw_workbook* book)
    {
        QString failed;
        const lxw_error closed = workbook_close(book);
        if (closed != LXW_NO_ERROR) {
            failed = QString::fromUtf8(lxw_strerror(closed));
        } else {
            try {
                completePackage(work->packed(), temporary, work->additions);
            } catch (const ReportError& e) {
                failed = e.message();
            } catch (const std::exception& e) {
                failed = QString::fromLocal8Bit(e.what()); // nothing may leave the worker thread
            }
        }
        const std::lock_guard lock(mutex);
        failure = failed;
        done = true;
        work.reset();
        if (abandoned)
            QFile::remove(temporary);
        finished.notify_all();
    }

    // False when `progress` was cancelled first: the packing then cleans up after itself.
    bool waitUntilClosed(const Progress& progress, int count)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (finished.wait_for(lock, std::chrono::milliseconds(50), [this] { return done; }))
                return true;
            lock.unlock();
            const bool goOn = !progress || progress(count, count);
            lock.lock();
            if (!goOn) {
                if (done)
                    QFile::remove(temporary);
                else
                    abandoned = true;
                return false;
            }
        }
    }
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

    // The work files, private to the owner like the workbook.
    auto work = std::make_unique<WorkFiles>();
    if (!work->dir.isValid())
        throw ReportError(QStringLiteral("无法创建工作簿的临时文件夹：%1").arg(work->dir.errorString()));

    const QByteArray file = QFile::encodeName(work->packed());
    lxw_workbook_options bookOptions{};
    bookOptions.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.constData(), &bookOptions);
    if (!book)
        throw ReportError(QStringLiteral("无法创建工作簿 %1").arg(path));
    bool cancelled = false;
    try {
        WorkbookWriter writer(book, options, work->dir.path(), work->additions);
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
        lxw_workbook_free(book);
        throw;
    }
    // Packing a workbook nobody wants would only keep the operator waiting.
    if (cancelled) {
        lxw_workbook_free(book);
        return false;
    }

    // Packing takes a while for many forms: it runs aside while the progress keeps the
    // window answering. Cancelled meanwhile, it finishes unseen and removes its files.
    auto closing = std::make_shared<Closing>();
    closing->temporary = temporary;
    closing->work = std::move(work);
    cleanup.path.clear();
    QThreadPool::globalInstance()->start(handedOff([book, closing] { closing->close(book); }));
    if (!closing->waitUntilClosed(progress, count))
        return false;
    cleanup.path = temporary;
    if (!closing->failure.isEmpty())
        throw ReportError(QStringLiteral("无法写入工作簿 %1：%2").arg(path, closing->failure));
    QFile::setPermissions(temporary, permissionsForReplacing(path));
    QFile::remove(path);
    if (!QFile::rename(temporary, path))
        throw ReportError(QStringLiteral("无法写入工作簿 %1").arg(path));
    cleanup.path.clear();
    return true;
}

} // namespace tervalo::report
