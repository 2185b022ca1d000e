// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StatisticsTable.h"

#include <QByteArray>
#include <QString>

namespace tervalo::statistics {

// The table as a CSV file that Excel opens as it is: UTF-8 with a byte order
// mark, lines ended by CRLF, fields quoted as RFC 4180 says. A header line
// ("时间段", the split's columns, "合计"), a line per period, the "合计" line
// and the "占比" line of each column's share of the grand total.
QByteArray toCsv(const StatisticsTable& table);

// A field as RFC 4180 writes it: in quotes, its quotes doubled, when it
// holds a comma, a quote or a line break; one a spreadsheet would take for a
// formula (=, +, -, @ first) after an apostrophe.
QString csvField(const QString& text);

// "12.5%"; empty for no share.
QString percentText(std::optional<double> share);

} // namespace tervalo::statistics
