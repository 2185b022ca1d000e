// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's tools, driven without a real printer or dialog.
#include "PdfFacts.h"
#include "ScriptedMessages.h"
#include "photo/JpegCodec.h"
#include "report/FormTemplate.h"
#include "report/PageSetupDialog.h"
#include "report/ReportError.h"
#include "report/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <set>

using namespace tervalo;
using report::PageItem;

namespace {

// This program runs as on a computer without a printing service: no printers.
[[maybe_unused]] const bool withoutPrinters = qputenv("CUPS_SERVER", "/nonexistent/cups.sock");

// Two records for the standard form, which become two pages. They differ in name, serial number
// and photo, while the result is the same on both, so a search can be made to match one page or
// both.
report::PreparedReport twoRecords()
{
    QImage face(120, 160, QImage::Format_RGB32);
    face.fill(QColor(200, 150, 120));
    const QByteArray photo = photo::encodeJpeg(face);
    // The lambdas capture by value because the column function is handed on inside ColumnValues;
    // references to the parameters would dangle once record() has returned.
    auto record = [photo](const QString& name, const QString& serial) {
        return report::ColumnValues([name, serial, photo](const QString& column) -> QVariant {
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
            // The form asks for many more columns than these; an invalid QVariant stands for a
            // column without a value.
            return {};
        });
    };
    return report::layoutReport(report::FormTemplate::standard(),
                                {record(QStringLiteral("张三"), QStringLiteral("24030501")),
                                 record(QStringLiteral("李四"), QStringLiteral("24030502"))});
}

// The pointer leads into page.items and lives no longer than the page, so callers copy the box out
// of it at once. It is null when the page has no such element.
const PageItem* find(const report::PreparedPage& page, const char* element)
{
    for (const PageItem& item : page.items)
        if (item.element == QLatin1String(element))
            return &item;
    return nullptr;
}

// Needs the unzip command on the path. With -p the member's bytes go to standard output, and a
// member that is not in the archive gives an empty string, which the export test uses to show that
// a picture was left out.
QString unzipped(const QString& archive, const QString& member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    unzip.waitForFinished(20000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// Pages of one line near the bottom ("第 N 页的结论"); notes which were laid out.
class CountedPages : public report::PageSource
{
  public:
    explicit CountedPages(int count) : m_count(count) {}
    int pageCount() const override { return m_count; }

    // A set, so it tells which pages were laid out but not how often or in what order.
    std::set<int> laidOut;
    // Runs in the middle of layOut(), after the index is noted, so a test can look at the windows
    // while the preview is still busy.
    std::function<void()> whileLayingOut;
    int broken = -1; // this page cannot be made

  protected:
    report::PreparedPage layOut(int index) override
    {
        // Thrown before the index is noted, so a page that cannot be made does not count as laid
        // out. The message counts from 1: index 9 is page 10.
        if (index == broken)
            throw report::ReportError(QStringLiteral("第 %1 页的记录读不出来").arg(index + 1));
        laidOut.insert(index);
        if (whileLayingOut)
            whileLayingOut();
        PageItem item;
        item.element = QStringLiteral("text1");
        // At 240 of 273 mm the text is out of sight at a large zoom until the view scrolls, which
        // the find test relies on.
        item.box = QRectF(20, 240, 150, 8);
        item.text = QStringLiteral("第 %1 页的结论").arg(index + 1);
        item.lines = {report::TextLine{item.text, QPointF(20, 246)}};
        item.fontFamily = QStringLiteral("Noto Sans CJK SC");
        item.pointSize = 12;
        item.alignment = Qt::AlignLeft | Qt::AlignTop;
        return {QSizeF(196.8, 273.0), {item}};
    }

  private:
    int m_count;
};

class ReportPreviewTest : public ::testing::Test
{
  protected:
    ReportPreviewTest()
    {
        // The printer used last is kept apart from the operator's own settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    // A shown, active preview of `count` counted pages.
    std::unique_ptr<report::ReportPreview> shownPreview(int count, CountedPages*& pages)
    {
        auto source = std::make_unique<CountedPages>(count);
        // Taken before the move, since source is empty afterwards. The preview owns the pages from
        // then on, so the pointer handed back is good only while the preview lives.
        pages = source.get();
        auto shown = std::make_unique<report::ReportPreview>(std::move(source), messages);
        shown->resize(900, 760);
        shown->show();
        shown->activateWindow();
        // Key presses and focus changes in the tests need an active window, so wait for it before
        // handing the preview out.
        EXPECT_TRUE(QTest::qWaitForWindowActive(shown.get()));
        return shown;
    }

    QTemporaryDir settingsDir;
    // Declared before preview, which is given it at construction: members are destroyed in reverse
    // order, so the messages outlive the preview.
    tervalo::testing::ScriptedMessages messages;
    report::ReportPreview preview{twoRecords(), messages};
    QTemporaryDir dir;
};

// What is typed into a box, what it gives, and what the box shows then.
template <typename Value> struct Typed
{
    const char* typed;
    Value value;
    const char* shows;
};

// Replaces what a line edit holds by `text`, typed, then Enter.
void typeAndEnter(QLineEdit* edit, const QString& text)
{
    // Works through real mouse and key events, so the box's own handling of editing and Enter runs
    // as it does for an operator.
    QTest::mouseClick(edit, Qt::LeftButton);
    // Select and delete first, so that an empty text leaves the box empty when Enter comes; the
    // page box test has such a case.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    bool latin = true;
    for (const QChar c : text)
        latin = latin && c.unicode() < 0x80;
    // keyClicks() sends plain key presses, which suit ASCII only. One character beyond it sends
    // the whole text the other way, so \"第 8 页\" is committed in one piece, digit and spaces
    // included. An empty text counts as latin and types nothing.
    if (latin) {
        QTest::keyClicks(edit, text);
    } else {
        // Chinese comes from the input method, committed whole.
        QInputMethodEvent composed;
        composed.setCommitString(text);
        QApplication::sendEvent(edit, &composed);
    }
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST_F(ReportPreviewTest, OpensOnThePreparedPages)
{
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("预览 - Untitled"));
    EXPECT_EQ(preview.pageCount(), 2);
    // Pages count from 0 here, while the page box and the messages count from 1.
    EXPECT_EQ(preview.currentPage(), 0);
    preview.setZoom(2.0);
    EXPECT_DOUBLE_EQ(preview.zoom(), 2.0);
}

TEST_F(ReportPreviewTest, PrintDialogOffersOneUncollatedCopyAndPageRanges)
{
    QPrinter printer;
    // Starts from settings opposite to the expected ones, so the test shows that makePrintDialog()
    // sets them and does not merely leave the defaults alone.
    printer.setCopyCount(3);
    printer.setCollateCopies(true);
    auto dialog = preview.makePrintDialog(printer);
    EXPECT_EQ(printer.copyCount(), 1);
    EXPECT_FALSE(printer.collateCopies());
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintCurrentPage));
    // Printing to a PDF file is offered besides the installed printers, but no file is named.
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
    EXPECT_TRUE(printer.outputFileName().isEmpty());
    // The highest page of a range comes from the prepared report, which has two pages.
    EXPECT_EQ(dialog->maxPage(), 2);
}

TEST_F(ReportPreviewTest, WithoutPrintersTheOperatorNamesThePrintedFile)
{
    // Everything below depends on the dialog having no printer to offer, so stop here if the
    // environment setting made at start-up did not work.
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(dir.filePath(QStringLiteral("earlier.pdf"))); // left by an earlier print
    auto dialog = preview.makePrintDialog(printer);
    EXPECT_TRUE(printer.outputFileName().isEmpty());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(fileName, nullptr);
    // The Ok button's state is what guards an empty file name, so it is checked before and after
    // typing.
    QPushButton* print = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // No made-up name: Enter prints nothing and the dialog stays.
    EXPECT_TRUE(fileName->text().isEmpty());
    EXPECT_FALSE(print->isEnabled());
    QTest::keyClick(fileName, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    const QString path = dir.filePath(QStringLiteral("named.pdf"));
    QTest::keyClicks(fileName, path);
    EXPECT_TRUE(print->isEnabled());
    QTest::keyClick(fileName, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The printer gets its file name from the accepted dialog, so printTo() can use the same
    // printer object without being told the path.
    EXPECT_EQ(printer.outputFileName(), path);
    EXPECT_TRUE(preview.printTo(printer));
    EXPECT_EQ(tervalo::testing::readPdf(path).pages, 2);
    EXPECT_TRUE(report::ReportPreview::lastUsedPrinter().isEmpty()); // a file is no printer
}

TEST_F(ReportPreviewTest, KeysAndButtonsGoToPagesLayingOutOnlyThose)
{
    CountedPages* pages = nullptr;
    auto shown = shownPreview(100000, pages);
    auto* view = shown->findChild<QWidget*>(QStringLiteral("pageView"));
    auto* box = shown->findChild<QLineEdit*>(QStringLiteral("pageBox"));
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("pageCountLabel"))->text(),
              QStringLiteral("页 / 共 100000 页"));
    EXPECT_EQ(box->text(), QStringLiteral("1"));
    // A key pressed in the page view and the page, counted from 0, that must be shown after it.
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    };
    // The cases build on each other, each starting on the page the one before left. End goes to
    // 99999 and Page Up to 99998; after Home, Page Up stays on 0, and after Ctrl+End, Page Down
    // stays on 99999, so neither end wraps around.
    for (const Case c :
         {Case{Qt::Key_End, Qt::NoModifier, 99999}, Case{Qt::Key_PageUp, Qt::NoModifier, 99998},
          Case{Qt::Key_Home, Qt::NoModifier, 0}, Case{Qt::Key_PageUp, Qt::NoModifier, 0},
          Case{Qt::Key_PageDown, Qt::NoModifier, 1}, Case{Qt::Key_End, Qt::ControlModifier, 99999},
          Case{Qt::Key_PageDown, Qt::NoModifier, 99999}, Case{Qt::Key_Home, Qt::ControlModifier, 0}}) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        QTest::keyClick(view, c.key, c.modifiers);
        EXPECT_EQ(shown->currentPage(), c.page);
        EXPECT_EQ(box->text(), QString::number(c.page + 1));
    }
    auto* bar = shown->findChild<QToolBar*>(QStringLiteral("previewTools"));
    // Clicks the tool button that the bar shows for the action rather than triggering the action,
    // so a button that is absent or disabled would fail the test.
    const auto click = [&](const char* action) {
        QTest::mouseClick(bar->widgetForAction(shown->findChild<QAction*>(QLatin1String(action))),
                          Qt::LeftButton);
    };
    click("lastPageAction");
    EXPECT_EQ(shown->currentPage(), 99999);
    click("firstPageAction");
    EXPECT_EQ(shown->currentPage(), 0);
    // Page 100,000 is laid out alone, not reached through the pages before it.
    EXPECT_EQ(pages->laidOut, (std::set<int>{0, 1, 99998, 99999}));
}

