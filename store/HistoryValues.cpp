#include "HistoryValues.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace tervalo::store::history {

namespace {

QDateTime boundDate(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = value.toString().trimmed().replace(QLatin1Char('T'), QLatin1Char(' '));
    QDateTime date = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        date = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return date;
}

QJsonValue logged(const ColumnSpec& column, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (column.kind) {
    case ColumnKind::Integer: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        return ok ? QJsonValue(number) : QJsonValue(value.toString());
    }
    case ColumnKind::DateTime: {
        const QDateTime date = boundDate(value);
        if (!date.isValid())
            return value.toString();
        return date.time() == QTime(0, 0) ? date.toString(QStringLiteral("yyyy-MM-dd"))
                                          : date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case ColumnKind::Text:
    case ColumnKind::Memo:
    case ColumnKind::Blob:
        break;
    }
    const QString text = value.toString();
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

std::optional<QJsonObject> photoChange(const QVariant& before, const QVariant& after)
{
    const QByteArray old = before.toByteArray(), now = after.toByteArray();
    if (old == now)
        return std::nullopt;
    QJsonObject change{{QStringLiteral("column"), QString::fromLatin1(schema::Pic)}};
    const auto describe = [&change](const char* prefix, const QByteArray& bytes) {
        const QString p = QString::fromLatin1(prefix);
        change.insert(p + QStringLiteral("Size"), static_cast<qint64>(bytes.size()));
        change.insert(
            p + QStringLiteral("Sha256"),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    };
    if (!old.isEmpty())
        describe("old", old);
    if (!now.isEmpty())
        describe("new", now);
    change.insert(QStringLiteral("photo"), old.isEmpty()   ? QStringLiteral("added")
                                           : now.isEmpty() ? QStringLiteral("removed")
                                                           : QStringLiteral("replaced"));
    return change;
}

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
    if (!change.contains(p + QStringLiteral("Size")))
        return QStringLiteral("（无照片）");
    return QStringLiteral("照片 %1 字节，SHA-256 %2")
        .arg(change.value(p + QStringLiteral("Size")).toInteger())
        .arg(change.value(p + QStringLiteral("Sha256")).toString());
}

} // namespace

std::optional<QJsonObject> describeChange(const ColumnSpec& column, const QVariant& before,
                                          const QVariant& after)
{
    if (column.kind == ColumnKind::Blob)
        return photoChange(before, after);
    const QJsonValue old = logged(column, before), now = logged(column, after);
    if (old == now)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("column"), QString::fromUtf8(column.name)},
                       {QStringLiteral("old"), old},
                       {QStringLiteral("new"), now}};
}

ShownChange showChange(const QJsonObject& change)
{
    ShownChange shownChange{change.value(QStringLiteral("column")).toString(), {}, {}};
    const QString photo = change.value(QStringLiteral("photo")).toString();
    if (!photo.isEmpty()) {
        shownChange.before = photoText(change, "old");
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
