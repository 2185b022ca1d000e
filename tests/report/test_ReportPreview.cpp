// The preview's tools, driven without a real printer or dialog.
#include "PdfFacts.h"
#include "ScriptedMessages.h"
#include "photo/JpegCodec.h"
#include "report/FormTemplate.h"
#include "report/PageSetupDialog.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tervalo;
using report::PageItem;

namespace {

report::PreparedReport twoRecords()
{
    QImage face(120, 160, QImage::Format_RGB32);
    face.fill(QColor(200, 150, 120));
    const QByteArray photo = photo::encodeJpeg(face);
    auto record = [photo](const QString& name, const QString& serial) {
        return report::RecordValues([name, serial, photo](const QString& column) -> QVariant {
            if (column == QLatin1String("PIC"))
                return serial.endsWith(QLatin1String("01")) ? QVariant(photo) : QVariant();
            if (column == QLatin1String("Name"))
                return name;
            if (column == QLatin1String("SerialNo"))
                return serial;
            if (column == QLatin1String("TestDate"))
                return QDateTime(QDate(2024, 3, 5), QTime(0, 0));
            if (column == QLatin1String("TervaloResults"))
                return QStringLiteral("合格");
            return {};
        });
    };
    return report::layoutReport(report::FormTemplate::standard(),
                                {record(QStringLiteral("张三"), QStringLiteral("24030501")),
                                 record(QStringLiteral("李四"), QStringLiteral("24030502"))});
}

const PageItem* find(const report::PreparedPage& page, const char* element)
{
    for (const PageItem& item : page.items)
        if (item.element == QLatin1String(element))
            return &item;
    return nullptr;
}

QString unzipped(const QString& archive, const QString& member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    unzip.waitForFinished(20000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

class ReportPreviewTest : public ::testing::Test
{
  protected:
    tervalo::testing::ScriptedMessages messages;
    report::ReportPreview preview{twoRecords(), messages};
    QTemporaryDir dir;
};

TEST_F(ReportPreviewTest, OpensOnThePreparedPages)
{
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("预览 - Untitled"));
    EXPECT_EQ(preview.pageCount(), 2);
    EXPECT_EQ(preview.currentPage(), 0);
    preview.setZoom(2.0);
    EXPECT_DOUBLE_EQ(preview.zoom(), 2.0);
}

TEST_F(ReportPreviewTest, PrintDialogOffersOneUncollatedCopyAndPageRanges)
{
    QPrinter printer;
    printer.setCopyCount(3);
    printer.setCollateCopies(true);
    auto dialog = preview.makePrintDialog(printer);
    EXPECT_EQ(printer.copyCount(), 1);
    EXPECT_FALSE(printer.collateCopies());
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintCurrentPage));
    // Printing to a PDF file besides the installed printers.
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
    EXPECT_FALSE(printer.outputFileName().isEmpty());
    EXPECT_EQ(dialog->maxPage(), 2);
}

TEST_F(ReportPreviewTest, PrintsAllOrTheCurrentPageToAPdfPrinter)
{
    struct Case
    {
        QPrinter::PrintRange range;
        int pages;
    };
    for (const Case c : {Case{QPrinter::AllPages, 2}, Case{QPrinter::CurrentPage, 1}}) {
        const QString path = dir.filePath(QStringLiteral("out%1.pdf").arg(int(c.range)));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPrintRange(c.range);
        preview.printTo(printer);
        EXPECT_EQ(tervalo::testing::readPdf(path).pages, c.pages) << int(c.range);
    }
}

TEST_F(ReportPreviewTest, FindsTextPageByPageAndMarksIt)
{
    EXPECT_TRUE(preview.find(QStringLiteral("李四")));
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_FALSE(preview.highlight().isEmpty());
    // The search goes on from the last match, page by page, and wraps around.
    EXPECT_TRUE(preview.find(QStringLiteral("合格")));
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_TRUE(preview.find(QStringLiteral("合格")));
    EXPECT_EQ(preview.currentPage(), 0);
    EXPECT_TRUE(preview.find(QStringLiteral("合格"), false));
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_FALSE(preview.find(QStringLiteral("没有这段文字")));
    EXPECT_TRUE(preview.highlight().isEmpty());
}

