// SPDX-License-Identifier: GPL-3.0-or-later

#include "Schema.h"

#include "StoreError.h"

#include <QHash>

namespace tervalo::store::schema {

using K = ColumnKind;

// The examination record, in the order of the record dataset's fields.
const std::array<ColumnSpec, ColumnCount> Columns = {{
    {"Name", K::Text, 50},
    {"Sex", K::Text, 4},
    {"BirthYear", K::Integer, 0},
    {"BirthMonth", K::Integer, 0},
    {"From", K::Text, 50},
    {"IDNo", K::Text, 50},
    {"ToFactory", K::Text, 250},
    {"DiseaseHistroy", K::Memo, 0},
    {"BloodPreasure", K::Text, 50},
    {"Pulsation", K::Text, 50},
    {"EyesightLeft", K::Text, 50},
    {"EyesightRight", K::Text, 50},
    {"Liver", K::Text, 50},
    {"Spleen", K::Text, 50},
    {"Heart", K::Text, 50},
    {"Lung", K::Text, 50},
    {"LiverFunction", K::Text, 255},
    {"SurfaceAntigen", K::Text, 255},
    {"HeartLungClairvoyance", K::Text, 255},
    {"Others", K::Memo, 0},
    {"TervaloResults", K::Memo, 0},
    {"TestDate", K::DateTime, 0},
    {"SerialNo", K::Text, 50},
    {"PIC", K::Blob, 0},
    {"BirthDate", K::DateTime, 0},
    {"化验单编号", K::Text, 50},
    {"婚否", K::Text, 50},
    {"电话或住址", K::Text, 50},
    {"矫正视力左", K::Text, 50},
    {"矫正视力右", K::Text, 50},
    {"矫正度数左", K::Text, 50},
    {"矫正度数右", K::Text, 50},
    {"单色识别", K::Text, 50},
    {"彩色图案及编码", K::Text, 50},
    {"其它眼病", K::Text, 50},
    {"听力左", K::Text, 50},
    {"听力右", K::Text, 50},
    {"耳疾", K::Text, 50},
    {"嗅觉", K::Text, 50},
    {"鼻病", K::Text, 50},
    {"颜面部", K::Text, 50},
    {"咽喉", K::Text, 50},
    {"唇腭", K::Text, 50},
    {"门齿", K::Text, 50},
    {"口吃", K::Text, 50},
    {"五官科其它", K::Text, 50},
    {"身高", K::Text, 50},
    {"皮肤", K::Text, 50},
    {"淋巴", K::Text, 50},
    {"甲状腺", K::Text, 50},
    {"体重", K::Text, 50},
    {"脊柱", K::Text, 50},
    {"四肢", K::Text, 50},
    {"扁平足", K::Text, 50},
    {"关节", K::Text, 50},
    {"外科其它", K::Text, 50},
    {"心率", K::Text, 50},
    {"发育及营养状况", K::Text, 50},
    {"神经及精神", K::Text, 50},
    {"内科其它", K::Text, 50},
    {"血", K::Text, 50},
    {"尿", K::Text, 50},
    {"心电图检查", K::Text, 50},
    {"肺部X光检查", K::Text, 50},
    {"B超及其它检查", K::Text, 50},
}};

// Throws std::out_of_range for an index outside the table. A negative one is caught too, since the
// cast turns it into a huge unsigned number.
QString columnName(int index)
{
    return QString::fromUtf8(Columns.at(static_cast<size_t>(index)).name);
}

// Matches the exact spelling, case included: "SerialNo" gives 22, "serialno" gives nothing. The
// result is also the column's place in Columns, so reordering that table changes what it returns.
std::optional<int> indexOf(const QString& name)
{
    // Built on the first call and only read afterwards; the language makes the initialization of a
    // local static happen once even when threads race for it.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> h;
        // Names must differ from one another: insert() replaces an existing entry, so a repeated
        // name would lead to its last place only.
        for (int i = 0; i < ColumnCount; ++i)
            h.insert(columnName(i), i);
        return h;
    }();
    auto it = byName.constFind(name);
    if (it == byName.constEnd())
        return std::nullopt;
    return *it;
}

// The reference points into the constant table, so callers may keep it for as long as the program
// runs.
const ColumnSpec& column(const QString& name)
{
    auto i = indexOf(name);
    if (!i)
        throw StoreError(QStringLiteral("体检记录没有名为“%1”的字段").arg(name));
    // The unchecked index is in range because indexOf() only gives places taken from the table
    // itself.
    return Columns[static_cast<size_t>(*i)];
}

QString kindName(ColumnKind kind)
{
    // There is no default label, so a compiler can warn when a new kind has no case here.
    switch (kind) {
    case K::Text:
        return QStringLiteral("text");
    case K::Integer:
        return QStringLiteral("integer");
    case K::Memo:
        return QStringLiteral("memo");
    case K::DateTime:
        return QStringLiteral("date/time");
    case K::Blob:
        return QStringLiteral("blob");
    }
    // Reached only by a value that is none of the listed kinds, which yields an empty string.
    return {};
}

} // namespace tervalo::store::schema
