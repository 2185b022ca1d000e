// SPDX-License-Identifier: GPL-3.0-or-later

#include "TableInfo.h"

#include "StoreError.h"

namespace tervalo::store {

// Keeps the columns the engine reported in a hash and answers questions about them by name. Every
// lookup goes through key(), as the insertion does, so both sides fold names alike.
TableInfo::TableInfo(const QList<ExistingColumn>& columns, Qt::CaseSensitivity nameCase) : m_case(nameCase)
{
    // Names that fold to the same key share one entry, and the later one replaces the earlier.
    for (const auto& c : columns)
        m_columns.insert(key(c.name), c);
}

QString TableInfo::key(const QString& name) const
{
    return m_case == Qt::CaseSensitive ? name : name.toCaseFolded();
}

bool TableInfo::hasRowKey() const
{
    return find(QString::fromLatin1(schema::RowKey)) != nullptr;
}

const ExistingColumn* TableInfo::find(const QString& name) const
{
    auto it = m_columns.constFind(key(name));
    // The pointer leads into m_columns, so it must not outlive this object.
    return it == m_columns.constEnd() ? nullptr : &*it;
}

void TableInfo::requireColumns(const QStringList& declared) const
{
    if (!exists())
        throw StoreError(QStringLiteral("数据库中没有体检记录表 %1").arg(QLatin1String(schema::TableName)));
    for (const auto& name : declared) {
        const ColumnSpec& spec = schema::column(name);
        const ExistingColumn* c = find(name);
        if (!c)
            throw StoreError(QStringLiteral("体检记录表缺少字段“%1”").arg(name));
        // An unrecognised type is nullopt, equals no declared kind and is refused too.
        if (c->kind != spec.kind)
            throw StoreError(QStringLiteral("体检记录表的字段“%1”类型不符（应为 %2）")
                                 .arg(name, schema::kindName(spec.kind)));
    }
}

int TableInfo::textLimit(const QString& name) const
{
    const ExistingColumn* c = find(name);
    // A size of 0 declares no limit, so the schema's size answers instead.
    if (c && c->size > 0)
        return c->size;
    return schema::column(name).size;
}

} // namespace tervalo::store
