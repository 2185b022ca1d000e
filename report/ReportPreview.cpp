// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportPreview.h"

#include "PageSetupDialog.h"
#include "PdfExport.h"
#include "PreparedReportFile.h"
#include "ReportProgress.h"
#include "messages/HandlerGuard.h"
#include "messages/OperatorMessages.h"
#include "messages/WholeTitle.h"

#include "ReportError.h"
#include "store/StoreError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tervalo::report {

namespace {

// Shows prepared pages in a modal dialog where the operator can turn, zoom, search, print, save
// and export them. The pages come from one PageSource; the current page, zoom and last match are
// kept in the dialog, and PageView reads them back whenever it paints. A new page or sheet goes
// through showCurrent, which fetches the page and refreshes the view. Long work runs inside
// withProgress, and finished output is then reported to the page source through noteOutput.
// Positions on a page are in millimetres and become pixels or printer dots only when drawn.
constexpr double PixelsPerMm = 96.0 / 25.4;
// Dark room around the page in the view, in pixels.
constexpr int PageBorder = 12;
// Page setup that moves the form less than this leaves it where it was.
constexpr double SameMm = 0.05;

// onSave compares the filter the operator chose with these strings to pick a file extension.
const QString ReportFilter = QStringLiteral("Tervalo 报表 (*.tvr)");
const QString ExcelFilter = QStringLiteral("Excel 文件 (*.xlsx)");
const QString PdfFilter = QStringLiteral("PDF 文件 (*.pdf)");

// The form's own sheet: its paper as a custom size, and its margins.
QPageLayout formSheet(const QSizeF& paper)
{
    // ExactMatch keeps a paper close to a standard size from being taken for that standard size.
    const QPageSize size(paper, QPageSize::Millimeter,
                         QStringLiteral("体检表 %1 × %2 mm").arg(paper.width()).arg(paper.height()),
                         QPageSize::ExactMatch);
    // Left and right 5 mm, top and bottom 15 mm. applyPageLayout measures its shift from these
    // margins, so changing them moves the form after every page setup.
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(5.0, 15.0, 5.0, 15.0), QPageLayout::Millimeter);
}

bool sameSheet(const QPageLayout& a, const QPageLayout& b)
{
    // fullRect follows the orientation, so a turned sheet is a different one unless it is square.
    const QSizeF pa = a.fullRect(QPageLayout::Millimeter).size(),
                 pb = b.fullRect(QPageLayout::Millimeter).size();
    const QMarginsF ma = a.margins(QPageLayout::Millimeter), mb = b.margins(QPageLayout::Millimeter);
    // Right and bottom margins are left out, as the form is placed by its left and top ones. A
    // left margin of 5.04 mm against 5 is the same sheet, 5.06 is not.
    return std::abs(pa.width() - pb.width()) < SameMm && std::abs(pa.height() - pb.height()) < SameMm &&
           std::abs(ma.left() - mb.left()) < SameMm && std::abs(ma.top() - mb.top()) < SameMm;
}

// Where this workstation keeps its printing choices: beside tervalo.conf,
// which is the operator's own and is never rewritten.
constexpr auto LastPrinterKey = "lastPrinter";
std::unique_ptr<QSettings> printSettings()
{
    // The application's name is passed as the organisation, which makes it the folder, and
    // "printing" the file in it. The object is made anew for each use, and a changed value is
    // written out when it is destroyed.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QCoreApplication::applicationName(), QStringLiteral("printing"));
}

// Qt's print dialog proposes a file name of its own (print.pdf in the home
// folder) for printing to a file: here the operator names the file, or
// "打印" stays disabled while the file is chosen.
class PrintDialog : public QPrintDialog
{
  public:
    using QPrintDialog::QPrintDialog;

    void setVisible(bool visible) override
    {
        // The base class goes first, so that the dialog's own set-up is done before its widgets
        // are looked up and changed.
        QPrintDialog::setVisible(visible);
        if (!visible || m_watched)
            return;
        // Set before the lookup: the widgets are wired once, and a failed lookup is not repeated
        // at the next showing.
        m_watched = true;
        auto* fileName = findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* printers = findChild<QComboBox*>(QStringLiteral("printers"));
        auto* buttons = findChild<QDialogButtonBox*>();
        QPushButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        // The names looked up are those inside Qt's own dialog. Where one is not found, the dialog
        // stays as Qt made it.
        if (!fileName || !printers || !print)
            return;
        fileName->clear();
        const auto allowPrint = [fileName, print] {
            // A disabled name field means that no file is being printed to, so printing is
            // allowed. A name of blanks alone does not count.
            print->setEnabled(!fileName->isEnabled() || !fileName->text().trimmed().isEmpty());
        };
        connect(fileName, &QLineEdit::textChanged, print, allowPrint);
        connect(printers, &QComboBox::currentIndexChanged, print, allowPrint);
        // clear() ran before the signals were connected, so the button's first state has to be set
        // by hand.
        allowPrint();
    }

