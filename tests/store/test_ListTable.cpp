// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/ListTable.h"
#include "store/QuickFind.h"
#include "store/SchemaVersion.h"
#include "store/SearchDataset.h"
#include "store/SearchKeys.h"
#include "store/Statement.h"

#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlQuery>
#include <sqlite3.h>

using namespace tervalo::store;
using tervalo::testing::Engine;

namespace {

const QString Listed = [] {
    QStringList names;
    for (const QString& c : listtable::columns())
        names << SqlDialect::quoteIdentifier(c);
    return names.join(QLatin1String(", "));
}();

class ListTableTest : public tervalo::testing::EngineFixture
{
  protected:
    // Rows of the examination table that the list table does not hold alike, and the other way round.
    int differences()
    {
        const QString rows = QStringLiteral("SELECT %1 FROM \"%2\"");
        const QString records = rows.arg(Listed, QLatin1String("tblTervalo"));
        const QString listed = rows.arg(Listed, QLatin1String(listtable::TableName));
        return db->scalar(QStringLiteral("SELECT count(*) FROM (%1 EXCEPT %2)").arg(records, listed))
                   .toInt() +
               db->scalar(QStringLiteral("SELECT count(*) FROM (%2 EXCEPT %1)").arg(records, listed)).toInt();
    }

    void insertWithPhotos(int n, int photoBytes)
    {
        QRandomGenerator random(20261214);
        db->exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= n; ++i) {
            // Random bytes, as a JPEG's: no engine can shrink them into the row.
            QByteArray photo(photoBytes, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(photo.data()), photoBytes / 4);
            db->insert(
                {{QStringLiteral("SerialNo"), QStringLiteral("2403%1").arg(i, 5, 10, QLatin1Char('0'))},
                 {QStringLiteral("Name"), i % 2 ? QStringLiteral("张三") : QStringLiteral("李四")},
                 {QStringLiteral("Sex"), i % 3 ? QStringLiteral("男") : QStringLiteral("女")},
                 {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")},
                 {QStringLiteral("化验单编号"), QStringLiteral("HY%1").arg(i)},
                 {QStringLiteral("婚否"), QStringLiteral("未婚")},
                 {QStringLiteral("电话或住址"), QStringLiteral("1381234%1").arg(i, 4, 10, QLatin1Char('0'))},
                 {QStringLiteral("PIC"), photo}});
        }
        db->exec(QStringLiteral("COMMIT"));
    }

    // Everything the search window asks of a list: counts, pages, filters, orders, quick finds.
    void useTheList()
    {
        SearchDataset list(connection);
        const auto readAll = [&list] {
            for (int row = 0; row < list.rowCount(); ++row)
                for (const QString& column : {QStringLiteral("电话或住址"), QStringLiteral("化验单编号")})
                    list.value(row, column);
        };
        list.replaceStatement(statements::recordsWithTestDate());
        list.open();
        readAll();
        list.setOrder(QStringLiteral("电话或住址"), Qt::AscendingOrder);
        list.setFilter(QStringLiteral("Sex"), QVariant(QStringLiteral("女")));
        readAll();
        list.distinctValues(QStringLiteral("化验单编号"));
        list.hasEmptyValues(QStringLiteral("化验单编号"));
        for (const QString& typed : {QStringLiteral("张"), QStringLiteral("zs"), QStringLiteral("1234")}) {
            list.replaceStatement(quickFindStatement(connection, typed));
            list.open();
            readAll();
        }
    }
};

using ListTableOnSqlite = ListTableTest;

TEST_P(ListTableOnSqlite, StaysEqualToTheRecordsWhoeverWrites)
{
    insertWithPhotos(5, 100);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM \"tblSearchList\"")).toInt(), 5);
    // Another program's writes: a changed name, a number where text belongs,
    // a new photo alone, a deleted record.
    db->exec(
        QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = '王测试' WHERE \"SerialNo\" = '240300001'"));
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"电话或住址\" = 12345, \"BirthYear\" = '1990' "
                            "WHERE \"SerialNo\" = '240300002'"));
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"PIC\" = x'FFD8' WHERE \"SerialNo\" = '240300003'"));
    db->exec(QStringLiteral("DELETE FROM \"tblTervalo\" WHERE \"SerialNo\" = '240300005'"));
    EXPECT_EQ(differences(), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM \"tblSearchList\"")).toInt(), 4);
    db->exec(QStringLiteral("DELETE FROM \"tblTervalo\""));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM \"tblSearchList\"")).toInt(), 0);
}

