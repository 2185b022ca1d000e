// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHeaderView>
#include <QSet>

namespace tervalo::search {

// A horizontal header whose sections each carry a small filter button at
// their right edge, the sort arrow of the sorted column just left of it; the
// rest of the header sorts, moves and resizes as usual.
class FilterHeaderView : public QHeaderView
{
    Q_OBJECT
  public:
    explicit FilterHeaderView(QWidget* parent = nullptr);

    // Sections whose filter is set show a filled button.
    void setFilterActive(int logicalIndex, bool active);
    QRect filterButtonRect(int logicalIndex) const;

  Q_SIGNALS:
    void filterRequested(int logicalIndex, const QPoint& globalPos);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QRect buttonIn(const QRect& section) const;
    QSet<int> m_active;
    bool m_pressedOnButton = false;
};

} // namespace tervalo::search