TEST_F(ReportPreviewTest, APageThatCannotBeMadeIsToldAndTheShownOneStays)
{
    CountedPages* pages = nullptr;
    auto shown = shownPreview(10, pages);
    // Set after opening, so the first page is already on show when End asks for page 10.
    pages->broken = 9;
    QTest::keyClick(shown->findChild<QWidget*>(QStringLiteral("pageView")), Qt::Key_End);
    // ASSERT, because the checks below index into the list.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("第 10 页的记录读不出来")));
    // The page number may change only once the new page has been made; otherwise the box would
    // name a page that is not the one in view.
    EXPECT_EQ(shown->currentPage(), 0);
    EXPECT_EQ(shown->findChild<QLineEdit*>(QStringLiteral("pageBox"))->text(), QStringLiteral("1"));
}

TEST_F(ReportPreviewTest, ATypedPageNumberGoesThereWithinTheEnds)
{
    CountedPages* pages = nullptr;
    auto shown = shownPreview(100000, pages);
    auto* box = shown->findChild<QLineEdit*>(QStringLiteral("pageBox"));
    using Case = Typed<int>;
    // The order matters. 0 and 250000 are drawn to the nearest end, the empty text and abc leave
    // the page where 250000 put it, and 00012 is read as 12, index 11. In each case the box is
    // rewritten to show the page's plain number.
    for (const Case c : {Case{"100000", 99999, "100000"}, Case{"7", 6, "7"}, Case{"0", 0, "1"},
                         Case{"250000", 99999, "100000"}, Case{"", 99999, "100000"},
                         Case{"abc", 99999, "100000"}, Case{"00012", 11, "12"}}) {
        SCOPED_TRACE(c.typed);
        typeAndEnter(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(shown->currentPage(), c.value);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shows));
    }
    // The rejected inputs must not have caused any page to be laid out.
    EXPECT_EQ(pages->laidOut, (std::set<int>{0, 6, 11, 99999}));
    // Left without Enter, the box shows the page shown again.
    QTest::keyClicks(box, QStringLiteral("5"));
    // The key was added to the 12 left by the last case, so the box really held an unfinished
    // number before the focus moved.
    EXPECT_EQ(box->text(), QStringLiteral("125"));
    shown->findChild<QLineEdit*>(QStringLiteral("findText"))->setFocus();
    EXPECT_EQ(box->text(), QStringLiteral("12"));
}

