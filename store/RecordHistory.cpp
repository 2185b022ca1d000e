#include "RecordHistory.h"

#include "Connection.h"
#include "HistoryDialect.h"
#include "HistoryValues.h"
#include "Schema.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tervalo::store::history {

namespace {

struct KindName
{
    Kind kind;
    const char* stored;
    const char* caption;
};

constexpr KindName KindNames[] = {
    {Kind::New, "new", "新增"},
    {Kind::Changed, "changed", "修改"},
    {Kind::Printed, "printed", "打印"},
    {Kind::Exported, "exported", "导出"},
};

void recordSave(Connection& connection, const SavedRecord& saved)
{
    QJsonArray changes;
    QString serialNo;
    for (size_t i = 0; i < schema::Columns.size(); ++i) {
        const ColumnSpec& column = schema::Columns[i];
        const QVariant after = i < saved.after.size() ? saved.after[i] : QVariant();
        const QVariant before = i < saved.before.size() ? saved.before[i] : QVariant();
        if (QLatin1String(column.name) == QLatin1String(schema::SerialNo))
            serialNo = after.toString();
        if (i >= saved.changed.size() || !saved.changed[i])
            continue;
        if (auto change = describeChange(column, before, after))
            changes.append(*change);
    }
    // A save that wrote the values the record held already changed nothing.
    if (saved.kind == SavedRecord::Kind::Changed && changes.isEmpty())
        return;
    QString detail;
    if (saved.requestedSerialNo.isValid() && !saved.requestedSerialNo.isNull())
        detail = QStringLiteral("序列号 %1 已被其他工作站使用，保存为 %2")
                     .arg(saved.requestedSerialNo.toString(), serialNo);
    const Workstation& who = connection.workstation();
    // Prepared once per connection: the log's row costs the save one more execution, no more.
    QSqlQuery& insert = connection.preparedStatement(HistoryDialect(connection.dialect()).insertEntry());
    const QVariantList values = {saved.rowKey,
                                 serialNo,
                                 who.host,
                                 who.osUser,
                                 storedKind(saved.kind == SavedRecord::Kind::New ? Kind::New : Kind::Changed),
                                 detail.isEmpty() ? QVariant() : QVariant(detail),
                                 QString::fromUtf8(QJsonDocument(changes).toJson(QJsonDocument::Compact))};
    for (int i = 0; i < values.size(); ++i)
        insert.bindValue(i, values[i]);
    execOrThrow(insert);
    insert.finish();
}

} // namespace

QString storedKind(Kind kind)
{
    for (const KindName& k : KindNames)
        if (k.kind == kind)
            return QString::fromLatin1(k.stored);
    return {};
}

Kind kindFromStored(const QString& text)
{
    for (const KindName& k : KindNames)
        if (text == QLatin1String(k.stored))
            return k.kind;
    return Kind::Changed;
}

QString kindCaption(Kind kind)
{
    for (const KindName& k : KindNames)
        if (k.kind == kind)
            return QString::fromUtf8(k.caption);
    return {};
}

CompanionTable table()
{
    return {[](const SqlDialect&) { return QString::fromLatin1(TableName); },
            [](const SqlDialect& dialect) { return HistoryDialect(dialect).createStatements(); },
            {},
            recordSave};
}

bool canRecord(Connection& connection)
{
    return connection.isOpen() && connection.table().hasRowKey() && connection.writeRefusal().isEmpty() &&
           connection.hasCompanionTable(QString::fromLatin1(TableName));
}

} // namespace tervalo::store::history
