#include "ReportPreview.h"

#include "PreparedReportFile.h"
#include "app/messages/HandlerGuard.h"
#include "app/messages/OperatorMessages.h"

#include "ReportError.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tervalo::report {

namespace {

constexpr double PixelsPerMm = 96.0 / 25.4;
// The sheet's own margins: the pages carry them already.
constexpr double SheetLeftMargin = 5.0, SheetTopMargin = 15.0;

const QString ReportFilter = QStringLiteral("Tervalo 报表 (*.tvr)");
const QString ExcelFilter = QStringLiteral("Excel 文件 (*.xlsx)");
const QString PdfFilter = QStringLiteral("PDF 文件 (*.pdf)");

void moveItems(PreparedPage& page, const QPointF& by)
{
    for (PageItem& item : page.items) {
        item.box.translate(by);
        item.line.translate(by);
        for (TextLine& l : item.lines)
            l.origin += by;
    }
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
        const auto& pages = m_preview.report().pages;
        if (pages.empty())
            return {};
        const QSizeF mm = pages[static_cast<size_t>(m_preview.currentPage())].paperSize;
        return (mm * PixelsPerMm * m_preview.zoom()).toSize();
    }
    void refresh()
    {
        setFixedSize(pageSize() + QSize(2 * Border, 2 * Border));
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const auto& pages = m_preview.report().pages;
        if (pages.empty())
            return;
        const QRectF target(QPointF(Border, Border), QSizeF(pageSize()));
        p.fillRect(target.translated(3, 3), QColor(0, 0, 0, 80));
        p.fillRect(target, Qt::white);
        paintPage(pages[static_cast<size_t>(m_preview.currentPage())], p, target);
        const QRectF mark = m_preview.highlight();
        if (!mark.isEmpty()) {
            const double scale = PixelsPerMm * m_preview.zoom();
            const QRectF r(target.topLeft() + mark.topLeft() * scale, mark.size() * scale);
            p.fillRect(r, QColor(255, 210, 0, 110));
            p.setPen(QPen(QColor(230, 150, 0), 1));
            p.drawRect(r);
        }
    }

  private:
    static constexpr int Border = 12;
    ReportPreview& m_preview;
};

