#include "SearchWindow.h"

#include "FilterHeaderView.h"
#include "SearchGridColumns.h"
#include "SearchGridModel.h"
#include "app/messages/HandlerGuard.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include <QEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace tervalo::search {

SearchWindow::SearchWindow(store::Connection& connection, ui::OperatorMessages& messages, QWidget* parent)
    : QDialog(parent), m_messages(messages), m_dataset(connection)
{
    setObjectName(QStringLiteral("searchWindow"));
    setWindowTitle(QStringLiteral("查询界面"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(792, 562);

    m_model = new SearchGridModel(m_dataset, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("resultGrid"));
    m_header = new FilterHeaderView(m_grid);
    m_grid->setHorizontalHeader(m_header);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSortingEnabled(false); // sorting is asked of the model on a header click, below
    m_grid->verticalHeader()->hide();
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setWordWrap(false);
    m_header->setSectionsClickable(true);
    m_header->setStretchLastSection(false);
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        ui::runGuarded(m_messages, [&] {
            m_model->sort(section, order);
            showResult();
        });
    });
    connect(m_header, &FilterHeaderView::filterRequested, this, &SearchWindow::offerFilter);
    // Queued: the box opens after the view has finished asking for rows.
    connect(
        m_model, &SearchGridModel::fetchFailed, this,
        [this](const QString& text) { ui::showInDefaultErrorBox(m_messages, text); }, Qt::QueuedConnection);

    int section = 0;
    for (const GridColumn& c : gridColumns()) {
        if (c.width > 0)
            m_grid->setColumnWidth(section, c.width);
        m_grid->setColumnHidden(section, !c.shown);
        ++section;
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("gridMenu"));
    QAction* all = m_popup->addAction(QStringLiteral("查询所有体检记录"));
    all->setObjectName(QStringLiteral("listAllAction"));
    connect(all, &QAction::triggered, this, &SearchWindow::listAllRecords);
    QAction* printAll = m_popup->addAction(QStringLiteral("打印全部"));
    printAll->setObjectName(QStringLiteral("printAllAction"));
    connect(printAll, &QAction::triggered, this, &SearchWindow::printWholeList);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->exec(m_grid->viewport()->mapToGlobal(at)); });

    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    ui::runGuarded(m_messages, [&] { m_dataset.moveTo(current.row()); });
            });
    m_grid->viewport()->installEventFilter(this);
    m_header->viewport()->installEventFilter(this);
}

SearchWindow::~SearchWindow() = default;

int SearchWindow::showModally()
{
    showNewResult();
    return exec();
}

void SearchWindow::showNewResult()
{
    // A new result comes in its statement's order and unfiltered.
    for (int s = 0; s < m_model->columnCount(); ++s)
        m_header->setFilterActive(s, false);
    {
        const QSignalBlocker noSort(m_header);
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    showResult();
}

void SearchWindow::showResult()
{
    m_model->reload();
    if (m_model->rowCount() > 0) {
        m_grid->setCurrentIndex(m_model->index(0, 0));
        m_grid->scrollToTop();
    }
}

void SearchWindow::listAllRecords()
{
    ui::runGuarded(m_messages, [this] {
        m_dataset.replaceStatement(store::statements::recordsWithTestDate());
        m_model->reload(); // on failure the grid stays empty
        m_dataset.open();
        showNewResult();
    });
}

void SearchWindow::loadFocusedRecord()
{
    ui::runGuarded(m_messages, [this] {
        if (!m_dataset.isActive() || m_dataset.currentIndex() < 0)
            return;
        const QVariant serial = m_dataset.value(QString::fromLatin1(store::schema::SerialNo));
        if (!serial.isValid() || !m_loadRecord)
            return;
        // A failed load throws: the window then stays open.
        m_loadRecord(serial.toString());
        accept();
    });
}

void SearchWindow::printWholeList()
{
    ui::runGuarded(m_messages, [this] {
        if (!m_dataset.isActive() || m_dataset.fetchedCount() == 0 || !m_printList)
            return;
        m_printList(m_dataset.currentStatement());
    });
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Rows, headers and the empty space below the rows alike: the first click
    // of a double-click has focused the row that is loaded.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_grid->viewport() || watched == m_header->viewport())) {
        loadFocusedRecord();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SearchWindow::offerFilter(int section, const QPoint& globalPos)
{
    ui::runGuarded(m_messages, [&] { filterBy(section, globalPos); });
}

void SearchWindow::filterBy(int section, const QPoint& globalPos)
{
    const QString column = m_model->columnName(section);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("filterMenu"));
    QAction* all = menu.addAction(QStringLiteral("(All)"));
    QList<std::pair<QAction*, QVariant>> choices;
    for (const QVariant& v : m_dataset.distinctValues(column)) {
        if (v.isValid())
            choices.append({menu.addAction(SearchGridModel::displayText(v)), v});
    }
    QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    std::optional<QVariant> value;
    for (const auto& [action, v] : choices) {
        if (action == chosen)
            value = v;
    }
    if (chosen == all)
        value.reset();
    m_dataset.setFilter(column, value);
    m_header->setFilterActive(section, value.has_value());
    showResult();
}

} // namespace tervalo::search
