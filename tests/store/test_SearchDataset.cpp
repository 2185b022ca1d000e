// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/DatabaseSetup.h"
#include "store/SearchDataset.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>

using namespace tervalo::store;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

// Checks the list of dated records that SearchDataset shows: counting, paging, sorting, filtering
// and the values offered for a filter. Tests fill tblTervalo through db, give the dataset a
// statement, open it and compare the rows it returns; orders, filters and restrictions are then
// changed on the open list, which must answer from the new state at once. fill makes small lists
// with known names, generate long ones inside the database. Reading a list from its end must give
// the same order as from its start, so column can do both. The last two tests use SQLite files of
// their own to check sorting and what stays in the file.
class SearchDatasetTest : public tervalo::testing::EngineFixture
{
  protected:
    // The base SetUp may skip or fail, which returns only from that function; the dataset must not
    // be built then.
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dataset = std::make_unique<SearchDataset>(connection);
    }

    // n records of 5 March 2024, names cycling through three, each with a photo.
    void fill(int n)
    {
        // One transaction for all rows: otherwise each insert would be committed by itself, which
        // is slow for hundreds of them.
        db->exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= n; ++i) {
            // The number is padded to two digits but grows beyond them: 1 gives 24030501 and 100
            // gives 240305100. Names follow i % 3, so 1 is 乙, 2 is 丙 and 3 is 甲; a multiple of
            // three gives equal shares.
            db->insert(
                {{QStringLiteral("SerialNo"), QStringLiteral("240305%1").arg(i, 2, 10, QLatin1Char('0'))},
                 {QStringLiteral("Name"),
                  QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}[i % 3]},
                 {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")},
                 {QStringLiteral("PIC"), QByteArray(100, 'p')}});
        }
        db->exec(QStringLiteral("COMMIT"));
    }

    // n records made by the database itself: serial numbers 240000001 and on,
    // names "测试<n / sameName>", a date in 2024, a photo each.
    void generate(int n, int sameName = 1)
    {
        const bool sqlite = GetParam() == Engine::Sqlite;
        // The engines differ in how they count and pad, but both queries give the same rows. The
        // division is between integers: with sameName 7, rows 1 to 6 are named 测试0 and rows 7 to
        // 13 测试1. %1 is the number of rows and %2 is sameName.
        const QString numbers =
            sqlite ? QStringLiteral(
                         "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < %1) "
                         "SELECT '24' || printf('%07d', n), '测试' || (n / %2), "
                         "'2024-03-05 00:00:00', zeroblob(100) FROM g")
                   : QStringLiteral("SELECT '24' || lpad(n::text, 7, '0'), '测试' || (n / %2), "
                                    "timestamp '2024-03-05', decode(repeat('00', 100), 'hex') "
                                    "FROM generate_series(1, %1) AS n");
        db->exec(
            QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"TestDate\", \"PIC\") ") +
            numbers.arg(n).arg(sameName));
    }

    // The whole list's column, read from the first row to the last or the other way round.
    QStringList column(const char* name, bool backwards = false)
    {
        // Read backwards, the first row asked for is the last one, so the pages are fetched from
        // the end. The values are then reversed, and both ways return the list in its shown order.
        QStringList values;
        const int n = dataset->rowCount();
        for (int i = 0; i < n; ++i)
            values << dataset->value(backwards ? n - 1 - i : i, QString::fromUtf8(name)).toString();
        if (backwards)
            std::reverse(values.begin(), values.end());
        return values;
    }

    std::unique_ptr<SearchDataset> dataset;
};

