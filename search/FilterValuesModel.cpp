// SPDX-License-Identifier: GPL-3.0-or-later

#include "FilterValuesModel.h"

#include "SearchGridModel.h"
#include "store/SearchDataset.h"

namespace tervalo::search {

// Serves a column's distinct values as a flat list behind one or two fixed rows: all rows at 0,
// and the empty entry at 1 when m_showEmpty is set. A new text resets the list and reads its first
// page; the view then pulls further pages through canFetchMore and fetchMore while m_more holds.
// fixedRows() shifts the value rows, so m_showEmpty may change only inside a reset.
FilterValuesModel::FilterValuesModel(store::SearchDataset& dataset, const QString& column, QObject* parent)
    : QAbstractListModel(parent), m_dataset(dataset), m_column(column)
{
    setSearchText(QString());
}

QString FilterValuesModel::allCaption()
{
    return QStringLiteral("(全部)");
}

QString FilterValuesModel::emptyCaption()
{
    return QStringLiteral("(空白)");
}

void FilterValuesModel::setSearchText(const QString& text)
{
    beginResetModel();
    m_text = text;
    m_values.clear();
    m_more = true;
    try {
        // Empty values contain no text: offered only while nothing is typed.
        m_showEmpty = text.isEmpty() && m_dataset.hasEmptyValues(m_column);
        m_values = m_dataset.distinctValues(m_column, m_text);
        // A full page may have more behind it; if the values end exactly there, the next fetch
        // comes back empty and ends the reading.
        m_more = m_values.size() == store::SearchDataset::PageSize;
    } catch (...) {
        // The reset must be closed before the exception goes on, or attached views would stay in
        // it; with m_more off they do not ask again.
        m_more = false;
        endResetModel();
        throw;
    }
    endResetModel();
}

std::optional<QVariant> FilterValuesModel::filterAt(int row) const
{
    if (row <= 0 || row >= rowCount())
        return std::nullopt;
    if (m_showEmpty && row == 1)
        return QVariant();
    // With the empty entry shown, row 2 is the first value; without it, row 1.
    return m_values.at(row - fixedRows());
}

int FilterValuesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : fixedRows() + static_cast<int>(m_values.size());
}

QVariant FilterValuesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    if (role == Qt::DisplayRole) {
        if (row == 0)
            return allCaption();
        if (m_showEmpty && row == 1)
            return emptyCaption();
        return SearchGridModel::displayText(m_values.at(row - fixedRows()));
    }
    if (role == FilterRole) {
        const std::optional<QVariant> f = filterAt(row);
        return f ? QVariant::fromValue(*f) : QVariant();
    }
    return {};
}

bool FilterValuesModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_more;
}

void FilterValuesModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_more)
        return;
    // The last value held tells the database where the previous page ended.
    const QVariant last = m_values.isEmpty() ? QVariant() : m_values.last();
    QVariantList page;
    try {
        page = m_dataset.distinctValues(m_column, m_text, last);
    } catch (const std::exception& e) {
        // The view asks from its scrolling: nothing may leave here.
        m_more = false;
        Q_EMIT readFailed(QString::fromUtf8(e.what()));
        return;
    }
    m_more = page.size() == store::SearchDataset::PageSize;
    if (page.isEmpty())
        return;
    // With 2 fixed rows and 50 values, 50 more become rows 52 to 101. The read is already done, so
    // its failure cannot leave an insertion open.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    m_values += page;
    endInsertRows();
}

} // namespace tervalo::search
