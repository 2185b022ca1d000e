#include "HistoryValues.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace tervalo::store::history {

namespace {

// A bound date as the log writes it: "yyyy-MM-dd", with " HH:mm:ss" when not
// midnight. The engines' bound forms begin with "yyyy-MM-dd HH:mm:ss"; cut,
// not parsed, as this runs inside every save.
QString loggedDate(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        return date.time() == QTime(0, 0) ? date.toString(QStringLiteral("yyyy-MM-dd"))
                                          : date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    QString text = value.toString().trimmed().left(19);
    if (text.size() > 10 && text.at(10) == QLatin1Char('T'))
        text[10] = QLatin1Char(' ');
    if (text.endsWith(QLatin1String(" 00:00:00")))
        text.chop(9);
    return text;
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
        return loggedDate(value);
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
