// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractTableModel>
#include <functional>

namespace tervalo::store {
class SearchDataset;
}

namespace tervalo::search {

class PageReader;

// The search grid's rows: read-only. The grid learns the list's whole length
// from the database's count, and a row is read, with its page, only when the
// grid shows it; a header sort asks the database.
class SearchGridModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    explicit SearchGridModel(store::SearchDataset& dataset, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

    QString columnName(int section) const;
    // Pages not held are read there while their rows show empty; without
    // one they are read when asked for.
    void setPageReader(PageReader* reader);
    // After the dataset was replaced, reopened or filtered.
    void reload();
    // Runs a change of the dataset's list inside one reset of the model, also when it fails.
    void changeList(const std::function<void()>& change);

    static QString displayText(const QVariant& value);

  Q_SIGNALS:
    // Reading rows for the grid failed; said once until the list changes, the rows stay empty.
    void readFailed(const QString& reason) const;

  private:
    void finishChange();
    void readFailure(const QString& reason) const;
    void showPage(int page, std::vector<QVariantList> rows);
    QVariant displayValue(int row, const QString& column) const;

    store::SearchDataset& m_dataset;
    PageReader* m_reader = nullptr;
    int m_rows = 0; // the rows announced to the views
    mutable bool m_failed = false;
};

} // namespace tervalo::search
