// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StatisticsRequest.h"
#include "store/DatabaseLocation.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace tervalo::statistics::dialect {

using Engine = store::DatabaseLocation::Engine;

// The first day of the period that holds the date in `quotedDate`: text
// "yyyy-MM-dd" on SQLite, a date on PostgreSQL; either compares with a bound
// "yyyy-MM-dd" and reads as one.
QString periodStart(Engine engine, Grouping grouping, const QString& quotedDate);

// The value bound for "the stored date is at or after the day's start".
QVariant dayStart(Engine engine, const QDate& day);

// The text expression as an ORDER BY term in the order of its UTF-8 bytes,
// the same on both engines whatever the server's locale.
QString inByteOrder(Engine engine, const QString& expression);

} // namespace tervalo::statistics::dialect
