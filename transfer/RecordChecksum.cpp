// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordChecksum.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

namespace tervalo::transfer {

namespace schema = store::schema;
using store::ColumnKind;

namespace {

// The value's bytes in one form for both engines.
QByteArray canonical(ColumnKind kind, const QVariant& value)
{
    switch (kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return value.toString().toUtf8();
    case ColumnKind::Integer:
        // Decimal digits make the same number hash alike whatever integer type a driver delivered
        // it in.
        return QByteArray::number(value.toLongLong());
    case ColumnKind::DateTime:
        // A value that is not a QDateTime is hashed as the text it has, without trying to parse
        // it.
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        return value.toString().toUtf8();
    case ColumnKind::Blob:
        return value.toByteArray();
    }
    return {};
}

bool isNull(const QVariant& v)
{
    // An invalid variant and a typed null are both Null, since drivers differ in which one they
    // return.
    return !v.isValid() || v.isNull();
}

void addNull(QCryptographicHash& hash)
{
    // Null has a tag of its own, so it differs from an empty text, which is hashed as "V" and a
    // length of zero.
    hash.addData(QByteArrayView("N", 1));
}

void addValue(QCryptographicHash& hash, const QByteArray& bytes)
{
    // The length keeps "ab"+"c" apart from "a"+"bc".
    const quint64 length = qToLittleEndian(static_cast<quint64>(bytes.size()));
    // For "ab" the hash receives "V", the eight length bytes 02 00 00 00 00 00 00 00, then the two
    // characters. The fixed byte order gives the same sum on every machine.
    hash.addData(QByteArrayView("V", 1));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
    hash.addData(bytes);
}

} // namespace

void RecordChecksum::add(const RecordValues& values)
{
    // BLAKE2b: as sound as SHA-256 here, and more than twice as fast on photos.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    // Columns are told apart by position alone, so values must come in schema order.
    for (size_t i = 0; i < values.size() && i < schema::Columns.size(); ++i) {
        if (isNull(values[i]))
            addNull(hash);
        else
            addValue(hash, canonical(schema::Columns[i].kind, values[i]));
    }
    addDigest(hash.result());
}

void RecordChecksum::addTexts(const std::vector<QVariant>& texts)
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    for (const QVariant& v : texts) {
        if (isNull(v))
            addNull(hash);
        else
            addValue(hash, v.toString().toUtf8());
    }
    addDigest(hash.result());
}

void RecordChecksum::addDigest(const QByteArray& digest)
{
    // Only the first 16 of the 32 digest bytes are used, as a 128-bit number. Addition makes the
    // order of records irrelevant, and unlike XOR it does not let two equal records cancel out.
    const quint64 low = qFromLittleEndian<quint64>(digest.constData());
    const quint64 high = qFromLittleEndian<quint64>(digest.constData() + 8);
    const quint64 sum = m_low + low;
    // Carry from the low half: if m_low is 2^64 - 1 and low is 2, the sum wraps to 1, which is
    // less than m_low, so one is added to the high half.
    m_high += high + (sum < m_low ? 1 : 0);
    m_low = sum;
    ++m_records;
}

QString RecordChecksum::hex() const
{
    // Both halves are padded to 16 digits, giving 32 in all. The number of records is not part of
    // the text, though operator== compares it.
    return QStringLiteral("%1%2").arg(m_high, 16, 16, QLatin1Char('0')).arg(m_low, 16, 16, QLatin1Char('0'));
}

} // namespace tervalo::transfer