TEST_F(ReportPreviewTest, ATypedZoomIsApplied)
{
    CountedPages* pages = nullptr;
    auto shown = shownPreview(3, pages);
    auto* zoomEdit = shown->findChild<QComboBox*>(QStringLiteral("zoomBox"))->lineEdit();
    auto* view = shown->findChild<QWidget*>(QStringLiteral("pageView"));
    using Case = Typed<double>;
    // The percent sign may be left out when typing but is put back in the display. abc is ignored,
    // so the 80% of the case before it stays.
    for (const Case c : {Case{"137%", 1.37, "137%"}, Case{"80", 0.8, "80%"}, Case{"abc", 0.8, "80%"},
                         Case{"150%", 1.5, "150%"}}) {
        SCOPED_TRACE(c.typed);
        typeAndEnter(zoomEdit, QString::fromLatin1(c.typed));
        EXPECT_NEAR(shown->zoom(), c.value, 1e-9);
        EXPECT_EQ(shown->zoomText(), QString::fromLatin1(c.shows));
        // The page's millimetres at 96 dots to the inch, times the zoom, plus a fixed 24 pixels.
        // At 80% that is 196.8 * 96 / 25.4 * 0.8 = 595.05, so 595 + 24 = 619.
        EXPECT_EQ(view->width(), qRound(196.8 * 96 / 25.4 * c.value) + 24);
    }
}

