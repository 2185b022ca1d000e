// SPDX-License-Identifier: GPL-3.0-or-later

#include "PreparedReportFile.h"

#include "PrivateFiles.h"
#include "ReportError.h"
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <cmath>

namespace tervalo::report {

namespace {

// Stores prepared pages in a file and reads them back one page at a time. The file is a header of
// magic, version and page count, followed by one block per page: a length, then the page's bytes.
// Saving turns each page into a byte array before writing it, which is what puts the length in
// front. Opening uses those lengths to hop from block to block and note the offsets, and a page's
// items are decoded only when that page is laid out. Writer and readers must set the same
// QDataStream version and list the same fields in the same order.
constexpr quint32 Magic = 0x54564c52; // "TVLR"
// Compared for equality on opening, so a change to the fields on file needs a new number; files
// with any other number are then refused.
constexpr quint16 Version = 3;

QDataStream& operator<<(QDataStream& out, const PageItem& item)
{
    // Enums go out as qint32, so their width on file does not depend on the enum's own type.
    out << static_cast<qint32>(item.kind) << item.element << item.box << item.line << item.text;
    out << static_cast<quint32>(item.lines.size());
    for (const TextLine& l : item.lines)
        out << l.text << l.origin;
    out << item.fontFamily << item.latinFamily << item.pointSize << item.bold
        << static_cast<qint32>(item.alignment) << item.wrap << item.picture;
    return out;
}

QDataStream& operator>>(QDataStream& in, PageItem& item)
{
    qint32 kind = 0, alignment = 0;
    quint32 lines = 0;
    in >> kind >> item.element >> item.box >> item.line >> item.text >> lines;
    // Both checks come before their values are used: the kind before the cast, the line count
    // before resize() allocates for it. BrokenPicture has to stay the last kind, since a higher
    // value counts as damage.
    if (kind < 0 || kind > static_cast<qint32>(PageItem::Kind::BrokenPicture) || lines > 100000)
        throw ReportError(QStringLiteral("报表文件已损坏"));
    item.kind = static_cast<PageItem::Kind>(kind);
    item.lines.resize(lines);
    for (TextLine& l : item.lines)
        in >> l.text >> l.origin;
    in >> item.fontFamily >> item.latinFamily >> item.pointSize >> item.bold >> alignment >> item.wrap >>
        item.picture;
    item.alignment = static_cast<Qt::Alignment>(alignment);
    return in;
}

QByteArray pageBytes(const PreparedPage& page)
{
    // Built in memory first: written as a QByteArray, the page gets its length in front without a
    // seek back.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << page.paperSize << static_cast<quint32>(page.items.size());
    for (const PageItem& item : page.items)
        out << item;
    return bytes;
}

// The smallest page on file: its block's length, the paper size and the item count.
constexpr qint64 MinimumPageBytes = 4 + 2 * 8 + 4;
// No paper a form is printed on is smaller or larger than these.
constexpr double MinimumPaperMm = 10;
constexpr double MaximumPaperMm = 2000;

ReportError incomplete(const QString& path, const QString& what)
{
    return ReportError(QStringLiteral("文件 %1 不是完整的体检表文件：%2").arg(path, what));
}

// A damaged size would print on a default sheet or draw nothing at all.
void checkPaperSize(const QSizeF& paper, int page, const QString& path)
{
    // Both limits are themselves allowed, and NaN or infinity is refused.
    const auto usable = [](double mm) {
        return std::isfinite(mm) && mm >= MinimumPaperMm && mm <= MaximumPaperMm;
    };
    if (!usable(paper.width()) || !usable(paper.height()))
        throw incomplete(path, QStringLiteral("第 %1 页的纸张大小 %2 × %3 毫米不在 %4 到 %5 毫米之间")
                                   .arg(page + 1)
                                   .arg(paper.width())
                                   .arg(paper.height())
                                   .arg(MinimumPaperMm)
                                   .arg(MaximumPaperMm));
}

PreparedPage pageFrom(const QByteArray& bytes, int index, const QString& path)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    PreparedPage page;
    quint32 items = 0;
    in >> page.paperSize >> items;
    // Refused before resize(), so that a damaged count does not become a huge allocation.
    if (items > 100000)
        throw ReportError(QStringLiteral("报表文件已损坏"));
    checkPaperSize(page.paperSize, index, path);
    page.items.resize(items);
    for (PageItem& item : page.items)
        in >> item;
    // One check after all items is enough: a stream that has run out keeps its error status and
    // hands out empty values from then on.
    if (in.status() != QDataStream::Ok)
        throw ReportError(QStringLiteral("报表文件已损坏"));
    return page;
}

// A saved report read a page at a time: opening it only notes where each page
// starts and checks the header and each page's paper size.
class SavedPages : public PageSource
{
  public:
    explicit SavedPages(const QString& path) : m_file(path), m_path(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw ReportError(QStringLiteral("无法打开文件 %1：%2").arg(path, m_file.errorString()));
        QDataStream in(&m_file);
        in.setVersion(QDataStream::Qt_6_4);
        quint32 magic = 0, pages = 0;
        quint16 version = 0;
        in >> magic >> version >> pages;
        if (in.status() != QDataStream::Ok || magic != Magic || version != Version)
            throw ReportError(QStringLiteral("%1 不是本程序保存的报表文件").arg(path));
        // Checked before anything is reserved for the pages: a damaged count is no allocation.
        const qint64 room = (m_file.size() - m_file.pos()) / MinimumPageBytes;
        // The header takes 4 + 2 + 4 = 10 bytes and a page at least 24, so a file of 58 bytes has
        // room for (58 - 10) / 24 = 2 pages.
        if (pages > static_cast<quint64>(room))
            throw incomplete(
                path, QStringLiteral("文件头写有 %1 页，文件的大小只容得下 %2 页").arg(pages).arg(room));
        m_starts.reserve(pages);
        // Each page is one block: its length, then its bytes, which begin with the paper size.
        for (quint32 i = 0; i < pages; ++i) {
            quint32 length = 0;
            QSizeF paper;
            const qint64 start = m_file.pos();
            m_starts.push_back(start);
            in >> length >> paper;
            // The length does not count its own 4 bytes, hence at least 24 - 4 = 20 and a next
            // block at start + 4 + length. QFile can seek past the end without failing, so the
            // position is compared with the size as well.
            if (in.status() != QDataStream::Ok || length < MinimumPageBytes - 4 ||
                !m_file.seek(start + 4 + length) || m_file.pos() > m_file.size())
                throw incomplete(path, QStringLiteral("第 %1 页不完整").arg(i + 1));
            checkPaperSize(paper, static_cast<int>(i), path);
        }
    }
    int pageCount() const override { return static_cast<int>(m_starts.size()); }