TEST_F(ReportPreviewTest, ASavedPreparedReportOpensAgainUnchanged)
{
    const QString path = dir.filePath(QStringLiteral("报表.tvr"));
    EXPECT_TRUE(preview.saveTo(path));
    std::vector<QImage> before;
    for (int i = 0; i < preview.pageCount(); ++i)
        before.push_back(report::renderPageImage(*preview.page(i), 40));
    report::ReportPreview other(report::PreparedReport{}, messages);
    other.openPrepared(path);
    ASSERT_EQ(other.pageCount(), static_cast<int>(before.size()));
    for (int i = 0; i < other.pageCount(); ++i)
        EXPECT_EQ(report::renderPageImage(*other.page(i), 40), before[static_cast<size_t>(i)]) << i;

    QFile junk(dir.filePath(QStringLiteral("junk.tvr")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a report");
    junk.close();
    EXPECT_THROW(other.openPrepared(junk.fileName()), std::runtime_error);
    EXPECT_EQ(other.pageCount(), static_cast<int>(before.size())); // what was shown stays
}

TEST_F(ReportPreviewTest, PageSetupChangesThePaperAndMovesTheForm)
{
    const QRectF frame = find(*preview.page(0), "frame")->box;
    preview.applyPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                        QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    const auto& page = *preview.page(1);
    EXPECT_NEAR(page.paperSize.width(), 210.0, 0.1);
    EXPECT_NEAR(page.paperSize.height(), 297.0, 0.1);
    EXPECT_EQ(find(page, "frame")->box, frame.translated(15, 5));
    const QString path = dir.filePath(QStringLiteral("a4.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    EXPECT_TRUE(preview.printTo(printer));
    const tervalo::testing::PdfFacts facts = tervalo::testing::readPdf(path);
    ASSERT_EQ(facts.pages, 2);
    EXPECT_NEAR(facts.mediaBoxes.value(1).width() * 25.4 / 72, 210.0, 0.5);
}

TEST_F(ReportPreviewTest, ExcelWorkbookHoldsTheFormsTextMergesAndPhoto)
{
    const QString path = dir.filePath(QStringLiteral("form.xlsx"));
    bool opened = false;
    preview.openWithSystem = [&](const QUrl&) {
        opened = true;
        return false; // nothing on this machine opens workbooks
    };
    preview.exportExcel(path, {});
    EXPECT_TRUE(opened);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Information);

    // Written row by row, the texts stand in the sheet itself.
    const QString strings = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    for (const char* text : {"企业事单位招工体格检查表", "姓名", "眼科", "张三", "李四", "合格", "24030502"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QLatin1String("<mergeCell ")));
    EXPECT_TRUE(
        unzipped(path, QStringLiteral("xl/styles.xml")).contains(QLatin1String("<left style=\"thin\"")));
    EXPECT_FALSE(unzipped(path, QStringLiteral("xl/media/image1.png")).isEmpty());

    const QString perPage = dir.filePath(QStringLiteral("pages.xlsx"));
    preview.exportExcel(perPage, {false, true});
    EXPECT_FALSE(unzipped(perPage, QStringLiteral("xl/worksheets/sheet2.xml")).isEmpty());
    EXPECT_TRUE(unzipped(perPage, QStringLiteral("xl/media/image1.png")).isEmpty()); // the photo left out
}

TEST_F(ReportPreviewTest, ZoomChoicesFitThePageAndTheBoxFollowsTheWheel)
{
    preview.resize(900, 760);
    preview.show();
    auto* box = preview.findChild<QComboBox*>(QStringLiteral("zoomBox"));
    ASSERT_NE(box, nullptr);
    auto* view = preview.findChild<QWidget*>(QStringLiteral("pageView"));
    auto* scroll = preview.findChild<QScrollArea*>();
    const auto choose = [&](const QString& text) {
        box->setCurrentIndex(box->findText(text));
        Q_EMIT box->textActivated(text);
    };
    choose(QStringLiteral("整页"));
    EXPECT_EQ(preview.zoomText(), QStringLiteral("整页"));
    // The whole page is in sight, and not a thumbnail.
    EXPECT_LE(view->height(), scroll->viewport()->height());
    EXPECT_GT(view->height(), scroll->viewport()->height() * 8 / 10);
    choose(QStringLiteral("页宽"));
    EXPECT_EQ(preview.zoomText(), QStringLiteral("页宽"));
    EXPECT_LE(view->width(), scroll->viewport()->width());
    EXPECT_GT(view->width(), scroll->viewport()->width() * 8 / 10);
    choose(QStringLiteral("100%"));
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);

    QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_NEAR(preview.zoom(), 1.1, 1e-9);
    EXPECT_EQ(preview.zoomText(), QStringLiteral("110%"));
}

TEST_F(ReportPreviewTest, PageSetupOpensOnTheFormsPaperAndOkWithoutChangeKeepsThePages)
{
    const QImage before = report::renderPageImage(*preview.page(0), 30);
    const QRectF frame = find(*preview.page(0), "frame")->box;
    EXPECT_NEAR(preview.pageLayout().fullRect(QPageLayout::Millimeter).width(), 196.8, 0.01);
    EXPECT_NEAR(preview.pageLayout().fullRect(QPageLayout::Millimeter).height(), 273.0, 0.01);
    EXPECT_NEAR(preview.pageLayout().margins(QPageLayout::Millimeter).top(), 15.0, 0.01);
    // OK with nothing touched, then a real change of the top margin.
    for (const double top : {-1.0, 25.0}) {
        SCOPED_TRACE(top);
        QSizeF opened;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<report::PageSetupDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            opened = dialog->pageLayout().fullRect(QPageLayout::Millimeter).size();
            if (top >= 0)
                dialog->findChild<QDoubleSpinBox*>(QStringLiteral("topMargin"))->setValue(top);
            dialog->accept();
        });
        preview.onPageSetup();
        EXPECT_NEAR(opened.width(), 196.8, 0.01);
        EXPECT_NEAR(opened.height(), 273.0, 0.01);
        if (top < 0) {
            EXPECT_EQ(report::renderPageImage(*preview.page(0), 30), before);
        } else {
            EXPECT_EQ(find(*preview.page(0), "frame")->box, frame.translated(0, 10));
        }
    }
    EXPECT_NEAR(preview.page(1)->paperSize.width(), 196.8, 0.01);
}

TEST_F(ReportPreviewTest, SavingAsAWorkbookAsksTheExportOptionsFirst)
{
    const QString path = dir.filePath(QStringLiteral("saved.xlsx"));
    messages.fileToSave = path;
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        asked = dialog->windowTitle() == QStringLiteral("导出到 Excel");
        dialog->reject();
    });
    preview.onSave();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(QFile::exists(path)); // cancelled at the options: nothing written
}

} // namespace
