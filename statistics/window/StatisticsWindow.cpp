// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsWindow.h"

#include "StatisticsChart.h"
#include "StatisticsModel.h"
#include "messages/HandlerGuard.h"
#include "messages/OperatorMessages.h"
#include "report/FormLayout.h"
#include "report/ReportPreview.h"
#include "statistics/QuickRanges.h"
#include "statistics/StatisticsQuery.h"
#include "statistics/StatisticsText.h"
#include "statistics/output/StatisticsPages.h"
#include "statistics/output/StatisticsWorkbook.h"
#include "store/Connection.h"
#include "store/ConnectionWorker.h"

#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervalo::statistics {

namespace {

// Lets the operator choose a range, a grouping and a split, counts them in the background, and
// shows the result as table and chart. A change in a control goes through countSoon and a short
// timer to count, while setRequest calls count directly; count hands the query to the worker,
// which ends in showTable or showCountFailure. Status text, record lists, printing and exports
// read the table held by the model, not the controls, so they match what is on screen even while a
// newer count runs. m_counted holds back the operator's output until a first table has arrived.
const std::pair<Grouping, QString> Groupings[] = {
    {Grouping::Day, QStringLiteral("日")},
    {Grouping::Week, QStringLiteral("周")},
    {Grouping::Month, QStringLiteral("月")},
    {Grouping::Year, QStringLiteral("年")},
};

// The order here is only the order in the box: the enum value travels as the item's data, so
// entries can be moved without changing what a request means. A value missing here could not be
// selected by setRequest.
const std::pair<Split, QString> Splits[] = {
    {Split::None, QStringLiteral("不细分")},
    {Split::Sex, QStringLiteral("性别")},
    {Split::Result, QStringLiteral("体检结论")},
    {Split::Employer, QStringLiteral("拟进单位")},
};

QDateEdit* makeDateEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// Over the 257 × 80 mm of the chart this gives a picture of 3035 × 945 pixels.
constexpr double ChartDpi = 300; // the chart's picture on paper

} // namespace

// Keeps references to the connection and the messages, so both must outlive the window. The order
// of the steps matters: the last one starts a count, which needs the worker, the controls, the
// status row and the timer.
StatisticsWindow::StatisticsWindow(store::Connection& connection, ui::OperatorMessages& messages,
                                   QWidget* parent)
    : QDialog(parent), m_connection(connection), m_messages(messages)
{
    setObjectName(QStringLiteral("statisticsWindow"));
    setWindowTitle(QStringLiteral("统计"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(1100, 620);
    // Takes only the location from the connection; m_connection itself is used for listing
    // records.
    m_worker = new store::ConnectionWorker(connection.location(), this);
    m_model = new StatisticsModel(this);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("statisticsTable"));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    connect(m_view, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { listRecordsAt(index.row(), index.column()); });

    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("statisticsChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_view);
    split->addWidget(m_chart);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({460, 620}); // the chart needs the room more than the numbers

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeRangeRow());
    layout->addWidget(split, 1);
    layout->addWidget(makeOutputRow());

    // Each start begins the wait anew: changes at 0, 100 and 200 ms lead to one count at 350 ms.
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(150); // a few quick changes make one count
    connect(m_pause, &QTimer::timeout, this, &StatisticsWindow::count);

    // The first count starts here, so the window opens with an empty table that fills when the
    // count is done.
    const auto [from, to] = datesOf(QuickRange::ThisMonth, QDate::currentDate());
    setRequest({from, to, Grouping::Day, Split::None});
}

StatisticsWindow::~StatisticsWindow() = default;

QWidget* StatisticsWindow::makeRangeRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_from = makeDateEdit(QStringLiteral("fromDate"), row);
    m_to = makeDateEdit(QStringLiteral("toDate"), row);
    layout->addWidget(new QLabel(QStringLiteral("从"), row));
    layout->addWidget(m_from);
    layout->addWidget(new QLabel(QStringLiteral("到"), row));
    layout->addWidget(m_to);
    for (size_t i = 0; i < QuickRanges.size(); ++i) {
        auto* pick = new QToolButton(row);
        pick->setText(caption(QuickRanges[i]));
        pick->setObjectName(QStringLiteral("quickRange%1").arg(i));
        // The index is captured by value, as the button is clicked long after the loop has ended.
        connect(pick, &QToolButton::clicked, this, [this, i] { pickRange(static_cast<int>(i)); });
        layout->addWidget(pick);
    }
    layout->addSpacing(16);
    m_grouping = new QComboBox(row);
    m_grouping->setObjectName(QStringLiteral("groupingBox"));
    for (const auto& [grouping, name] : Groupings)
        m_grouping->addItem(name, static_cast<int>(grouping));
    m_split = new QComboBox(row);
    m_split->setObjectName(QStringLiteral("splitBox"));
    for (const auto& [split, name] : Splits)
        m_split->addItem(name, static_cast<int>(split));
    layout->addWidget(new QLabel(QStringLiteral("按"), row));
    layout->addWidget(m_grouping);
    layout->addWidget(new QLabel(QStringLiteral("细分"), row));
    layout->addWidget(m_split);
    layout->addStretch(1);
    // Connected only after the boxes are filled: adding the first item moves the current index
    // from -1 to 0, and countSoon would then use m_pause, which the constructor has not made yet.
    connect(m_from, &QDateEdit::dateChanged, this, &StatisticsWindow::countSoon);
    connect(m_to, &QDateEdit::dateChanged, this, &StatisticsWindow::countSoon);
    connect(m_grouping, &QComboBox::currentIndexChanged, this, &StatisticsWindow::countSoon);
    connect(m_split, &QComboBox::currentIndexChanged, this, &StatisticsWindow::countSoon);
    return row;
}

