// SPDX-License-Identifier: GPL-3.0-or-later

#include "QuickFind.h"

#include "Connection.h"
#include "PinyinKeys.h"
#include "RecordKeys.h"
#include "Schema.h"
#include "SearchKeys.h"
#include "SearchKeysDialect.h"
#include "StatementRunner.h"

#include <QSqlQuery>

namespace tervalo::store {

namespace {

// Trigrams need three characters; a shorter text is looked for in the name only.
constexpr int TrigramLength = 3;

// "a column holds the text": a LIKE on each, which reads every row it is asked of.
QString scanConditions(const Connection& connection, const QString& text, QVariantList& binds)
{
    QString pattern = text;
    pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    pattern.replace(QLatin1Char('%'), QLatin1String("\\%"));
    pattern.replace(QLatin1Char('_'), QLatin1String("\\_"));
    pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
    QStringList conditions;
    QStringList columns{QStringLiteral("Name")};
    if (text.toUcs4().size() >= TrigramLength)
        columns << QStringLiteral("电话或住址") << QStringLiteral("IDNo") << QStringLiteral("化验单编号")
                << QStringLiteral("SerialNo");
    for (const QString& column : columns) {
        conditions << connection.dialect().containsText(SqlDialect::quoteIdentifier(column));
        binds << pattern;
    }
    return QLatin1Char('(') + conditions.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

// Without the keys: every record's columns are read.
Statement scanningStatement(const Connection& connection, const QString& text)
{
    QVariantList binds;
    const QString conditions = scanConditions(connection, text, binds);
    return {statements::fromExaminationTable(), conditions, binds, {}, statements::serialOrderDescending()};
}

// Records whose keys wait in the queue are not found by their old keys, but
// by their text, read from the table for them alone.
QString withQueuedRecords(const Connection& connection, const QString& keys, const QString& text,
                          QVariantList& binds)
{
    const QString queue =
        QStringLiteral("SELECT \"RecordId\" FROM \"%1\"").arg(QLatin1String(searchkeys::QueueTable));
    return QStringLiteral("%1 EXCEPT %2 UNION SELECT \"RecordId\" %3 WHERE \"RecordId\" IN (%2) AND %4")
        .arg(keys, queue, statements::fromExaminationTable(), scanConditions(connection, text, binds));
}

// More matches than this are found down the list's order.
constexpr qint64 ManyMatches = 2000;

// The records saved lately, whose keys are not in the indexed tables yet: the
// same matches, by a plain search of their few rows.
void addRecentRecords(QStringList& found, QVariantList& binds, const QStringList& starts, const QString& text)
{
    QStringList conditions;
    for (const QString& start : starts) {
        // A recent record's keys each follow a line break.
        conditions << searchkeys::recentHolds(QStringLiteral("\"NameKeys\""));
        binds << QLatin1Char('\n') + start;
    }
    if (!text.isEmpty()) {
        conditions << searchkeys::recentHolds(QStringLiteral("\"Text\""));
        binds << text;
    }
    found << QStringLiteral("SELECT \"RecordId\" FROM \"tblSearchRecent\" WHERE ") +
                 conditions.join(QLatin1String(" OR "));
}

// A pasted TAB or line break is a space to the search: the engines' text
// matching refuses control characters, or matches them as nothing typed.
QString searchableText(const QString& typed)
{
    QString text = typed;
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

// The row keys of the records found: a name key begins with one of `starts`,
// or the text holds `lower`.
struct Found
{
    QString keys;
    QVariantList binds;
};

Found foundBy(const Connection& connection, const QStringList& starts, const QString& text, bool queued)
{
    const auto engine = connection.dialect().engine();
    const QString lower = text.toLower();
    QVariantList binds = searchkeys::namesStartingBinds(engine, starts);
    QStringList found{searchkeys::namesStarting(engine, int(starts.size()))};
    // The other columns by their trigrams; a shorter text would match most
    // records there and is looked for in the name only.
    const bool inText = lower.toUcs4().size() >= TrigramLength;
    if (inText) {
        found << QStringLiteral("SELECT %1 FROM \"tblSearchText\" WHERE %2")
                     .arg(searchkeys::textRowKey(engine), searchkeys::textContains(engine));
        binds << searchkeys::containsPattern(engine, lower);
    }
    if (searchkeys::keepsRecent(engine))
        addRecentRecords(found, binds, starts, inText ? lower : QString());
    QString keys = found.join(QLatin1String(" UNION "));
    if (queued)
        keys = withQueuedRecords(connection, keys, text, binds);
    return {keys, binds};
}

// The matches, counted from their keys alone; the list's statement without its condition and order.
Statement listOf(const Found& found)
{
    Statement statement;
    statement.from = statements::fromExaminationTable();
    statement.binds = found.binds;
    statement.countRest = QStringLiteral("FROM (%1) AS \"found\"").arg(found.keys);
    statement.countBinds = found.binds;
    return statement;
}

qint64 countOf(Connection& connection, const Found& found)
{
    QSqlQuery count =
        runPrepared(connection.database(), QStringLiteral("SELECT COUNT(*) ") + listOf(found).countRest,
                    boundValues(connection, found.binds));
    return count.next() ? count.value(0).toLongLong() : 0;
}

QString lookedUp(const Found& found)
{
    return QStringLiteral("\"RecordId\" IN (%1)").arg(found.keys);
}

// Every match of the name or text, looked up by row key (few) or found
// going down the order's index (many).
Statement inSerialOrder(Connection& connection, const Found& found, qint64 count)
{
    Statement statement = listOf(found);
    statement.orderBy = statements::serialOrderDescending();
    // Few records are each looked up by their row key and then sorted; many
    // would each cost a read of the table, when going down the order's index
    // fills the first screen after a few of them.
    statement.where = count > ManyMatches
                          ? searchkeys::rowKeyAmongWalked(connection.dialect().engine(), found.keys)
                          : lookedUp(found);
    statement.whereInColumnOrder = lookedUp(found);
    statement.counted = count;
    return statement;
}

// The matches of the whole name or text first, then those of the given name
// alone. The order's index cannot give that order: the matches are looked up
// by row key and sorted, however many; text that the given names add nothing
// to keeps the walk down the index (inSerialOrder).
Statement wholeNameFirst(const Found& whole, const Found& all, qint64 count)
{
    Statement statement = listOf(all);
    statement.counted = count;
    statement.where = lookedUp(all);
    statement.orderBy = QStringLiteral("ORDER BY CASE WHEN \"RecordId\" IN (%1) THEN 0 ELSE 1 END, %2")
                            .arg(whole.keys, statements::serialTermsDescending());
    statement.orderBinds = whole.binds;
    return statement;
}

} // namespace

Statement quickFindStatement(Connection& connection, const QString& typed)
{
    const QString text = searchableText(typed);
    if (text.isEmpty())
        return {statements::fromExaminationTable(),
                QStringLiteral("1 = 0"),
                {},
                {},
                statements::serialOrderDescending()};
    if (!hasSearchKeys(connection))
        return scanningStatement(connection, text);

    const QString lower = text.toLower();
    // The name: a part of it begins one of its keys, and so does its pinyin.
    QStringList starts{lower};
    const QString pinyin = pinyinQueryKey(text);
    if (!pinyin.isEmpty() && pinyin != lower)
        starts << pinyin;
    const bool queued = queuedForKeys(connection) > 0;
    const Found whole = foundBy(connection, starts, text, queued);
    const qint64 wholeCount = countOf(connection, whole);
    if (!pinyin.isEmpty()) {
        const Found all =
            foundBy(connection, starts + QStringList{searchkeys::givenNameKey(pinyin)}, text, queued);
        const qint64 allCount = countOf(connection, all);
        if (allCount > wholeCount)
            return wholeNameFirst(whole, all, allCount);
    }
    return inSerialOrder(connection, whole, wholeCount);
}

} // namespace tervalo::store