TEST_P(SearchDatasetTest, CountsTheListAndReadsOnlyThePagesShown)
{
    fill(450);
    // Neither a record without a date nor one on the zero date is in the list, nor counted.
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030601")}});
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030602")},
                {QStringLiteral("TestDate"), QStringLiteral("1899-12-30 00:00:00")}});
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    EXPECT_EQ(dataset->rowCount(), 450);
    // Opening and counting need just the first page, though the list has 450 rows.
    EXPECT_EQ(dataset->cachedPages(), 1);
    EXPECT_EQ(dataset->value(0, QStringLiteral("SerialNo")).toString(), QStringLiteral("240305450"));
    // The list leaves the photo out: the column gives an invalid value although fill stored 100
    // bytes for each record.
    EXPECT_FALSE(dataset->value(0, QStringLiteral("PIC")).isValid());
    // The last row at once: one more page, not the ones between.
    EXPECT_EQ(dataset->value(449, QStringLiteral("SerialNo")).toString(), QStringLiteral("24030501"));
    EXPECT_EQ(dataset->cachedPages(), 2);
    // Greatest number first, the three-digit ones above the two-digit ones.
    const QStringList serials = column("SerialNo");
    // Rows 0 to 350 hold the numbers 450 down to 100, which is 351 rows, and 99 follows at row
    // 351. Compared as plain text, 24030599 would come before 240305100.
    EXPECT_EQ(serials.at(350), QStringLiteral("240305100"));
    EXPECT_EQ(serials.at(351), QStringLiteral("24030599"));
    dataset->moveTo(449);
    EXPECT_EQ(dataset->value(QStringLiteral("SerialNo")).toString(), QStringLiteral("24030501"));
    // Rows count from 0, so 450 is the first position past the end.
    EXPECT_THROW(dataset->moveTo(450), StoreError);
}

TEST_P(SearchDatasetTest, HoldsAFewPagesHoweverLongTheList)
{
    // Fills CachedPages + 4 pages and starts another, so reading the list through has to drop
    // pages on the way.
    const int rows = (SearchDataset::CachedPages + 4) * SearchDataset::PageSize + 7;
    generate(rows);
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    ASSERT_EQ(dataset->rowCount(), rows);
    const QStringList serials = column("SerialNo");
    EXPECT_EQ(dataset->cachedPages(), SearchDataset::CachedPages);
    // The numbers are 24 and seven digits. With fewer than a million rows the first of the seven
    // is 0, which is why it stands in the pattern and six digits are filled in.
    EXPECT_EQ(serials.first(), QStringLiteral("240%1").arg(rows, 6, 10, QLatin1Char('0')));
    EXPECT_EQ(serials.last(), QStringLiteral("240000001"));
    // As many different numbers as rows: no row was repeated or left out where one page ends and
    // the next begins.
    EXPECT_EQ(QSet<QString>(serials.begin(), serials.end()).size(), rows);
}

TEST_P(SearchDatasetTest, EitherEndOfTheListGivesTheSameOrder)
{
    // Runs of equal names: the row key settles their order both ways.
    generate(5 * SearchDataset::PageSize + 30, 7);
    struct Case
    {
        const char* column; // nullptr: the statement's own order
        Qt::SortOrder order;
    };
    // The case without a column stays first: dataset is used again in each round, and here no
    // earlier round has given it an order.
    const Case cases[] = {{nullptr, Qt::DescendingOrder},
                          {"Name", Qt::AscendingOrder},
                          {"Name", Qt::DescendingOrder},
                          {"SerialNo", Qt::AscendingOrder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column ? c.column : "statement order");
        // A second dataset, because pages that one direction has cached would otherwise serve the
        // other, and the comparison would prove nothing.
        SearchDataset forward(connection);
        forward.replaceStatement(statements::recordsWithTestDate());
        forward.open();
        dataset->replaceStatement(statements::recordsWithTestDate());
        dataset->open();
        if (c.column) {
            forward.setOrder(QString::fromLatin1(c.column), c.order);
            dataset->setOrder(QString::fromLatin1(c.column), c.order);
        }
        QStringList fromStart;
        for (int r = 0; r < forward.rowCount(); ++r)
            fromStart << forward.value(r, QStringLiteral("SerialNo")).toString();
        // Serial numbers are compared rather than names, since they differ even within a run of
        // equal names and so show the order inside it.
        EXPECT_EQ(column("SerialNo", true), fromStart);
    }
}

TEST_P(SearchDatasetTest, SortsByAColumnEitherWay)
{
    fill(9);
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    dataset->setOrder(QStringLiteral("Name"), Qt::AscendingOrder);
    // Pinyin order: bǐng, jiǎ, yǐ.
    EXPECT_EQ(column("Name"), QStringList(3, QStringLiteral("丙")) + QStringList(3, QStringLiteral("甲")) +
                                  QStringList(3, QStringLiteral("乙")));
    // The new order replaces the one by name; the two do not add up.
    dataset->setOrder(QStringLiteral("SerialNo"), Qt::AscendingOrder);
    EXPECT_EQ(column("SerialNo").first(), QStringLiteral("24030501"));
    dataset->setOrder(QStringLiteral("SerialNo"), Qt::DescendingOrder);
    EXPECT_EQ(column("SerialNo").first(), QStringLiteral("24030509"));
}

