#include "PdfExport.h"

#include "PrivateFiles.h"
#include "ReportError.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace tervalo::report {

namespace {

constexpr int PdfDpi = 1200;

QPageLayout layoutFor(const QSizeF& paper)
{
    return QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

bool writePdf(PageSource& pages, const QString& path, const Progress& progress)
{
    const int count = pages.pageCount();
    if (count == 0)
        throw ReportError(QStringLiteral("没有可写入 %1 的页").arg(path));
    QSaveFile file(path);
    const QFileDevice::Permissions permissions = permissionsForReplacing(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions))
        throw ReportError(QStringLiteral("无法写入 PDF 文件 %1：%2").arg(path, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setResolution(PdfDpi);
        writer.setCreator(QStringLiteral("Tervalo"));
        writer.setTitle(QStringLiteral("企业事单位招工体格检查表"));
        PagePointer page = pages.page(0);
        QSizeF paper = page->paperSize;
        writer.setPageLayout(layoutFor(paper));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ReportError(QStringLiteral("无法写入 PDF 文件 %1").arg(path));
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                page = pages.page(i);
                if (page->paperSize != paper) {
                    paper = page->paperSize;
                    writer.setPageLayout(layoutFor(paper));
                }
                writer.newPage();
            }
            paintPage(*page, painter, QRectF(QPointF(0, 0), page->paperSize / 25.4 * writer.resolution()));
            if (progress && !progress(i + 1, count)) {
                painter.end();
                file.cancelWriting();
                return false;
            }
        }
        if (!painter.end())
            throw ReportError(QStringLiteral("无法写入 PDF 文件 %1").arg(path));
    }
    if (!file.commit())
        throw ReportError(QStringLiteral("无法写入 PDF 文件 %1：%2").arg(path, file.errorString()));
    return true;
}

void writePdf(const PreparedReport& report, const QString& path)
{
    HeldPages pages(report);
    writePdf(pages, path);
}

} // namespace tervalo::report
