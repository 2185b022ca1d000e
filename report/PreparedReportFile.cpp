#include "PreparedReportFile.h"

#include "PrivateFiles.h"
#include "ReportError.h"
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace tervalo::report {

namespace {

constexpr quint32 Magic = 0x54564c52; // "TVLR"
constexpr quint16 Version = 3;

QDataStream& operator<<(QDataStream& out, const PageItem& item)
{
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
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << page.paperSize << static_cast<quint32>(page.items.size());
    for (const PageItem& item : page.items)
        out << item;
    return bytes;
}

PreparedPage pageFrom(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    PreparedPage page;
    quint32 items = 0;
    in >> page.paperSize >> items;
    if (items > 100000)
        throw ReportError(QStringLiteral("报表文件已损坏"));
    page.items.resize(items);
    for (PageItem& item : page.items)
        in >> item;
    if (in.status() != QDataStream::Ok)
        throw ReportError(QStringLiteral("报表文件已损坏"));
    return page;
}

// A saved report read a page at a time: opening it only notes where each page starts.
class SavedPages : public PageSource
{
  public:
    explicit SavedPages(const QString& path) : m_file(path)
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
        m_starts.reserve(pages);
        // Each page is one block: its length, then its bytes.
        for (quint32 i = 0; i < pages; ++i) {
            quint32 length = 0;
            m_starts.push_back(m_file.pos());
            in >> length;
            if (in.status() != QDataStream::Ok || !m_file.seek(m_file.pos() + length))
                throw ReportError(QStringLiteral("报表文件 %1 已损坏").arg(path));
        }
        if (m_file.pos() > m_file.size())
            throw ReportError(QStringLiteral("报表文件 %1 已损坏").arg(path));
    }
    int pageCount() const override { return static_cast<int>(m_starts.size()); }

  protected:
    PreparedPage layOut(int index) override
    {
        if (!m_file.seek(m_starts.at(static_cast<size_t>(index))))
            throw ReportError(QStringLiteral("报表文件已损坏"));
        QDataStream in(&m_file);
        in.setVersion(QDataStream::Qt_6_4);
        QByteArray bytes;
        in >> bytes;
        if (in.status() != QDataStream::Ok)
            throw ReportError(QStringLiteral("报表文件已损坏"));
        return pageFrom(bytes);
    }

  private:
    QFile m_file;
    std::vector<qint64> m_starts;
};

} // namespace

bool savePreparedReport(PageSource& pages, const QString& path, const Progress& progress)
{
    QSaveFile file(path);
    const QFileDevice::Permissions permissions = permissionsForReplacing(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions))
        throw ReportError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    const int count = pages.pageCount();
    out << Magic << Version << static_cast<quint32>(count);
    for (int i = 0; i < count; ++i) {
        out << pageBytes(*pages.page(i));
        if (progress && !progress(i + 1, count)) {
            file.cancelWriting();
            return false;
        }
    }
    if (out.status() != QDataStream::Ok || !file.commit())
        throw ReportError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    return true;
}

std::unique_ptr<PageSource> openPreparedReport(const QString& path)
{
    return std::make_unique<SavedPages>(path);
}

} // namespace tervalo::report
