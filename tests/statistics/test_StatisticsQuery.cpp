// SPDX-License-Identifier: GPL-3.0-or-later

#include "../store/EngineParam.h"
#include "TestDatabase.h"
#include "statistics/Periods.h"
#include "statistics/StatisticsError.h"
#include "statistics/StatisticsQuery.h"
#include "store/SearchDataset.h"
#include "store/Statement.h"

#include <optional>

using namespace tervalo::statistics;
using tervalo::store::SearchDataset;
using tervalo::testing::Engine;

namespace {

// Compares the counts of StatisticsQuery with two other counts of the same records: plain SQL on
// the examination table, and the rows the search list shows for a cell or total. The fixture fills
// the database before each test, and the cases then ask for different ranges, groupings and
// splits. The records mix padded, blank, null and quoted values and several spellings of a date,
// because all of these have to end up in the right cell.
struct Examination
{
    // Stored as written: with a blank or a T before the time, or with no time at all.
    const char* date;
    const char* sex; // nullptr: Null
    const char* employer;
    const char* result;
};

// 2026 has 53 ISO weeks: 2026-W53 runs from Monday 28 December to Sunday
// 3 January 2027, 2027-W01 begins on 4 January.
const Examination Examinations[] = {
    {"2026-12-19 10:00:00", "男", "甲厂", "合格"}, // Saturday before the ranges
    {"2026-12-20 08:00:00", "男", "甲厂", "合格"}, // Sunday
    {"2026-12-21", " 男 ", " 甲厂 ", "合格 "},     // a bare day, the first of a range
    {"2026-12-22 09:00:00", "女", "乙厂", "不合格"},
    {"2026-12-22 09:30:00", "女", "乙厂 ", "合格"},
    {"2026-12-23 11:00:00", nullptr, "乙厂", nullptr},
    {"2026-12-27 12:00:00", "  ", "丙厂, \"分厂\"", "复查\n再定"},
    {"2026-12-28 00:00:00", "", "丙厂, \"分厂\"", ""},
    {"2026-12-31T10:00:00", "女", "甲厂", "合格"}, // as another program writes dates
    {"2027-01-01 10:00:00", "男", "厂01", "合格"},
    {"2027-01-01 10:00:00", "女", "厂02", "合格"},
    {"2027-01-01 10:00:00", "男", "厂03", "合格"},
    {"2027-01-01 10:00:00", "女", "厂04", "不合格"},
    {"2027-01-02 10:00:00", "男", "厂05", "合格"},
    {"2027-01-02 10:00:00", "女", "厂06", "合格"},
    {"2027-01-02 10:00:00", "男", "厂07", "合格"},
    {"2027-01-03 10:00:00", "女", "厂08", "合格"},
    {"2027-01-03 10:00:00", "男", "厂09", "合格"},
    {"2027-01-03 10:00:00", "女", "厂10", "合格"},
    {"2027-01-03 23:59:59", "女", nullptr, "合格"},
    {"2027-01-04", "男", "  ", "合格"},              // a bare day, Monday
    {"2027-01-04 17:30:00", "女", "甲厂", "不合格"}, // a time of day on the last date
    {"2027-01-05 09:00:00", "男", "甲厂", "合格"},
};

// A null pointer becomes a typed null, which is bound as NULL, while "" stays an empty text. The
// statistics have to count both as blank.
QVariant text(const char* value)
{
    return value ? QVariant(QString::fromUtf8(value)) : QVariant(QMetaType(QMetaType::QString));
}

// One request and the table expected for it. Periods and columns are compared as lists, so their
// order counts too.
struct Case
{
    const char* name;
    // Both days belong to the range, the last one up to midnight.
    QDate from, to;
    Grouping grouping;
    Split split;
    QStringList periods;
    QStringList columns;
    // From 20 December to 4 January it is 21: of the 23 records, those of 19 December and 5
    // January fall outside.
    qint64 grandTotal;
};

// Ten employers by falling count, then the rest, then the blank ones. Between 20 December and 4
// January 甲厂 has 4 records, 乙厂 3 and 丙厂 2, padded spellings included; 厂01 to 厂10 have one each,
// and seven of them fill the ten places in order of name. 其他 gets the 3 of 厂08 to 厂10, the blank
// column 2: 4 + 3 + 2 + 7 + 3 + 2 = 21.
const QStringList EmployerColumns{
    QStringLiteral("甲厂"), QStringLiteral("乙厂"), QStringLiteral("丙厂, \"分厂\""),
    QStringLiteral("厂01"), QStringLiteral("厂02"), QStringLiteral("厂03"),
    QStringLiteral("厂04"), QStringLiteral("厂05"), QStringLiteral("厂06"),
    QStringLiteral("厂07"), QStringLiteral("其他"), QStringLiteral("（空白）")};

// The blank column comes last whatever its count: in YearsByResult it holds 2 records, yet follows
// 复查\n再定 with 1. A range without records keeps its periods but has no columns.
const Case Cases[] = {
    {"WeeksFromASundayToAMonday",
     QDate(2026, 12, 20),
     QDate(2027, 1, 4),
     Grouping::Week,
     Split::None,
     {QStringLiteral("2026-W51"), QStringLiteral("2026-W52"), QStringLiteral("2026-W53"),
      QStringLiteral("2027-W01")},
     {QStringLiteral("人数")},
     21},
    {"DaysBySex",
     QDate(2026, 12, 21),
     QDate(2026, 12, 23),
     Grouping::Day,
     Split::Sex,
     {QStringLiteral("2026-12-21"), QStringLiteral("2026-12-22"), QStringLiteral("2026-12-23")},
     {QStringLiteral("女"), QStringLiteral("男"), QStringLiteral("（空白）")},
     4},
    {"MonthsByEmployer",
     QDate(2026, 12, 20),
     QDate(2027, 1, 4),
     Grouping::Month,
     Split::Employer,
     {QStringLiteral("2026-12"), QStringLiteral("2027-01")},
     EmployerColumns,
     21},
    {"WeeksBySexAcrossTheYear",
     QDate(2026, 12, 28),
     QDate(2027, 1, 4),
     Grouping::Week,
     Split::Sex,
     {QStringLiteral("2026-W53"), QStringLiteral("2027-W01")},
     {QStringLiteral("女"), QStringLiteral("男"), QStringLiteral("（空白）")},
     15},
    {"YearsByResult",
     QDate(2026, 1, 1),
     QDate(2027, 12, 31),
     Grouping::Year,
     Split::Result,
     {QStringLiteral("2026"), QStringLiteral("2027")},
     {QStringLiteral("合格"), QStringLiteral("不合格"), QStringLiteral("复查\n再定"),
      QStringLiteral("（空白）")},
     23},
    {"AnEmptyRange",
     QDate(2027, 2, 1),
     QDate(2027, 3, 31),
     Grouping::Month,
     Split::Employer,
     {QStringLiteral("2027-02"), QStringLiteral("2027-03")},
     {},
     0},
};

class StatisticsQueryTest : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A skip or a fatal failure in the base SetUp() returns from that function alone, so it
        // has to be asked for here before db is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // One transaction for all the records instead of a commit for each.
        db->exec(QStringLiteral("BEGIN"));
        int serial = 0;
        // The running number, padded to five digits, gives each record a serial number of its own:
        // 261200001, 261200002 and so on.
        for (const Examination& e : Examinations)
            db->insert({{QStringLiteral("SerialNo"),
                         QStringLiteral("2612%1").arg(++serial, 5, 10, QLatin1Char('0'))},
                        {QStringLiteral("Name"), QStringLiteral("测试")},
                        {QStringLiteral("TestDate"), QString::fromUtf8(e.date)},
                        {QStringLiteral("Sex"), text(e.sex)},
                        {QStringLiteral("ToFactory"), text(e.employer)},
                        {QStringLiteral("TervaloResults"), text(e.result)},
                        {QStringLiteral("PIC"), QByteArray(64, 'p')}});
        // The test reads through its own query objects; another connection would not see the
        // records before the commit.
        db->exec(QStringLiteral("COMMIT"));
    }

    // The records of the cell counted by the test's own SQL on the examination
    // table, with the period's bounds worked out here.
    qint64 expectedCount(const StatisticsTable& table, int row, int column)
    {
        const StatisticsRequest& r = table.request;
        // Start included, end excluded, both cut to the range. For 20 December to 4 January the
        // week of the 14th begins on the 20th, and the last week ends at 5 January 00:00, so 17:30
        // on the 4th is counted and 09:00 on the 5th is not.
        const QDate start = std::max(table.periodStarts[size_t(row)], r.from);
        const QDate end =
            std::min(periods::nextStart(table.periodStarts[size_t(row)], r.grouping), r.to.addDays(1));
        // SQLite's datetime() reads each form of a stored date alike.
        const QString date = GetParam() == Engine::Sqlite ? QStringLiteral("datetime(\"TestDate\")")
                                                          : QStringLiteral("\"TestDate\"");
        // A single arg() fills both places of %1.
        QString sql =
            QStringLiteral("SELECT COUNT(*) FROM \"tblTervalo\" WHERE %1 >= ? AND %1 < ?").arg(date);
        // The values are bound by position: the two dates first, then whatever the switch adds, in
        // the order of its question marks.
        QVariantList binds{start.toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
                           end.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))};
        // Trimmed as the columns are, so " 甲厂 " counts as 甲厂.
        const QString value = QStringLiteral("trim(\"%1\")").arg(splitColumn(r.split));
        const StatisticsColumn& c = table.columns[size_t(column)];
        switch (c.kind) {
        case StatisticsColumn::Kind::All:
            break;
        case StatisticsColumn::Kind::Value:
            sql += QStringLiteral(" AND %1 = ?").arg(value);
            binds << c.value;
            break;
        // trim() of NULL is NULL, which equals nothing, so it needs a test of its own beside the
        // empty text.
        case StatisticsColumn::Kind::Blank:
            sql += QStringLiteral(" AND (%1 IS NULL OR %1 = '')").arg(value);
            break;
        // What has a value but no column of its own. NULL needs no mention: neither comparison is
        // true for it. With the employers above, ten values are bound and 厂08 to 厂10 remain.
        case StatisticsColumn::Kind::Others: {
            QStringList marks;
            for (const StatisticsColumn& shown : table.columns) {
                if (shown.kind == StatisticsColumn::Kind::Value) {
                    marks << QStringLiteral("?");
                    binds << shown.value;
                }
            }
            sql +=
                QStringLiteral(" AND %1 <> '' AND %1 NOT IN (%2)").arg(value, marks.join(QLatin1Char(',')));
            break;
        }
        }
        return db->scalar(sql, binds).toLongLong();
    }

    // How many records the search list shows for a cell, a total or the whole range.
    int listed(StatisticsQuery& query, const StatisticsTable& table, std::optional<int> row,
               std::optional<int> column)
    {
        // The list gets a statement that includes the test date and the restriction for the cell
        // before it is opened; what it then holds is counted.
        SearchDataset list(connection);
        list.replaceStatement(tervalo::store::statements::recordsWithTestDate());
        list.setRestriction(query.records(table, row, column));
        list.open();
        return list.rowCount();
    }
};

