// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsWorkbook.h"

#include "report/PrivateFiles.h"
#include "statistics/StatisticsError.h"
#include "statistics/StatisticsText.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <xlsxwriter.h>

namespace tervalo::statistics {

namespace {

// Writes a counted table to an .xlsx file through libxlsxwriter, on one sheet that holds the
// title, the counts, their shares and a chart from top to bottom. writeWorkbook runs the steps in
// that order because the shares' position follows from the number of rows, and writeShares returns
// its header row so that the chart can be placed below. Formats, sheet and chart belong to the
// workbook and are gone after workbook_close. Only a finished file is renamed to the wanted path.
constexpr const char* SheetName = "统计";
constexpr lxw_row_t TitleRow = 0;
// Rows count from 0 here, so this is row 3 in Excel. Both tables and the chart's ranges are worked
// out from it; moving it moves them all together.
constexpr lxw_row_t HeaderRow = 2;

// The cell formats shared by both tables. The workbook owns them, so they are never freed here and
// must not be used once it is closed.
struct Formats
{
    lxw_format* title;
    lxw_format* header;
    lxw_format* count;
    lxw_format* share;
};

Formats makeFormats(lxw_workbook* book)
{
    // One format per field, in the order the struct declares them. They are separate objects since
    // a setting on a format shows in every cell that uses it.
    Formats f{workbook_add_format(book), workbook_add_format(book), workbook_add_format(book),
              workbook_add_format(book)};
    format_set_bold(f.title);
    format_set_font_size(f.title, 14);
    format_set_bold(f.header);
    format_set_border(f.header, LXW_BORDER_THIN);
    format_set_text_wrap(f.header);
    format_set_border(f.count, LXW_BORDER_THIN);
    format_set_num_format(f.count, "0");
    format_set_border(f.share, LXW_BORDER_THIN);
    // The stored share is a fraction and Excel does the scaling: 0.256 shows as 25.6%.
    format_set_num_format(f.share, "0.0%");
    return f;
}

// The UTF-8 bytes are a temporary that lives until the call returns, which is long enough for the
// library to take the text.
void writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QString& text, lxw_format* format)
{
    worksheet_write_string(sheet, row, column, text.toUtf8().constData(), format);
}

// Rows HeaderRow.. : the header, a row per period, the totals; as numbers.
void writeCounts(lxw_worksheet* sheet, const StatisticsText& text, const Formats& f)
{
    writeText(sheet, HeaderRow, 0, text.cornerText(), f.header);
    const QStringList headers = text.headerTexts();
    for (int c = 0; c < headers.size(); ++c)
        writeText(sheet, HeaderRow, static_cast<lxw_col_t>(c + 1), headers[c], f.header);
    // Runs over the rows of the text, which has the totals' row after the periods, so the totals
    // are written by the same loop.
    for (int r = 0; r < text.rowCount(); ++r) {
        const lxw_row_t row = HeaderRow + 1 + static_cast<lxw_row_t>(r);
        writeText(sheet, row, 0, text.rowLabel(r), f.header);
        for (int c = 0; c < text.columnCount(); ++c)
            worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c + 1),
                                   static_cast<double>(text.countAt(r, c)), f.count);
    }
}

// Beneath the counts: each count's share of its period's total (of all
// records in the totals' row), as Excel percentages.
lxw_row_t writeShares(lxw_worksheet* sheet, const StatisticsTable& table, const StatisticsText& text,
                      const Formats& f)
{
    // One row stays empty between the tables. With 3 periods and the totals, the counts fill rows
    // 3 to 6 and this is 2 + 4 + 2 = 8.
    const lxw_row_t top = HeaderRow + static_cast<lxw_row_t>(text.rowCount()) + 2;
    writeText(sheet, top, 0, QStringLiteral("占比"), f.header);
    const QStringList headers = text.headerTexts();
    // Stops at the table's own columns, without the row total that the counts show.
    for (int c = 0; c < table.columnCount(); ++c)
        writeText(sheet, top, static_cast<lxw_col_t>(c + 1), headers[c], f.header);
    for (int r = 0; r < text.rowCount(); ++r) {
        const lxw_row_t row = top + 1 + static_cast<lxw_row_t>(r);
        writeText(sheet, row, 0, text.rowLabel(r), f.header);
        for (int c = 0; c < table.columnCount(); ++c) {
            // Rows past the last period are the totals' row and take the column's share instead of
            // a cell's.
            const std::optional<double> share =
                r < table.rowCount() ? table.cellShare(r, c) : table.columnShare(c);
            // No share leaves an empty cell, not a zero; writing it as a blank with the format
            // keeps its border.
            if (share)
                worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c + 1), *share, f.share);
            else
                worksheet_write_blank(sheet, row, static_cast<lxw_col_t>(c + 1), f.share);
        }
    }
    return top;
}

