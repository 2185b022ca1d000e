// SPDX-License-Identifier: GPL-3.0-or-later

#include "DedicatedPostgres.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/RecordDataset.h"
#include "store/SearchDataset.h"
#include "store/Statement.h"
#include "store/StatementRunner.h"
#include "store/StoreError.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

using namespace tervalo::store;
using tervalo::testing::DedicatedPostgres;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

const QString CountRecords = QStringLiteral("SELECT count(*) FROM \"tblTervalo\"");

// What the session was told when it opened: who works here and how long a lock is waited for.
const QString SessionSettings =
    QStringLiteral("SELECT concat_ws('|', current_setting('application_name'), "
                   "current_setting('tervalo.workstation'), current_setting('tervalo.os_user'), "
                   "current_setting('lock_timeout'), pg_backend_pid())");

// A connection to a database on a server of the suite's own, which the tests stop and start.
class ReconnectTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { server = std::make_unique<DedicatedPostgres>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        if (!server->unavailableReason().isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << server->unavailableReason().toStdString();
            GTEST_SKIP() << server->unavailableReason().toStdString();
        }
        db = std::make_unique<TestDatabase>(Engine::Postgres, true, server->url());
        connection.setWorkstation({QStringLiteral("ws-7"), QStringLiteral("clerk")});
        connection.open(db->location());
    }

    void TearDown() override
    {
        EXPECT_TRUE(server->ensureRunning());
        connection.close();
        db.reset();
    }

    void halt()
    {
        db->raw().close();
        ASSERT_TRUE(server->halt());
    }
    void resume() { ASSERT_TRUE(server->resume()); }
    // At COMMIT the session ends, as a server restarting at that moment would end it.
    void endSessionAtCommit()
    {
        db->exec(
            QStringLiteral("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END $$"));
        db->exec(
            QStringLiteral("CREATE CONSTRAINT TRIGGER end_session_at_commit AFTER INSERT ON \"tblTervalo\" "
                           "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION end_session()"));
    }
    // A new record with a serial number and a name, whose save ends the session at COMMIT.
    void saveLosingTheCommit(RecordDataset& record, const QString& serial)
    {
        endSessionAtCommit();
        record.startBlankRecord();
        record.setValue(QStringLiteral("SerialNo"), serial);
        record.setValue(QStringLiteral("Name"), QStringLiteral("王五"));
        EXPECT_THROW(record.save(), CommitOutcomeUnknown);
        EXPECT_TRUE(record.hasUnsettledSave());
        db->exec(QStringLiteral("DROP TRIGGER end_session_at_commit ON \"tblTervalo\""));
    }
    RecordDataset::SaveOutcome settleQuietly(RecordDataset& record)
    {
        auto outcome = RecordDataset::SaveOutcome::NotSaved;
        connection.runReconnecting([&] { outcome = record.settleUnsettledSave(); },
                                   [](const QString&) {
                                       ADD_FAILURE() << "asked";
                                       return false;
                                   });
        EXPECT_FALSE(record.hasUnsettledSave());
        return outcome;
    }
    int savedCount(const QString& serial)
    {
        return db
            ->scalar(QStringLiteral("SELECT count(*) FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"), {serial})
            .toInt();
    }

    // Counts the records through the connection, restoring it as the question allows.
    void countReconnecting(const Connection::RetryQuestion& mayRetry)
    {
        connection.runReconnecting(
            [this] {
                ++runs;
                recordCount();
            },
            mayRetry);
    }

    QString sessionSettings()
    {
        QSqlQuery query = runPrepared(connection.database(), SessionSettings, {});
        return query.next() ? query.value(0).toString() : QString();
    }
    int recordCount()
    {
        QSqlQuery& count = connection.recentStatement(CountRecords);
        execOrThrow(count);
        const int n = count.next() ? count.value(0).toInt() : -1;
        count.finish();
        return n;
    }

    static inline std::unique_ptr<DedicatedPostgres> server;
    std::unique_ptr<TestDatabase> db;
    Connection connection;
    int runs = 0; // of countReconnecting()'s work
};

// After a restart of the server the next statement fails once, the connection
// comes back with the session's settings and without the statements prepared
// on the lost session, and the statement runs; nobody is asked.
TEST_F(ReconnectTest, AStatementAfterARestartRunsAfterOneQuietReconnect)
{
    const QString before = sessionSettings();
    ASSERT_EQ(recordCount(), 0); // prepared and kept for this session
    halt();
    resume();

    int runs = 0, asked = 0, count = -1;
    QString after;
    connection.runReconnecting(
        [&] {
            ++runs;
            count = recordCount();
            after = sessionSettings();
        },
        [&](const QString&) {
            ++asked;
            return false;
        });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(count, 0);
    const QStringList was = before.split(QLatin1Char('|')), is = after.split(QLatin1Char('|'));
    ASSERT_EQ(was.size(), 5) << before.toStdString();
    ASSERT_EQ(is.size(), 5) << after.toStdString();
    EXPECT_EQ(is.mid(0, 4), was.mid(0, 4));
    EXPECT_NE(is[4], was[4]) << "a new session";
}

