// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryValues.h"

#include <QJsonValue>

namespace tervalo::store::history {

namespace {

// Turns one logged column change into before and after texts: showChange() sends an entry with a
// non-empty "photo" through photoText() for its size and digest, and any other entry through
// shown(), once per side, with a placeholder for a null or missing value.
QString shown(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("（空）");
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

QString photoText(const QJsonObject& change, const char* prefix)
{
    const QString p = QString::fromLatin1(prefix);
    // The prefix picks the side: "old" reads "oldSize" and "oldSha256". Without a size the side
    // reads as having no photo, even if a digest is there.
    const QJsonValue size = change.value(p + QStringLiteral("Size"));
    if (size.isNull() || size.isUndefined())
        return QStringLiteral("（无照片）");
    const QString digest = change.value(p + QStringLiteral("Sha256")).toString();
    if (digest.isEmpty())
        return QStringLiteral("照片 %1 字节").arg(size.toInteger());
    return QStringLiteral("照片 %1 字节，SHA-256 %2").arg(size.toInteger()).arg(digest);
}

} // namespace

ShownChange showChange(const QJsonObject& change)
{
    ShownChange shownChange{change.value(QStringLiteral("column")).toString(), {}, {}};
    const QString photo = change.value(QStringLiteral("photo")).toString();
    if (!photo.isEmpty()) {
        shownChange.before = photoText(change, "old");
        // Any kind other than "removed" and "added" reads as a replacement.
        shownChange.after = photo == QLatin1String("removed") ? QStringLiteral("照片已删除")
                            : photo == QLatin1String("added")
                                ? QStringLiteral("新拍照片：") + photoText(change, "new")
                                : QStringLiteral("照片已更换：") + photoText(change, "new");
        return shownChange;
    }
    shownChange.before = shown(change.value(QStringLiteral("old")));
    shownChange.after = shown(change.value(QStringLiteral("new")));
    return shownChange;
}

} // namespace tervalo::store::history
