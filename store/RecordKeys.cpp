// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordKeys.h"

#include "PinyinKeys.h"
#include "Schema.h"
#include "SearchKeys.h"
#include "SqlDialect.h"

#include <QVariant>
#include <iterator>

namespace tervalo::store::searchkeys {

namespace {

// The columns the keys are made of, in the order searchText() takes them.
const char* const KeyColumns[] = {"Name", "电话或住址", "IDNo", "化验单编号", "SerialNo"};

} // namespace

QString keyColumnList()
{
    QStringList columns{SqlDialect::quoteIdentifier(QString::fromLatin1(schema::RowKey))};
    for (const char* c : KeyColumns)
        columns << SqlDialect::quoteIdentifier(QString::fromUtf8(c));
    return columns.join(QLatin1String(", "));
}

QStringList valuesOf(const QSqlQuery& row)
{
    QStringList values;
    for (int i = 1; i <= int(std::size(KeyColumns)); ++i)
        values << row.value(i).toString();
    return values;
}

QStringList nameKeys(const QString& name)
{
    QStringList keys = pinyinPrefixKeys(name);
    // Keys are separated by line breaks: a control character inside a name is a space.
    QString plain = name.trimmed().toLower();
    for (QChar& c : plain) {
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    }
    const QList<uint> chars = plain.toUcs4();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (!QChar::isSpace(chars[i]))
            keys << QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + i),
                                      chars.size() - i);
    }
    for (const QString& key : givenNamePrefixKeys(name))
        keys << givenNameKey(key);
    keys.removeDuplicates();
    return keys;
}

QString givenNameKey(const QString& pinyinKey)
{
    return QLatin1Char(' ') + pinyinKey;
}

QString joinedNameKeys(const QString& name)
{
    QString joined = QStringLiteral(""); // never Null: the column is NOT NULL
    for (const QString& key : nameKeys(name))
        joined += QLatin1Char('\n') + key;
    return joined;
}

QString textOf(const QStringList& values)
{
    return searchText(values.at(0), values.at(1), values.at(2), values.at(3), values.at(4));
}

} // namespace tervalo::store::searchkeys

namespace tervalo::store {

QString searchText(const QString& name, const QString& phone, const QString& idNo, const QString& labNo,
                   const QString& serialNo)
{
    // A line break between the parts: nothing typed into the quick find holds one.
    return QStringList{name, phone, idNo, labNo, serialNo}.join(QLatin1Char('\n')).toLower();
}

} // namespace tervalo::store