// A restriction (a cell of the statistics) holds with the statement's own
// values, through filters, orders and the values offered for a filter, and
// goes along with the list's state to another connection.
TEST_P(SearchDatasetTest, KeepsARestrictionThroughFiltersAndOrders)
{
    fill(9);
    dataset->replaceStatement(statements::recordsWithTestDate());
    // A condition with a placeholder, and the value for it. It is set before the list is opened
    // and leaves 6 of the 9 records, the three named 甲 being out.
    dataset->setRestriction({{QStringLiteral("\"Name\" <> ?")}, {QStringLiteral("甲")}});
    dataset->open();
    EXPECT_EQ(dataset->rowCount(), 6);
    dataset->setFilter(QStringLiteral("Name"), QVariant(QStringLiteral("乙")));
    EXPECT_EQ(dataset->rowCount(), 3);
    // The filter on Name does not narrow the values offered for Name itself, or one could not pick
    // another; the restriction does. So 丙 is offered beside 乙, but 甲 is not.
    QVariantList offered = dataset->distinctValues(QStringLiteral("Name"));
    // Sorted here by code point, so the check is about which values are offered and not their
    // order.
    std::sort(offered.begin(), offered.end(),
              [](const QVariant& a, const QVariant& b) { return a.toString() < b.toString(); });
    EXPECT_EQ(offered, (QVariantList{QStringLiteral("丙"), QStringLiteral("乙")}));
    dataset->setOrder(QStringLiteral("SerialNo"), Qt::AscendingOrder);
    EXPECT_EQ(column("Name"), QStringList(3, QStringLiteral("乙")));

    Connection other;
    other.open(db->location());
    SearchDataset elsewhere(other);
    // The state is all the second dataset gets: no statement, filter or restriction is set on it,
    // yet it finds the same 3 rows.
    elsewhere.open(dataset->state());
    EXPECT_EQ(elsewhere.rowCount(), 3);
    // The filter on 乙 outlives the restriction, so the count stays 3 until the filter goes as
    // well.
    dataset->setRestriction({});
    EXPECT_EQ(dataset->rowCount(), 3);
    dataset->setFilter(QStringLiteral("Name"), std::nullopt);
    EXPECT_EQ(dataset->rowCount(), 9);
}

