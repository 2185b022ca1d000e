#pragma once

#include <QAbstractTableModel>
#include <functional>

namespace tervalo::store {
class SearchDataset;
}

namespace tervalo::search {

// The search grid's rows: read-only, fetched from the search dataset a page
// at a time as the view scrolls; a header sort asks the database.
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
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order) override;

    QString columnName(int section) const;
    // After the dataset was replaced, reopened or filtered.
    void reload();

    static QString displayText(const QVariant& value);

  Q_SIGNALS:
    // Reading further rows for the views failed; the rows shown stay as they were.
    void fetchFailed(const QString& errorText);

  private:
    void resetAround(const std::function<void()>& change);

    store::SearchDataset& m_dataset;
    int m_rows = 0; // the rows announced to the views
};

} // namespace tervalo::search
