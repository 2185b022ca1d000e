// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/QuickFind.h"
#include "store/RecordDataset.h"
#include "store/SchemaVersion.h"
#include "store/SearchDataset.h"
#include "store/SearchKeys.h"
#include "store/SearchKeysDialect.h"
#include "store/Statement.h"
#include "store/StoreError.h"

using namespace tervalo::store;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

struct Stored
{
    const char* serial;
    const char* name;
    const char* phone;
    const char* idNo;
    const char* labNo;
};

// Names with CJK parts, double and polyphonic surnames, ü, Latin names with quotes
// and LIKE's wildcards, and numbers in every column the quick find looks at.
// Tests write serial numbers 09 and 10 themselves.
const Stored Fixture[] = {
    {"24030101", "张三", "13812345678", "", ""},
    {"24030102", "张明月", "上海市南京路1号", "", ""},
    {"24030103", "欧阳明月", "", "110101199001011234", ""},
    {"24030104", "单田芳", "", "", ""},
    {"24030105", "O'Brien", "", "", "HY-2024-007"},
    {"24030106", "吕小红", "", "", ""},
    {"24030107", "赵四", "021-6543 2100", "", ""},
    {"24030108", "Mary_Ann 50%", "", "", ""},
    {"24030111", "彭晓", "", "", ""},
    {"24030112", "李鹏轩", "", "", ""},
    {"24030113", "王测试", "", "", ""},
};

class QuickFindTest : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->exec(QStringLiteral("BEGIN"));
        for (const Stored& s : Fixture)
            insert(s);
        db->exec(QStringLiteral("COMMIT"));
        rebuildSearchKeys(connection);
    }

    void insert(const Stored& s)
    {
        db->insert({{QStringLiteral("SerialNo"), QString::fromUtf8(s.serial)},
                    {QStringLiteral("Name"), QString::fromUtf8(s.name)},
                    {QStringLiteral("Sex"), QStringLiteral("男")},
                    {QStringLiteral("电话或住址"), QString::fromUtf8(s.phone)},
                    {QStringLiteral("IDNo"), QString::fromUtf8(s.idNo)},
                    {QStringLiteral("化验单编号"), QString::fromUtf8(s.labNo)},
                    {QStringLiteral("TestDate"), QStringLiteral("2024-03-01 00:00:00")}});
    }

    // The serial numbers the quick find lists for the text, in the list's order,
    // once the keys of records written since are made, as the search window does.
    QStringList found(Connection& on, const QString& text)
    {
        drainSearchQueue(on);
        return foundNow(on, text);
    }
    QStringList foundNow(Connection& on, const QString& text)
    {
        SearchDataset list(on);
        list.replaceStatement(quickFindStatement(on, text));
        list.open();
        QStringList serials;
        for (int i = 0; i < list.rowCount(); ++i)
            serials << list.value(i, QStringLiteral("SerialNo")).toString().right(2);
        return serials;
    }
    QStringList found(const QString& text) { return found(connection, text); }

    void saveName(RecordDataset& record, const QString& serial, const QString& name)
    {
        record.replaceStatement(statements::recordBySerialNo(serial));
        record.open();
        ASSERT_EQ(record.recordCount(), 1);
        record.setValue(QStringLiteral("Name"), name);
        record.save();
    }
};

struct QueryCase
{
    const char* typed;
    const char* found; // two-digit counters of the serial numbers in the list's order
};

const QueryCase Queries[] = {
    {"张", "02 01"},
    {"明月", "03 02"},
    {"zs", "07 01"},
    {"ZS", "07 01"},
    {"zhangs", "01"},
    {"zhang san", "01"},
    {"zhangsan", "01"},
    {"zm", "02"},
    {"oymy", "03"},
    {"ouyangmy", "03"},
    {"ouyangmingyue", "03"},
    {"dtf", "04"},
    {"shantf", "04"},
    {"lv", "06"},
    {"luxiaoh", "06"},
    {"o'b", "05"},
    {"O'BRIEN", "05"},
    {"_", "08"},
    {"50%", "08"},
    {"y_a", "08"},
    {"5678", "01"},
    {"1234", "03 01"},
    {"南京路", "02"},
    {"6543 2100", "07"},
    {"hy-2024", "05"},
    {"24030105", "05"},
    {"xyz", ""},
    {"zz", ""},
    {"  ", ""},
    // Pasted control characters are spaces.
    {"\t张\r\n", "02 01"},
    {"6543\t2100", "07"},
    {"南京\x01路", ""},
    {"\x1b", ""},
    {"明\u2028月", ""},
    // The pinyin of the given name alone finds it too, after the matches of
    // the whole name; each group greatest serial first.
    {"pengxuan", "12"},
    {"px", "11 12"},
    {"pengx", "11 12"},
    {"mingyue", "03 02"},
    {"my", "03 02"},
    {"ceshi", "13"},
    {"s", "04 07 01"},
    {"xiao", "11 06"},
    // Only from the start of the surname or of the given name.
    {"xuan", ""},
    {"yangmy", ""},
};