QWidget* StatisticsWindow::makeOutputRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(row);
    m_status->setObjectName(QStringLiteral("statisticsStatus"));
    m_busy = new QProgressBar(row);
    // An equal minimum and maximum turn the bar into a moving busy sign, as the length of a count
    // is not known.
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(120);
    m_busy->hide();
    m_cancel = new QPushButton(QStringLiteral("取消"), row);
    m_cancel->setObjectName(QStringLiteral("cancelCountButton"));
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &StatisticsWindow::cancelCounting);
    layout->addWidget(m_status, 1);
    layout->addWidget(m_busy);
    layout->addWidget(m_cancel);
    // A further output needs only a row here, with its text, object name and handler; the loop
    // gives each the same guard.
    const std::tuple<QString, const char*, void (StatisticsWindow::*)()> buttons[] = {
        {QStringLiteral("打印…"), "printStatisticsButton", &StatisticsWindow::printTable},
        {QStringLiteral("导出 PDF…"), "pdfStatisticsButton", &StatisticsWindow::choosePdfFile},
        {QStringLiteral("导出 Excel…"), "excelStatisticsButton", &StatisticsWindow::chooseExcelFile},
    };
    for (const auto& [text, name, handler] : buttons) {
        auto* button = new QPushButton(text, row);
        button->setObjectName(QLatin1String(name));
        // In a dialog, Enter typed in a date field would otherwise press such a button.
        button->setAutoDefault(false);
        // The handlers write files and can throw, as writeWorkbook does with StatisticsError, and
        // an exception must not escape into Qt's event loop.
        connect(button, &QPushButton::clicked, this,
                ui::guarded(m_messages, [this, handler] { (this->*handler)(); }));
        layout->addWidget(button);
    }
    auto* close = new QPushButton(QStringLiteral("关闭"), row);
    close->setObjectName(QStringLiteral("closeStatisticsButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
    return row;
}

void StatisticsWindow::setRequest(const StatisticsRequest& request)
{
    // Without the blockers each control that changes would call countSoon, and the timer would
    // start a second count after the one below. They hold until the method returns.
    const QSignalBlocker fromQuiet(m_from), toQuiet(m_to), groupingQuiet(m_grouping), splitQuiet(m_split);
    m_from->setDate(request.from);
    m_to->setDate(request.to);
    // Looked up by the enum value in the item data. A value that is not in the box gives -1, which
    // clears the selection.
    m_grouping->setCurrentIndex(m_grouping->findData(static_cast<int>(request.grouping)));
    m_split->setCurrentIndex(m_split->findData(static_cast<int>(request.split)));
    // Asked for as a whole: counted at once, without the pause that gathers an operator's changes.
    m_pause->stop();
    count();
}

// What the controls say now. It differs from table().request while a count is pending, or after
// one was cancelled or failed.
StatisticsRequest StatisticsWindow::request() const
{
    return {m_from->date(), m_to->date(), static_cast<Grouping>(m_grouping->currentData().toInt()),
            static_cast<Split>(m_split->currentData().toInt())};
}

const StatisticsTable& StatisticsWindow::table() const
{
    return m_model->table();
}

// Includes the pause before a count, so it does not turn false between a change in a control and
// the count that follows.
bool StatisticsWindow::isCounting() const
{
    return m_worker->isBusy() || m_pause->isActive();
}

// Changes the dates only and keeps the grouping and the split. Today is read at the click, so a
// window left open past midnight still picks the right range.
void StatisticsWindow::pickRange(int pick)
{
    const auto [from, to] = datesOf(QuickRanges[static_cast<size_t>(pick)], QDate::currentDate());
    StatisticsRequest wanted = request();
    wanted.from = from;
    wanted.to = to;
    setRequest(wanted);
}

void StatisticsWindow::countSoon()
{
    // The running count answers a request that no longer matches the controls.
    m_worker->cancel();
    m_pause->start();
}

// Reads the controls once into `wanted`, which the work carries as a copy, so the worker's thread
// never touches a widget.
void StatisticsWindow::count()
{
    const StatisticsRequest wanted = request();
    // Equal dates pass, as a range of one day. When the order is wrong nothing is started, and the
    // table on screen stays as it was.
    if (wanted.from > wanted.to) {
        m_worker->cancel();
        m_status->setText(QStringLiteral("开始日期晚于结束日期，请重新选择日期。"));
        return;
    }
    m_status->setText(QStringLiteral("正在统计……"));
    m_busy->show();
    m_cancel->show();
    m_worker->start(
        [this, wanted](store::Connection& connection) {
            // Uses the connection handed to the work, not m_connection, which belongs to the
            // window's side.
            StatisticsTable counted = StatisticsQuery(connection).count(wanted);
            // The work does not show its result but returns the step that does, since widgets may
            // be used only on the GUI thread. `mutable` lets that step move the table out of its
            // capture instead of copying it.
            return store::ConnectionWorker::Outcome(
                [this, counted = std::move(counted)]() mutable { showTable(std::move(counted)); });
        },
        [this](const QString& reason) { showCountFailure(reason); });
}

void StatisticsWindow::cancelCounting()
{
    // The timer has to stop as well: a change made just before would otherwise start a new count
    // after the cancelling. The last table stays and can still be printed or saved.
    m_pause->stop();
    m_worker->cancel();
    m_busy->hide();
    m_cancel->hide();
    m_status->setText(QStringLiteral("统计已取消。"));
}

void StatisticsWindow::showTable(StatisticsTable table)
{
    m_busy->hide();
    m_cancel->hide();
    // Comes before the chart and the status, which both read the table back from the model; the
    // parameter is empty after the move.
    m_model->setTable(std::move(table));
    m_counted = true;
    m_view->resizeColumnsToContents();
    // setChart gives the view the new chart and hands the old one back to the caller, so it is
    // deleted here, once the view has let go of it. Otherwise each count would leave a chart
    // behind.
    QChart* old = m_chart->chart();
    m_chart->setChart(makeChart(m_model->table()));
    delete old;
    showStatus();
}

// Leaves the model and m_counted alone, so an earlier table remains usable after a failure.
void StatisticsWindow::showCountFailure(const QString& reason)
{
    m_busy->hide();
    m_cancel->hide();
    m_status->setText(QStringLiteral("统计失败"));
    ui::showInDefaultErrorBox(m_messages, QStringLiteral("统计失败：%1").arg(reason));
}

// The dates come from the counted request, so the sentence stays true for the table even if the
// controls have moved on.
void StatisticsWindow::showStatus()
{
    const StatisticsTable& shown = m_model->table();
    m_status->setText(QStringLiteral("%1 至 %2 共体检 %3 人。双击一格列出其中的记录。")
                          .arg(shown.request.from.toString(QStringLiteral("yyyy-MM-dd")),
                               shown.request.to.toString(QStringLiteral("yyyy-MM-dd")),
                               QLocale().toString(shown.grandTotal())));
}

// Does nothing until a lister is set and a table has been counted. The totals' row or column gives
// an empty optional, which passes to the query as no single period or value and reads 合计 in the
// origin; a period's total under a split thus ends in "，合计".
void StatisticsWindow::listRecordsAt(int row, int column)
{
    if (!m_listRecords || !m_counted)
        return;
    ui::runGuarded(m_messages, [&] {
        const StatisticsTable& shown = m_model->table();
        const StatisticsText text(shown);
        const std::optional<int> period = text.tableRow(row);
        const std::optional<int> value = text.tableColumn(column);
        const QString periodText = period ? shown.periodLabel(*period) : QStringLiteral("合计");
        const QString valueText =
            value ? shown.columns[static_cast<size_t>(*value)].label() : QStringLiteral("合计");
        // Without a split the one column is every record: the period says it all.
        const QString origin = shown.request.split == Split::None
                                   ? QStringLiteral("统计：%1").arg(periodText)
                                   : QStringLiteral("统计：%1，%2").arg(periodText, valueText);
        // Runs on the window's own connection and in the calling thread, so the window waits for
        // it, unlike for a count. The table shown is passed along because `period` and `value` are
        // positions in it.
        m_listRecords(StatisticsQuery(m_connection).records(shown, period, value), origin);
    });
}

// Lays everything out afresh on each call from the table on screen. The chart is drawn untitled,
// as the page already has the title above it.
report::PreparedReport StatisticsWindow::pages() const
{
    return layOutPages(table(), renderChart(table(), {ChartWidthMm, ChartHeightMm}, ChartDpi, false));
}

void StatisticsWindow::printTable()
{
    if (!m_counted)
        return;
    report::ReportPreview preview(pages(), m_messages, this);
    // Blocks until the preview is closed, so the local object lives as long as it is shown.
    preview.exec();
}

// Does not look at m_counted, unlike the menu of buttons: a direct caller has to wait for a first
// count, or the pages are made from an empty table. The same holds for exportExcel.
void StatisticsWindow::exportPdf(const QString& path)
{
    report::writePdf(pages(), path);
}

void StatisticsWindow::exportExcel(const QString& path)
{
    writeWorkbook(table(), path);
}

QString StatisticsWindow::chooseFile(const QString& title, const QString& filter, const QString& suffix)
{
    if (!m_counted)
        return {};
    QString path = m_messages.chooseFileToSave(title, filter, nullptr);
    // Adds the ending only to a name without one: "may" becomes "may.pdf", while a name with any
    // ending of its own is kept as typed. The empty path of a cancelled dialog must stay empty, as
    // the callers take it to mean that nothing is to be saved.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += suffix;
    return path;
}

void StatisticsWindow::choosePdfFile()
{
    if (const QString path = chooseFile(QStringLiteral("导出 PDF"), QStringLiteral("PDF 文件 (*.pdf)"),
                                        QStringLiteral(".pdf"));
        !path.isEmpty())
        exportPdf(path);
}

void StatisticsWindow::chooseExcelFile()
{
    if (const QString path = chooseFile(QStringLiteral("导出 Excel"), QStringLiteral("Excel 工作簿 (*.xlsx)"),
                                        QStringLiteral(".xlsx"));
        !path.isEmpty())
        exportExcel(path);
}

} // namespace tervalo::statistics