ReportPreview::ReportPreview(PreparedReport report, ui::OperatorMessages& messages, QWidget* parent)
    : QDialog(parent), m_report(std::move(report)), m_messages(messages)
{
    setObjectName(QStringLiteral("reportPreview"));
    setWindowTitle(QStringLiteral("预览 - Untitled"));
    setModal(true);
    resize(900, 760);
    const QSizeF paper = m_report.pages.empty() ? QSizeF(196.8, 273.0) : m_report.pages.front().paperSize;
    m_layout = QPageLayout(QPageSize(paper, QPageSize::Millimeter), QPageLayout::Portrait,
                           QMarginsF(SheetLeftMargin, SheetTopMargin, 5.0, 15.0), QPageLayout::Millimeter);
    openWithSystem = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(*this);
    m_scroll->setWidget(m_view);
    m_scroll->viewport()->installEventFilter(this);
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
    static_cast<QVBoxLayout*>(this->layout())->addWidget(bar);

    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("zoomBox"));
    m_zoomBox->addItems({QStringLiteral("整页"), QStringLiteral("页宽"), QStringLiteral("50%"),
                         QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                         QStringLiteral("200%")});
    m_zoomBox->setCurrentText(QStringLiteral("100%"));
    connect(m_zoomBox, &QComboBox::textActivated, this, [this](const QString& choice) {
        ui::runGuarded(m_messages, [&] {
            if (choice == QLatin1String("整页"))
                fitPage();
            else if (choice == QLatin1String("页宽"))
                fitWidth();
            else
                setZoom(QString(choice).remove(QLatin1Char('%')).toDouble() / 100.0);
        });
    });
    bar->addWidget(m_zoomBox);
    bar->addSeparator();
    bar->addAction(QStringLiteral("上一页"), this, [this] { setCurrentPage(m_current - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setContentsMargins(6, 0, 6, 0);
    bar->addWidget(m_pageLabel);
    bar->addAction(QStringLiteral("下一页"), this, [this] { setCurrentPage(m_current + 1); });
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
    const int count = static_cast<int>(m_report.pages.size());
    m_pageLabel->setText(count ? QStringLiteral("第 %1 页 / 共 %2 页").arg(m_current + 1).arg(count)
                               : QStringLiteral("无页面"));
    m_view->refresh();
}

void ReportPreview::setCurrentPage(int index)
{
    const int count = static_cast<int>(m_report.pages.size());
    if (count == 0)
        return;
    m_current = std::clamp(index, 0, count - 1);
    showCurrent();
}

void ReportPreview::setZoom(double factor)
{
    m_zoom = std::clamp(factor, 0.1, 8.0);
    showCurrent();
}

void ReportPreview::fitPage()
{
    const QSize page = m_view->pageSize() / m_zoom;
    if (page.isEmpty())
        return;
    const QSize room = m_scroll->viewport()->size() - QSize(30, 30);
    setZoom(std::min(double(room.width()) / page.width(), double(room.height()) / page.height()));
}

void ReportPreview::fitWidth()
{
    const QSize page = m_view->pageSize() / m_zoom;
    if (page.isEmpty())
        return;
    setZoom(double(m_scroll->viewport()->width() - 30 - m_scroll->verticalScrollBar()->sizeHint().width()) /
            page.width());
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            setZoom(m_zoom * (wheel->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
            m_zoomBox->setEditText(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::openPrepared(const QString& path)
{
    m_report = loadPreparedReport(path);
    m_match = {};
    m_current = 0;
    showCurrent();
}

void ReportPreview::saveTo(const QString& path, const ExcelExportOptions& excel)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        exportWorkbook(m_report, path, excel);
    else if (suffix == QLatin1String("pdf"))
        writePdf(m_report, path);
    else
        savePreparedReport(m_report, path);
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
    if (QFileInfo(path).suffix().isEmpty())
        path += filter == ExcelFilter ? QStringLiteral(".xlsx")
                : filter == PdfFilter ? QStringLiteral(".pdf")
                                      : QStringLiteral(".tvr");
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        exportExcel(path, {});
        return;
    }
    saveTo(path);
}

std::unique_ptr<QPrintDialog> ReportPreview::makePrintDialog(QPrinter& printer)
{
    printer.setCopyCount(1);
    printer.setCollateCopies(false);
    printer.setFromTo(0, 0);
    auto dialog = std::make_unique<QPrintDialog>(&printer, this);
    dialog->setWindowTitle(QStringLiteral("打印"));
    dialog->setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
                       QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    dialog->setMinMax(1, std::max(1, static_cast<int>(m_report.pages.size())));
    return dialog;
}

void ReportPreview::onPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    auto dialog = makePrintDialog(printer);
    if (dialog->exec() == QDialog::Accepted)
        printTo(printer);
}

void ReportPreview::printTo(QPrinter& printer)
{
    const int count = static_cast<int>(m_report.pages.size());
    int first = 0, last = count - 1;
    if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = m_current;
    } else if (printer.printRange() == QPrinter::PageRange) {
        first = std::max(0, printer.fromPage() - 1);
        last = std::min(count - 1, printer.toPage() - 1);
    }
    if (count == 0 || first > last)
        return;
    // The pages carry the sheet's margins themselves: print on the whole paper.
    printer.setFullPage(true);
    printer.setPageSize(m_layout.pageSize());
    printer.setPageOrientation(m_layout.orientation());
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("无法开始打印：打印机没有准备好"));
    const double dotsPerMm = printer.resolution() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first && !printer.newPage())
            throw ReportError(QStringLiteral("打印时无法换页"));
        const PreparedPage& page = m_report.pages[static_cast<size_t>(i)];
        paintPage(page, painter, QRectF(QPointF(0, 0), page.paperSize * dotsPerMm));
    }
    painter.end();
}

