// SPDX-License-Identifier: GPL-3.0-or-later

#include "SearchGridModel.h"

#include "PageReader.h"
#include "SearchGridColumns.h"
#include "store/SearchDataset.h"

#include <QDateTime>
#include <QLocale>

namespace tervalo::search {

SearchGridModel::SearchGridModel(store::SearchDataset& dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset)
{}

// The section must lie within the column table, as the span is indexed without a check. sort()
// tests the range before it comes here.
QString SearchGridModel::columnName(int section) const
{
    return QString::fromUtf8(gridColumns()[static_cast<size_t>(section)].column);
}

// A table has no child rows, hence 0 under a valid parent. The count is the one announced at the
// last reset, not the dataset's own, so the views never see it change outside a reset.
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
        // The short date of the program's locale; a time of day, where there is one, in full.
        const QDateTime dt = value.toDateTime();
        const QString date = QLocale().toString(dt.date(), QLocale::ShortFormat);
        // Midnight counts as no time of day. A time of 23:59:59 is added after a space; with 5
        // milliseconds more it reads 23:59:59.005.
        if (dt.time() == QTime(0, 0))
            return date;
        const QString time =
            dt.time().msec() != 0 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss");
        return date + QLatin1Char(' ') + dt.time().toString(time);
    }
    return value.toString();
}

void SearchGridModel::setPageReader(PageReader* reader)
{
    // The reader must not be null: it is used at once. Its outcomes come back on its own thread,
    // and there they may touch the dataset and emit signals to the views.
    m_reader = reader;
    m_reader->setOutcome([this](int page, PageReader::Rows rows) { showPage(page, std::move(rows)); },
                         [this](const QString& reason) { readFailure(reason); });
}

QVariant SearchGridModel::displayValue(int row, const QString& column) const
{
    // Without a reader the value is read right here, and a failure is thrown to data().
    if (m_reader == nullptr)
        return displayText(m_dataset.value(row, column));
    const std::optional<QVariant> held = m_dataset.heldValue(row, column);
    // An empty optional means the page is not held; a held value may itself be invalid, which
    // shows as empty text and must not cause another read.
    if (held)
        return displayText(*held);
    // Once a read failed, painting does not ask again until the list changes.
    if (!m_failed)
        m_reader->request(store::SearchDataset::pageOf(row));
    return {};
}

QVariant SearchGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_rows)
        return {};
    try {
        return displayValue(index.row(), columnName(index.column()));
    } catch (const std::exception& e) {
        // Asked while painting: nothing may leave here, and the next paint must not ask again.
        readFailure(QString::fromUtf8(e.what()));
        return {};
    }
}

void SearchGridModel::readFailure(const QString& reason) const
{
    // Painting asks for many cells, so just the first failure is told. The flag is mutable because
    // data() is const, and changeList() clears it.
    if (!m_failed) {
        m_failed = true;
        Q_EMIT readFailed(reason);
    }
}

void SearchGridModel::showPage(int page, std::vector<QVariantList> rows)
{
    m_dataset.holdPage(page, std::move(rows));
    const int first = page * store::SearchDataset::PageSize;
    // The last page may be short. Were PageSize 100, page 2 of 250 rows would announce rows 200 to
    // 249, and page 3 would announce nothing, as its first row, 300, lies past the last, 249.
    const int last = std::min(m_rows, first + store::SearchDataset::PageSize) - 1;
    if (first <= last)
        Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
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

void SearchGridModel::changeList(const std::function<void()>& change)
{
    beginResetModel();
    m_failed = false;
    try {
        change();
    } catch (...) {
        // The reset is ended on failure too, with whatever count the dataset then gives; otherwise
        // the views would wait for an end that never comes.
        finishChange();
        throw;
    }
    finishChange();
}

void SearchGridModel::finishChange()
{
    // The count and the reader's list are brought up to date before the reset ends, since the
    // views may ask for rows at once and those requests must be for the new list.
    m_rows = m_dataset.rowCount();
    // Pages on their way for the list before are dropped.
    if (m_reader != nullptr)
        m_reader->setList(m_dataset.state(), m_rows);
    endResetModel();
}

void SearchGridModel::sort(int column, Qt::SortOrder order)
{
    // Qt uses column -1 for no sorting; it leaves the list as it is.
    if (column < 0 || column >= columnCount())
        return;
    changeList([&] { m_dataset.setOrder(columnName(column), order); });
}

void SearchGridModel::reload()
{
    // The dataset was changed by the caller already, so just the reset, the new count and the
    // reader's new list are needed.
    changeList([] {});
}

} // namespace tervalo::search
