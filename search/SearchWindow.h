// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/SearchDataset.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QStatusBar;
class QTimer;
class QMenu;
class QTableView;

namespace tervalo::store {
class Connection;
}

namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::search {

class FilterHeaderView;
class ListWorker;
class PageReader;
class SearchGridModel;

// The record search window: one instance, hidden when closed, shown
// modally. A double-click, or Enter, loads the focused record into the main window.
class SearchWindow : public QDialog
{
    Q_OBJECT
  public:
    // `loadRecord` replaces the main window's record by the one with this serial number.
    using RecordLoader = std::function<void(const QString& serialNo)>;

    // Errors of its handlers go to the default error box of `messages`.
    SearchWindow(store::Connection& connection, ui::OperatorMessages& messages, QWidget* parent = nullptr);
    ~SearchWindow() override;

    store::SearchDataset& searchDataset() { return m_dataset; }
    QTableView* grid() const { return m_grid; }
    FilterHeaderView* header() const { return m_header; }
    QMenu* popupMenu() const { return m_popup; }
    // "共 N 条记录 · 体检日期 … · 筛选：…": the length of the list as it
    // stands, what made it and the column filters on it.
    QLabel* statusLine() const { return m_status; }
    void setRecordLoader(RecordLoader loader) { m_loadRecord = std::move(loader); }
    // "打印全部": prints the forms of every record of the list as it stands.
    using ListPrinter = std::function<void(const store::Statement& list)>;
    void setListPrinter(ListPrinter printer) { m_printList = std::move(printer); }
    // "修改记录": shows the change log of the record with this serial number.
    using HistoryViewer = std::function<void(const QString& serialNo)>;
    void setHistoryViewer(HistoryViewer viewer) { m_showHistory = std::move(viewer); }
    // Opens the statistics, from the grid's popup.
    void setStatisticsOpener(std::function<void()> opener) { m_showStatistics = std::move(opener); }

    // Shows whatever the search dataset holds, its first row focused, and
    // waits; the status line names what made the list ("体检日期 …").
    int showModally(const QString& listOrigin = {});
    // The same with the quick-find line focused, its text kept for another try.
    int showForQuickFind();
    // Lists the records that meet `records` (a cell of the statistics), made
    // on the list's own thread, and waits.
    int showRecords(const store::Restriction& records, const QString& listOrigin);
    // The same in the window as it is shown.
    void listRecords(const store::Restriction& records, const QString& listOrigin);
    // The line at the top: as the operator types, the records found by it.
    QLineEdit* quickFindLine() const { return m_quickFind; }
    // Whether a list (a quick find, an order, a filter) is being made on its
    // own thread; the grid shows the list before it meanwhile.
    bool isBusy() const;
    // Whether pages of the list the grid shows are being read on their own thread.
    bool isReadingPages() const;

  public Q_SLOTS:
    // "查询所有体检记录": every record with an examination date.
    void listAllRecords();
    // A double-click in the table, or Enter: loads the focused row's record.
    void loadFocusedRecord();
    void printWholeList();
    // "修改记录": the focused row's change log.
    void showHistoryOfFocusedRecord();
    // "统计": the statistics window.
    void showStatistics();
    // Keeps only the rows whose column holds the value (see SearchDataset::setFilter).
    void setColumnFilter(int section, const std::optional<QVariant>& filter);
    // Lists the records found by the quick-find line's text (a pause in typing does it too).
    void findTypedText();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void setUpGrid();
    QStatusBar* makeStatusBar();
    void setUpQuickFind();
    void setUpPopup();
    void sortBy(int section, Qt::SortOrder order);
    void showResult();
    void showNewResult();
    void showStatus();
    // Makes the list on the worker's thread; `doing` shows meanwhile, `failing` heads a failure's notice.
    void makeList(const store::SearchDataset::ListState& list, const QString& doing, const QString& failing);
    void showBusy(const QString& doing);
    void showList(const store::SearchDataset::ListState& list, store::SearchDataset::FirstScreen screen);
    // The header's filter and sort marks as the list has them.
    void showMarks();
    void showListFailure(const QString& headline, const QString& reason);
    // A list being made is dropped: it never replaces the one shown.
    void stopMakingList();
    // Ctrl+Home and Ctrl+End: the first or the last row, in the focused column,
    // the serial number column in view all the same.
    void moveToRow(int row);
    int serialSection() const;
    // Makes the keys of records written since (by anyone); says how many still wait.
    qint64 makeQueuedKeys();
    void offerFilter(int section, const QPoint& globalPos);
    void filterBy(int section, const QPoint& globalPos);
    void centreOnScreen();
    void reportReadFailure(const QString& reason);
    void sizeDateColumns();

    ui::OperatorMessages& m_messages;
    store::Connection& m_connection;
    store::SearchDataset m_dataset;
    SearchGridModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    FilterHeaderView* m_header = nullptr;
    QMenu* m_popup = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_quickFind = nullptr;
    QTimer* m_findPause = nullptr;
    QProgressBar* m_busy = nullptr;
    ListWorker* m_lists = nullptr;
    PageReader* m_pages = nullptr;
    RecordLoader m_loadRecord;
    ListPrinter m_printList;
    HistoryViewer m_showHistory;
    std::function<void()> m_showStatistics;
    // Records the quick find found by their text only: their keys wait.
    qint64 m_waitingKeys = 0;
    // The quick-find text that made the list; the main window's lists are told by their statement.
    QString m_listOrigin; // what made the list, for the status line
};

} // namespace tervalo::search
