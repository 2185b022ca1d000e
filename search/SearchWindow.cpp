// SPDX-License-Identifier: GPL-3.0-or-later

#include "SearchWindow.h"

#include "ListWorker.h"
#include "PageReader.h"

#include "FilterHeaderView.h"
#include "FilterPopup.h"
#include "SearchGridColumns.h"
#include "SearchGridModel.h"
#include "messages/ConnectionRetry.h"
#include "messages/FailureNotice.h"
#include "messages/HandlerGuard.h"
#include "messages/IndexProgress.h"
#include "store/QuickFind.h"
#include "store/Schema.h"
#include "store/SearchKeys.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tervalo::search {

// The order of the steps matters: the page reader is given to the model that setUpGrid() makes,
// and the layout and the popup need the widgets made before them. The two workers get the
// connection's location and open connections of their own, while m_dataset reads through the given
// connection on the window's thread.
SearchWindow::SearchWindow(store::Connection& connection, ui::OperatorMessages& messages, QWidget* parent)
    : QDialog(parent), m_messages(messages), m_connection(connection), m_dataset(connection)
{
    setObjectName(QStringLiteral("searchWindow"));
    setWindowTitle(QStringLiteral("查询界面"));
    // The grid's pages, counts and filter lists are read as the operator scrolls and filters.
    m_dataset.setRetryQuestion(ui::connectionRetryQuestion(m_messages));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(792, 562);

    setUpGrid();
    QStatusBar* statusBar = makeStatusBar();
    m_lists = new ListWorker(connection.location(), this);
    m_pages = new PageReader(connection.location(), this);
    m_model->setPageReader(m_pages);
    setUpQuickFind();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_quickFind);
    layout->addWidget(m_grid);
    layout->addWidget(statusBar);

    setUpPopup();
    // The selection model exists since setModel() in setUpGrid(). Following the current row keeps
    // the dataset on the focused record, which loading and the history then read. A reset leaves
    // no valid current row, and that is passed over.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    ui::runGuarded(m_messages, [&] { m_dataset.moveTo(current.row()); });
            });
    // Keys reach the grid itself, but mouse events reach the viewports, so a filter is needed on
    // each.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    m_header->viewport()->installEventFilter(this);
}

void SearchWindow::setUpGrid()
{
    m_model = new SearchGridModel(m_dataset, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("resultGrid"));
    m_header = new FilterHeaderView(m_grid);
    m_grid->setHorizontalHeader(m_header);
    // The header is in place before the model is set, and the widths below come after it: sections
    // exist only once the model has given its columns.
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSortingEnabled(false);      // sorting is asked of the model on a header click, below
    m_header->setSortIndicatorShown(true); // which the line above turned off
    m_grid->verticalHeader()->hide();
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setWordWrap(false);
    // Every row is one line high: the grid then never measures the rows it does not show.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_header->setSectionsClickable(true);
    m_header->setStretchLastSection(false);
    // Done before the signal is connected, so that setting up does not ask for a sort by section
    // -1.
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_header, &QHeaderView::sortIndicatorChanged, this, &SearchWindow::sortBy);
    connect(m_header, &FilterHeaderView::filterRequested, this, &SearchWindow::offerFilter);
    // Queued: the box opens after the view has finished asking for rows.
    connect(m_model, &SearchGridModel::readFailed, this, &SearchWindow::reportReadFailure,
            Qt::QueuedConnection);

    int section = 0;
    // The sections are counted along with the table, which is in the model's column order. Widths
    // of 0 are left to sizeDateColumns().
    for (const GridColumn& c : gridColumns()) {
        if (c.width > 0)
            m_grid->setColumnWidth(section, c.width);
        m_grid->setColumnHidden(section, !c.shown);
        ++section;
    }
    sizeDateColumns();
}

