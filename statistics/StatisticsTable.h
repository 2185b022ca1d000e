// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StatisticsRequest.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace tervalo::statistics {

// One column of the table: a value of the split, the other values, the
// blank ones, or every record when there is no split.
struct StatisticsColumn
{
    enum class Kind { Value, Others, Blank, All };
    Kind kind = Kind::All;
    QString value{}; // trimmed, for Kind::Value

    // "其他", "（空白）", "人数", or the value itself.
    QString label() const;
    bool operator==(const StatisticsColumn&) const = default;
};

// The counts of a request: one row per period of the range, in order, those
// without records included; one column per value of the split.
struct StatisticsTable
{
    StatisticsRequest request;
    std::vector<QDate> periodStarts;
    std::vector<StatisticsColumn> columns;
    std::vector<std::vector<qint64>> counts; // [row][column]

    int rowCount() const { return static_cast<int>(periodStarts.size()); }
    int columnCount() const { return static_cast<int>(columns.size()); }
    QString periodLabel(int row) const;
    qint64 count(int row, int column) const;
    qint64 rowTotal(int row) const;
    qint64 columnTotal(int column) const;
    qint64 grandTotal() const;
    // The cell's share of its row's total; nullopt for a row without records.
    std::optional<double> cellShare(int row, int column) const;
    // The column's total's share of the grand total; nullopt when there is no record.
    std::optional<double> columnShare(int column) const;
};

} // namespace tervalo::statistics