  private:
    bool m_watched = false;
};

// Pages that do not fit in one PDF file go into several: the operator is asked first.
PdfSplitting askingBeforeSplitting(ui::OperatorMessages& messages)
{
    PdfSplitting splitting;
    // Holds a reference to `messages`, which must outlive the returned object. Only a plain Yes
    // lets the splitting go on.
    splitting.beforeSplitting = [&messages](const QString& plan) {
        return messages.ask(plan + QStringLiteral("\n是否继续？")) == ui::Answer::Yes;
    };
    return splitting;
}

} // namespace

// One page at the preview's zoom, with the found text marked.
class PageView : public QWidget
{
    Q_OBJECT

  public:
    explicit PageView(ReportPreview& preview) : m_preview(preview)
    {
        setObjectName(QStringLiteral("pageView"));
    }

    QSize pageSize() const
    {
        const PagePointer& page = m_preview.shownPage();
        if (!page)
            return {};
        // The size without the border. At zoom 1 a page of 196.8 × 273 mm gives 743.8 × 1031.8,
        // rounded to 744 × 1032 pixels.
        return (page->paperSize * PixelsPerMm * m_preview.zoom()).toSize();
    }
    void refresh()
    {
        setFixedSize(pageSize() + QSize(2 * PageBorder, 2 * PageBorder));
        // Needed because a new page of the same size changes no geometry and would not be
        // repainted otherwise.
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const PagePointer& page = m_preview.shownPage();
        if (!page)
            return;
        // highlightInView places the match with the same border and scale; the two must stay in
        // step or the view scrolls to the wrong spot.
        const QRectF target(QPointF(PageBorder, PageBorder), QSizeF(pageSize()));
        // The shadow is painted before the white sheet, so only its 3 pixels at the right and
        // bottom remain visible.
        p.fillRect(target.translated(3, 3), QColor(0, 0, 0, 80));
        p.fillRect(target, Qt::white);
        paintPage(*page, p, target);
        const QRectF mark = m_preview.highlight();
        if (!mark.isEmpty()) {
            const double scale = PixelsPerMm * m_preview.zoom();
            const QRectF r(target.topLeft() + mark.topLeft() * scale, mark.size() * scale);
            // Half transparent and drawn after the page, so the found text shows through.
            p.fillRect(r, QColor(255, 210, 0, 110));
            p.setPen(QPen(QColor(230, 150, 0), 1));
            p.drawRect(r);
        }
    }

  private:
    ReportPreview& m_preview;
};

ReportPreview::ReportPreview(PreparedReport report, ui::OperatorMessages& messages, QWidget* parent)
    : ReportPreview(std::make_unique<HeldPages>(std::move(report)), messages, parent)
{}

