// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/QueryDataset.h"
#include "store/RecordDataset.h"
#include "store/Statement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace tervalo::store;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

// Runs the prepared statements against a real database and checks which records they return and in
// what order. Tests write rows with add through the fixture's db, then read them back through
// datasets on its connection. One test instead asks the engine for its query plan, and has a
// separate path for SQLite and PostgreSQL because they explain queries differently.
class StatementsTest : public tervalo::testing::EngineFixture
{
  protected:
    // The date is not derived from the serial number: without a third argument even "24030499" is
    // stored with 5 March 2024. Tests that select or filter by date must pass it themselves.
    void add(const char* serial, const QString& name,
             const QVariant& testDate = QStringLiteral("2024-03-05 00:00:00"))
    {
        db->insert({{QStringLiteral("SerialNo"), QString::fromLatin1(serial)},
                    {QStringLiteral("Name"), name},
                    {QStringLiteral("TestDate"), testDate}});
    }

    // Keeps the order in which the dataset delivers the rows, so a comparison with a list checks
    // sorting as well as selection.
    QStringList serialsOf(const Statement& statement)
    {
        RecordDataset records(connection);
        records.replaceStatement(statement);
        records.open();
        QStringList serials;
        for (int i = 0; i < records.recordCount(); ++i) {
            records.moveTo(i);
            serials << records.value(QStringLiteral("SerialNo")).toString();
        }
        return serials;
    }

    // Even a day without records must yield one row, so the count is checked before the value is
    // read. EXPECT is used because ASSERT can only stand in a function returning void.
    QVariant greatestOfDay(const char* prefix)
    {
        QueryDataset scratch(connection);
        scratch.replaceStatement(statements::greatestSerialOfDay(QString::fromLatin1(prefix)));
        scratch.open();
        EXPECT_EQ(scratch.recordCount(), 1);
        return scratch.value(QStringLiteral("SerialNo"));
    }
};

// The stored number belongs to the day before, so a statement without a lower bound would return
// it instead of null.
TEST_P(StatementsTest, GreatestOfADayWithoutRecordsIsOneNullRow)
{
    add("24030499", QStringLiteral("甲"));
    EXPECT_TRUE(greatestOfDay("240305").isNull());
}

TEST_P(StatementsTest, GreatestOfADayIsNumericAndIgnoresOtherDays)
{
    add("24030499", QStringLiteral("甲"));
    add("24030501", QStringLiteral("乙"));
    add("24030509", QStringLiteral("丙"));
    add("24030601", QStringLiteral("丁"));
    EXPECT_EQ(greatestOfDay("240305").toString(), QStringLiteral("24030509"));
    // As text "24030599" is greater than "240305100", because 9 beats 1 at the seventh character.
    // Only a numeric comparison gives the three-digit counter here.
    add("24030599", QStringLiteral("戊"));
    add("240305100", QStringLiteral("己"));
    EXPECT_EQ(greatestOfDay("240305").toString(), QStringLiteral("240305100"));
}