QStatusBar* SearchWindow::makeStatusBar()
{
    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("searchStatusBar"));
    statusBar->setSizeGripEnabled(true);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("recordCountLabel"));
    statusBar->addWidget(m_status);
    // Moves while a quick find reads the database on its own thread.
    m_busy = new QProgressBar(statusBar);
    m_busy->setObjectName(QStringLiteral("busyIndicator"));
    // A minimum and maximum both 0 make the bar move without showing a share done, as the length
    // of a find is not known.
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(120);
    m_busy->hide();
    statusBar->addPermanentWidget(m_busy);
    return statusBar;
}

void SearchWindow::setUpQuickFind()
{
    m_quickFind = new QLineEdit(this);
    m_quickFind->setObjectName(QStringLiteral("quickFindLine"));
    m_quickFind->setPlaceholderText(
        QStringLiteral("快速查找：姓名或其中几个字、拼音首字母或全拼、电话、身份证号、化验单编号、序列号"));
    m_quickFind->setClearButtonEnabled(true);
    m_quickFind->setMaxLength(50);
    // The list follows the typing once it pauses, so that every key is not a query.
    m_findPause = new QTimer(this);
    m_findPause->setSingleShot(true);
    m_findPause->setInterval(250);
    connect(m_findPause, &QTimer::timeout, this, &SearchWindow::findTypedText);
    // textEdited comes from the operator's editing, not from clear() called in code, so emptying
    // the line for another list does not start a find.
    connect(m_quickFind, &QLineEdit::textEdited, this, [this] {
        // A new key stops the find of the text before it.
        stopMakingList();
        m_findPause->start();
    });
    // Enter does not wait for the pause; findTypedText() stops the timer, so the same text is not
    // looked for twice.
    connect(m_quickFind, &QLineEdit::returnPressed, this, &SearchWindow::findTypedText);
    m_quickFind->installEventFilter(this);
}

void SearchWindow::setUpPopup()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("gridMenu"));
    const auto addAction = [this](const QString& text, const char* name, void (SearchWindow::*slot)()) {
        QAction* action = m_popup->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
    };
    addAction(QStringLiteral("查询所有体检记录"), "listAllAction", &SearchWindow::listAllRecords);
    addAction(QStringLiteral("打印全部"), "printAllAction", &SearchWindow::printWholeList);
    addAction(QStringLiteral("修改记录"), "historyAction", &SearchWindow::showHistoryOfFocusedRecord);
    addAction(QStringLiteral("统计"), "statisticsAction", &SearchWindow::showStatistics);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid is a scroll area, so the position is given in its viewport's coordinates and must
    // be mapped from there.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->exec(m_grid->viewport()->mapToGlobal(at)); });
}

// Starts from the present state, so the filters stay when the order changes. The dataset itself is
// left alone until the sorted list is ready. The section must be a real column: the places that
// set the indicator to -1 later block the header's signals.
void SearchWindow::sortBy(int section, Qt::SortOrder order)
{
    ui::runGuarded(m_messages, [&] {
        store::SearchDataset::ListState sorted = m_dataset.state();
        sorted.orderColumn = m_model->columnName(section);
        sorted.order = order;
        makeList(sorted, QStringLiteral("正在排序……"), QStringLiteral("排序失败"));
    });
}

SearchWindow::~SearchWindow() = default;

// Shows what the dataset already holds. A list still being made is stopped first, or it would
// replace that one once the event loop runs in exec().
int SearchWindow::showModally(const QString& listOrigin)
{
    stopMakingList();
    // The list is not the line's: the line starts empty.
    m_findPause->stop();
    m_quickFind->clear();
    m_listOrigin = listOrigin;
    m_waitingKeys = 0;
    showNewResult();
    centreOnScreen();
    return exec();
}

// The window opens without waiting for the list: its outcome is delivered while exec() runs, and
// until then the status line tells that it is being made.
int SearchWindow::showRecords(const store::Restriction& records, const QString& listOrigin)
{
    listRecords(records, listOrigin);
    centreOnScreen();
    return exec();
}

