// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/RecordHistoryReader.h"

#include <QAbstractTableModel>
#include <memory>

namespace tervalo::app {

// A record's change log as a read-only list, newest first: rows are read a
// page at a time as the view asks for them. A row that cannot be read shows
// empty and is reported once through readFailed (queued by the window).
class HistoryEntriesModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    enum Column { Time, Kind, SerialNo, Workstation, OsUser, DbRole, Content, ColumnCount };

    HistoryEntriesModel(store::Connection& connection, const QVariant& rowKey, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row's entry; nullopt when it cannot be read.
    std::optional<store::history::Entry> entry(int row) const;

  Q_SIGNALS:
    void readFailed(const QString& reason) const;

  private:
    std::unique_ptr<store::history::RecordHistoryReader> m_reader;
    mutable bool m_failed = false;
};

} // namespace tervalo::app
