// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryEntriesModel.h"

#include "ColumnCaptions.h"
#include "report/HistoryPages.h"
#include "store/StoreError.h"

namespace tervalo::app {

// Presents the entries of one record's history as a flat table. A view calls data(), which fetches
// the row from the reader through entry() and picks the column's text; a StoreError there becomes
// nullopt, an empty cell and a single readFailed.
HistoryEntriesModel::HistoryEntriesModel(store::Connection& connection, const QVariant& rowKey,
                                         QObject* parent)
    : QAbstractTableModel(parent),
      m_reader(std::make_unique<store::history::RecordHistoryReader>(connection, rowKey))
{}

int HistoryEntriesModel::rowCount(const QModelIndex& parent) const
{
    // Only the root has rows; an entry has no children.
    return parent.isValid() ? 0 : m_reader->count();
}

int HistoryEntriesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

std::optional<store::history::Entry> HistoryEntriesModel::entry(int row) const
{
    try {
        return m_reader->entry(row);
    } catch (const store::StoreError& e) {
        if (!m_failed) {
            // Set before the signal and not cleared again, so one model reports one failure
            // however many cells fail; mutable because this method is const.
            m_failed = true;
            Q_EMIT readFailed(e.message());
        }
    }
    return std::nullopt;
}

QVariant HistoryEntriesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const auto e = entry(index.row());
    if (!e)
        return {};
    switch (index.column()) {
    case Time:
        // The tool tip prints the entry's moment to the millisecond, unconverted; the cell shows
        // it in local time.
        if (role == Qt::ToolTipRole)
            return e->at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz 'UTC'"));
        return e->at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Kind:
        return store::history::kindCaption(e->kind);
    case SerialNo:
        return e->serialNo;
    case Workstation:
        return e->workstation;
    case OsUser:
        return e->osUser;
    case DbRole:
        return e->dbRole;
    case Content: {
        QStringList parts;
        if (const QString detail = report::historyDetail(*e); !detail.isEmpty())
            parts << detail;
        for (const auto& change : e->changes)
            parts << report::historyChangeLine(change, columnCaption);
        // The cell gets the parts on one line, the tool tip one part per line.
        return parts.join(role == Qt::ToolTipRole ? QStringLiteral("\n") : QStringLiteral("；"));
    }
    default:
        return {};
    }
}

QVariant HistoryEntriesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of Column, whose values index it: a column added there needs its caption here.
    static const char* const captions[] = {"时间",         "类型",       "序列号", "工作站",
                                           "操作系统用户", "数据库用户", "内容"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

} // namespace tervalo::app