TEST_P(QuickFindTest, ListsEveryMatchWholeNamesFirstGreatestSerialFirst)
{
    for (const QueryCase& q : Queries)
        EXPECT_EQ(found(QString::fromUtf8(q.typed)).join(u' '), QString::fromUtf8(q.found)) << q.typed;
}

TEST_P(QuickFindTest, WithoutTheKeysTheTableItselfIsSearched)
{
    for (const QString& sql : searchkeys::dropStatements(connection.dialect().engine()))
        db->exec(sql);
    connection.forgetCompanionTables();
    EXPECT_EQ(found(QStringLiteral("张")).join(u' '), QStringLiteral("02 01"));
    EXPECT_EQ(found(QStringLiteral("50%")).join(u' '), QStringLiteral("08"));
    EXPECT_EQ(found(QStringLiteral("1234")).join(u' '), QStringLiteral("03 01"));
    EXPECT_EQ(found(QStringLiteral("6543\t2100")).join(u' '), QStringLiteral("07"));

    // A filter holds for the whole search, every column it looks in.
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Sex\" = ? WHERE \"SerialNo\" = ?"),
             {QStringLiteral("女"), QStringLiteral("24030103")});
    SearchDataset list(connection);
    list.replaceStatement(quickFindStatement(connection, QStringLiteral("1234")));
    list.open();
    list.setFilter(QStringLiteral("Sex"), QVariant(QStringLiteral("女")));
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.value(0, QStringLiteral("SerialNo")).toString(), QStringLiteral("24030103"));
    EXPECT_EQ(list.distinctValues(QStringLiteral("Name"), QString(), QVariant(), 10),
              QVariantList{QStringLiteral("欧阳明月")});
}

TEST_P(QuickFindTest, TheListTakesFiltersAndOrdersLikeAnyOther)
{
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Sex\" = ? WHERE \"SerialNo\" = ?"),
             {QStringLiteral("女"), QStringLiteral("24030102")});
    SearchDataset list(connection);
    list.replaceStatement(quickFindStatement(connection, QStringLiteral("张")));
    list.open();
    list.setFilter(QStringLiteral("Sex"), QVariant(QStringLiteral("男")));
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.value(0, QStringLiteral("Name")).toString(), QStringLiteral("张三"));
    list.setFilter(QStringLiteral("Sex"), std::nullopt);
    list.setOrder(QStringLiteral("SerialNo"), Qt::AscendingOrder);
    EXPECT_EQ(list.value(0, QStringLiteral("Name")).toString(), QStringLiteral("张三"));
    const QLatin1String names(GetParam() == Engine::Sqlite ? "FROM \"tblSearchNames\""
                                                           : "FROM \"tblSearchKeys\"");
    EXPECT_EQ(list.currentStatement().sql(QStringLiteral("*")).count(names), 1);
}

TEST_P(QuickFindTest, MatchesOfTheGivenNameAloneTakeFiltersAndOrders)
{
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Sex\" = ? WHERE \"SerialNo\" = ?"),
             {QStringLiteral("女"), QStringLiteral("24030107")});
    SearchDataset list(connection);
    list.replaceStatement(quickFindStatement(connection, QStringLiteral("s")));
    list.open();
    list.setFilter(QStringLiteral("Sex"), QVariant(QStringLiteral("男")));
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.value(0, QStringLiteral("Name")).toString(), QStringLiteral("单田芳"));
    EXPECT_EQ(list.value(1, QStringLiteral("Name")).toString(), QStringLiteral("张三"));
    list.setFilter(QStringLiteral("Sex"), std::nullopt);
    list.setOrder(QStringLiteral("SerialNo"), Qt::DescendingOrder);
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.value(0, QStringLiteral("Name")).toString(), QStringLiteral("赵四"));
}

