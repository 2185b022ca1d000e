// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFrame>
#include <QVariant>
#include <optional>

class QLineEdit;
class QListView;

namespace tervalo::store {
class SearchDataset;
}

namespace tervalo::search {

class FilterValuesModel;

// A column's filter drop-down: a small popup with a search line over a list
// of the column's values that the database fills as the list scrolls.
// Choosing an entry (click, or Enter) emits the filter and closes the popup.
class FilterPopup : public QFrame
{
    Q_OBJECT
  public:
    FilterPopup(store::SearchDataset& dataset, const QString& column, QWidget* parent = nullptr);

    QLineEdit* searchLine() const { return m_search; }
    QListView* valueList() const { return m_list; }
    FilterValuesModel* values() const { return m_values; }

    // Shows it below `anchor` (global), inside the screen's available area.
    void popUp(const QPoint& anchor, int minimumWidth);

  Q_SIGNALS:
    // nullopt: every row again; an invalid QVariant: the rows where the column is empty.
    void filterChosen(const std::optional<QVariant>& filter);
    void readFailed(const QString& reason);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void choose(int row);

    FilterValuesModel* m_values = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_list = nullptr;
};

} // namespace tervalo::search
