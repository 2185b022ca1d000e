// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>

namespace tervalo::store {
class QueryDataset;
}

namespace tervalo::app {

// The next serial number of the day: the date prefix of `today` and the
// counter after the greatest saved number of that prefix. Reads the
// database through the scratch dataset (left open on its result); writes nothing.
QString nextSerialNo(store::QueryDataset& scratch, const QDate& today);

} // namespace tervalo::app