TEST_P(SearchDatasetTest, TextSortsInPinyinOrderReadFromEitherEnd)
{
    // Code-point order would put 丁 and 万 before 安.
    const QVariantList names = {QStringLiteral("张三"),     QStringLiteral("安宁"),
                                QStringLiteral("白雪"),     QStringLiteral("蔡明"),
                                QStringLiteral("丁一"),     QStringLiteral("万里"),
                                QStringLiteral("欧阳明月"), QStringLiteral("O'Brien"),
                                QString(QLatin1String("")), QVariant()};
    // More rows than a page: the list's last page is read backwards from its end.
    const int copies = SearchDataset::PageSize / static_cast<int>(names.size()) + 3;
    db->exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < copies * names.size(); ++i)
        db->insert({{QStringLiteral("SerialNo"), QStringLiteral("2403%1").arg(i, 5, 10, QLatin1Char('0'))},
                    {QStringLiteral("Name"), names[i % names.size()]},
                    {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
    db->exec(QStringLiteral("COMMIT"));

    // Null comes first on SQLite, last on PostgreSQL; either way the descending order is the reverse.
    const QString null = QStringLiteral("(Null)");
    // One entry for each run of equal names, in ascending order. The empty text comes before the
    // rest and the Latin name after the Chinese ones.
    QStringList pinyin = {QString(),
                          QStringLiteral("安宁"),
                          QStringLiteral("白雪"),
                          QStringLiteral("蔡明"),
                          QStringLiteral("丁一"),
                          QStringLiteral("欧阳明月"),
                          QStringLiteral("万里"),
                          QStringLiteral("张三"),
                          QStringLiteral("O'Brien")};
    if (GetParam() == Engine::Sqlite)
        pinyin.prepend(null);
    else
        pinyin.append(null);

    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        SearchDataset forward(connection);
        // The first dataset is read from the start and the other from the end, so each needs the
        // same statement and order.
        for (SearchDataset* d : {&forward, dataset.get()}) {
            d->replaceStatement(statements::recordsWithTestDate());
            d->open();
            d->setOrder(QStringLiteral("Name"), order);
        }
        ASSERT_GT(forward.rowCount(), SearchDataset::PageSize);
        QStringList shown, serials;
        for (int r = 0; r < forward.rowCount(); ++r) {
            const QVariant name = forward.value(r, QStringLiteral("Name"));
            // Collects a name only when it differs from the one before, so a run of copies counts
            // once. A name that turned up again further down would appear twice and fail the
            // comparison. Null gets a text of its own, because toString() gives an empty string
            // for it and would merge it with the empty name.
            if (shown.isEmpty() || shown.last() != (name.isNull() ? null : name.toString()))
                shown << (name.isNull() ? null : name.toString());
            serials << forward.value(r, QStringLiteral("SerialNo")).toString();
        }
        QStringList expected = pinyin;
        if (order == Qt::DescendingOrder)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        // Equal names keep one order, by the row key, whichever end the page is read from.
        EXPECT_EQ(column("SerialNo", true), serials);
    }
}

TEST_P(SearchDatasetTest, FiltersOnAColumnsValue)
{
    fill(9);
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    const QVariantList names = dataset->distinctValues(QStringLiteral("Name"));
    EXPECT_EQ(names.size(), 3);
    dataset->setFilter(QStringLiteral("Name"), QVariant(QStringLiteral("乙")));
    EXPECT_EQ(column("Name"), QStringList(3, QStringLiteral("乙")));
    // The rows with i % 3 == 1 are 1, 4 and 7, shown with the greatest number first as the
    // statement orders them.
    EXPECT_EQ(column("SerialNo"), QStringList({QStringLiteral("24030507"), QStringLiteral("24030504"),
                                               QStringLiteral("24030501")}));
    // Another column's values follow the filter.
    EXPECT_EQ(dataset->distinctValues(QStringLiteral("SerialNo")).size(), 3);
    EXPECT_EQ(dataset->rowCount(), 3);
    // std::nullopt takes the filter away. A null QVariant would be something else: a filter on
    // empty values.
    dataset->setFilter(QStringLiteral("Name"), std::nullopt);
    EXPECT_EQ(dataset->rowCount(), 9);
}

TEST_P(SearchDatasetTest, EmptyValuesAreFilteredTogetherAndNeverListedAsValues)
{
    fill(3);
    // One record has no name at all and the next an empty one. To the user both are empty, so one
    // filter must find both.
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030601")},
                {QStringLiteral("TestDate"), QStringLiteral("2024-03-06 00:00:00")}});
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030602")},
                {QStringLiteral("Name"), QString(QLatin1String(""))},
                {QStringLiteral("TestDate"), QStringLiteral("2024-03-06 00:00:00")}});
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    const QString name = QStringLiteral("Name");
    EXPECT_TRUE(dataset->hasEmptyValues(name));
    // Just the three names from fill: neither the null nor the empty text is offered as a value,
    // and hasEmptyValues reports them instead.
    EXPECT_EQ(dataset->distinctValues(name).size(), 3);
    dataset->setFilter(name, QVariant());
    EXPECT_EQ(column("SerialNo"), QStringList({QStringLiteral("24030602"), QStringLiteral("24030601")}));
    // Filtered on a date, the day's list has no empty name.
    dataset->setFilter(name, std::nullopt);
    dataset->setFilter(QStringLiteral("TestDate"), QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))));
    EXPECT_FALSE(dataset->hasEmptyValues(name));
    // The statement lists dated records only, so this column has no empty value to offer.
    EXPECT_FALSE(dataset->hasEmptyValues(QStringLiteral("TestDate")));
}

TEST_P(SearchDatasetTest, DistinctValuesComePageByPageAfterTheLastOne)
{
    // Two full pages of names and part of a third, each name used once since generate is called
    // without sameName.
    const int names = 2 * SearchDataset::PageSize + 50;
    generate(names);
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    const QString name = QStringLiteral("Name");
    QVariantList all;
    // Each page starts after the last value of the one before, and an empty page ends the loop. A
    // page that gave its starting value again would keep the loop from ending.
    for (QVariantList page = dataset->distinctValues(name); !page.isEmpty();
         page = dataset->distinctValues(name, {}, page.last())) {
        EXPECT_LE(page.size(), SearchDataset::PageSize);
        all += page;
    }
    QStringList texts;
    for (const QVariant& v : all)
        texts << v.toString();
    EXPECT_EQ(texts.size(), names); // "测试1" .. "测试<names>"
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
    // Sorted as text, not by number: 测试10 stands before 测试2.
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
    // The last name of all is found by its text, and filters the list to its one row.
    const QVariantList found = dataset->distinctValues(name, QStringLiteral("测试%1").arg(names));
    ASSERT_EQ(found.size(), 1);
    dataset->setFilter(name, found.first());
    EXPECT_EQ(dataset->rowCount(), 1);
}

