// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "store/ConnectionWorker.h"
#include "store/StoreError.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <future>
#include <optional>

namespace {

using namespace tervalo;
using store::ConnectionWorker;
using tervalo::testing::EngineFixture;

// What the worker told this thread.
struct Told
{
    std::optional<int> value;
    QString failure;
    int outcomes = 0;
    int failures = 0;
    bool any() const { return outcomes + failures > 0; }
};

class ConnectionWorkerTest : public EngineFixture
{
  protected:
    ConnectionWorker::Failed noteFailure()
    {
        return [this](const QString& reason) {
            told.failure = reason;
            ++told.failures;
        };
    }

    // Work that counts the records on the worker's connection.
    ConnectionWorker::Work countRecords()
    {
        return [this](store::Connection& connection) {
            workThread = QThread::currentThread();
            QSqlQuery query(connection.database());
            query.exec(QStringLiteral("SELECT count(*) FROM \"tblTervalo\""));
            query.next();
            const int count = query.value(0).toInt();
            return ConnectionWorker::Outcome([this, count] {
                outcomeThread = QThread::currentThread();
                told.value = count;
                ++told.outcomes;
            });
        };
    }

    // A statement that runs for minutes unless it is stopped.
    QString endlessStatement() const
    {
        return GetParam() == tervalo::testing::Engine::Sqlite
                   ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                    "SELECT count(*) FROM n")
                   : QStringLiteral("SELECT pg_sleep(600)");
    }

    Told told;
    QThread* workThread = nullptr;
    QThread* outcomeThread = nullptr;
};

TEST_P(ConnectionWorkerTest, WorksOnItsOwnThreadAndTellsTheOutcomeOnThisOne)
{
    db->insert({{QStringLiteral("Name"), QStringLiteral("张三")},
                {QStringLiteral("SerialNo"), QStringLiteral("1")}});
    ConnectionWorker worker(db->location());
    worker.start(countRecords(), noteFailure());
    EXPECT_TRUE(worker.isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.any(); }, 20000));
    EXPECT_EQ(told.value, 1) << told.failure.toStdString();
    EXPECT_FALSE(worker.isBusy());
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(outcomeThread, QThread::currentThread());
}

TEST_P(ConnectionWorkerTest, OnlyTheLatestWorkIsTold)
{
    ConnectionWorker worker(db->location());
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // The first work waits until the second has been started.
    worker.start(
        [opened](store::Connection&) {
            opened.wait();
            return ConnectionWorker::Outcome([] { ADD_FAILURE() << "the older work was told"; });
        },
        noteFailure());
    worker.start(countRecords(), noteFailure());
    gate.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.any(); }, 20000));
    EXPECT_EQ(told.value, 0);
    // The older work's outcome, had it been sent, was queued before this one's.
    EXPECT_EQ(told.outcomes, 1);
}

TEST_P(ConnectionWorkerTest, WhatTheWorkThrowsIsToldAsTheFailure)
{
    ConnectionWorker worker(db->location());
    worker.start(
        [](store::Connection&) -> ConnectionWorker::Outcome {
            throw store::StoreError(QStringLiteral("读不到"));
        },
        noteFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.any(); }, 20000));
    EXPECT_EQ(told.failures, 1);
    EXPECT_EQ(told.failure, QStringLiteral("读不到"));
}

// Cancelled, a running statement stops at once and tells nothing; the worker
// is free for the next work. (A cancel in the moment before the statement
// begins finds nothing to stop, and the next one does: the test cancels until
// the statement ends.)
TEST_P(ConnectionWorkerTest, CancelStopsTheRunningStatement)
{
    ConnectionWorker worker(db->location());
    std::atomic<bool> began{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> completed{false};
    worker.start(
        [this, &began, &ended, &completed](store::Connection& connection) {
            began = true;
            completed = QSqlQuery(connection.database()).exec(endlessStatement());
            ended = true;
            return ConnectionWorker::Outcome([] {});
        },
        noteFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return began.load(); }, 20000));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            worker.cancel();
            return ended.load();
        },
        60000));
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(worker.isBusy());
    worker.start(countRecords(), noteFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.any(); }, 20000));
    EXPECT_EQ(told.outcomes, 1);
    EXPECT_EQ(told.failures, 0) << told.failure.toStdString();
}

TERVALO_ON_BOTH_ENGINES(ConnectionWorkerTest);

} // namespace