  protected:
    PreparedPage layOut(int index) override
    {
        if (!m_file.seek(m_starts.at(static_cast<size_t>(index))))
            throw ReportError(QStringLiteral("报表文件已损坏"));
        // A new stream for each page, so an error met on one page does not stick to the next.
        QDataStream in(&m_file);
        in.setVersion(QDataStream::Qt_6_4);
        QByteArray bytes;
        in >> bytes;
        if (in.status() != QDataStream::Ok)
            throw ReportError(QStringLiteral("报表文件已损坏"));
        return pageFrom(bytes, index, m_path);
    }

  private:
    QFile m_file;
    QString m_path;
    std::vector<qint64> m_starts;
};

} // namespace

bool savePreparedReport(PageSource& pages, const QString& path, const Progress& progress)
{
    QSaveFile file(path);
    const QFileDevice::Permissions permissions = permissionsForReplacing(path);
    // The permissions are set before the first byte is written, so page data is not on disk under
    // wider ones. QSaveFile leaves an existing target alone until commit().
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions))
        throw ReportError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    const int count = pages.pageCount();
    out << Magic << Version << static_cast<quint32>(count);
    for (int i = 0; i < count; ++i) {
        // A page without items gives a block of 24 bytes: the length 20, then 16 for the paper and
        // 4 for the count.
        out << pageBytes(*pages.page(i));
        // Asked after every page, the last included, so a cancel there still drops the whole file.
        if (progress && !progress(i + 1, count)) {
            file.cancelWriting();
            return false;
        }
    }
    // Write errors surface here, not in the loop; until commit() succeeds the target keeps its old
    // content.
    if (out.status() != QDataStream::Ok || !file.commit())
        throw ReportError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    return true;
}

std::unique_ptr<PageSource> openPreparedReport(const QString& path)
{
    return std::make_unique<SavedPages>(path);
}

} // namespace tervalo::report