TEST_P(StatementsTest, GreatestOfADayIsFoundThroughTheIndex)
{
    QString plan;
    QSqlQuery q(db->raw());
    const Statement s = statements::greatestSerialOfDay(QStringLiteral("240305"));
    if (GetParam() == Engine::Sqlite) {
        q.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT ") + s.selectList);
        for (const auto& b : s.binds)
            q.addBindValue(b);
        ASSERT_TRUE(q.exec());
    } else {
        // EXPLAIN cannot be prepared: the (digit-only) values go in as literals. A tiny
        // table would be read whole, so ask whether the index can answer at all.
        QString sql = QStringLiteral("EXPLAIN SELECT ") + s.selectList;
        // Each pass replaces the first question mark left, so the values land in bind order. This
        // works because no value contains a question mark itself.
        for (const auto& b : s.binds)
            sql.replace(sql.indexOf(QLatin1Char('?')), 1,
                        QLatin1Char('\'') + b.toString() + QLatin1Char('\''));
        // The setting does not forbid a sequential scan but makes it look very expensive, so one
        // still in the plan means that no index fits.
        ASSERT_TRUE(q.exec(QStringLiteral("SET enable_seqscan = off")));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    // The last column holds the readable plan step in both engines: SQLite puts ids before it,
    // PostgreSQL returns a single column.
    while (q.next())
        plan += q.value(q.record().count() - 1).toString() + QLatin1Char('\n');
    // One of the serial-number indexes answers; the table is not read row by row.
    EXPECT_TRUE(plan.contains(QLatin1String("ixTervaloSerial"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QLatin1String("Seq Scan")) || plan.contains(QLatin1String("SCAN tblTervalo")))
        << plan.toStdString();
}

// The names hold a quote, an SQL condition, LIKE wildcards and a comment sign, and each must match
// as plain data. Searching for "50" finds nothing although a stored name begins with it, so the
// match is on the whole name.
TEST_P(StatementsTest, ByNameMatchesExactlyWhateverTheNameHolds)
{
    const QStringList names = {QStringLiteral("O'Brien"), QStringLiteral("x' OR '1'='1"),
                               QStringLiteral("50%_--;"), QStringLiteral("张三")};
    int serial = 1;
    // Pads the counter to two digits, so 1 becomes "24030501". The temporary byte array lives
    // until the end of the statement, which keeps the pointer valid during the call.
    for (const auto& name : names)
        add(QStringLiteral("240305%1").arg(serial++, 2, 10, QLatin1Char('0')).toLatin1().constData(), name);
    add("24030510", QStringLiteral("O'Brien"));
    EXPECT_EQ(serialsOf(statements::recordsByName(QStringLiteral("O'Brien"))),
              QStringList({QStringLiteral("24030510"), QStringLiteral("24030501")}));
    EXPECT_EQ(serialsOf(statements::recordsByName(QStringLiteral("x' OR '1'='1"))),
              QStringList{QStringLiteral("24030502")});
    EXPECT_EQ(serialsOf(statements::recordsByName(QStringLiteral("50%_--;"))),
              QStringList{QStringLiteral("24030503")});
    EXPECT_TRUE(serialsOf(statements::recordsByName(QStringLiteral("50"))).isEmpty());
}

TEST_P(StatementsTest, ByDateListsTheDayGreatestNumberFirst)
{
    add("24030501", QStringLiteral("甲"));
    add("24030599", QStringLiteral("乙"));
    // Saved after 99 and expected first; sorted as text in descending order it would come last.
    add("240305100", QStringLiteral("丙"));
    add("24030601", QStringLiteral("丁"), QStringLiteral("2024-03-06 00:00:00"));
    EXPECT_EQ(
        serialsOf(statements::recordsByTestDate(QDate(2024, 3, 5))),
        QStringList({QStringLiteral("240305100"), QStringLiteral("24030599"), QStringLiteral("24030501")}));
}

// A null date and 1899-12-30 both count as no date, so counters 02 and 03 are missing from the
// expected list.
TEST_P(StatementsTest, AllRecordsLeaveOutThoseWithoutADate)
{
    add("24030501", QStringLiteral("甲"));
    add("24030502", QStringLiteral("乙"), QVariant());
    add("24030503", QStringLiteral("丙"), QStringLiteral("1899-12-30 00:00:00"));
    // Neither simple order gives the expected list. As a plain number 240305100 would rank above
    // 24030601, and as text it would rank below 24030501, so the day has to be compared before the
    // counter.
    add("240305100", QStringLiteral("丁"));
    add("24030601", QStringLiteral("戊"), QStringLiteral("2024-03-06 00:00:00"));
    // A day's three-digit numbers rank above its two-digit ones, but below the next day's.
    EXPECT_EQ(
        serialsOf(statements::recordsWithTestDate()),
        QStringList({QStringLiteral("24030601"), QStringLiteral("240305100"), QStringLiteral("24030501")}));
}

TEST_P(StatementsTest, BySerialNumberFindsThatRecordOnly)
{
    add("24030501", QStringLiteral("甲"));
    add("24030502", QStringLiteral("乙"));
    EXPECT_EQ(serialsOf(statements::recordBySerialNo(QStringLiteral("24030502"))),
              QStringList{QStringLiteral("24030502")});
    // Pasted between quotes, this text would turn the condition into one that is true for every
    // row. Bound as a value, it equals no stored number.
    EXPECT_TRUE(serialsOf(statements::recordBySerialNo(QStringLiteral("2403050' OR ''='"))).isEmpty());
}

TERVALO_ON_BOTH_ENGINES(StatementsTest);

} // namespace
