#include "QuickFind.h"

#include "Connection.h"
#include "PinyinKeys.h"
#include "Schema.h"
#include "SearchKeys.h"
#include "SearchKeysDialect.h"
#include "StatementRunner.h"

#include <QSqlQuery>

namespace tervalo::store {

namespace {

const QString From = QStringLiteral("FROM \"tblTervalo\"");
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
    return {From, conditions, binds, {}, statements::serialOrderDescending()};
}

// Records whose keys wait in the queue are not found by their old keys, but
// by their text, read from the table for them alone.
QString withQueuedRecords(const Connection& connection, const QString& keys, const QString& text,
                          QVariantList& binds)
{
    const QString queue =
        QStringLiteral("SELECT \"RecordId\" FROM \"%1\"").arg(QLatin1String(searchkeys::QueueTable));
    return QStringLiteral("%1 EXCEPT %2 UNION SELECT \"RecordId\" %3 WHERE \"RecordId\" IN (%2) AND %4")
        .arg(keys, queue, From, scanConditions(connection, text, binds));
}

// More matches than this are found down the list's order.
constexpr qint64 ManyMatches = 2000;

qint64 countOf(Connection& connection, const Statement& statement)
{
    QSqlQuery count =
        runPrepared(connection.database(), QStringLiteral("SELECT COUNT(*) ") + statement.countRest,
                    boundValues(connection, statement.countBinds));
    return count.next() ? count.value(0).toLongLong() : 0;
}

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

} // namespace

Statement quickFindStatement(Connection& connection, const QString& typed)
{
    const QString text = searchableText(typed);
    if (text.isEmpty())
        return {From, QStringLiteral("1 = 0"), {}, {}, statements::serialOrderDescending()};
    if (!hasSearchKeys(connection))
        return scanningStatement(connection, text);

    const auto engine = connection.dialect().engine();
    const QString lower = text.toLower();
    // The name: a part of it begins one of its keys, and so does its pinyin.
    QStringList starts{lower};
    const QString pinyin = pinyinQueryKey(text);
    if (!pinyin.isEmpty() && pinyin != lower)
        starts << pinyin;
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
    if (queuedForKeys(connection) > 0)
        keys = withQueuedRecords(connection, keys, text, binds);
    Statement statement;
    statement.countRest = QStringLiteral("FROM (%1) AS \"found\"").arg(keys);
    statement.countBinds = binds;
    statement.orderBy = statements::serialOrderDescending();
    statement.binds = binds;
    // Few records are each looked up by their row key and then sorted; many
    // would each cost a read of the table, when going down the order's index
    // fills the first screen after a few of them.
    const bool many = countOf(connection, statement) > ManyMatches;
    statement.from = From;
    statement.where =
        many ? searchkeys::rowKeyAmongWalked(engine, keys) : QStringLiteral("\"RecordId\" IN (%1)").arg(keys);
    return statement;
}

} // namespace tervalo::store