// The counts of the periods (not the totals' row), a series a column; at row `at`.
void insertChart(lxw_workbook* book, lxw_worksheet* sheet, const StatisticsTable& table, lxw_row_t at)
{
    if (table.rowCount() == 0)
        return;
    const bool onePeriod = table.rowCount() == 1;
    lxw_chart* chart = workbook_add_chart(book, onePeriod ? LXW_CHART_COLUMN : LXW_CHART_COLUMN_STACKED);
    const lxw_row_t first = HeaderRow + 1;
    // The last period's row. With 3 periods the series cover rows 3 to 5, and the totals in row 6
    // stay out; included, they would stand as one more bar.
    const lxw_row_t last = HeaderRow + static_cast<lxw_row_t>(table.rowCount());
    if (onePeriod) {
        // Series start without ranges and get them below as references to cells, so the chart
        // follows when someone edits a count in Excel. The references name the sheet by SheetName,
        // which must be the name the sheet was added with.
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        // A single period lies in one row: the headers are the categories and the cells under them
        // the values. Column 0 holds the labels, and ending at columnCount() leaves out the row's
        // total.
        chart_series_set_categories(series, SheetName, HeaderRow, 1, HeaderRow,
                                    static_cast<lxw_col_t>(table.columnCount()));
        chart_series_set_values(series, SheetName, first, 1, first,
                                static_cast<lxw_col_t>(table.columnCount()));
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    } else {
        for (int c = 0; c < table.columnCount(); ++c) {
            const auto column = static_cast<lxw_col_t>(c + 1);
            lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
            chart_series_set_categories(series, SheetName, first, 0, last, 0);
            chart_series_set_values(series, SheetName, first, column, last, column);
            // The legend takes its text from the column's header cell.
            chart_series_set_name_range(series, SheetName, HeaderRow, column);
        }
        if (table.request.split == Split::None)
            chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
        else
            chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
    }
    chart_title_set_name(chart, reportTitle(table.request).toUtf8().constData());
    chart_axis_set_name(chart->y_axis, "人数");
    lxw_chart_options options{};
    // Twice the library's default width and one and a half times its height.
    options.x_scale = 2.0;
    options.y_scale = 1.5;
    worksheet_insert_chart_opt(sheet, at, 0, chart, &options);
}

} // namespace

void writeWorkbook(const StatisticsTable& table, const QString& path)
{
    // In the same directory as the target, so the rename stays within one file system.
    const QString temporary = path + QStringLiteral(".part");
    // Clears what an interrupted run may have left; that there is usually nothing to remove is no
    // error, so the result is not looked at.
    QFile::remove(temporary);
    lxw_workbook* book = workbook_new(QFile::encodeName(temporary).constData());
    if (!book)
        throw StatisticsError(QStringLiteral("无法写入工作簿 %1").arg(path));
    lxw_worksheet* sheet = workbook_add_worksheet(book, SheetName);
    const Formats formats = makeFormats(book);
    const StatisticsText text(table);
    writeText(sheet, TitleRow, 0, reportTitle(table.request), formats.title);
    worksheet_set_column(sheet, 0, 0, 14, nullptr);
    // Column 0 holds the labels, so the last column of counts has the index columnCount(), not one
    // less.
    worksheet_set_column(sheet, 1, static_cast<lxw_col_t>(text.columnCount()), 12, nullptr);
    writeCounts(sheet, text, formats);
    const lxw_row_t shares = writeShares(sheet, table, text, formats);
    // Header rows two lines high: long employers wrap.
    worksheet_set_row(sheet, HeaderRow, 30, nullptr);
    worksheet_set_row(sheet, shares, 30, nullptr);
    insertChart(book, sheet, table, shares + static_cast<lxw_row_t>(text.rowCount()) + 2);
    // The library writes the file only here, so a full disk or an unwritable directory shows up as
    // this error. The call also frees the workbook, whether it succeeds or not.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temporary);
        throw StatisticsError(
            QStringLiteral("无法写入工作簿 %1：%2").arg(path, QString::fromUtf8(lxw_strerror(closed))));
    }
    // Must come before the rename: the permissions are worked out from what is at the path now,
    // and the file has them from the moment it appears there.
    QFile::setPermissions(temporary, report::permissionsForReplacing(path));
    // rename(2) replaces an older file at once: it is never missing meanwhile.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw StatisticsError(QStringLiteral("无法写入工作簿 %1").arg(path));
    }
}

} // namespace tervalo::statistics
