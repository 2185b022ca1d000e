// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsModel.h"

#include "statistics/StatisticsText.h"

namespace tervalo::statistics {

// Serves the last counted table to a view, making a StatisticsText from it for each question about
// size, cells or headers, so no text is stored that could go stale. The table is replaced only as
// a whole, through setTable.
void StatisticsModel::setTable(StatisticsTable table)
{
    // The swap must lie between the two calls: the row and column counts may change, and views
    // drop their old indexes and selection on the reset.
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int StatisticsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : StatisticsText(m_table).rowCount();
}

int StatisticsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : StatisticsText(m_table).columnCount();
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return StatisticsText(m_table).cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        return QStringLiteral("双击列出这些记录");
    default:
        return {};
    }
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const StatisticsText text(m_table);
    if (orientation == Qt::Vertical)
        return text.rowLabel(section);
    // value() gives an empty text for a section beyond the last header, where an index would fail.
    return text.headerTexts().value(section);
}

} // namespace tervalo::statistics
