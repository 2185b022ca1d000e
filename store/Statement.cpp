// SPDX-License-Identifier: GPL-3.0-or-later

#include "Statement.h"

#include "SerialNumbers.h"
#include "SqlDialect.h"

#include <QDate>
#include <QDateTime>

namespace tervalo::store {

// Builds the SELECT texts for examination records and keeps run-time values out of them, as '?'
// marks with a matching bind list. The functions in `statements` fill a Statement's parts; sql()
// then joins the select list, what rest() returns and the order, leaving out empty parts. rest()
// brackets the conditions through allOf(). Marks are matched by position, so binds must follow the
// order of the '?' in the finished text.
QString Statement::sql(const QString& defaultSelectList) const
{
    QString text = QStringLiteral("SELECT ") + (selectList.isEmpty() ? defaultSelectList : selectList);
    const QString fromAndWhere = rest();
    if (!fromAndWhere.isEmpty())
        text += QLatin1Char(' ') + fromAndWhere;
    if (!orderBy.isEmpty())
        text += QLatin1Char(' ') + orderBy;
    return text;
}

QString Statement::rest(const QStringList& furtherConditions) const
{
    QStringList conditions;
    if (!where.isEmpty())
        conditions << where;
    // The statement's own condition stays first, so its binds come before those of the further
    // conditions.
    conditions << furtherConditions;
    if (conditions.isEmpty())
        return from;
    return from + QStringLiteral(" WHERE ") + allOf(conditions);
}

QString Statement::allOf(const QStringList& conditions)
{
    if (conditions.isEmpty())
        return {};
    // Brackets keep an OR inside its own condition: "a = ?" and "b = ? OR c = ?" give "(a = ?) AND
    // (b = ? OR c = ?)".
    return QLatin1Char('(') + conditions.join(QLatin1String(") AND (")) + QLatin1Char(')');
}

namespace statements {

QString fromExaminationTable()
{
    return QStringLiteral("FROM ") + SqlDialect::quotedTable();
}

QString serialTermsDescending()
{
    // Length ranks before text because text alone puts "24031599" above "240315100".
    return QStringLiteral("substr(\"SerialNo\", 1, 6) DESC, length(\"SerialNo\") DESC, \"SerialNo\" DESC");
}

QString serialOrderDescending()
{
    return QStringLiteral("ORDER BY ") + serialTermsDescending();
}

Statement greatestSerialOfDay(const QString& datePrefix)
{
    // A range on the column lets its index find the day's numbers.
    // The sub-select always yields exactly one row, Null when the day has no number yet.
    const QString select =
        QStringLiteral(
            "(SELECT \"SerialNo\" %1 WHERE \"SerialNo\" >= ? AND \"SerialNo\" < ? "
            "AND length(\"SerialNo\") IN (8, 9) ORDER BY length(\"SerialNo\") DESC, \"SerialNo\" DESC "
            "LIMIT 1) AS \"SerialNo\"")
            .arg(fromExaminationTable());
    // With `from` and `where` empty, sql() ends after the select list, whose sub-select takes both
    // binds.
    return {QString(), QString(), {datePrefix, serials::prefixUpperBound(datePrefix)}, select};
}

Statement recordsByName(const QString& name)
{
    return {fromExaminationTable(), QStringLiteral("\"Name\" = ?"), {name}, {}, serialOrderDescending()};
}

Statement recordsByTestDate(const QDate& date)
{
    return {fromExaminationTable(),
            QStringLiteral("\"TestDate\" = ?"),
            {QDateTime(date, QTime(0, 0))},
            {},
            serialOrderDescending()};
}

Statement recordsWithTestDate()
{
    // A date counts when it is neither Null nor the zero date of the old desktop databases.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    // The second condition must stay the exact complement of the first, or the count by
    // subtraction goes wrong. Null needs its own test, since comparing it with `<>` or `=` yields
    // no truth value.
    return {fromExaminationTable(),
            QStringLiteral("\"TestDate\" IS NOT NULL AND \"TestDate\" <> ?"),
            {zero},
            {},
            serialOrderDescending(),
            fromExaminationTable() + QStringLiteral(" WHERE \"TestDate\" IS NULL OR \"TestDate\" = ?"),
            {zero}};
}

Statement recordBySerialNo(const QString& serialNo)
{
    return {fromExaminationTable(), QStringLiteral("\"SerialNo\" = ?"), {serialNo}};
}

} // namespace statements
} // namespace tervalo::store
