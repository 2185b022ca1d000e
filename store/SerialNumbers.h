// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

class QSqlDatabase;

namespace tervalo::store::serials {

// Two-digit year, month and day of the date: 5 March 2024 gives "240305".
QString datePrefix(const QDate& date);

// The number that follows the greatest saved one of the day (Null: none yet).
// Counters run 01 to 99, then 100 to 999; after 999 the day is full and this throws.
QString nextAfter(const QString& datePrefix, const QVariant& greatestOfDay);

// The smallest text above every text that starts with the prefix.
QString prefixUpperBound(const QString& prefix);

// Whether the text is a serial number as this program makes them.
bool isOurFormat(const QString& serialNo);

} // namespace tervalo::store::serials