TEST_F(ReportPreviewTest, FindScrollsTheMatchIntoViewAndCountsThePages)
{
    CountedPages* pages = nullptr;
    auto shown = shownPreview(20, pages);
    auto* scroll = shown->findChild<QScrollArea*>();
    auto* view = shown->findChild<QWidget*>(QStringLiteral("pageView"));
    // At 300% the page is about 3095 pixels high in a window of 760, and its text starts about
    // 2721 pixels down, so the match can be in sight only if find scrolls to it.
    typeAndEnter(shown->findChild<QComboBox*>(QStringLiteral("zoomBox"))->lineEdit(), QStringLiteral("300%"));
    // The highlight is given in the view's coordinates and has to be mapped to the viewport before
    // the two can be compared. An empty mark counts as not in sight, so a search that marks
    // nothing cannot pass.
    const auto inSight = [&] {
        const QRect mark(view->mapTo(scroll->viewport(), shown->highlightInView().topLeft()),
                         shown->highlightInView().size());
        return !mark.isEmpty() && scroll->viewport()->rect().contains(mark);
    };
    std::vector<std::pair<int, QString>> seen; // the progress window as each page is laid out
    pages->whileLayingOut = [&] {
        // The progress window need not exist each time a page is laid out; such moments leave no
        // entry.
        if (auto* progress = shown->findChild<QProgressDialog*>(QStringLiteral("reportProgress")))
            seen.emplace_back(progress->maximum(), progress->labelText());
    };
    auto* findText = shown->findChild<QLineEdit*>(QStringLiteral("findText"));
    // The search starts on page 1 and has to go on to page 8, index 7.
    typeAndEnter(findText, QStringLiteral("第 8 页"));
    EXPECT_EQ(shown->currentPage(), 7);
    EXPECT_TRUE(inSight()) << shown->highlightInView().y();
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

    // Not there: every page once, counted as the pages there are.
    seen.clear();
    typeAndEnter(findText, QStringLiteral("没有这段文字"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("没有找到“没有这段文字”。")});
    // Without this the loop could pass by checking nothing, and back() needs an entry.
    ASSERT_FALSE(seen.empty());
    for (const auto& [maximum, label] : seen) {
        // The bar runs to the number of pages, not to 21 steps, although the search comes back to
        // its starting page.
        EXPECT_EQ(maximum, 20);
        // An empty label is accepted, since a page may be laid out before the first text is set.
        EXPECT_TRUE(label.isEmpty() || label.contains(QStringLiteral("/ 共 20 页"))) << label.toStdString();
    }
    // The page of the last match is looked at again, before that match, and counted once.
    EXPECT_TRUE(seen.back().second.contains(QStringLiteral("第 20 页 / 共 20 页")))
        << seen.back().second.toStdString();
}

