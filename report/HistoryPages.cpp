// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryPages.h"

#include "PrintFonts.h"

namespace tervalo::report {

namespace {

// Turns a record's change log into numbered pages of text lines. Construction wraps each entry
// once and notes the row and line at which every page begins; layOut() then wraps the entries
// again, from that point on, and places a single page. Both passes share linesOf() and
// linesPerPage(), and they must agree, or lines would be lost or repeated between pages. Entries
// are fetched through the reader as they are needed, so the pages are not held in memory together.
QString orEmpty(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("—") : text;
}

} // namespace

// The values are passed to one arg() call, which substitutes them all at once; a "%1" inside a
// user or workstation name is therefore printed as it stands.
QString historyHeading(const store::history::Entry& entry)
{
    QString text = QStringLiteral("%1  %2  序列号 %3  工作站 %4  用户 %5")
                       .arg(entry.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            store::history::kindCaption(entry.kind), orEmpty(entry.serialNo),
                            orEmpty(entry.workstation), orEmpty(entry.osUser));
    if (!entry.dbRole.isEmpty())
        text += QStringLiteral("  数据库用户 %1").arg(entry.dbRole);
    return text;
}

// An empty detail stays empty, without a prefix, so that linesOf() can leave the line out.
QString historyDetail(const store::history::Entry& entry)
{
    if (entry.detail.isEmpty())
        return {};
    switch (entry.kind) {
    case store::history::Kind::Printed:
        return QStringLiteral("打印到：") + entry.detail;
    case store::history::Kind::Exported:
        return QStringLiteral("导出到：") + entry.detail;
    case store::history::Kind::Imported:
        return QStringLiteral("导入自：") + entry.detail;
    case store::history::Kind::Copied:
        return QStringLiteral("复制自：") + entry.detail;
    case store::history::Kind::New:
    case store::history::Kind::Changed:
    case store::history::Kind::Deleted:
        break;
    }
    return entry.detail;
}

// The caption function is optional: when it is empty, the column's own name is shown.
QString historyChangeLine(const store::history::ShownChange& change, const ColumnCaption& caption)
{
    return QStringLiteral("%1：%2 → %3")
        .arg(caption ? caption(change.column) : change.column, change.before, change.after);
}

HistoryPages::HistoryPages(store::Connection& connection, const QVariant& rowKey, QString title,
                           ColumnCaption caption)
    : m_reader(connection, rowKey), m_title(std::move(title)), m_caption(std::move(caption))
{
    // The style must be complete before the loop below, because linesOf() measures text with it.
    m_style.kind = PageItem::Kind::Text;
    m_style.fontFamily = songFace();
    m_style.latinFamily = halfWidthLatinFace();
    m_style.pointSize = 10;
    m_style.alignment = Qt::AlignLeft | Qt::AlignTop;
    const int perPage = linesPerPage();
    int used = perPage; // a page starts with the first row
    for (int row = 0; row < m_reader.count(); ++row) {
        const int lines = static_cast<int>(linesOf(m_reader.entry(row)).size());
        for (int line = 0; line < lines; ++line) {
            // Testing before a line is placed means that a page filled exactly by the last line
            // opens no empty page after it. With 40 lines a page and rows of 25 and 20 lines, the
            // pages start at (0, 0) and (1, 15).
            if (used == perPage) {
                m_pageStarts.emplace_back(row, line);
                used = 0;
            }
            ++used;
        }
    }
    if (m_pageStarts.empty())
        m_pageStarts.emplace_back(0, 0); // one page that says the log is empty
}

int HistoryPages::linesPerPage() const
{
    // Below the title and its rule, above the page number.
    return static_cast<int>((PaperHeight - 2 * Margin - 3 * LineHeight) / LineHeight);
}

// A leading tab marks a line that layOut() indents; the heading has none. Body text is therefore
// wrapped to the width less the 8 mm indent.
std::vector<QString> HistoryPages::linesOf(const store::history::Entry& entry) const
{
    const double width = PaperWidth - 2 * Margin;
    const double indent = 8.0;
    std::vector<QString> lines{historyHeading(entry)};
    std::vector<QString> body;
    if (const QString detail = historyDetail(entry); !detail.isEmpty())
        body.push_back(detail);
    for (const auto& change : entry.changes)
        body.push_back(historyChangeLine(change, m_caption));
    for (const QString& text : body) {
        // Greedy wrapping, one character at a time: values are short.
        QString line;
        for (const QChar c : text) {
            // The line is closed before the character that would overflow it, and that character
            // opens the next line. A line break is dropped instead: "ab\ncd" gives "ab" and "cd".
            if (c == QLatin1Char('\n') || textAdvanceMm(m_style, line + c) > width - indent) {
                lines.push_back(QStringLiteral("\t") + line);
                line.clear();
                if (c == QLatin1Char('\n'))
                    continue;
            }
            line += c;
        }
        lines.push_back(QStringLiteral("\t") + line);
    }
    lines.emplace_back(); // a gap before the next row
    return lines;
}

// The index counts from 0; at() below throws std::out_of_range for a page that does not exist.
PreparedPage HistoryPages::layOut(int index)
{
    PreparedPage page;
    page.paperSize = QSizeF(PaperWidth, PaperHeight);
    const double width = PaperWidth - 2 * Margin;
    // Points to millimetres, then the share above the baseline: 10 pt is 3.53 mm, times 0.88 about
    // 3.10 mm. The title's factor of 1.2 is its 12 pt over these 10 pt.
    const double ascent = m_style.pointSize * 25.4 / 72.0 * 0.88;

    PageItem title = m_style;
    title.element = QStringLiteral("title");
    title.bold = true;
    title.pointSize = 12;
    title.text = m_title;
    title.box = QRectF(Margin, Margin, width, LineHeight * 1.5);
    title.lines.push_back({m_title, QPointF(Margin, Margin + ascent * 1.2)});
    page.items.push_back(title);

    PageItem rule;
    rule.kind = PageItem::Kind::Line;
    rule.element = QStringLiteral("rule");
    rule.line = QLineF(Margin, Margin + LineHeight * 1.8, PaperWidth - Margin, Margin + LineHeight * 1.8);
    page.items.push_back(rule);

    PageItem body = m_style;
    body.element = QStringLiteral("entries");
    const double top = Margin + 3 * LineHeight;
    body.box = QRectF(Margin, top - LineHeight, width, linesPerPage() * LineHeight + LineHeight);
    auto [row, line] = m_pageStarts.at(static_cast<size_t>(index));
    int placed = 0;
    if (m_reader.count() == 0)
        body.lines.push_back({QStringLiteral("这条记录还没有修改记录。"), QPointF(Margin, top)});
    while (row < m_reader.count() && placed < linesPerPage()) {
        const std::vector<QString> lines = linesOf(m_reader.entry(row));
        // The line index is not reset on entry, so a row split by the page break continues where
        // the previous page stopped.
        for (; line < static_cast<int>(lines.size()) && placed < linesPerPage(); ++line, ++placed) {
            QString text = lines[static_cast<size_t>(line)];
            const bool indented = text.startsWith(QLatin1Char('\t'));
            if (indented)
                text.remove(0, 1);
            body.lines.push_back({text, QPointF(Margin + (indented ? 8.0 : 0.0), top + placed * LineHeight)});
        }
        // Only a finished row moves on to the next; otherwise the page is full and the outer loop
        // ends.
        if (line >= static_cast<int>(lines.size())) {
            ++row;
            line = 0;
        }
    }
    for (const TextLine& l : body.lines)
        body.text += (body.text.isEmpty() ? QString() : QStringLiteral("\n")) + l.text;
    page.items.push_back(body);

    PageItem number = m_style;
    number.element = QStringLiteral("pageNumber");
    number.pointSize = 9;
    const QString numberText = QStringLiteral("第 %1 页 / 共 %2 页").arg(index + 1).arg(pageCount());
    number.text = numberText;
    number.box = QRectF(Margin, PaperHeight - Margin, width, LineHeight);
    // Right-aligned by subtracting the measured width, which is why the 9 pt size has to be set
    // beforehand.
    number.lines.push_back({numberText, QPointF(PaperWidth - Margin - textAdvanceMm(number, numberText),
                                                PaperHeight - Margin + ascent)});
    page.items.push_back(number);
    return page;
}

} // namespace tervalo::report