TEST_P(ListTableOnSqlite, AnUpgradeFillsItFromTheStoredRecords)
{
    insertWithPhotos(12, 100);
    // The database as the version before the list table left it.
    for (const QString& sql : listtable::dropStatements(Engine::Sqlite))
        db->exec(sql);
    db->exec(QStringLiteral("DELETE FROM \"tblTervaloSchema\" WHERE \"Version\" >= 3"));
    connection.open(db->location());
    EXPECT_EQ(listtable::listFrom(connection), QStringLiteral("FROM \"tblTervalo\""));

    QList<qint64> told;
    EXPECT_EQ(upgradeDatabase(connection, [&](qint64 done, qint64) { return told << done, true; }),
              (QList<int>{3, 4, 5}));
    EXPECT_EQ(differences(), 0);
    EXPECT_EQ(listtable::listFrom(connection), QStringLiteral("FROM \"tblSearchList\""));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.back(), 12);
}

// Pages the connection read from the file since it opened.
int pagesRead(Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    int current = 0, highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return current;
}

// Blocks of the examination table's photos the server read or found in its cache.
qint64 photoBlocks(Connection& connection, tervalo::testing::TestDatabase& db)
{
    // Each connection reports its counts at its next transaction's end: the
    // program's, and the test's own that wrote the photos.
    QSqlQuery(connection.database()).exec(QStringLiteral("SELECT pg_stat_force_next_flush()"));
    QSqlQuery(connection.database()).exec(QStringLiteral("SELECT 1"));
    db.exec(QStringLiteral("SELECT pg_stat_force_next_flush()"));
    db.exec(QStringLiteral("SELECT 1"));
    db.exec(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
    return db
        .scalar(QStringLiteral("SELECT coalesce(toast_blks_read, 0) + coalesce(toast_blks_hit, 0) FROM "
                               "pg_statio_user_tables WHERE relname = 'tblTervalo'"))
        .toLongLong();
}

TEST_P(ListTableTest, AListReadsNoPhoto)
{
    constexpr int Records = 300;
    insertWithPhotos(Records, 40000);
    rebuildSearchKeys(connection);
    if (GetParam() == Engine::Sqlite) {
        connection.open(db->location()); // an empty page cache
        const int before = pagesRead(connection);
        useTheList();
        // A photo of 40 KB takes ten pages: reading one column behind it for
        // every record would read thousands.
        EXPECT_LT(pagesRead(connection) - before, Records);

        const int probe = pagesRead(connection);
        // A column behind the photo that no index holds.
        QSqlQuery behind(connection.database());
        ASSERT_TRUE(
            behind.exec(QStringLiteral("SELECT count(*) FROM \"tblTervalo\" WHERE \"婚否\" = '未婚'")));
        ASSERT_TRUE(behind.next());
        EXPECT_EQ(behind.value(0).toInt(), Records);
        EXPECT_GT(pagesRead(connection) - probe, 5 * Records) << "the count of pages read sees photos";
        return;
    }
    if (db->scalar(QStringLiteral("SELECT current_setting('server_version_num')::int")).toInt() < 150000)
        GTEST_SKIP() << "the server cannot be asked for its counts at once";
    const qint64 before = photoBlocks(connection, *db);
    useTheList();
    EXPECT_EQ(photoBlocks(connection, *db), before);

    QSqlQuery(connection.database())
        .exec(QStringLiteral("SELECT sum(get_byte(\"PIC\", 30000)) FROM \"tblTervalo\""));
    EXPECT_GT(photoBlocks(connection, *db), before) << "the count of blocks read sees photos";
}

// PostgreSQL reads the examination table itself.
INSTANTIATE_TEST_SUITE_P(Engines, ListTableOnSqlite, ::testing::Values(Engine::Sqlite),
                         [](const auto&) { return std::string("SQLite"); });
TERVALO_ON_BOTH_ENGINES(ListTableTest);

} // namespace
