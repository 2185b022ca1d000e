// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsCsv.h"

#include <QStringList>

namespace tervalo::statistics {

namespace {

// Without a split its one column is the total itself.
bool hasSplit(const StatisticsTable& table)
{
    return table.request.split != Split::None;
}

// Escapes each field itself, so callers pass raw text; a field put through csvField beforehand
// would be quoted twice.
QString line(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& f : fields)
        quoted << csvField(f);
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

// Calls `field` with each split column's index in table order. The header, period, total and share
// lines all use it, which keeps their cells aligned; without a split it adds nothing and each line
// has just its label and total.
QStringList splitFields(const StatisticsTable& table, const std::function<QString(int)>& field)
{
    QStringList fields;
    if (hasSplit(table)) {
        for (int column = 0; column < table.columnCount(); ++column)
            fields << field(column);
    }
    return fields;
}

} // namespace

QString csvField(const QString& field)
{
    // A spreadsheet takes a cell that begins so for a formula: an employer
    // typed as "=…" must stay text. The apostrophe is how Excel marks text.
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    // The apostrophe goes on before the quoting test, so it ends up inside the quotes: =1,2
    // becomes "'=1,2".
    const QString text =
        !field.isEmpty() && formulaStart.contains(field.front()) ? QLatin1Char('\'') + field : field;
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); }))
        return text;
    QString inner = text;
    // Inner quotes are doubled before the outer pair is added, or the enclosing quotes would be
    // doubled too.
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString percentText(std::optional<double> share)
{
    if (!share)
        return {};
    // The share is a fraction of 1, shown with one decimal: 0.125 gives "12.5%".
    return QString::number(*share * 100.0, 'f', 1) + QLatin1Char('%');
}

QByteArray toCsv(const StatisticsTable& table)
{
    const qint64 grand = table.grandTotal();
    QString text =
        line(QStringList{QStringLiteral("时间段")} +
             splitFields(table, [&](int c) { return table.columns[static_cast<size_t>(c)].label(); }) +
             QStringList{QStringLiteral("合计")});
    for (int row = 0; row < table.rowCount(); ++row)
        text += line(QStringList{table.periodLabel(row)} +
                     splitFields(table, [&](int c) { return QString::number(table.count(row, c)); }) +
                     QStringList{QString::number(table.rowTotal(row))});
    text += line(QStringList{QStringLiteral("合计")} +
                 splitFields(table, [&](int c) { return QString::number(table.columnTotal(c)); }) +
                 QStringList{QString::number(grand)});
    // The last cell is the grand total's share of itself, 100.0%, or empty when nothing was
    // counted.
    text += line(QStringList{QStringLiteral("占比")} +
                 splitFields(table, [&](int c) { return percentText(table.columnShare(c)); }) +
                 QStringList{percentText(grand > 0 ? std::optional<double>(1.0) : std::nullopt)});
    // The byte order mark goes in front of the encoded bytes, once per file, so that Excel reads
    // the Chinese text as UTF-8.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace tervalo::statistics