ReportPreview::ReportPreview(std::unique_ptr<PageSource> pages, ui::OperatorMessages& messages,
                             QWidget* parent)
    : QDialog(parent), m_pages(std::move(pages)), m_messages(messages)
{
    setObjectName(QStringLiteral("reportPreview"));
    setWindowTitle(QStringLiteral("预览 - Untitled"));
    setModal(true);
    resize(900, 760);
    // The first page's paper stands for the whole report; without pages a fixed size is used.
    const QSizeF paper = m_pages->pageCount() > 0 ? m_pages->page(0)->paperSize : QSizeF(196.8, 273.0);
    // m_formLayout stays the reference for shifts, while m_layout follows the page setup.
    m_formLayout = m_layout = formSheet(paper);
    // Kept as a replaceable function; afterExport calls it to open a finished workbook.
    openWithSystem = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(*this);
    m_scroll->setWidget(m_view);
    // Wheel events arrive at the viewport, not at the dialog, so eventFilter has to watch it
    // there.
    m_scroll->viewport()->installEventFilter(this);
    // The toolbar adds itself to the layout, so this call must follow the layout's creation and
    // precede addWidget for the scroll area to put the tools on top. showCurrent needs the page
    // box and label made here.
    buildToolbar();
    layout->addWidget(m_scroll);
    showCurrent();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::buildToolbar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("previewTools"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(bar);

    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("zoomBox"));
    m_zoomBox->addItems({QStringLiteral("整页"), QStringLiteral("页宽"), QStringLiteral("50%"),
                         QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                         QStringLiteral("200%")});
    // Editable, so that any zoom (Ctrl+wheel, or typed) shows in it.
    m_zoomBox->setEditable(true);
    // Typed zooms are not added to the list of choices.
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setCurrentText(QStringLiteral("100%"));
    connect(m_zoomBox, &QComboBox::textActivated, this,
            [this](const QString& choice) { applyZoomText(choice); });
    // A typed zoom: the box inserts nothing, so Enter does not activate it.
    connect(m_zoomBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { applyZoomText(m_zoomBox->currentText()); });
    bar->addWidget(m_zoomBox);
    bar->addSeparator();

    // `target` is called when the action is triggered, not now, so "previous" and "next" count
    // from the page shown at that moment. They may give -1 or the page count, which setCurrentPage
    // clamps.
    const auto pageAction = [&](const QString& text, const char* name, QList<QKeySequence> keys,
                                std::function<int()> target) {
        // A page of a stored list may fail to be read.
        QAction* action =
            bar->addAction(text, this, ui::guarded(m_messages, [this, target] { setCurrentPage(target()); }));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
    };
    pageAction(QStringLiteral("首页"), "firstPageAction", {Qt::Key_Home, Qt::CTRL | Qt::Key_Home},
               [] { return 0; });
    pageAction(QStringLiteral("上一页"), "previousPageAction", {Qt::Key_PageUp},
               [this] { return m_current - 1; });
    auto* before = new QLabel(QStringLiteral("第"), bar);
    before->setContentsMargins(6, 0, 3, 0);
    bar->addWidget(before);
    m_pageBox = new QLineEdit(bar);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setAlignment(Qt::AlignCenter);
    // At most nine digits, so the number always fits; goToTypedPage brings it into range.
    m_pageBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_pageBox));
    m_pageBox->setFixedWidth(m_pageBox->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    // On Enter, returnPressed comes before editingFinished, so the typed number is read before the
    // handler below puts the shown page's number back.
    connect(m_pageBox, &QLineEdit::returnPressed, this, ui::guarded(m_messages, [this] { goToTypedPage(); }));
    // Left without Enter: the box shows the page shown again.
    connect(m_pageBox, &QLineEdit::editingFinished, this,
            [this] { m_pageBox->setText(pageCount() ? QString::number(m_current + 1) : QString()); });
    bar->addWidget(m_pageBox);
    m_pageCountLabel = new QLabel(bar);
    m_pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));
    m_pageCountLabel->setContentsMargins(3, 0, 6, 0);
    bar->addWidget(m_pageCountLabel);
    pageAction(QStringLiteral("下一页"), "nextPageAction", {Qt::Key_PageDown},
               [this] { return m_current + 1; });
    pageAction(QStringLiteral("末页"), "lastPageAction", {Qt::Key_End, Qt::CTRL | Qt::Key_End},
               [this] { return pageCount() - 1; });
    bar->addSeparator();
    bar->addAction(QStringLiteral("打开"), this, ui::guarded(m_messages, [this] { onOpen(); }))
        ->setObjectName(QStringLiteral("openAction"));
    bar->addAction(QStringLiteral("保存"), this, ui::guarded(m_messages, [this] { onSave(); }))
        ->setObjectName(QStringLiteral("saveAction"));
    bar->addAction(QStringLiteral("打印"), this, ui::guarded(m_messages, [this] { onPrint(); }))
        ->setObjectName(QStringLiteral("printAction"));
    bar->addSeparator();
    m_findText = new QLineEdit(bar);
    m_findText->setObjectName(QStringLiteral("findText"));
    m_findText->setPlaceholderText(QStringLiteral("查找"));
    m_findText->setMaximumWidth(140);
    connect(m_findText, &QLineEdit::returnPressed, this, ui::guarded(m_messages, [this] { onFindNext(); }));
    bar->addWidget(m_findText);
    bar->addAction(QStringLiteral("查找下一个"), this, ui::guarded(m_messages, [this] { onFindNext(); }));
    bar->addAction(QStringLiteral("查找上一个"), this, ui::guarded(m_messages, [this] { onFindPrevious(); }));
    bar->addSeparator();
    bar->addAction(QStringLiteral("页面设置"), this, ui::guarded(m_messages, [this] { onPageSetup(); }))
        ->setObjectName(QStringLiteral("pageSetupAction"));
    bar->addAction(QStringLiteral("导出 Excel"), this, ui::guarded(m_messages, [this] { onExportExcel(); }))
        ->setObjectName(QStringLiteral("excelExportAction"));
    bar->addSeparator();
    bar->addAction(QStringLiteral("关闭"), this, &QDialog::accept)
        ->setObjectName(QStringLiteral("closeAction"));
}

