#include "PreparedReportFile.h"

#include "ReportError.h"
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace tervalo::report {

namespace {

constexpr quint32 Magic = 0x54564c52; // "TVLR"
constexpr quint16 Version = 1;

QDataStream& operator<<(QDataStream& out, const PageItem& item)
{
    out << static_cast<qint32>(item.kind) << item.element << item.box << item.line << item.text;
    out << static_cast<quint32>(item.lines.size());
    for (const TextLine& l : item.lines)
        out << l.text << l.origin;
    out << item.fontFamily << item.pointSize << item.bold << static_cast<qint32>(item.alignment) << item.wrap
        << item.picture;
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
    in >> item.fontFamily >> item.pointSize >> item.bold >> alignment >> item.wrap >> item.picture;
    item.alignment = static_cast<Qt::Alignment>(alignment);
    return in;
}

} // namespace

void savePreparedReport(const PreparedReport& report, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << Magic << Version << static_cast<quint32>(report.pages.size());
    for (const PreparedPage& page : report.pages) {
        out << page.paperSize << static_cast<quint32>(page.items.size());
        for (const PageItem& item : page.items)
            out << item;
    }
    if (out.status() != QDataStream::Ok || !file.commit())
        throw ReportError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
}

PreparedReport loadPreparedReport(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("无法打开文件 %1：%2").arg(path, file.errorString()));
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, pages = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (magic != Magic || version != Version)
        throw ReportError(QStringLiteral("%1 不是本程序保存的报表文件").arg(path));
    in >> pages;
    if (pages > 100000)
        throw ReportError(QStringLiteral("报表文件已损坏"));
    PreparedReport report;
    report.pages.resize(pages);
    for (PreparedPage& page : report.pages) {
        quint32 items = 0;
        in >> page.paperSize >> items;
        if (items > 100000)
            throw ReportError(QStringLiteral("报表文件已损坏"));
        page.items.resize(items);
        for (PageItem& item : page.items)
            in >> item;
    }
    if (in.status() != QDataStream::Ok)
        throw ReportError(QStringLiteral("报表文件 %1 已损坏").arg(path));
    return report;
}

} // namespace tervalo::report