TEST_F(ReportPreviewTest, PrintsAllOrTheCurrentPageToAPdfPrinter)
{
    struct Case
    {
        QPrinter::PrintRange range;
        int pages;
    };
    for (const Case c : {Case{QPrinter::AllPages, 2}, Case{QPrinter::CurrentPage, 1}}) {
        // The range's number goes into the name, so each case writes and reads a file of its own.
        const QString path = dir.filePath(QStringLiteral("out%1.pdf").arg(int(c.range)));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPrintRange(c.range);
        preview.printTo(printer);
        // Counts the pages in the finished file, so a printer setting that is stored but not
        // obeyed would be noticed.
        EXPECT_EQ(tervalo::testing::readPdf(path).pages, c.pages) << int(c.range);
    }
}

TEST_F(ReportPreviewTest, FindsTextPageByPageAndMarksIt)
{
    // Only the second record has this name, so the search must leave page 0 for page 1.
    EXPECT_TRUE(preview.find(QStringLiteral("李四")));
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_FALSE(preview.highlight().isEmpty());
    // The search goes on from the last match, page by page, and wraps around.
    EXPECT_TRUE(preview.find(QStringLiteral("合格")));
    EXPECT_EQ(preview.currentPage(), 1);
    // The word stands on both pages. The search before this one found it on page 1, further on
    // than the name, so the next match lies past the end and is taken from page 0.
    EXPECT_TRUE(preview.find(QStringLiteral("合格")));
    EXPECT_EQ(preview.currentPage(), 0);
    // false searches backwards: before the match on page 0 there is none, so it wraps to the last
    // page.
    EXPECT_TRUE(preview.find(QStringLiteral("合格"), false));
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_FALSE(preview.find(QStringLiteral("没有这段文字")));
    // A failed search clears the old mark; left in place, it would look like a match for the new
    // text.
    EXPECT_TRUE(preview.highlight().isEmpty());
}