void ReportPreview::showCurrent()
{
    const int count = pageCount();
    // m_shown is what PageView paints and highlight() reads; it is null when there are no pages.
    m_shown = count > 0 ? m_pages->page(m_current) : nullptr;
    m_pageBox->setText(count ? QString::number(m_current + 1) : QString());
    m_pageBox->setEnabled(count > 0);
    m_pageCountLabel->setText(QStringLiteral("页 / 共 %1 页").arg(count));
    m_view->refresh();
}

void ReportPreview::goToTypedPage()
{
    // Beyond the ends is taken as the end; nothing typed leaves the page as it is.
    bool number = false;
    const qlonglong typed = m_pageBox->text().toLongLong(&number);
    // Pages are typed from 1 and kept from 0. Of 12 pages, "0" becomes 1 and gives index 0, and
    // "500" becomes 12 and gives index 11.
    if (number && pageCount() > 0)
        setCurrentPage(static_cast<int>(std::clamp<qlonglong>(typed, 1, pageCount())) - 1);
    m_pageBox->setText(pageCount() ? QString::number(m_current + 1) : QString());
}

void ReportPreview::applyZoomText(const QString& text)
{
    if (text == QStringLiteral("整页")) {
        fitPage();
        return;
    }
    if (text == QStringLiteral("页宽")) {
        fitWidth();
        return;
    }
    bool number = false;
    // "150%" and "150" both give 1.5. Text that is no number above zero leaves the zoom alone, and
    // the box shows the present percentage again.
    const double percent = QString(text).remove(QLatin1Char('%')).trimmed().toDouble(&number);
    if (number && percent > 0)
        setZoom(percent / 100.0);
    else
        showZoom(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
}

QString ReportPreview::zoomText() const
{
    return m_zoomBox->currentText();
}

void ReportPreview::showZoom(const QString& text)
{
    m_zoomBox->setEditText(text);
}

void ReportPreview::setCurrentPage(int index)
{
    const int count = pageCount();
    if (count == 0)
        return;
    // Callers rely on this clamp: "previous" on the first page passes -1 and stays at 0.
    const int target = std::clamp(index, 0, count - 1);
    // Laid out first: a page that cannot be made leaves the one shown.
    m_pages->page(target);
    m_current = target;
    showCurrent();
}

void ReportPreview::setZoom(double factor)
{
    // From 10% to 800%. The lower limit also keeps m_zoom above zero, which fitPage and fitWidth
    // divide by.
    m_zoom = std::clamp(factor, 0.1, 8.0);
    showZoom(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
    m_view->refresh();
}

void ReportPreview::fitPage()
{
    // Dividing by the zoom gives back the page's size at 100%, so the result hardly depends on the
    // present zoom.
    const QSizeF page = QSizeF(m_view->pageSize()) / m_zoom;
    if (page.isEmpty())
        return;
    // 30 pixels cover the border of 12 on either side and leave 6 to spare.
    const QSize room = m_scroll->viewport()->size() - QSize(30, 30);
    // The tighter direction decides. In a viewport of 880 × 700, a page of 744 × 1032 gets min(850
    // / 744, 670 / 1032) = 0.649, shown whole at about 65%.
    setZoom(std::min(double(room.width()) / page.width(), double(room.height()) / page.height()));
    // After setZoom, which has just written the percentage into the box.
    showZoom(QStringLiteral("整页"));
}

void ReportPreview::fitWidth()
{
    const QSizeF page = QSizeF(m_view->pageSize()) / m_zoom;
    if (page.isEmpty())
        return;
    // The scroll bar's width is taken off whether or not the bar is showing, so its appearance
    // does not push the page beyond the right edge.
    setZoom(double(m_scroll->viewport()->width() - 30 - m_scroll->verticalScrollBar()->sizeHint().width()) /
            page.width());
    showZoom(QStringLiteral("页宽"));
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // One notch up and one down cancel out: 100% to 110% and back.
            setZoom(m_zoom * (wheel->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
            // Handled here, so the same turn of the wheel does not scroll the view as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::openPrepared(const QString& path)
{
    // What was shown stays when the file cannot be read.
    auto opened = openPreparedReport(path);
    // The first page is read while the old report is still in place, so a failure here leaves that
    // one shown too.
    const QSizeF paper = opened->pageCount() > 0 ? opened->page(0)->paperSize : QSizeF(196.8, 273.0);
    m_pages = std::move(opened);
    m_formLayout = m_layout = formSheet(paper);
    // The match holds item and line numbers of the old pages, which highlight() would otherwise
    // look up in the new ones.
    m_match = {};
    m_current = 0;
    showCurrent();
}

bool ReportPreview::withProgress(const QString& label, int total,
                                 const std::function<bool(const Progress&)>& work)
{
    // Lives only for the duration of `work`, so the callback must not be kept beyond it.
    ReportProgress progress(this, label, total);
    return work(progress.callback());
}

bool ReportPreview::saveTo(const QString& path, const ExcelExportOptions& excel)
{
    // The file name's extension alone picks the format: xlsx, pdf, and our own for anything else.
    // `excel` matters only for the first.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const int count = pageCount();
    bool written = false;
    if (suffix == QLatin1String("xlsx"))
        written = withProgress(QStringLiteral("正在导出 Excel 工作簿…"), count,
                               [&](const Progress& p) { return exportWorkbook(*m_pages, path, excel, p); });
    else if (suffix == QLatin1String("pdf"))
        written = withProgress(QStringLiteral("正在写入 PDF 文件…"), count, [&](const Progress& p) {
            // No files in the result means that nothing was written, which counts as not saved.
            return !writePdfFiles(*m_pages, path, p, askingBeforeSplitting(m_messages)).empty();
        });
    else
        written = withProgress(QStringLiteral("正在保存报表…"), count,
                               [&](const Progress& p) { return savePreparedReport(*m_pages, path, p); });
    // Only finished output is noted; a cancelled one leaves no entry.
    if (written)
        noteOutput(m_pages.get(), 0, count, Output::Exported, QDir::toNativeSeparators(path));
    return written;
}

void ReportPreview::noteOutput(PageSource* pages, int first, int count, Output output, const QString& where)
{
    // The pages are out already: a note that cannot be written is told, not a failure of the output.
    try {
        // `first` counts within the source passed in, so a PageRange starts at 0 and the whole
        // report at the real index.
        pages->noteOutput(first, count, output, where);
    } catch (const store::StoreError& e) {
        m_messages.notify(ui::MessageKind::Error, QStringLiteral("%1已完成，但未能记入修改记录：%2")
                                                      .arg(output == Output::Printed ? QStringLiteral("打印")
                                                                                     : QStringLiteral("导出"),
                                                           e.message()));
    }
}

void ReportPreview::onOpen()
{
    const QString path = m_messages.chooseFileToOpen(QStringLiteral("打开报表"), ReportFilter);
    if (!path.isEmpty())
        openPrepared(path);
}

void ReportPreview::onSave()
{
    QString filter;
    QString path = m_messages.chooseFileToSave(
        QStringLiteral("保存报表"),
        QStringList{ReportFilter, ExcelFilter, PdfFilter}.join(QLatin1String(";;")), &filter);
    if (path.isEmpty())
        return;
    // The filter only helps a name without an extension: "report" under the Excel filter becomes
    // "report.xlsx", while "report.pdf" stays a PDF under any filter.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter == ExcelFilter ? QStringLiteral(".xlsx")
                : filter == PdfFilter ? QStringLiteral(".pdf")
                                      : QStringLiteral(".tvr");
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        // The same workbook as "导出 Excel", after the same options.
        ExcelExportOptions options;
        if (askExcelOptions(options))
            exportExcel(path, options);
        return;
    }
    saveTo(path);
}

QString ReportPreview::lastUsedPrinter()
{
    return printSettings()->value(QLatin1String(LastPrinterKey)).toString();
}

void ReportPreview::rememberPrinter(const QPrinter& printer)
{
    // Printing to a file does not replace the remembered printer.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        printSettings()->setValue(QLatin1String(LastPrinterKey), printer.printerName());
}

std::unique_ptr<QPrintDialog> ReportPreview::makePrintDialog(QPrinter& printer)
{
    // What an earlier use left in the printer object is reset first, since the dialog starts from
    // the printer's own settings.
    printer.setCopyCount(1);
    printer.setCollateCopies(false);
    printer.setFromTo(0, 0);
    // A file name switches the printer to printing into that file: none is kept.
    printer.setOutputFileName(QString());
    QString printerName = QPrinterInfo::defaultPrinter().printerName();
    // The system's default printer comes first. The remembered one is used only when there is no
    // default and it is still installed.
    if (printerName.isEmpty() && QPrinterInfo::availablePrinterNames().contains(lastUsedPrinter()))
        printerName = lastUsedPrinter();
    if (!printerName.isEmpty()) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(printerName);
    }
    auto dialog = std::make_unique<PrintDialog>(&printer, this);
    dialog->setWindowTitle(QStringLiteral("打印"));
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                       QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintCollateCopies |
                       QAbstractPrintDialog::PrintShowPageSize);
    // The upper limit stays at 1 for an empty report, so that the range is a valid one.
    dialog->setMinMax(1, std::max(1, pageCount()));
    return dialog;
}

void ReportPreview::onPrint()
{
    // Declared before the dialog, which keeps a pointer to it, and so destroyed after it.
    QPrinter printer(QPrinter::HighResolution);
    auto dialog = makePrintDialog(printer);
    // The printer is remembered only after printTo reports success, not after a cancelled job.
    if (dialog->exec() == QDialog::Accepted && printTo(printer))
        rememberPrinter(printer);
}

bool ReportPreview::printTo(QPrinter& printer)
{
    const int count = pageCount();
    int first = 0, last = count - 1;
    if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = m_current;
    } else if (printer.printRange() == QPrinter::PageRange) {
        // The dialog counts from 1 and the source from 0. Pages 2 to 5 of a report with 4 become
        // first = 1 and last = min(3, 4) = 3, so three pages are printed.
        first = std::max(0, printer.fromPage() - 1);
        last = std::min(count - 1, printer.toPage() - 1);
    }
    // A range past the end, such as 9 to 10 of 4, gives first = 8 and last = 3: there is nothing
    // to print, and that is taken as done.
    if (count == 0 || first > last)
        return true;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Printing to a file: written aside and renamed at the end, as every export is.
        PageRange range(*m_pages, first, last - first + 1);
        const bool written =
            withProgress(QStringLiteral("正在打印到文件…"), range.pageCount(), [&](const Progress& p) {
                return !writePdfFiles(range, printer.outputFileName(), p, askingBeforeSplitting(m_messages))
                            .empty();
            });
        // The range is a source of its own, so its pages are noted from 0.
        if (written)
            noteOutput(&range, 0, range.pageCount(), Output::Exported,
                       QDir::toNativeSeparators(printer.outputFileName()));
        return written;
    }
    // The pages carry the sheet's margins themselves: print on the whole paper.
    printer.setFullPage(true);
    // The sheet from the preview's page setup replaces the one the dialog may have set. Full-page
    // mode is switched on before the margins, because zero margins may be below the printer's
    // minimum otherwise.
    printer.setPageSize(m_layout.pageSize());
    printer.setPageOrientation(m_layout.orientation());
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const bool printed =
        withProgress(QStringLiteral("正在打印…"), last - first + 1, [&](const Progress& progress) {
            QPainter painter;
            if (!painter.begin(&printer))
                throw ReportError(QStringLiteral("无法开始打印：打印机没有准备好"));
            // At 600 dots per inch this is 23.62 dots per mm, so 196.8 mm come to about 4649 dots.
            const double dotsPerMm = printer.resolution() / 25.4;
            for (int i = first; i <= last; ++i) {
                // painter.begin() already opened the first page; a new one here for it would print
                // a blank sheet.
                if (i > first && !printer.newPage())
                    throw ReportError(QStringLiteral("打印时无法换页"));
                const PagePointer page = m_pages->page(i);
                paintPage(*page, painter, QRectF(QPointF(0, 0), page->paperSize * dotsPerMm));
                if (!progress(i - first + 1, last - first + 1)) {
                    // What reached the printer stays; a file being written is dropped.
                    printer.abort();
                    return false;
                }
            }
            // Ends the job before success is returned, so the output is noted after the last page
            // has been handed over.
            painter.end();
            return true;
        });
    if (printed)
        noteOutput(m_pages.get(), first, last - first + 1, Output::Printed, printer.printerName());
    return printed;
}

