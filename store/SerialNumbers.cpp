// SPDX-License-Identifier: GPL-3.0-or-later

#include "SerialNumbers.h"

#include "StoreError.h"

#include <QRegularExpression>

namespace tervalo::store::serials {

namespace {

// Right-aligned in a field two wide, a leading blank replaced by "0";
// a wider number keeps all its digits.
QString twoWide(int value)
{
    QString text = QStringLiteral("%1").arg(value, 2, 10, QLatin1Char(' '));
    if (text.startsWith(QLatin1Char(' ')))
        text[0] = QLatin1Char('0');
    return text;
}

constexpr int LastCounter = 999;

} // namespace

QString datePrefix(const QDate& date)
{
    // Padding to four digits lets mid(2, 2) find two digits even for a year below 1000: 987
    // becomes "0987" and gives "87".
    const QString year = QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
    return year.mid(2, 2) + twoWide(date.month()) + twoWide(date.day());
}

QString nextAfter(const QString& prefix, const QVariant& greatestOfDay)
{
    if (greatestOfDay.isNull() || !greatestOfDay.isValid())
        return prefix + QStringLiteral("01");
    const QString greatest = greatestOfDay.toString();
    bool ok = false;
    // The counter starts after the six date digits: "24030599" yields 99, and the result is
    // "240305100". The date digits are not compared with the prefix, so both must belong to the
    // same day.
    const int counter = greatest.mid(6).toInt(&ok, 10);
    if (!ok || greatest.size() < 8)
        throw StoreError(QStringLiteral("序列号“%1”的计数部分不是数字").arg(greatest));
    if (counter >= LastCounter)
        throw StoreError(
            QStringLiteral("%1 这一天的序列号已用完（最多 %2 个）").arg(prefix).arg(LastCounter));
    return prefix + twoWide(counter + 1);
}

QString prefixUpperBound(const QString& prefix)
{
    // An empty prefix has no last character to raise.
    if (prefix.isEmpty())
        return prefix;
    QString upper = prefix;
    // Raising the last character works by code order, even past a digit: "240309" gives "24030:",
    // which sorts above "240309999".
    upper[upper.size() - 1] = QChar(upper.at(upper.size() - 1).unicode() + 1);
    return upper;
}

bool isOurFormat(const QString& serialNo)
{
    // Eight digits cover counters to 99, nine those to 999.
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{8,9}$)"));
    return pattern.match(serialNo).hasMatch();
}

} // namespace tervalo::store::serials
