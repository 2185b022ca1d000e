// SPDX-License-Identifier: GPL-3.0-or-later

#include "../store/EngineParam.h"
#include "TestDatabase.h"
#include "statistics/StatisticsQuery.h"
#include "statistics/StatisticsSql.h"
#include "store/ListTable.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace tervalo::statistics;
using tervalo::testing::Engine;

namespace {

// Checks that counting by date and split goes through an index instead of reading the whole
// examination table. The fixture fills the database and sets up the engine, plan() asks the engine
// how it would run a statement, and the test searches that text for the steps that have to be
// there and those that must not. Data and session settings influence the plan as much as the
// statement does.
struct PlanCase
{
    Split split;
    // The index each engine counts from. PostgreSQL's conclusions have none
    // of their own: their rows are read through any index of the date.
    const char* sqliteIndex;
    // Looked for as part of the plan's text. The entry for the conclusions ends before the name,
    // so an index of any name will do.
    const char* postgresIndex;
};

const PlanCase PlanCases[] = {
    {Split::Sex, "ixSearchListDateSex", "Index Only Scan using \"ixTervaloDateSex\""},
    {Split::Employer, "ixSearchListDateToFactory", "Index Only Scan using \"ixTervaloDateToFactory\""},
    {Split::Result, "ixSearchListDateTervaloResults", "Index Scan using"},
};

class StatisticsSqlTest : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Without a database there is nothing to fill; the base SetUp() returning early does not
        // end this one.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The throw-away server commits without waiting for its log, and
        // VACUUM marks no page all-visible before the log holds the commit:
        // without that mark no plan reads the index alone.
        if (GetParam() == Engine::Postgres)
            db->exec(QStringLiteral("SET synchronous_commit = on"));
        db->exec(QStringLiteral("BEGIN"));
        // One record a day from 1 January to 19 July 2026, so the range asked for below covers 92
        // of 200 days and the date really narrows the search. There are 13 employers, and every
        // third conclusion is blank.
        for (int i = 0; i < 200; ++i)
            db->insert(
                {{QStringLiteral("SerialNo"), QStringLiteral("2612%1").arg(i, 5, 10, QLatin1Char('0'))},
                 {QStringLiteral("TestDate"), QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate)},
                 {QStringLiteral("Sex"), i % 2 ? QStringLiteral("男") : QStringLiteral("女")},
                 {QStringLiteral("ToFactory"), QStringLiteral("厂%1").arg(i % 13)},
                 {QStringLiteral("TervaloResults"), i % 3 ? QStringLiteral("合格") : QString()},
                 {QStringLiteral("PIC"), QByteArray(64, 'p')}});
        db->exec(QStringLiteral("COMMIT"));
        if (GetParam() == Engine::Postgres) {
            // VACUUM cannot run inside a transaction, so it has to follow the COMMIT. ANALYZE
            // gives the planner figures for the new records.
            db->exec(QStringLiteral("VACUUM ANALYZE \"tblTervalo\""));
            // A fixture this small is read whole or through a bitmap otherwise.
            db->exec(QStringLiteral("SET enable_seqscan = off"));
            // SET holds for the session, so plan() has to ask through db as well.
            db->exec(QStringLiteral("SET enable_bitmapscan = off"));
        }
    }

    // The plan of the statement as the engine would run it, one line per step.
    QString plan(const BoundExpression& statement)
    {
        QSqlQuery q(db->raw());
        QStringList lines;
        if (GetParam() == Engine::Sqlite) {
            // SQLite takes bound values here as in the statement itself; column 3 of each row
            // describes the step.
            q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql);
            for (const QVariant& value : statement.binds)
                q.addBindValue(value);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
            while (q.next())
                lines << q.value(3).toString();
            return lines.join(QLatin1Char('\n'));
        }
        // EXPLAIN takes no parameters of its own: those of a prepared statement.
        QString sql = statement.sql;
        QStringList values;
        // Numbers the placeholders from left to right: "a >= ? AND a < ?" becomes "a >= $1 AND a <
        // $2". The size is read anew in each round because the text grows. This relies on the
        // statement using question marks for nothing else.
        for (qsizetype i = 0, n = 1; i < sql.size(); ++i) {
            if (sql[i] == QLatin1Char('?'))
                sql.replace(i, 1, QStringLiteral("$%1").arg(n++));
        }
        // The values become quoted literals, with quotes inside them doubled, in the same order as
        // the numbers.
        for (const QVariant& value : statement.binds)
            values << QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QLatin1String("''")) +
                          QLatin1Char('\'');
        // The name is used again for every statement, and PREPARE refuses one that is taken.
        q.exec(QStringLiteral("DEALLOCATE ALL"));
        EXPECT_TRUE(q.exec(QStringLiteral("PREPARE counted AS ") + sql))
            << q.lastError().text().toStdString();
        // VERBOSE adds the columns each step puts out, which the search for PIC below depends on.
        EXPECT_TRUE(q.exec(
            QStringLiteral("EXPLAIN (VERBOSE) EXECUTE counted (%1)").arg(values.join(QLatin1Char(',')))))
            << q.lastError().text().toStdString();
        while (q.next())
            lines << q.value(0).toString();
        return lines.join(QLatin1Char('\n'));
    }
};

TEST_P(StatisticsSqlTest, CountingReadsOnlyTheIndexOfTheDateAndTheSplit)
{
    StatisticsQuery query(connection);
    const QString from = tervalo::store::listtable::listFrom(connection);
    for (const PlanCase& c : PlanCases) {
        const StatisticsRequest request{QDate(2026, 3, 1), QDate(2026, 5, 31), Grouping::Week, c.split};
        const StatisticsSql sql(GetParam(), request);
        // The table is counted first because the statement for the cells is built from its
        // columns.
        const StatisticsTable table = query.count(request);
        // Without records there would be no columns, and the plan would say nothing about a real
        // count.
        ASSERT_GT(table.grandTotal(), 0);
        // Both statements have to keep to the index.
        for (const BoundExpression& statement : {sql.topValues(from, 11), sql.cells(from, table.columns)}) {
            const QString steps = plan(statement);
            SCOPED_TRACE(steps.toStdString());
            if (GetParam() == Engine::Sqlite) {
                // SEARCH means that the index is entered by its key, and COVERING that it holds
                // every column needed. The blank after the name keeps a longer index name from
                // matching.
                EXPECT_TRUE(steps.contains(QStringLiteral("SEARCH tblSearchList USING COVERING INDEX %1 ")
                                               .arg(QLatin1String(c.sqliteIndex))));
                EXPECT_FALSE(steps.contains(QStringLiteral("tblTervalo")));
                // SCAN would be a walk through all entries, whatever the dates.
                EXPECT_FALSE(steps.contains(QStringLiteral("SCAN tblSearchList")));
            } else {
                EXPECT_TRUE(steps.contains(QLatin1String(c.postgresIndex)));
                // The date has to bound the part of the index that is read, not just filter rows
                // afterwards.
                EXPECT_TRUE(steps.contains(QStringLiteral("Index Cond: ((\"tblTervalo\".\"TestDate\" >= ")));
                // The picture column must not be among those a step puts out.
                EXPECT_FALSE(steps.contains(QStringLiteral("PIC")));
                EXPECT_FALSE(steps.contains(QStringLiteral("Seq Scan")));
            }
        }
    }
}

TERVALO_ON_BOTH_ENGINES(StatisticsSqlTest);

} // namespace