int ReportPreview::findOnPage(const PreparedPage& page, const QString& text, int afterItem, int afterLine,
                              bool forward, int& line) const
{
    const int items = static_cast<int>(page.items.size());
    for (int n = 0; n < items; ++n) {
        // Backwards, items and lines are walked from the last to the first, so the first hit is
        // the nearest one in that direction.
        const int i = forward ? n : items - 1 - n;
        // An afterItem of -1 means there is no match to start from, and the whole page is
        // searched.
        if ((forward && i < afterItem) || (!forward && afterItem >= 0 && i > afterItem))
            continue;
        const PageItem& item = page.items[static_cast<size_t>(i)];
        if (item.kind != PageItem::Kind::Text)
            continue;
        const int lines = static_cast<int>(item.lines.size());
        for (int m = 0; m < lines; ++m) {
            const int l = forward ? m : lines - 1 - m;
            if (i == afterItem && ((forward && l <= afterLine) || (!forward && l >= afterLine)))
                continue;
            // Lines are compared one by one: text broken over two lines is not found, and several
            // hits in one line count as one.
            if (item.lines[static_cast<size_t>(l)].text.contains(text, Qt::CaseInsensitive)) {
                line = l;
                return i;
            }
        }
    }
    return -1;
}

bool ReportPreview::find(const QString& text, bool forward)
{
    const int count = pageCount();
    if (text.isEmpty() || count == 0)
        return false;
    // Page after page from the current match (or page) on, wrapping around once.
    // The page of the last match is searched again at the end, before that match.
    const bool fromMatch = m_match.page >= 0;
    // Continues from the last match even when another page has been turned to since.
    const int start = fromMatch ? m_match.page : m_current;
    Match found;
    withProgress(QStringLiteral("正在查找“%1”…").arg(text), count, [&](const Progress& progress) {
        // One step more than there are pages. That last step searches the match's page from its
        // beginning, so a lone match is found again and not reported as missing.
        for (int step = 0; step <= count; ++step) {
            if (step == count && !fromMatch)
                break;
            // The remainder of a negative number is negative in C++, hence the added count: back
            // from page 0 of 5 gives -1 % 5 = -1, then 4.
            const int p = ((forward ? start + step : start - step) % count + count) % count;
            const PagePointer page = m_pages->page(p);
            int afterItem = -1, afterLine = -1;
            if (step == 0 && fromMatch) {
                afterItem = m_match.item;
                afterLine = m_match.line;
            }
            int line = -1;
            const int item = findOnPage(*page, text, afterItem, afterLine, forward, line);
            if (item >= 0) {
                found = {p, item, line};
                return true;
            }
            // min() keeps the extra step from reporting more pages than the total.
            if (!progress(std::min(step + 1, count), count))
                return false;
        }
        return false;
    });
    // Set before the page is shown, so that it is painted with its mark. A search without result
    // clears the match, and the next one starts from the page shown.
    m_match = found;
    if (found.page < 0) {
        m_view->update();
        return false;
    }
    setCurrentPage(found.page);
    // After setCurrentPage, because the view must already have the found page's size.
    scrollToMatch();
    return true;
}