TEST_F(ReportPreviewTest, ASavedPreparedReportOpensAgainUnchanged)
{
    const QString path = dir.filePath(QStringLiteral("报表.tvr"));
    EXPECT_TRUE(preview.saveTo(path));
    std::vector<QImage> before;
    // Rendered before the file is opened elsewhere, to be compared pixel by pixel with what is
    // read back.
    for (int i = 0; i < preview.pageCount(); ++i)
        before.push_back(report::renderPageImage(*preview.page(i), 40));
    // Starts with an empty report, so the pages compared below can come only from the file.
    report::ReportPreview other(report::PreparedReport{}, messages);
    other.openPrepared(path);
    // ASSERT, because the loop uses the page number as an index into before.
    ASSERT_EQ(other.pageCount(), static_cast<int>(before.size()));
    for (int i = 0; i < other.pageCount(); ++i)
        EXPECT_EQ(report::renderPageImage(*other.page(i), 40), before[static_cast<size_t>(i)]) << i;

    QFile junk(dir.filePath(QStringLiteral("junk.tvr")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a report");
    junk.close();
    // Content that is not a prepared report must be refused by an exception, before the report on
    // show is replaced.
    EXPECT_THROW(other.openPrepared(junk.fileName()), std::runtime_error);
    EXPECT_EQ(other.pageCount(), static_cast<int>(before.size())); // what was shown stays
}

TEST_F(ReportPreviewTest, PageSetupChangesThePaperAndMovesTheForm)
{
    // Copied out now, as the position to measure the move from.
    const QRectF frame = find(*preview.page(0), "frame")->box;
    preview.applyPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                        QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    const auto& page = *preview.page(1);
    EXPECT_NEAR(page.paperSize.width(), 210.0, 0.1);
    EXPECT_NEAR(page.paperSize.height(), 297.0, 0.1);
    // The form follows the margins' corner. It was laid out with 5 mm left and 15 mm top, and both
    // are now 20, so it moves by 15 and 5.
    EXPECT_EQ(find(page, "frame")->box, frame.translated(15, 5));
    const QString path = dir.filePath(QStringLiteral("a4.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    EXPECT_TRUE(preview.printTo(printer));
    const tervalo::testing::PdfFacts facts = tervalo::testing::readPdf(path);
    ASSERT_EQ(facts.pages, 2);
    // PDF boxes are in points, 72 to the inch. The tolerance allows for a width in whole points:
    // 210 mm are 595.3 points, and 595 come back as 209.9 mm.
    EXPECT_NEAR(facts.mediaBoxes.value(1).width() * 25.4 / 72, 210.0, 0.5);
}

TEST_F(ReportPreviewTest, ExcelWorkbookHoldsTheFormsTextMergesAndPhoto)
{
    const QString path = dir.filePath(QStringLiteral("form.xlsx"));
    bool opened = false;
    // Takes the place of the desktop's opening of the file, so no program is started. Returning
    // false plays the case where none is found: the export still counts as done and the operator
    // gets an information, not an error.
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
    // Headings of the form and values of both records, so neither the fixed texts nor the second
    // page can be lost unnoticed.
    for (const char* text : {"企业事单位招工体格检查表", "姓名", "眼科", "张三", "李四", "合格", "24030502"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QLatin1String("<mergeCell ")));
    EXPECT_TRUE(
        unzipped(path, QStringLiteral("xl/styles.xml")).contains(QLatin1String("<left style=\"thin\"")));
    // Read as text, the picture's bytes mean nothing; that there are any is what counts.
    EXPECT_FALSE(unzipped(path, QStringLiteral("xl/media/image1.jpeg")).isEmpty());

    const QString perPage = dir.filePath(QStringLiteral("pages.xlsx"));
    preview.exportExcel(perPage, {false, true});
    // A second sheet shows that each page got its own.
    EXPECT_FALSE(unzipped(perPage, QStringLiteral("xl/worksheets/sheet2.xml")).isEmpty());
    EXPECT_TRUE(unzipped(perPage, QStringLiteral("xl/media/image1.jpeg")).isEmpty()); // the photo left out
}

TEST_F(ReportPreviewTest, ZoomChoicesFitThePageAndTheBoxFollowsTheWheel)
{
    preview.resize(900, 760);
    preview.show();
    auto* box = preview.findChild<QComboBox*>(QStringLiteral("zoomBox"));
    ASSERT_NE(box, nullptr);
    auto* view = preview.findChild<QWidget*>(QStringLiteral("pageView"));
    auto* scroll = preview.findChild<QScrollArea*>();
    // Setting the index from code does not emit textActivated, which Qt keeps for choices made by
    // the user, so the signal is emitted by hand to act like one.
    const auto choose = [&](const QString& text) {
        box->setCurrentIndex(box->findText(text));
        Q_EMIT box->textActivated(text);
    };
    choose(QStringLiteral("整页"));
    EXPECT_EQ(preview.zoomText(), QStringLiteral("整页"));
    // The whole page is in sight, and not a thumbnail.
    EXPECT_LE(view->height(), scroll->viewport()->height());
    // The lower bound matters as much as the upper: a page shrunk far below the window would also
    // fit. It must fill more than 80% of the height.
    EXPECT_GT(view->height(), scroll->viewport()->height() * 8 / 10);
    choose(QStringLiteral("页宽"));
    EXPECT_EQ(preview.zoomText(), QStringLiteral("页宽"));
    EXPECT_LE(view->width(), scroll->viewport()->width());
    EXPECT_GT(view->width(), scroll->viewport()->width() * 8 / 10);
    choose(QStringLiteral("100%"));
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);

    // An angle of 120 is one notch of an ordinary wheel. With Ctrl held it zooms instead of
    // scrolling, here from 100% to 110%, and the box must follow.
    QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_NEAR(preview.zoom(), 1.1, 1e-9);
    EXPECT_EQ(preview.zoomText(), QStringLiteral("110%"));
}

TEST_F(ReportPreviewTest, PageSetupOpensOnTheFormsPaperAndOkWithoutChangeKeepsThePages)
{
    // Taken before the dialog opens, so that an OK without changes can be shown to leave the page
    // the same to the pixel.
    const QImage before = report::renderPageImage(*preview.page(0), 30);
    const QRectF frame = find(*preview.page(0), "frame")->box;
    EXPECT_NEAR(preview.pageLayout().fullRect(QPageLayout::Millimeter).width(), 196.8, 0.01);
    EXPECT_NEAR(preview.pageLayout().fullRect(QPageLayout::Millimeter).height(), 273.0, 0.01);
    EXPECT_NEAR(preview.pageLayout().margins(QPageLayout::Millimeter).top(), 15.0, 0.01);
    // OK with nothing touched, then a real change of the top margin.
    for (const double top : {-1.0, 25.0}) {
        SCOPED_TRACE(top);
        QSizeF opened;
        // onPageSetup() does not return until its dialog is closed, so the answer is queued
        // beforehand and runs inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<report::PageSetupDialog*>(QApplication::activeModalWidget());
            // Inside the lambda, ASSERT leaves only the lambda, not the test.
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
            // The top margin goes from 15 to 25 mm, so the form moves down by 10 and not sideways.
            EXPECT_EQ(find(*preview.page(0), "frame")->box, frame.translated(0, 10));
        }
    }
    EXPECT_NEAR(preview.page(1)->paperSize.width(), 196.8, 0.01);
}

TEST_F(ReportPreviewTest, SavingAsAWorkbookAsksTheExportOptionsFirst)
{
    const QString path = dir.filePath(QStringLiteral("saved.xlsx"));
    // The scripted answer to the question for a file name. Its .xlsx ending is what makes this
    // save an export.
    messages.fileToSave = path;
    bool asked = false;
    // Queued before onSave(), because the options dialog blocks until it is answered.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        asked = dialog->windowTitle() == QStringLiteral("导出到 Excel");
        // Wide enough for its whole title, with the program's name the window manager adds.
        const QString title =
            dialog->windowTitle() + QStringLiteral(" — ") + QApplication::applicationDisplayName();
        // Measured with the application's font, and with 100 pixels more than the text itself
        // needs.
        EXPECT_GE(dialog->width(), QFontMetrics(QApplication::font()).horizontalAdvance(title) + 100);
        dialog->reject();
    });
    preview.onSave();
    // Guards the check below: without it, a save that stopped before asking would also leave no
    // file and pass.
    EXPECT_TRUE(asked);
    EXPECT_FALSE(QFile::exists(path)); // cancelled at the options: nothing written
}

} // namespace
