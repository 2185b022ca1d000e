// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/FormLayout.h"
#include "statistics/StatisticsRequest.h"
#include "statistics/StatisticsTable.h"
#include "store/Statement.h"

#include <QDialog>
#include <functional>

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace tervalo::store {
class Connection;
class ConnectionWorker;
} // namespace tervalo::store
namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::statistics {

class StatisticsModel;

// 统计: how many were examined in a range of dates, by day, week, month or
// year, split by sex, conclusion or employer; a table with totals and shares
// beside a chart, printed or saved as PDF or as an Excel workbook with its
// chart. The database counts on a thread and a connection of its own; a
// double-click lists the records of a cell in the search window.
class StatisticsWindow : public QDialog
{
  public:
    StatisticsWindow(store::Connection& connection, ui::OperatorMessages& messages,
                     QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    // Shows the records of a cell; `origin` says which, for the list's title.
    using RecordsLister = std::function<void(const store::Restriction& records, const QString& origin)>;
    void setRecordsLister(RecordsLister lister) { m_listRecords = std::move(lister); }

    // Sets the controls and counts at once.
    void setRequest(const StatisticsRequest& request);
    StatisticsRequest request() const;
    // The table on screen (the last one counted).
    const StatisticsTable& table() const;
    bool isCounting() const;

    QTableView* tableView() const { return m_view; }
    QChartView* chartView() const { return m_chart; }

    void exportExcel(const QString& path);
    void exportPdf(const QString& path);

  private:
    QWidget* makeRangeRow();
    QWidget* makeOutputRow();
    void pickRange(int pick);
    void countSoon();
    void count();
    void cancelCounting();
    void showTable(StatisticsTable table);
    void showCountFailure(const QString& reason);
    void showStatus();
    void listRecordsAt(int row, int column);
    // The title, the chart and the table on paper.
    report::PreparedReport pages() const;
    void printTable();
    // Where to save, with `suffix` added when none was typed; empty when
    // cancelled or nothing is counted yet.
    QString chooseFile(const QString& title, const QString& filter, const QString& suffix);
    void chooseExcelFile();
    void choosePdfFile();

    store::Connection& m_connection;
    ui::OperatorMessages& m_messages;
    store::ConnectionWorker* m_worker = nullptr;
    StatisticsModel* m_model = nullptr;
    RecordsLister m_listRecords;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QComboBox* m_grouping = nullptr;
    QComboBox* m_split = nullptr;
    QTableView* m_view = nullptr;
    QChartView* m_chart = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_pause = nullptr;
    bool m_counted = false; // a table is on screen
};

} // namespace tervalo::statistics
