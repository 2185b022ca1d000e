// SPDX-License-Identifier: GPL-3.0-or-later

#include "FilterHeaderView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

namespace tervalo::search {

namespace {
// Adds a filter button to header sections and keeps its clicks apart from sorting. Painting and
// hit testing both take the button's place from buttonIn, so a click lands where the funnel is
// drawn. A press there emits filterRequested and is withheld from the base class, and
// m_pressedOnButton carries that decision to the release. setFilterActive changes the drawing and
// filters nothing itself.
constexpr int ButtonWidth = 14;
constexpr int ArrowWidth = 12;
} // namespace

FilterHeaderView::FilterHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A QHeaderView made on its own is not clickable, and without clicks it would not sort.
    setSectionsClickable(true);
    setSectionsMovable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
}

void FilterHeaderView::setFilterActive(int logicalIndex, bool active)
{
    if (active)
        m_active.insert(logicalIndex);
    else
        m_active.remove(logicalIndex);
    viewport()->update();
}

// right() is the last pixel inside: a section at 0, 0 that is 100 wide and 24 high gives a button
// at 85, 2 of 12 by 20, with three pixels free to its right.
QRect FilterHeaderView::buttonIn(const QRect& section) const
{
    return QRect(section.right() - ButtonWidth, section.top() + 2, ButtonWidth - 2, section.height() - 4);
}

QRect FilterHeaderView::filterButtonRect(int logicalIndex) const
{
    const QRect section(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    return buttonIn(section);
}

void FilterHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The style would put the arrow where the filter button is; it is drawn beside it instead.
    option->sortIndicator = QStyleOptionHeader::None;
}

void FilterHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const QRect button = buttonIn(rect);
    if (button.width() < 6)
        return;
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        QStyleOptionHeader arrow;
        // The base version is named outright because the override clears the sort direction this
        // arrow needs.
        QHeaderView::initStyleOptionForIndex(&arrow, logicalIndex);
        arrow.rect = QRect(button.left() - ArrowWidth, rect.top(), ArrowWidth, rect.height());
        painter->save();
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
        painter->restore();
    }
    // A small funnel-shaped arrow; filled while the column is filtered.
    QPainterPath arrow;
    // For a button at 85, 2 of 12 by 20 the centre is 91, 12, and the triangle joins 87, 10 with
    // 95, 10 and 91, 15.
    const QPointF c = QRectF(button).center();
    arrow.moveTo(c.x() - 4, c.y() - 2);
    arrow.lineTo(c.x() + 4, c.y() - 2);
    arrow.lineTo(c.x(), c.y() + 3);
    arrow.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(m_active.contains(logicalIndex) ? QPalette::Highlight : QPalette::Mid);
    painter->setPen(ink);
    painter->setBrush(m_active.contains(logicalIndex) ? ink : Qt::transparent);
    painter->drawPath(arrow);
    painter->restore();
}

void FilterHeaderView::mousePressEvent(QMouseEvent* event)
{
    const int logical = logicalIndexAt(event->position().toPoint());
    // Set anew on each press, so a release that went elsewhere, such as to a popup, does not
    // affect the next click.
    m_pressedOnButton = logical >= 0 && event->button() == Qt::LeftButton &&
                        filterButtonRect(logical).contains(event->position().toPoint());
    if (m_pressedOnButton) {
        event->accept();
        Q_EMIT filterRequested(logical, event->globalPosition().toPoint());
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void FilterHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of a press on a filter button must not sort.
    if (m_pressedOnButton) {
        m_pressedOnButton = false;
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

} // namespace tervalo::search
