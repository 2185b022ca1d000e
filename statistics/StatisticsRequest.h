// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>

namespace tervalo::statistics {

// How the dates of a range are gathered into rows: ISO weeks begin on Monday.
enum class Grouping { Day, Week, Month, Year };

// What the records of a period are told apart by, each a column of the
// examination table read with its surrounding spaces trimmed.
enum class Split { None, Sex, Result, Employer };

// Examinations from `from` to `to`, both days included.
struct StatisticsRequest
{
    QDate from;
    QDate to;
    Grouping grouping = Grouping::Month;
    Split split = Split::None;
};

// The examination table's column behind a split; empty for none.
QString splitColumn(Split split);

} // namespace tervalo::statistics