void ReportPreview::scrollToMatch()
{
    const QRect mark = highlightInView();
    if (mark.isEmpty())
        return;
    const QSize room = m_scroll->viewport()->size();
    // The margins run from the mark's centre: half its size and 40 pixels around it. They are
    // capped at half the viewport, the most that can be kept visible on either side.
    m_scroll->ensureVisible(mark.center().x(), mark.center().y(),
                            std::min(mark.width() / 2 + 40, room.width() / 2),
                            std::min(mark.height() / 2 + 40, room.height() / 2));
}

QRectF ReportPreview::highlight() const
{
    // The match may lie on another page than the one shown, and its indexes are valid only for its
    // own.
    if (m_match.page != m_current || m_match.page < 0 || !m_shown)
        return {};
    const PageItem& item = m_shown->items[static_cast<size_t>(m_match.item)];
    const TextLine& line = item.lines[static_cast<size_t>(m_match.line)];
    // Points to millimetres: 10.5 pt is 3.70 mm. The mark is one em high, starting 0.88 em above
    // the line's origin, here 3.26 mm.
    const double em = item.pointSize * 25.4 / 72.0;
    const QRectF r(line.origin.x(), line.origin.y() - 0.88 * em, textAdvanceMm(item, line.text), em);
    // Clipped to the item's box, so text that runs beyond it is not marked outside.
    return r.intersected(item.box);
}

