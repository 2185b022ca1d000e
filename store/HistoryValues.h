#pragma once

#include "Schema.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

namespace tervalo::store::history {

// One changed column as the log keeps it: {"column", "old", "new"}, values as
// text (dates "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"), numbers or null. A photo
// keeps no bytes: {"column": "PIC", "photo": "added"|"replaced"|"removed",
// "oldSize", "oldSha256", "newSize", "newSha256"}. Nullopt when the values
// (bound forms, see SavedRecord) are the same; empty text counts as no value.
std::optional<QJsonObject> describeChange(const ColumnSpec& column, const QVariant& before,
                                          const QVariant& after);

// The column and its old and new value as the operator reads them.
struct ShownChange
{
    QString column;
    QString before;
    QString after;
};
ShownChange showChange(const QJsonObject& change);

} // namespace tervalo::store::history
