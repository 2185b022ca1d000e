// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordHistoryWindow.h"

#include "ColumnCaptions.h"
#include "HistoryEntriesModel.h"
#include "app/ReportPrinting.h"
#include "messages/HandlerGuard.h"
#include "report/HistoryPages.h"
#include "store/Connection.h"
#include "store/SqlDialect.h"
#include "store/StatementRunner.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tervalo::app {

namespace {

// Shows one record's change history in two tables: the entries above, the field changes of the
// selected entry below. The constructor reads the title, makes the model and both tables, then
// selects the first row; from there the selection drives showChangesOf(), which asks the model for
// the entry and fills the lower table. Printing starts from the connection and row key again, not
// from the model. rowKeyOfSerialNo() serves a caller that has only a serial number.
QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

} // namespace

// An invalid QVariant means no key: the table has no row key, or no row bears the number. When
// several rows share it, the lowest RecordId wins, as only the first row of the ordered result is
// read.
QVariant rowKeyOfSerialNo(store::Connection& connection, const QString& serialNo)
{
    if (!connection.table().hasRowKey())
        return {};
    QSqlQuery query = store::runPrepared(
        connection.database(),
        QStringLiteral("SELECT \"RecordId\" FROM %1 WHERE \"SerialNo\" = ? ORDER BY \"RecordId\"")
            .arg(store::SqlDialect::quotedTable()),
        {serialNo});
    return query.next() ? query.value(0) : QVariant();
}

RecordHistoryWindow::RecordHistoryWindow(store::Connection& connection, const QVariant& rowKey,
                                         ui::OperatorMessages& messages, QWidget* parent)
    : QDialog(parent), m_connection(connection), m_rowKey(rowKey), m_messages(messages)
{
    setObjectName(QStringLiteral("recordHistoryWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(900, 560);
    m_title = titleOfRecord();
    setWindowTitle(m_title);

    m_model = new HistoryEntriesModel(connection, rowKey, this);
    // Queued because the model emits from data(), which a view calls while painting; a message box
    // must not open inside that.
    connect(
        m_model, &HistoryEntriesModel::readFailed, this,
        [this](const QString& reason) { ui::showInDefaultErrorBox(m_messages, reason); },
        Qt::QueuedConnection);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("historySummary"));
    m_summary->setContentsMargins(6, 4, 6, 4);
    m_summary->setText(
        m_model->rowCount() == 0
            ? QStringLiteral("这条记录还没有修改记录。")
            : QStringLiteral("共 %1 条，最新的在上").arg(QLocale().toString(m_model->rowCount())));

    setUpEntries();
    setUpChanges();
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_entries);
    split->addWidget(m_changes);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(split, 1);
    layout->addWidget(makeButtons());

    // Comes last: the selection runs showChangesOf(), which needs m_changes. With no entries
    // nothing is selected and the lower table stays empty.
    if (m_model->rowCount() > 0)
        m_entries->setCurrentIndex(m_model->index(0, 0));
}

// The title is also handed to the printed pages. If the row is gone, both values stay empty and
// trimmed() drops the blanks they leave at the end.
QString RecordHistoryWindow::titleOfRecord() const
{
    QString serialNo, name;
    QSqlQuery record =
        store::runPrepared(m_connection.database(),
                           QStringLiteral("SELECT \"SerialNo\", \"Name\" FROM %1 WHERE \"RecordId\" = ?")
                               .arg(store::SqlDialect::quotedTable()),
                           {m_rowKey});
    if (record.next()) {
        serialNo = record.value(0).toString();
        name = record.value(1).toString();
    }
    // Both values go in with one arg() call, so a "%2" inside the serial number is not taken for
    // the name's place.
    return QStringLiteral("修改记录 - 序列号 %1  %2").arg(serialNo, name).trimmed();
}

void RecordHistoryWindow::setUpEntries()
{
    m_entries = new QTableView(this);
    m_entries->setObjectName(QStringLiteral("historyEntries"));
    m_entries->setModel(m_model);
    m_entries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_entries->setSelectionMode(QAbstractItemView::SingleSelection);
    m_entries->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_entries->setWordWrap(false);
    m_entries->verticalHeader()->hide();
    // Rows one line high: the view never measures the rows it does not show.
    m_entries->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_entries->verticalHeader()->setDefaultSectionSize(m_entries->fontMetrics().height() + 6);
    // One width for each column before Content, which as the last section takes the remaining
    // width; a column added before Content needs a width here.
    const int widths[] = {150, 50, 80, 110, 100, 100};
    for (int c = 0; c < HistoryEntriesModel::Content; ++c)
        m_entries->setColumnWidth(c, widths[c]);
    m_entries->horizontalHeader()->setStretchLastSection(true);
    // setModel() has to come first, as it creates the selection model connected here. An invalid
    // index becomes row -1, which empties the lower table.
    connect(m_entries->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showChangesOf(current.isValid() ? current.row() : -1); });
}

void RecordHistoryWindow::setUpChanges()
{
    m_changes = new QTableWidget(0, 3, this);
    m_changes->setObjectName(QStringLiteral("historyChanges"));
    m_changes->setHorizontalHeaderLabels(
        {QStringLiteral("字段"), QStringLiteral("原值"), QStringLiteral("新值")});
    m_changes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_changes->verticalHeader()->hide();
    m_changes->setColumnWidth(0, 140);
    m_changes->setColumnWidth(1, 330);
    m_changes->horizontalHeader()->setStretchLastSection(true);
}

QDialogButtonBox* RecordHistoryWindow::makeButtons()
{
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* print = buttons->addButton(QStringLiteral("打印…"), QDialogButtonBox::ActionRole);
    print->setObjectName(QStringLiteral("printHistoryButton"));
    // Keeps Enter in the window from starting a print.
    print->setAutoDefault(false);
    connect(print, &QPushButton::clicked, this, &RecordHistoryWindow::printHistory);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeHistoryButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

void RecordHistoryWindow::showChangesOf(int row)
{
    // Emptied first, so that a missing selection or an entry that cannot be read does not leave
    // the previous entry's changes on show.
    m_changes->setRowCount(0);
    const auto entry = row >= 0 ? m_model->entry(row) : std::nullopt;
    if (!entry)
        return;
    // An entry with a detail and two changes gives three rows; the detail must come first, as the
    // span below is set on row 0.
    std::vector<std::array<QString, 3>> lines;
    if (const QString detail = report::historyDetail(*entry); !detail.isEmpty())
        lines.push_back({QStringLiteral("说明"), detail, QString()});
    for (const auto& change : entry->changes)
        lines.push_back({columnCaption(change.column), change.before, change.after});
    m_changes->setRowCount(static_cast<int>(lines.size()));
    // A span left on row 0 by an earlier entry would hide the new value of this entry's first
    // change.
    m_changes->clearSpans();
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        for (int c = 0; c < 3; ++c)
            m_changes->setItem(r, c, readOnlyItem(lines[static_cast<size_t>(r)][static_cast<size_t>(c)]));
    }
    // Where the form went reads across both value columns.
    if (!report::historyDetail(*entry).isEmpty())
        m_changes->setSpan(0, 1, 1, 2);
}

void RecordHistoryWindow::printHistory()
{
    // The pages are built inside the guarded call, so that what their constructor throws reaches
    // runGuarded() first.
    ui::runGuarded(m_messages, [this] {
        showReport(std::make_unique<report::HistoryPages>(m_connection, m_rowKey, m_title, columnCaption),
                   m_messages, this);
    });
}

} // namespace tervalo::app