QRect ReportPreview::highlightInView() const
{
    const QRectF mark = highlight();
    if (mark.isEmpty())
        return {};
    const double scale = PixelsPerMm * m_zoom;
    // toAlignedRect rounds outwards, so the whole mark lies inside the result.
    return QRectF(QPointF(PageBorder, PageBorder) + mark.topLeft() * scale, mark.size() * scale)
        .toAlignedRect();
}

void ReportPreview::onFindNext()
{
    if (!find(m_findText->text(), true))
        m_messages.notify(ui::MessageKind::Information,
                          QStringLiteral("没有找到“%1”。").arg(m_findText->text()));
}

void ReportPreview::onFindPrevious()
{
    if (!find(m_findText->text(), false))
        m_messages.notify(ui::MessageKind::Information,
                          QStringLiteral("没有找到“%1”。").arg(m_findText->text()));
}

void ReportPreview::applyPageLayout(const QPageLayout& layout)
{
    // An unchanged sheet leaves the pages exactly as they were.
    if (sameSheet(layout, m_layout))
        return;
    // The form keeps its place relative to the margins: the pages move with them.
    const QMarginsF formMargins = m_formLayout.margins(QPageLayout::Millimeter);
    const QMarginsF newMargins = layout.margins(QPageLayout::Millimeter);
    // Measured from the form's own margins, not from the last setup, so repeated changes do not
    // add up: a left margin of 8 mm and then 6 gives shifts of 3 and then 1.
    const QPointF shift(newMargins.left() - formMargins.left(), newMargins.top() - formMargins.top());
    m_pages->setPlacement(layout.fullRect(QPageLayout::Millimeter).size(), shift);
    m_layout = layout;
    // Fetches the page again, as m_shown still holds it in its former place.
    showCurrent();
}

