// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractListModel>
#include <QVariant>
#include <optional>

namespace tervalo::store {
class SearchDataset;
}

namespace tervalo::search {

// What a filter drop-down offers for one column: "(全部)", "(空白)" where the
// list has empty values, then the column's values that contain the search
// text, read from the database a page at a time as the list scrolls.
class FilterValuesModel : public QAbstractListModel
{
    Q_OBJECT
  public:
    // The filter an entry sets, under this role: nullopt for all rows, an
    // invalid QVariant for the empty ones, else the value.
    static constexpr int FilterRole = Qt::UserRole + 1;

    FilterValuesModel(store::SearchDataset& dataset, const QString& column, QObject* parent = nullptr);

    // Starts the list anew with the values that contain the text.
    void setSearchText(const QString& text);
    QString searchText() const { return m_text; }
    // The filter the entry in this row sets.
    std::optional<QVariant> filterAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static QString allCaption();
    static QString emptyCaption();

  Q_SIGNALS:
    // Reading a further page failed; the list stops where it is.
    void readFailed(const QString& reason);

  private:
    enum class Entry { All, Empty };
    int fixedRows() const { return m_showEmpty ? 2 : 1; }

    store::SearchDataset& m_dataset;
    QString m_column;
    QString m_text;
    bool m_showEmpty = false;
    bool m_more = true;
    QVariantList m_values;
};

} // namespace tervalo::search