TEST_P(SearchDatasetTest, TypedTextIsFoundAsItIsWildcardsIncluded)
{
    const QStringList names = {QStringLiteral("a%b"), QStringLiteral("a_b"), QStringLiteral("axb"),
                               QStringLiteral("a\\b"), QStringLiteral("张三丰")};
    int serial = 1;
    for (const QString& n : names)
        db->insert(
            {{QStringLiteral("SerialNo"), QStringLiteral("240305%1").arg(serial++, 2, 10, QLatin1Char('0'))},
             {QStringLiteral("Name"), n},
             {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    struct Case
    {
        QString typed;
        QStringList found;
    };
    // The wildcards of LIKE and the backslash find just the name that contains them; taken as a
    // wildcard, the underscore would match all five names. AX finds axb, so case does not matter.
    // The text with quotes finds nothing, being compared as text and not read as SQL.
    const Case cases[] = {
        {QStringLiteral("%"), {QStringLiteral("a%b")}},     {QStringLiteral("_"), {QStringLiteral("a_b")}},
        {QStringLiteral("\\"), {QStringLiteral("a\\b")}},   {QStringLiteral("AX"), {QStringLiteral("axb")}},
        {QStringLiteral("三"), {QStringLiteral("张三丰")}}, {QStringLiteral("' OR '1'='1"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QStringList found;
        for (const QVariant& v : dataset->distinctValues(QStringLiteral("Name"), c.typed))
            found << v.toString();
        EXPECT_EQ(found, c.found);
    }
}

TEST_P(SearchDatasetTest, FiltersOnADate)
{
    fill(3);
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030601")},
                {QStringLiteral("TestDate"), QStringLiteral("2024-03-06 00:00:00")}});
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    const QVariantList dates = dataset->distinctValues(QStringLiteral("TestDate"));
    ASSERT_EQ(dates.size(), 2);
    // The values come in ascending order, so the last of the two dates is 6 March, which one
    // record has.
    dataset->setFilter(QStringLiteral("TestDate"), dates.last());
    EXPECT_EQ(column("SerialNo"), QStringList{QStringLiteral("24030601")});
    // A date is searched by its written form, so a part of it such as month and day is enough.
    EXPECT_EQ(dataset->distinctValues(QStringLiteral("TestDate"), QStringLiteral("03-06")),
              QVariantList{dates.last()});
}

TEST_P(SearchDatasetTest, OpeningFailsWithoutADeclaredColumn)
{
    db->dropOurTables(); // another program's table
    db->exec(QStringLiteral("ALTER TABLE \"tblTervalo\" DROP COLUMN \"IDNo\""));
    connection.open(db->location()); // describes the table as it is now
    dataset->replaceStatement(statements::recordsWithTestDate());
    EXPECT_THROW(dataset->open(), StoreError);
    // A failed open must leave the dataset closed, not half open with a column missing.
    EXPECT_FALSE(dataset->isActive());
}

// Covers the TEST_P cases above; the tests below are plain TESTs because they concern SQLite files
// alone.
TERVALO_ON_BOTH_ENGINES(SearchDatasetTest);

// Older versions and other tools open the file without our collation: nothing
// stored may need it, however the list was sorted.
TEST(SearchDatasetFileTest, APlainSqliteConnectionNeedsNoCollationOfOurs)
{
    TestDatabase db(Engine::Sqlite);
    TERVALO_REQUIRE_DATABASE(db);
    db.insert({{QStringLiteral("SerialNo"), QStringLiteral("24030501")},
               {QStringLiteral("Name"), QStringLiteral("白雪")},
               {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
    {
        // The block closes this connection before the file is opened again, so what follows sees
        // just what was stored in the file.
        Connection connection;
        connection.open(db.location());
        SearchDataset sorted(connection);
        sorted.replaceStatement(statements::recordsWithTestDate());
        sorted.open();
        sorted.setOrder(QStringLiteral("Name"), Qt::AscendingOrder);
        ASSERT_EQ(sorted.value(0, QStringLiteral("Name")).toString(), QStringLiteral("白雪"));
    }

    // Opened through SQLite's own interface, where nothing registers a collation, as another tool
    // would do it.
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(db.location().filePath).constData(), &plain,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Runs one statement and returns the first column of its rows joined together, or "failed: "
    // with the message. If preparing fails, statement stays null, the loop is passed over and rc
    // keeps the error; sqlite3_finalize accepts null.
    const auto run = [&](const char* sql) {
        std::string result;
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(plain, sql, -1, &statement, nullptr);
        while (statement && (rc = sqlite3_step(statement)) == SQLITE_ROW)
            if (const unsigned char* text = sqlite3_column_text(statement, 0))
                result += reinterpret_cast<const char*>(text);
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE ? result : std::string("failed: ") + sqlite3_errmsg(plain);
    };
    // The check goes through the indexes too, and one that used an unknown collation would make it
    // fail.
    EXPECT_EQ(run("PRAGMA integrity_check"), "ok");
    // Writing has to update the table's indexes, so this covers more than reading does. An insert
    // returns no rows, hence the empty text.
    EXPECT_EQ(run("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"TestDate\") "
                  "VALUES ('24030601', '安宁', '2024-03-06 00:00:00')"),
              "");
    // Without the pinyin collation the order is by bytes, which also puts 安 before 白. The two rows
    // arrive joined without a separator.
    EXPECT_EQ(run("SELECT \"Name\" FROM \"tblTervalo\" ORDER BY \"Name\""), "安宁白雪");
    sqlite3_close(plain);
}

// A file's creator chose its text encoding; broken bytes another program
// wrote (北 and a lone surrogate) sort among the rest without failing.
TEST(SearchDatasetFileTest, SortsInPinyinOrderInEitherTextEncoding)
{
    struct Case
    {
        const char* encoding;
        const char* broken; // hex
    };
    // The broken name is written in the bytes of each encoding, because SQLite takes a blob cast
    // to text as being in the database's own encoding.
    for (const Case& c : {Case{"UTF-8", "E58C97EDA182"}, Case{"UTF-16le", "175342D8"}}) {
        SCOPED_TRACE(c.encoding);
        TestDatabase db(Engine::Sqlite, false);
        TERVALO_REQUIRE_DATABASE(db);
        // SQLite lets the encoding be chosen only while the database has no content, so this comes
        // before any table is made.
        db.exec(QStringLiteral("PRAGMA encoding = '%1'").arg(QLatin1String(c.encoding)));
        // The first table sets the file's encoding.
        db.exec(QStringLiteral("CREATE TABLE \"tblFirst\" (\"Id\" INTEGER)"));
        // The encoding stays when the table is gone, and createExaminationDatabase starts on a
        // file without other tables.
        db.exec(QStringLiteral("DROP TABLE \"tblFirst\""));
        createExaminationDatabase(db.location());
        // If the choice had not held, both rounds would test the same encoding and the second
        // would prove nothing.
        ASSERT_EQ(db.scalar(QStringLiteral("PRAGMA encoding")).toString(), QLatin1String(c.encoding));
        const QStringList names = {QStringLiteral("张三"), QStringLiteral("安宁"), QStringLiteral("丁一")};
        for (int i = 0; i < names.size(); ++i)
            db.insert({{QStringLiteral("SerialNo"), QStringLiteral("2403050%1").arg(i + 1)},
                       {QStringLiteral("Name"), names[i]},
                       {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
        db.exec(QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"TestDate\") "
                               "VALUES ('24030509', CAST(X'%1' AS TEXT), '2024-03-05 00:00:00')")
                    .arg(QLatin1String(c.broken)));

        Connection connection;
        connection.open(db.location());
        SearchDataset dataset(connection);
        dataset.replaceStatement(statements::recordsWithTestDate());
        dataset.open();
        dataset.setOrder(QStringLiteral("Name"), Qt::AscendingOrder);
        QStringList sorted;
        for (int r = 0; r < dataset.rowCount(); ++r)
            sorted << dataset.value(r, QStringLiteral("Name")).toString();
        // 北 (běi) between 安 (ān) and 丁 (dīng).
        ASSERT_EQ(sorted.size(), 4);
        EXPECT_EQ(sorted[0], QStringLiteral("安宁"));
        // Only the start is compared: what the broken bytes turn into when read is left open, as
        // long as the row is there and in its place.
        EXPECT_TRUE(sorted[1].startsWith(QStringLiteral("北"))) << sorted[1].toStdString();
        EXPECT_EQ(sorted.mid(2), QStringList({QStringLiteral("丁一"), QStringLiteral("张三")}));
    }
}

} // namespace