// A database whose keys an older version made gets those of given names.
TEST_P(QuickFindTest, AnUpgradeMakesTheKeysOfGivenNames)
{
    // The keys of the version before: tables and triggers there, no key of a given name.
    for (const QString& table : searchkeys::tableNames(connection.dialect().engine())) {
        if (connection.hasCompanionTable(table))
            db->exec(QStringLiteral("DELETE FROM \"%1\"").arg(table));
    }
    db->exec(QStringLiteral("DELETE FROM \"tblTervaloSchema\" WHERE \"Version\" >= 4"));
    connection.forgetCompanionTables();
    EXPECT_EQ(upgradeDatabase(connection), (QList<int>{4, 5}));
    EXPECT_TRUE(hasSearchKeys(connection));
    EXPECT_EQ(found(QStringLiteral("px")).join(u' '), QStringLiteral("11 12"));
}

TEST_P(QuickFindTest, ASaveThatChangesTheNameChangesItsKeys)
{
    RecordDataset record(connection);
    saveName(record, QStringLiteral("24030101"), QStringLiteral("李四"));
    EXPECT_EQ(found(QStringLiteral("zs")).join(u' '), QStringLiteral("07"));
    EXPECT_EQ(found(QStringLiteral("张")).join(u' '), QStringLiteral("02"));
    EXPECT_EQ(found(QStringLiteral("lis")).join(u' '), QStringLiteral("01"));
    // The phone was not changed, and still finds it.
    EXPECT_EQ(found(QStringLiteral("5678")).join(u' '), QStringLiteral("01"));
    // A save that leaves the keyed columns alone leaves the keys.
    record.setValue(QStringLiteral("Others"), QStringLiteral("无"));
    record.save();
    EXPECT_EQ(found(QStringLiteral("ls")).join(u' '), QStringLiteral("01"));
}

TEST_P(QuickFindTest, ARecordSavedFromAnotherConnectionIsFoundHere)
{
    Connection other;
    other.open(db->location());
    RecordDataset record(other);
    record.startBlankRecord();
    record.setValue(QStringLiteral("SerialNo"), QStringLiteral("24030109"));
    record.setValue(QStringLiteral("Name"), QStringLiteral("王小五"));
    record.setValue(QStringLiteral("电话或住址"), QStringLiteral("13900009999"));
    record.save();
    saveName(record, QStringLiteral("24030107"), QStringLiteral("钱七"));
    EXPECT_EQ(found(QStringLiteral("wxw")).join(u' '), QStringLiteral("09"));
    EXPECT_EQ(found(QStringLiteral("9999")).join(u' '), QStringLiteral("09"));
    EXPECT_EQ(found(QStringLiteral("zs")).join(u' '), QStringLiteral("01"));
    EXPECT_EQ(found(QStringLiteral("qianq")).join(u' '), QStringLiteral("07"));
}

// Another program's plain SQL: its records are queued by the database and
// found by pinyin, by a part of the name and by digits once their keys are made.
TEST_P(QuickFindTest, RecordsWrittenBehindTheProgramsBackAreFound)
{
    insert({"24030110", "孙悟空", "13700001111", "", ""});
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = ? WHERE \"SerialNo\" = ?"),
             {QStringLiteral("周五"), QStringLiteral("24030107")});
    db->exec(QStringLiteral("DELETE FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"),
             {QStringLiteral("24030101")});
    EXPECT_EQ(queuedForKeys(connection), 3);
    std::vector<std::pair<qint64, qint64>> steps;
    EXPECT_EQ(drainSearchQueue(connection,
                               [&](qint64 done, qint64 total) {
                                   steps.emplace_back(done, total);
                                   return true;
                               }),
              3);
    EXPECT_EQ(steps.back(), std::make_pair(qint64(3), qint64(3)));
    EXPECT_EQ(queuedForKeys(connection), 0);
    const QueryCase cases[] = {{"swk", "10"},  {"sunwuk", "10"},  {"wuk", "10"},
                               {"悟空", "10"}, {"0001111", "10"}, {"zhouw", "07"},
                               {"zs", ""},     {"张", "02"},      {"5678", ""}};
    for (const QueryCase& q : cases)
        EXPECT_EQ(foundNow(connection, QString::fromUtf8(q.typed)).join(u' '), QString::fromUtf8(q.found))
            << q.typed;
    EXPECT_EQ(rebuildSearchKeys(connection), qint64(std::size(Fixture)));
    EXPECT_EQ(foundNow(connection, QStringLiteral("swk")).join(u' '), QStringLiteral("10"));
}