void SearchWindow::listRecords(const store::Restriction& records, const QString& listOrigin)
{
    stopMakingList();
    m_findPause->stop();
    m_quickFind->clear();
    m_listOrigin = listOrigin;
    m_waitingKeys = 0;
    // The restriction is part of the list's state, so a later sort or filter, which copies that
    // state, stays within these records.
    store::SearchDataset::ListState list{store::statements::recordsWithTestDate()};
    list.restriction = records;
    makeList(list, QStringLiteral("正在列出记录……"), QStringLiteral("查询失败"));
}

// The text is selected so that typing replaces it. Unlike the other ways to show the window, this
// one keeps the line's text and the origin of the list.
int SearchWindow::showForQuickFind()
{
    m_quickFind->selectAll();
    m_quickFind->setFocus(Qt::ShortcutFocusReason);
    showNewResult();
    centreOnScreen();
    return exec();
}

void SearchWindow::centreOnScreen()
{
    // Each showing anew, on the screen of the window it is shown over. The
    // client area is placed, not the frame: the window manager's frame is not
    // known before the first showing, and placing it would shift the window
    // from the first showing to the next.
    const QWidget* over = parentWidget() ? parentWidget() : QApplication::activeWindow();
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // A window larger than the free area is cut down to it. At 792 by 562 on a free area of 1920
    // by 1080 starting at 0, 0, the client area lands at 564, 259.
    const QSize client = size().boundedTo(available.size());
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, client, available));
}

void SearchWindow::sizeDateColumns()
{
    // Room for a date with a time of day; a date alone fits as well.
    const QString widest = SearchGridModel::displayText(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)));
    const int width =
        m_grid->fontMetrics().horizontalAdvance(widest) + 2 * m_grid->fontMetrics().averageCharWidth() + 16;
    int section = 0;
    for (const GridColumn& c : gridColumns()) {
        // The schema is asked just for columns without a width of their own; those that are not
        // dates are left as they are.
        if (c.width == 0 &&
            store::schema::column(QString::fromUtf8(c.column)).kind == store::ColumnKind::DateTime)
            m_grid->setColumnWidth(section, width);
        ++section;
    }
}