void ReportPreview::onPageSetup()
{
    // Starts from the sheet now in use, not from the form's own.
    PageSetupDialog dialog(m_layout, this);
    if (dialog.exec() == QDialog::Accepted)
        applyPageLayout(dialog.pageLayout());
}

bool ReportPreview::askExcelOptions(ExcelExportOptions& options)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("excelOptionsDialog"));
    dialog.setWindowTitle(QStringLiteral("导出到 Excel"));
    ui::keepTitleWhole(dialog);
    auto* photo = new QCheckBox(QStringLiteral("包含照片"), &dialog);
    photo->setChecked(options.includePhoto);
    // Both radio buttons have the dialog as parent, which is what makes them exclude each other.
    auto* oneSheet = new QRadioButton(QStringLiteral("所有页面放在同一个工作表"), &dialog);
    auto* perPage = new QRadioButton(QStringLiteral("每页一个工作表"), &dialog);
    (options.sheetPerPage ? perPage : oneSheet)->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    for (QWidget* w : {static_cast<QWidget*>(photo), static_cast<QWidget*>(oneSheet),
                       static_cast<QWidget*>(perPage), static_cast<QWidget*>(buttons)})
        layout->addWidget(w);
    // The options are written only after OK, so a cancelled dialog leaves the caller's values
    // unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.includePhoto = photo->isChecked();
    options.sheetPerPage = perPage->isChecked();
    return true;
}

bool ReportPreview::exportExcel(const QString& path, const ExcelExportOptions& options)
{
    // The workbook is opened only once it is completely written.
    if (!saveTo(path, options))
        return false;
    afterExport(path);
    return true;
}

void ReportPreview::afterExport(const QString& path)
{
    // Not being able to open it is no failure of the export.
    if (!openWithSystem(QUrl::fromLocalFile(path)))
        m_messages.notify(ui::MessageKind::Information,
                          QStringLiteral("工作簿已保存到 %1，但没有能打开它的程序。").arg(path));
}

void ReportPreview::onExportExcel()
{
    ExcelExportOptions options;
    // The options are asked for before the file name, so cancelling here ends the export without a
    // file dialog.
    if (!askExcelOptions(options))
        return;
    QString path = m_messages.chooseFileToSave(QStringLiteral("导出到 Excel"), ExcelFilter, nullptr);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    exportExcel(path, options);
}

} // namespace tervalo::report

#include "ReportPreview.moc"