using StatisticsQueryCases = StatisticsQueryTest;

// Labels and grand total are compared with the case, and then each cell with both other counts.
// Row, column and grand totals are compared with the list, where nullopt leaves that side open.
TEST_P(StatisticsQueryCases, CountAsTheRecordsAreAndListWhatTheyCount)
{
    StatisticsQuery query(connection);
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        const StatisticsTable table = query.count({c.from, c.to, c.grouping, c.split});
        QStringList periods, columns;
        // The labels come from the table itself, so they can name each cell in the trace even when
        // they differ from those expected.
        for (int row = 0; row < table.rowCount(); ++row)
            periods << table.periodLabel(row);
        for (const StatisticsColumn& column : table.columns)
            columns << column.label();
        EXPECT_EQ(periods, c.periods);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(table.grandTotal(), c.grandTotal);
        for (int row = 0; row < table.rowCount(); ++row) {
            for (int column = 0; column < table.columnCount(); ++column) {
                SCOPED_TRACE(QStringLiteral("%1 × %2").arg(periods[row], columns[column]).toStdString());
                EXPECT_EQ(table.count(row, column), expectedCount(table, row, column));
                EXPECT_EQ(listed(query, table, row, column), table.count(row, column));
            }
            // Runs for an empty range as well, where there are no cells: the list has to show
            // nothing for each period.
            EXPECT_EQ(listed(query, table, row, std::nullopt), table.rowTotal(row));
        }
        for (int column = 0; column < table.columnCount(); ++column)
            EXPECT_EQ(listed(query, table, std::nullopt, column), table.columnTotal(column));
        EXPECT_EQ(listed(query, table, std::nullopt, std::nullopt), table.grandTotal());
    }
}

// One day the wrong way round is enough for an exception, unlike a proper range without records,
// which gives a table of zeros.
TEST_P(StatisticsQueryCases, RefusesARangeThatEndsBeforeItBegins)
{
    StatisticsQuery query(connection);
    EXPECT_THROW(query.count({QDate(2027, 1, 4), QDate(2027, 1, 3), Grouping::Day, Split::None}),
                 StatisticsError);
}

TERVALO_ON_BOTH_ENGINES(StatisticsQueryCases);

} // namespace
