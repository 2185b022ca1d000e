// SPDX-License-Identifier: GPL-3.0-or-later

#include "SerialNumberGenerator.h"

#include "store/QueryDataset.h"
#include "store/SerialNumbers.h"
#include "store/Statement.h"

namespace tervalo::app {

QString nextSerialNo(store::QueryDataset& scratch, const QDate& today)
{
    const QString prefix = store::serials::datePrefix(today);
    // The statement is replaced before opening so that this prefix's query runs; nextAfter needs
    // the same prefix, as it counts on from the number found under it.
    scratch.replaceStatement(store::statements::greatestSerialOfDay(prefix));
    scratch.open();
    return store::serials::nextAfter(prefix, scratch.value(QStringLiteral("SerialNo")));
}

} // namespace tervalo::app
