// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QVariant>

class QDialogButtonBox;
class QLabel;
class QTableView;
class QTableWidget;

namespace tervalo::store {
class Connection;
}
namespace tervalo::ui {
class OperatorMessages;
}

namespace tervalo::app {

class HistoryEntriesModel;

// "修改记录": the change log of one stored record, read-only, newest first.
// The upper list shows every saved change, print and export; the lower one
// the chosen row's changed columns side by side, old and new. It prints (and
// saves as PDF) through the report preview.
class RecordHistoryWindow : public QDialog
{
    Q_OBJECT
  public:
    // Throws StoreError when the record cannot be read.
    RecordHistoryWindow(store::Connection& connection, const QVariant& rowKey, ui::OperatorMessages& messages,
                        QWidget* parent = nullptr);

    QTableView* entries() const { return m_entries; }
    QTableWidget* changes() const { return m_changes; }
    QLabel* summary() const { return m_summary; }
    HistoryEntriesModel* model() const { return m_model; }

  public Q_SLOTS:
    // The log in the report preview, from which it prints or is saved as PDF.
    void printHistory();

  private:
    QString titleOfRecord() const;
    void setUpEntries();
    void setUpChanges();
    QDialogButtonBox* makeButtons();
    void showChangesOf(int row);

    store::Connection& m_connection;
    QVariant m_rowKey;
    ui::OperatorMessages& m_messages;
    QString m_title;
    HistoryEntriesModel* m_model = nullptr;
    QTableView* m_entries = nullptr;
    QTableWidget* m_changes = nullptr;
    QLabel* m_summary = nullptr;
};

// The row key of the stored record with this serial number; Null when none.
QVariant rowKeyOfSerialNo(store::Connection& connection, const QString& serialNo);

} // namespace tervalo::app