void SearchWindow::showNewResult()
{
    // A new result comes in its statement's order and unfiltered.
    for (int s = 0; s < m_model->columnCount(); ++s)
        m_header->setFilterActive(s, false);
    {
        // Without the blocker the change of the indicator would reach sortBy() with section -1,
        // which names no column.
        const QSignalBlocker noSort(m_header);
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    showResult();
}

void SearchWindow::showResult()
{
    // The model is reset before a row is chosen, since the index must belong to the new list.
    // Choosing row 0 also moves the dataset there, through the connection made in the constructor;
    // an empty list has no row to choose.
    m_model->reload();
    if (m_model->rowCount() > 0) {
        m_grid->setCurrentIndex(m_model->index(0, 0));
        m_grid->scrollToTop();
    }
    showStatus();
}

void SearchWindow::showStatus()
{
    QStringList parts{QStringLiteral("共 %1 条记录").arg(QLocale().toString(m_dataset.rowCount()))};
    if (!m_listOrigin.isEmpty())
        parts << m_listOrigin;
    QStringList filters;
    for (int section = 0; section < m_model->columnCount(); ++section) {
        // Two levels of empty: no optional means the column is not filtered, while an optional
        // with an invalid value means it is filtered for empty cells.
        const std::optional<QVariant> value = m_dataset.filter(m_model->columnName(section));
        if (!value)
            continue;
        // Empty values are picked by the popup's own entry, named as there.
        filters << m_model->headerData(section, Qt::Horizontal).toString() + QStringLiteral(" = ") +
                       (value->isValid() ? SearchGridModel::displayText(*value) : QStringLiteral("(空白)"));
    }
    if (!filters.isEmpty())
        parts << QStringLiteral("筛选：") + filters.join(QStringLiteral("，"));
    // A filtered list may read 共 12 条记录 · 全部体检记录 · 筛选：性别 = 男; parts that are empty are left out
    // with their separator.
    QString status = parts.join(QStringLiteral(" · "));
    if (m_waitingKeys > 0)
        status += QStringLiteral("（另有 %1 条新写入的记录尚未建立查找索引，只按文字查找，不按拼音）")
                      .arg(QLocale().toString(m_waitingKeys));
    m_status->setText(status);
}

// Makes the search keys still queued, if the database can be written, and returns how many are
// left. Errors other than StoreError go on to the caller, and so does a failure to count.
qint64 SearchWindow::makeQueuedKeys()
{
    if (store::queuedForKeys(m_connection) == 0)
        return 0;
    // A connection that refuses writing skips the work, and the whole queue is then reported as
    // waiting.
    if (m_connection.writeRefusal().isEmpty()) {
        ui::IndexProgress progress(this);
        try {
            store::drainSearchQueue(m_connection, progress.callback());
        } catch (const store::StoreError&) {
            // Cancelled or locked: the find below reads those records' text instead.
        }
    }
    // Counted anew, because the work may have stopped partway: of 500 queued with 300 done, 200
    // would be told to the operator.
    return store::queuedForKeys(m_connection);
}

void SearchWindow::listAllRecords()
{
    ui::runGuarded(m_messages, [this] {
        m_waitingKeys = 0;
        // Counting a million records on a cold disk takes a while.
        m_lists->start(
            [](store::Connection&) {
                return store::SearchDataset::ListState{store::statements::recordsWithTestDate()};
            },
            [this](const store::SearchDataset::ListState& list, store::SearchDataset::FirstScreen screen) {
                m_listOrigin = QStringLiteral("全部体检记录");
                m_quickFind->clear(); // its text did not make this list
                // The dataset must hold the new list before showNewResult() reloads the model from
                // it and clears the marks of the list before.
                showList(list, std::move(screen));
                showNewResult();
            },
            [this](const QString& reason) { showListFailure(QStringLiteral("查询失败"), reason); });
        showBusy(QStringLiteral("正在查询全部体检记录……"));
    });
}

void SearchWindow::findTypedText()
{
    ui::runGuarded(m_messages, [this] {
        m_findPause->stop();
        const QString text = m_quickFind->text();
        // A blank line looks for nothing and leaves the list shown as it is.
        if (text.trimmed().isEmpty())
            return;
        // Done on the window's connection before the find starts on the worker's, so that the find
        // can use the keys just made. What stays queued is kept for the status line.
        m_connection.runReconnecting([&] { m_waitingKeys = makeQueuedKeys(); },
                                     ui::connectionRetryQuestion(m_messages));
        const QString origin = QStringLiteral("快速查找“%1”").arg(text.trimmed());
        // The text and the origin are captured by value: the find runs on another thread, and the
        // line may hold other text by the time it ends.
        m_lists->start(
            [text](store::Connection& connection) {
                return store::SearchDataset::ListState{store::quickFindStatement(connection, text)};
            },
            [this, origin](const store::SearchDataset::ListState& list,
                           store::SearchDataset::FirstScreen screen) {
                m_listOrigin = origin;
                showList(list, std::move(screen));
                showNewResult();
            },
            [this](const QString& reason) { showListFailure(QStringLiteral("快速查找失败"), reason); });
        showBusy(QStringLiteral("正在查找“%1”……").arg(text.trimmed()));
    });
}

bool SearchWindow::isBusy() const
{
    return m_lists->isBusy();
}

bool SearchWindow::isReadingPages() const
{
    return m_pages->isReading();
}

// The common way for sorting, filtering and listing given records. The list needs no making, so
// the first function merely returns it; opening it and reading its first screen is what ListWorker
// does away from the window's thread.
void SearchWindow::makeList(const store::SearchDataset::ListState& list, const QString& doing,
                            const QString& failing)
{
    m_lists->start(
        [list](store::Connection&) { return list; },
        [this](const store::SearchDataset::ListState& made, store::SearchDataset::FirstScreen screen) {
            showList(made, std::move(screen));
            // showResult() rather than showNewResult(): the order and filters belong to this list,
            // and the marks showList() has set must stay.
            showResult();
        },
        [this, failing](const QString& reason) { showListFailure(failing, reason); });
    showBusy(doing);
}

void SearchWindow::showBusy(const QString& doing)
{
    m_busy->show();
    m_status->setText(doing);
}

void SearchWindow::showList(const store::SearchDataset::ListState& list,
                            store::SearchDataset::FirstScreen screen)
{
    ui::runGuarded(m_messages, [&] {
        m_busy->hide();
        // The old list is closed and the grid emptied first, so the views hold no rows of it while
        // the dataset changes. The first screen was read by the worker and is handed in with the
        // list. The caller fills the grid afterwards.
        m_dataset.close();
        m_model->reload(); // on failure the grid stays empty
        m_dataset.openWith(list, std::move(screen));
        showMarks();
    });
}

// Sets the header from what the dataset holds, not from what was clicked. A click moves the sort
// arrow before the list is made, so after a failed or stopped sort this puts the arrow back.
void SearchWindow::showMarks()
{
    // Setting the indicator would otherwise start another sort through sortBy().
    const QSignalBlocker quiet(m_header);
    // Stays -1, which shows no arrow, when no column's name matches the order column.
    int sorted = -1;
    for (int s = 0; s < m_model->columnCount(); ++s) {
        const QString column = m_model->columnName(s);
        m_header->setFilterActive(s, m_dataset.filter(column).has_value());
        if (column == m_dataset.orderColumn())
            sorted = s;
    }
    m_header->setSortIndicator(sorted, m_dataset.order());
}

void SearchWindow::showListFailure(const QString& headline, const QString& reason)
{
    // The list shown stays, with its marks.
    m_busy->hide();
    showMarks();
    showStatus();
    ui::notifyFailure(m_messages, headline, reason);
}

void SearchWindow::stopMakingList()
{
    if (!m_lists->isBusy())
        return;
    // A cancelled list tells no outcome, so the busy bar, the marks and the status text are put
    // back here rather than by a handler.
    m_lists->cancel();
    m_busy->hide();
    showMarks();
    showStatus();
}

void SearchWindow::hideEvent(QHideEvent* event)
{
    // A list arriving after the window is hidden would replace the one it was left with.
    stopMakingList();
    QDialog::hideEvent(event);
}

void SearchWindow::loadFocusedRecord()
{
    ui::runGuarded(m_messages, [this] {
        // A negative index means that there is no current record, as in an empty list.
        if (!m_dataset.isActive() || m_dataset.currentIndex() < 0)
            return;
        const QVariant serial = m_dataset.value(QString::fromLatin1(store::schema::SerialNo));
        if (!serial.isValid() || !m_loadRecord)
            return;
        // A failed load throws: the window then stays open.
        m_loadRecord(serial.toString());
        // Closes the dialog with the accepted result, which exec() returns to whoever showed the
        // window.
        accept();
    });
}

void SearchWindow::printWholeList()
{
    ui::runGuarded(m_messages, [this] {
        if (!m_dataset.isActive() || m_dataset.rowCount() == 0 || !m_printList)
            return;
        // The statement is handed on, not the rows, so the whole list need not have been read into
        // the grid.
        m_printList(m_dataset.currentStatement());
    });
}

void SearchWindow::showHistoryOfFocusedRecord()
{
    ui::runGuarded(m_messages, [this] {
        if (!m_dataset.isActive() || m_dataset.currentIndex() < 0 || !m_showHistory)
            return;
        // The dataset's current record is the focused row, kept so by the selection's signal. An
        // invalid serial number opens nothing.
        const QVariant serial = m_dataset.value(QString::fromLatin1(store::schema::SerialNo));
        if (serial.isValid())
            m_showHistory(serial.toString());
    });
}

void SearchWindow::showStatistics()
{
    if (m_showStatistics)
        ui::runGuarded(m_messages, m_showStatistics);
}

// Returning true ends the event here, so the grid and the line do not also act on it in their own
// way. Whatever is not handled goes to QDialog.
bool SearchWindow::eventFilter(QObject* watched, QEvent* event)
{
    // From the quick-find line, the down arrow goes on into the list.
    if (watched == m_quickFind && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_model->rowCount() > 0) {
        m_grid->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries the keypad modifier. It is taken out so that this key
        // counts as plain Enter, while Shift+Enter and the like go on to the grid.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Enter loads the focused row as a double-click does.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            loadFocusedRecord();
            return true;
        }
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && modifiers == Qt::ControlModifier) {
            if (m_model->rowCount() > 0)
                moveToRow(key->key() == Qt::Key_Home ? 0 : m_model->rowCount() - 1);
            // Taken even when the list is empty, so the grid's own Ctrl+Home and Ctrl+End never
            // run.
            return true;
        }
    }
    // Rows, headers and the empty space below the rows alike: the first click
    // of a double-click has focused the row that is loaded.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_grid->viewport() || watched == m_header->viewport())) {
        loadFocusedRecord();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Found by name rather than by a fixed number, so it follows a change of the column table. The