// While the server stays away the question decides: 取消 fails the work with
// a clear reason, 重试 tries again; the connection comes back once the server does.
TEST_F(ReconnectTest, WhileTheServerIsAwayTheQuestionDecides)
{
    halt();
    QStringList reasons;
    try {
        countReconnecting([&](const QString& reason) {
            reasons << reason;
            return false;
        });
        ADD_FAILURE() << "the work ran without a server";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), FailureKind::ConnectionLost);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("与数据库服务器的连接已断开")))
            << error.message().toStdString();
    }
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("无法连接数据库服务器"))) << reasons[0].toStdString();

    // The first 重试 finds the server still away; it is back for the second.
    reasons.clear();
    countReconnecting([&](const QString& reason) {
        reasons << reason;
        if (reasons.size() == 2)
            resume();
        return true;
    });
    EXPECT_EQ(reasons.size(), 2);
    EXPECT_EQ(runs, 2);
}

// The connection breaks while COMMIT is on its way: the save is not sent
// again, but looked up once the connection is back; one that did not get
// committed may then be saved, once.
TEST_F(ReconnectTest, ASaveWhoseCommitBreaksIsLookedUpBeforeItIsSentAgain)
{
    RecordDataset record(connection);
    saveLosingTheCommit(record, QStringLiteral("24030501"));
    EXPECT_THROW(record.save(), StoreError) << "sent again before it is looked up";
    EXPECT_TRUE(record.hasUnsettledSave());

    EXPECT_EQ(settleQuietly(record), RecordDataset::SaveOutcome::NotSaved);
    EXPECT_TRUE(record.hasPendingChanges());
    EXPECT_EQ(db->rowCount(), 0);
    record.save();
    EXPECT_FALSE(record.hasPendingChanges());
    EXPECT_EQ(savedCount(QStringLiteral("24030501")), 1);
}

// The server committed but its answer was lost: the record counts as saved,
// with its key, and is not saved a second time.
TEST_F(ReconnectTest, ASaveCommittedAsTheConnectionBrokeCountsAsSaved)
{
    RecordDataset record(connection);
    saveLosingTheCommit(record, QStringLiteral("24030501"));
    // The row as the lost COMMIT would have left it: the key its INSERT drew, the values it sent.
    const QVariant key = db->scalar(QStringLiteral("SELECT last_value FROM \"tblTervalo_RecordId_seq\""));
    db->insert({{QStringLiteral("RecordId"), key},
                {QStringLiteral("SerialNo"), QStringLiteral("24030501")},
                {QStringLiteral("Name"), QStringLiteral("王五")}});

    EXPECT_EQ(settleQuietly(record), RecordDataset::SaveOutcome::Saved);
    EXPECT_FALSE(record.hasPendingChanges());
    EXPECT_EQ(record.rowKey().toLongLong(), key.toLongLong());
    record.save();
    EXPECT_EQ(savedCount(QStringLiteral("24030501")), 1);
}

// SQLite has no server to lose: a failure goes out as it is, nobody is asked.
// The search list reads its pages, counts and filter values as the operator
// scrolls and filters: after a restart each read comes back without a question.
TEST_F(ReconnectTest, TheSearchListReadsOnAfterARestart)
{
    db->exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= 250; ++i)
        db->insert({{QStringLiteral("SerialNo"), QStringLiteral("240305%1").arg(i, 3, 10, QLatin1Char('0'))},
                    {QStringLiteral("Sex"), i % 2 ? QStringLiteral("男") : QStringLiteral("女")},
                    {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
    db->exec(QStringLiteral("COMMIT"));
    SearchDataset list(connection);
    list.setRetryQuestion([](const QString&) {
        ADD_FAILURE() << "asked";
        return false;
    });
    list.replaceStatement(statements::recordsWithTestDate());
    list.open(); // the first page only
    ASSERT_EQ(list.rowCount(), 250);
    halt();
    resume();
    EXPECT_EQ(list.value(240, QStringLiteral("SerialNo")).toString(), QStringLiteral("240305010"));
    halt();
    resume();
    list.setFilter(QStringLiteral("Sex"), QVariant(QStringLiteral("女")));
    EXPECT_EQ(list.rowCount(), 125);
    halt();
    resume();
    // A column's filter list leaves out its own filter.
    EXPECT_EQ(list.distinctValues(QStringLiteral("Sex"), QString(), QVariant(), 10).size(), 2);
}

TEST(SqliteReconnect, FailuresGoOutUntouched)
{
    TestDatabase db(Engine::Sqlite);
    Connection connection;
    connection.open(db.location());
    int runs = 0, asked = 0;
    EXPECT_THROW(connection.runReconnecting(
                     [&] {
                         ++runs;
                         runPrepared(connection.database(), QStringLiteral("SELECT * FROM \"NoSuchTable\""),
                                     {});
                     },
                     [&](const QString&) {
                         ++asked;
                         return true;
                     }),
                 StoreError);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(connection.lost());
}

} // namespace