bool ReportPreview::find(const QString& text, bool forward)
{
    if (text.isEmpty() || m_report.pages.empty())
        return false;
    // Every printed line of every page, in reading order; start after the current match.
    std::vector<Match> all;
    for (int p = 0; p < static_cast<int>(m_report.pages.size()); ++p) {
        const auto& items = m_report.pages[static_cast<size_t>(p)].items;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            if (items[static_cast<size_t>(i)].kind != PageItem::Kind::Text)
                continue;
            const auto& lines = items[static_cast<size_t>(i)].lines;
            for (int l = 0; l < static_cast<int>(lines.size()); ++l) {
                if (lines[static_cast<size_t>(l)].text.contains(text, Qt::CaseInsensitive))
                    all.push_back({p, i, l});
            }
        }
    }
    if (all.empty()) {
        m_match = {};
        m_view->update();
        return false;
    }
    auto after = [](const Match& a, const Match& b) {
        return std::tie(a.page, a.item, a.line) > std::tie(b.page, b.item, b.line);
    };
    Match next = forward ? all.front() : all.back();
    if (m_match.page >= 0) {
        if (forward) {
            for (const Match& m : all)
                if (after(m, m_match)) {
                    next = m;
                    break;
                }
        } else {
            for (auto it = all.rbegin(); it != all.rend(); ++it)
                if (after(m_match, *it)) {
                    next = *it;
                    break;
                }
        }
    }
    m_match = next;
    setCurrentPage(next.page);
    return true;
}

QRectF ReportPreview::highlight() const
{
    if (m_match.page != m_current || m_match.page < 0)
        return {};
    const PageItem& item =
        m_report.pages[static_cast<size_t>(m_match.page)].items[static_cast<size_t>(m_match.item)];
    const TextLine& line = item.lines[static_cast<size_t>(m_match.line)];
    QFont font(item.fontFamily);
    font.setPointSizeF(item.pointSize);
    font.setBold(item.bold);
    const QFontMetricsF metrics(font);
    // Metrics in points at 72 per inch; the page is in mm.
    const double mmPerPixel = 25.4 / metrics.fontDpi();
    const QRectF r(line.origin.x(), line.origin.y() - metrics.ascent() * mmPerPixel,
                   metrics.horizontalAdvance(line.text) * mmPerPixel, metrics.height() * mmPerPixel);
    return r.intersected(item.box);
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
    // The form keeps its place relative to the margins: the pages move with them.
    const QMarginsF oldMargins = m_layout.margins(QPageLayout::Millimeter);
    const QMarginsF newMargins = layout.margins(QPageLayout::Millimeter);
    const QPointF by(newMargins.left() - oldMargins.left(), newMargins.top() - oldMargins.top());
    const QSizeF paper = layout.fullRectPoints().size() * (25.4 / 72.0);
    for (PreparedPage& page : m_report.pages) {
        moveItems(page, by);
        page.paperSize = paper;
    }
    m_layout = layout;
    showCurrent();
}

void ReportPreview::onPageSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_layout);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        applyPageLayout(printer.pageLayout());
}

bool ReportPreview::askExcelOptions(ExcelExportOptions& options)
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("导出到 Excel"));
    auto* photo = new QCheckBox(QStringLiteral("包含照片"), &dialog);
    photo->setChecked(options.includePhoto);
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
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.includePhoto = photo->isChecked();
    options.sheetPerPage = perPage->isChecked();
    return true;
}

void ReportPreview::exportExcel(const QString& path, const ExcelExportOptions& options)
{
    exportWorkbook(m_report, path, options);
    afterExport(path);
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