// first section stands in if the name is missing.
int SearchWindow::serialSection() const
{
    for (int section = 0; section < m_model->columnCount(); ++section) {
        if (m_model->columnName(section) == QLatin1String(store::schema::SerialNo))
            return section;
    }
    return 0;
}

void SearchWindow::moveToRow(int row)
{
    // The grid's own Ctrl+End also goes to the last column, scrolling the
    // serial number, by which the operator knows the record, out of view.
    const int serial = serialSection();
    const QModelIndex current = m_grid->currentIndex();
    // The focus keeps its column when that column is visible. A hidden or missing one gives way to
    // the serial number, since focus in a hidden column could not be seen.
    const int column =
        current.isValid() && !m_grid->isColumnHidden(current.column()) ? current.column() : serial;
    m_grid->setCurrentIndex(m_model->index(row, column));
    // Setting the current index may have scrolled sideways to its column; this second scroll
    // brings the row's serial number into view. In a list of 500 rows Ctrl+End comes here with row
    // 499.
    m_grid->scrollTo(m_model->index(row, serial));
}

void SearchWindow::offerFilter(int section, const QPoint& globalPos)
{
    // Called from a signal, so an error while the popup is built is reported here instead of
    // passing through the event loop.
    ui::runGuarded(m_messages, [&] { filterBy(section, globalPos); });
}

