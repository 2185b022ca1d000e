// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/DatabaseCheck.h"
#include "store/SearchKeys.h"
#include "store/StoreError.h"

using namespace tervalo::store;
using tervalo::testing::Engine;

namespace {

// Keys the database's triggers never saw go wrong: the check finds and mends them.
class DatabaseCheckTest : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 1; i <= 5; ++i)
            db->insert({{QStringLiteral("SerialNo"), QStringLiteral("2403050%1").arg(i)},
                        {QStringLiteral("Name"), QStringLiteral("张三%1").arg(i)}});
        rebuildSearchKeys(connection); // all in the indexed tables
    }

    bool sqlite() const { return GetParam() == Engine::Sqlite; }
    QString textTable() const { return QStringLiteral("\"tblSearchText\""); }
    QString textKey() const { return sqlite() ? QStringLiteral("rowid") : QStringLiteral("\"RecordId\""); }
    qint64 keyOf(const QString& serial)
    {
        return db
            ->scalar(QStringLiteral("SELECT \"RecordId\" FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"),
                     {serial})
            .toLongLong();
    }
};

TEST_P(DatabaseCheckTest, KeysThatAgreeAreLeftAlone)
{
    const DatabaseCheck check = checkDatabase(connection);
    EXPECT_EQ(check.records, 5);
    EXPECT_EQ(check.wrongKeys, 0);
    EXPECT_EQ(check.orphanedKeys, 0);
    EXPECT_EQ(check.mended, 0);
    EXPECT_EQ(check.withoutLog, 0);
    EXPECT_TRUE(check.report().join(QLatin1Char('\n')).contains(QStringLiteral("一致")));
}

TEST_P(DatabaseCheckTest, MissingWrongAndOrphanedKeysAreFoundAndMended)
{
    // Behind the triggers' back: a text lost, another altered, keys of a record that is gone.
    const qint64 first = keyOf(QStringLiteral("24030501")), second = keyOf(QStringLiteral("24030502"));
    db->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(textTable(), textKey()), {first});
    db->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(textTable(), textKey()), {second});
    db->exec(QStringLiteral("INSERT INTO %1 (%2, \"Text\") VALUES (?, 'stale')").arg(textTable(), textKey()),
             {second});
    db->exec(
        QStringLiteral("INSERT INTO %1 (%2, \"Text\") VALUES (99999, 'gone')").arg(textTable(), textKey()));

    const DatabaseCheck check = checkDatabase(connection);
    EXPECT_EQ(check.wrongKeys, 2);
    EXPECT_EQ(check.orphanedKeys, 1);
    EXPECT_EQ(check.mended, 3);
    const DatabaseCheck again = checkDatabase(connection);
    EXPECT_EQ(again.wrongKeys + again.orphanedKeys, 0);
}

TEST_P(DatabaseCheckTest, RecordsTheLogHasNoRowOfAreCounted)
{
    // Saved before the log was kept: their rows are not there.
    db->exec(QStringLiteral("DROP TRIGGER IF EXISTS \"trTervaloLogInsert\"") +
             (sqlite() ? QString() : QStringLiteral(" ON \"tblTervalo\"")));
    db->exec(
        QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\") VALUES ('24030509', '李四')"));
    EXPECT_EQ(checkDatabase(connection).withoutLog, 1);
}

TEST_P(DatabaseCheckTest, ADatabaseOfAnotherLayoutIsNotChecked)
{
    db->dropOurTables();
    Connection other;
    other.open(db->location());
    EXPECT_THROW(checkDatabase(other), StoreError);
}

TERVALO_ON_BOTH_ENGINES(DatabaseCheckTest);

} // namespace