// A workstation that may not write cannot make the keys: the records waiting
// for theirs are found by their text, never by their old keys.
TEST_P(QuickFindTest, RecordsWaitingForTheirKeysAreFoundByTheirText)
{
    insert({"24030110", "孙悟空", "13700001111", "", ""});
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = ? WHERE \"SerialNo\" = ?"),
             {QStringLiteral("周五"), QStringLiteral("24030101")});
    const QueryCase cases[] = {{"悟空", "10"}, {"1111", "10"}, {"周五", "01"}, {"张", "02"},
                               {"zs", "07"},   {"swk", ""},    {"5678", "01"}};
    for (const QueryCase& q : cases)
        EXPECT_EQ(foundNow(connection, QString::fromUtf8(q.typed)).join(u' '), QString::fromUtf8(q.found))
            << q.typed;
}

TEST_P(QuickFindTest, KeysOfALargerTableAreMadeFromTheQueueAndByARebuild)
{
    // More than one step of the fill, and many INSERTs in each.
    const int n = 5100;
    const bool sqlite = GetParam() == Engine::Sqlite;
    db->exec(QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"电话或住址\") ") +
                 (sqlite ? QStringLiteral(
                               "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < ?) "
                               "SELECT '23' || printf('%07d', n), '测试' || n, '电话' || n FROM g")
                         : QStringLiteral("SELECT '23' || lpad(n::text, 7, '0'), '测试' || n, '电话' || n "
                                          "FROM generate_series(1, ?) AS n")),
             {n});
    // Made from the queue, more than a few at a time; then all anew. 王测试
    // is found by its given name alone, after every whole name.
    EXPECT_EQ(queuedForKeys(connection), n);
    QStringList listed = found(QStringLiteral("cs"));
    EXPECT_EQ(listed.size(), n + 1);
    EXPECT_EQ(listed.back(), QStringLiteral("13"));
    EXPECT_EQ(found(QStringLiteral("电话5099")).join(u' '), QStringLiteral("99"));
    EXPECT_EQ(rebuildSearchKeys(connection), n + qint64(std::size(Fixture)));
    EXPECT_EQ(found(QStringLiteral("测试")).size(), n + 1);
    listed = found(QStringLiteral("cs"));
    EXPECT_EQ(listed.size(), n + 1);
    EXPECT_EQ(listed.front(), QStringLiteral("00")); // 230005100
    EXPECT_EQ(listed.back(), QStringLiteral("13"));
    EXPECT_EQ(found(QStringLiteral("电话5099")).join(u' '), QStringLiteral("99"));
}

// Where a few records' keys wait in a small table until enough are there to
// move into the indexed ones, a record is found the same before and after,
// and a change drops its old keys wherever they are.
TEST_P(QuickFindTest, KeysOfNewSavesAreFoundBeforeAndAfterTheyAreMoved)
{
    const int saves = searchkeys::RecentLimit + 3;
    RecordDataset record(connection);
    for (int i = 0; i < saves; ++i) {
        record.startBlankRecord();
        record.setValue(QStringLiteral("SerialNo"), QStringLiteral("2404%1").arg(i, 4, 10, QLatin1Char('0')));
        record.setValue(QStringLiteral("Name"), i % 2 ? QStringLiteral("钱七") : QStringLiteral("孙悟空"));
        record.setValue(QStringLiteral("电话或住址"),
                        QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')));
        record.save();
        if (i == 0 || i == saves - 1) {
            EXPECT_EQ(found(QStringLiteral("swk")).size(), i / 2 + 1) << i;
            EXPECT_EQ(found(QStringLiteral("wukong")).size(), i / 2 + 1) << i;
            EXPECT_EQ(found(QStringLiteral("悟空")).size(), i / 2 + 1) << i;
            EXPECT_EQ(found(QStringLiteral("0000%1").arg(i, 4, 10, QLatin1Char('0'))).size(), 1) << i;
        }
    }
    if (searchkeys::keepsRecent(connection.dialect().engine())) {
        EXPECT_LT(db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblSearchRecent\"")).toInt(),
                  searchkeys::RecentLimit);
    }
    EXPECT_EQ(found(QStringLiteral("qianq")).size(), saves / 2);
    // One moved to the indexed keys, one still recent: each is found by its new name only.
    saveName(record, QStringLiteral("24040001"), QStringLiteral("周五"));
    saveName(record, QStringLiteral("2404%1").arg(saves - 2, 4, 10, QLatin1Char('0')),
             QStringLiteral("周六"));
    EXPECT_EQ(found(QStringLiteral("qianq")).size(), saves / 2 - 2);
    EXPECT_EQ(found(QStringLiteral("zhouw")).join(u' '), QStringLiteral("01"));
    EXPECT_EQ(found(QStringLiteral("zl")).size(), 1);
    EXPECT_EQ(found(QStringLiteral("周")).size(), 2);
}

TERVALO_ON_BOTH_ENGINES(QuickFindTest);

} // namespace
