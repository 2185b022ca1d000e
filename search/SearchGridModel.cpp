#include "SearchGridModel.h"

#include "SearchGridColumns.h"
#include "app/messages/ErrorText.h"
#include "store/SearchDataset.h"

#include <QDateTime>
#include <QLocale>

namespace tervalo::search {

SearchGridModel::SearchGridModel(store::SearchDataset& dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset)
{}

QString SearchGridModel::columnName(int section) const
{
    return QString::fromUtf8(gridColumns()[static_cast<size_t>(section)].column);
}

int SearchGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SearchGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(gridColumns().size());
}

QString SearchGridModel::displayText(const QVariant& value)
{
    if (!value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime) {
        // Dates in the system's short form; a time only where there is one.
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return QLocale::system().toString(dt.date(), QLocale::ShortFormat);
        return QLocale::system().toString(dt, QLocale::ShortFormat);
    }
    return value.toString();
}

QVariant SearchGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return displayText(m_dataset.value(index.row(), columnName(index.column())));
}

QVariant SearchGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn& c = gridColumns()[static_cast<size_t>(section)];
    return QString::fromUtf8(c.header ? c.header : c.column);
}

Qt::ItemFlags SearchGridModel::flags(const QModelIndex& index) const
{
    // Rows can be focused, never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool SearchGridModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_dataset.canFetchMore();
}

void SearchGridModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    // The rows are read before they are announced; announce only what came.
    // The views call this: an error must not travel through them.
    int came = 0;
    try {
        came = m_dataset.fetchMore(store::SearchDataset::PageSize);
    } catch (const std::exception& error) {
        Q_EMIT fetchFailed(ui::errorBoxText(error));
        return;
    }
    if (came <= 0)
        return;
    beginInsertRows({}, m_rows, m_rows + came - 1);
    m_rows += came;
    endInsertRows();
}

void SearchGridModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    resetAround([&] { m_dataset.setOrder(columnName(column), order); });
}

void SearchGridModel::reload()
{
    resetAround([] {});
}

void SearchGridModel::resetAround(const std::function<void()>& change)
{
    // A reset begun is ended however the change ends, with the rows the dataset really holds.
    struct EndReset
    {
        SearchGridModel& model;
        ~EndReset()
        {
            model.m_rows = model.m_dataset.isActive() ? model.m_dataset.fetchedCount() : 0;
            model.endResetModel();
        }
    };
    beginResetModel();
    const EndReset end{*this};
    change();
}

} // namespace tervalo::search