void SearchWindow::filterBy(int section, const QPoint& globalPos)
{
    auto* popup = new FilterPopup(m_dataset, m_model->columnName(section), this);
    // The choice comes after filterBy() has returned, outside the guard of offerFilter(), and so
    // needs one of its own. The section is captured by value for the same reason.
    connect(popup, &FilterPopup::filterChosen, this, [this, section](const std::optional<QVariant>& filter) {
        ui::runGuarded(m_messages, [&] { setColumnFilter(section, filter); });
    });
    connect(popup, &FilterPopup::readFailed, this, &SearchWindow::reportReadFailure, Qt::QueuedConnection);
    const QRect button = m_header->filterButtonRect(section);
    const QPoint below = m_header->viewport()->mapToGlobal(
        QPoint(m_header->sectionViewportPosition(section), button.bottom() + 3));
    // Lined up with the column's left edge and as wide as it. Downwards the lower of two points is
    // taken: with the button ending at 400 on the screen and the requested point at 390, the popup
    // opens at 403.
    popup->popUp(QPoint(below.x(), std::max(below.y(), globalPos.y())), m_header->sectionSize(section));
}

void SearchWindow::reportReadFailure(const QString& reason)
{
    ui::showInDefaultErrorBox(m_messages, reason);
}

void SearchWindow::setColumnFilter(int section, const std::optional<QVariant>& filter)
{
    store::SearchDataset::ListState filtered = m_dataset.state();
    const QString column = m_model->columnName(section);
    // Any filter on this column is taken out before the new one is added, so a column has one at
    // most and those of other columns stay. No optional just removes it; an optional with an
    // invalid value filters for empty cells.
    std::erase_if(filtered.filters, [&](const auto& f) { return f.first == column; });
    if (filter)
        filtered.filters.emplace_back(column, *filter);
    makeList(filtered, QStringLiteral("正在筛选……"), QStringLiteral("筛选失败"));
}

} // namespace tervalo::search
