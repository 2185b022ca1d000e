// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonObject>
#include <QString>

namespace tervalo::store::history {

// One changed column as the log keeps it: {"column", "old", "new"}, values as
// text (dates "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"), numbers or null. A photo
// keeps no bytes: {"column": "PIC", "photo": "added"|"replaced"|"removed",
// "oldSize", "oldSha256", "newSize", "newSha256"}; a digest may be missing or
// null where the writer could not give one.

// The column and its old and new value as the operator reads them.
struct ShownChange
{
    QString column;
    QString before;
    QString after;
};
ShownChange showChange(const QJsonObject& change);

} // namespace tervalo::store::history
