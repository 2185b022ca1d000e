// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/EngineFailure.h"
#include "store/StatementRunner.h"
#include "store/StoreError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace tervalo::store;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

// ---------------------------------------------------------------- by native code

struct CodeCase
{
    // Becomes the suffix of the test's name through the lambda at the end of the table, so it must
    // be unique in the suite and hold nothing but ASCII letters and digits, or underscores.
    const char* name;
    // The native code as text: a decimal result code for SQLite, a five-character SQLSTATE for
    // PostgreSQL, and empty where libpq itself reports the failure.
    const char* code;
    const char* engineText;
    FailureKind kind;
    const char* reasonStart; // the Chinese words; the engine's text follows in brackets
};

// Holds no state and needs no database: each row becomes a QSqlError built in memory.
class FailureByCode : public ::testing::TestWithParam<CodeCase>
{};

// Qt adds its own words ("无法获取行") to the engine's: the operator reads the engine's only.
TEST_P(FailureByCode, GetsItsChineseReasonWithTheEnginesText)
{
    const CodeCase& c = GetParam();
    // The engine's text goes in as the database text, the second argument, and Qt's words as the
    // driver text. The type is StatementError for every row, so the kind can follow from nothing
    // but the code or, where that is empty, the engine's text.
    const QSqlError error(QStringLiteral("无法获取行"), QString::fromUtf8(c.engineText),
                          QSqlError::StatementError, QString::fromLatin1(c.code));
    EXPECT_EQ(failureKind(error), c.kind);
    const QString reason = failureReason(error);
    const QString start = QString::fromUtf8(c.reasonStart);
    // An empty start belongs to the rows of kind Other, whose reason is the engine's text alone,
    // without brackets. Otherwise the whole string is compared: code 13 must give
    // 磁盘空间已满，数据库无法写入（database or disk is full）.
    if (start.isEmpty())
        EXPECT_EQ(reason, QString::fromUtf8(c.engineText));
    else
        EXPECT_EQ(reason,
                  start + QStringLiteral("（") + QString::fromUtf8(c.engineText) + QStringLiteral("）"));
}

// Codes of both engines can be all digits, so they must be told apart before a low byte is taken.
// 778 is 3 * 256 + 10, and 10 is SQLite's I/O error. PostgreSQL's 42501 is 166 * 256 + 5, and read
// the same way it would pass for SQLite's busy code 5 instead of a missing privilege.
INSTANTIATE_TEST_SUITE_P(
    Engines, FailureByCode,
    ::testing::Values(
        CodeCase{"SqliteFull", "13", "database or disk is full", FailureKind::DiskFull,
                 "磁盘空间已满，数据库无法写入"},
        CodeCase{"SqliteBusy", "5", "database is locked", FailureKind::Locked,
                 "数据库正被其他程序或工作站锁定，等候超时仍未解锁"},
        CodeCase{"SqliteLocked", "6", "database table is locked", FailureKind::Locked,
                 "数据库正被其他程序或工作站锁定，等候超时仍未解锁"},
        CodeCase{"SqliteReadOnly", "8", "attempt to write a readonly database", FailureKind::ReadOnly,
                 "数据库只允许读取，不能写入"},
        // SQLITE_READONLY_DBMOVED: an extended code keeps its primary one in the low byte.
        CodeCase{"SqliteReadOnlyMoved", "1032", "attempt to write a readonly database", FailureKind::ReadOnly,
                 "数据库只允许读取，不能写入"},
        CodeCase{"SqliteCantOpen", "14", "unable to open database file", FailureKind::CannotOpen,
                 "无法打开数据库文件"},
        CodeCase{"SqlitePerm", "3", "access permission denied", FailureKind::PermissionDenied,
                 "没有操作数据库的权限"},
        CodeCase{"SqliteIoError", "778", "disk I/O error", FailureKind::IoError, "读写数据库文件时出错"},
        CodeCase{"SqliteNotADatabase", "26", "file is not a database", FailureKind::Corrupt,
                 "数据库文件已损坏"},
        CodeCase{"SqliteTooBig", "18", "string or blob too big", FailureKind::ValueTooLong,
                 "填写的内容超出了字段允许的长度"},
        CodeCase{"SqliteOther", "1", "no such table: x", FailureKind::Other, ""},
        CodeCase{"PostgresDiskFull", "53100", "ERROR: could not extend file: No space left on device(53100)",
                 FailureKind::DiskFull, "磁盘空间已满，数据库无法写入"},
        CodeCase{"PostgresLockTimeout", "55P03", "ERROR: canceling statement due to lock timeout(55P03)",
                 FailureKind::Locked, "数据库正被其他程序或工作站锁定，等候超时仍未解锁"},
        CodeCase{"PostgresDeadlock", "40P01", "ERROR: deadlock detected(40P01)", FailureKind::Deadlock,
                 "与其他工作站的操作互相等待（死锁），本次操作已撤销"},
        CodeCase{"PostgresReadOnly", "25006",
                 "ERROR: cannot execute INSERT in a read-only transaction(25006)", FailureKind::ReadOnly,
                 "数据库只允许读取，不能写入"},
        CodeCase{"PostgresPrivilege", "42501", "ERROR: permission denied for table x(42501)",
                 FailureKind::PermissionDenied, "没有操作数据库的权限"},
        CodeCase{"PostgresTooLong", "22001", "ERROR: value too long for type character varying(10)(22001)",
                 FailureKind::ValueTooLong, "填写的内容超出了字段允许的长度"},
        CodeCase{"PostgresAdminShutdown", "57P01",
                 "FATAL: terminating connection due to administrator command(57P01)",
                 FailureKind::ConnectionLost, "与数据库服务器的连接已断开"},
        CodeCase{"PostgresCrashShutdown", "57P02",
                 "FATAL: terminating connection because of crash of another server process(57P02)",
                 FailureKind::ConnectionLost, "与数据库服务器的连接已断开"},
        CodeCase{"PostgresStartingUp", "57P03", "FATAL: the database system is starting up(57P03)",
                 FailureKind::ServerUnreachable, "无法连接数据库服务器"},
        CodeCase{"PostgresConnectionFailure", "08006", "connection failure(08006)",
                 FailureKind::ConnectionLost, "与数据库服务器的连接已断开"},
        // libpq's own findings come without a SQLSTATE.
        CodeCase{
            "LibpqClosed", "",
            "server closed the connection unexpectedly This probably means the server terminated abnormally",
            FailureKind::ConnectionLost, "与数据库服务器的连接已断开"},
        CodeCase{"LibpqRefused", "",
                 "connection to server at \"127.0.0.1\", port 5432 failed: Connection refused",
                 FailureKind::ServerUnreachable, "无法连接数据库服务器"},
        CodeCase{"PostgresOther", "42P01", "ERROR: relation \"x\" does not exist(42P01)", FailureKind::Other,
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty reason is never shown: what failed, and the code when there is one.
TEST(FailureReason, IsNeverEmpty)
{
    // Neither the driver nor the engine supplies a text here, so the operation's name and the code
    // are all that is left to report.
    const QSqlError silent(QString(), QString(), QSqlError::StatementError, QStringLiteral("XX000"));
    EXPECT_EQ(failureReason(silent, QStringLiteral("保存记录")),
              QStringLiteral("保存记录失败，数据库没有说明原因（错误代码 XX000）"));
    // With no operation named and no code, the reason falls back to general words. Only its start
    // is checked, which leaves the rest of the wording free to change.
    const QString bare = failureReason(QSqlError());
    EXPECT_TRUE(bare.startsWith(QStringLiteral("数据库操作失败"))) << bare.toStdString();
    // A known failure without words still says what it is.
    const QSqlError lost(QString(), QString(), QSqlError::StatementError, QStringLiteral("57P01"));
    // The kind comes from the code alone, and with no engine text the brackets are left out too.
    EXPECT_EQ(failureReason(lost), QStringLiteral("与数据库服务器的连接已断开"));
    // Qt's words stand in when the engine said nothing.
    const QSqlError qtOnly(QStringLiteral("Driver not loaded"), QString(), QSqlError::ConnectionError,
                           QString());
    EXPECT_EQ(failureReason(qtOnly), QStringLiteral("Driver not loaded"));
}

// ---------------------------------------------------------------- provoked on the engines

struct ProvokedCase
{
    const char* name;
    Engine engine;
    // Makes the program's connection fail one statement, which it runs through the store.
    std::function<void(TestDatabase& db, Connection& connection)> provoke;
    FailureKind kind;
    // Only the beginning of the reason, unlike in CodeCase, because a live engine supplies the
    // rest.
    const char* reasonStart;
    // Matched with regard to case, so it must be spelled as the engine writes it.
    const char* engineWords; // found in the reason after the Chinese
};

class ProvokedFailure : public ::testing::TestWithParam<ProvokedCase>
{};

// Runs on the program's connection, not the test's own, so that a failure passes through the store
// and comes out as a StoreError.
void insertSerial(Connection& connection, const QString& serial)
{
    runPrepared(connection.database(), QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\") VALUES (?)"),
                {serial});
}

// Each case opens a second connection to a fresh test database, lets provoke() make one statement
// fail on it, and checks the StoreError that arrives. Settings and locks are left in place by the
// cases, which is why no database or connection is shared between them.
TEST_P(ProvokedFailure, ReachesTheOperatorInChinese)
{
    const ProvokedCase& c = GetParam();
    TestDatabase db(c.engine);
    TERVALO_REQUIRE_DATABASE(db);
    // Declared after db and so destroyed before it: the connection is gone by the time the test
    // database is torn down.
    Connection connection;
    // In the locked cases the lock is held until the test ends, so the wait can only run out. A
    // short one keeps those tests quick.
    connection.setLockWait(std::chrono::milliseconds(50));
    connection.open(db.location());
    try {
        c.provoke(db, connection);
        // Reached when provoke() returns normally; without it a statement that succeeded would
        // pass the test unnoticed.
        FAIL() << "the statement did not fail";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), c.kind) << error.message().toStdString();
        EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(c.reasonStart)))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.engineWords)))
            << error.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, ProvokedFailure,
    ::testing::Values(ProvokedCase{"SqliteReadOnly", Engine::Sqlite,
                                   [](TestDatabase&, Connection& connection) {
                                       // Makes this connection alone refuse writes; the file
                                       // itself stays writable.
                                       execOrThrow(connection.database(),
                                                   QStringLiteral("PRAGMA query_only = 1"));
                                       insertSerial(connection, QStringLiteral("24030501"));
                                   },
                                   FailureKind::ReadOnly, "数据库只允许读取", "readonly"},
                      ProvokedCase{"SqliteLocked", Engine::Sqlite,
                                   [](TestDatabase& db, Connection& connection) {
                                       // IMMEDIATE takes the write lock at once. A plain BEGIN
                                       // would take none until its first statement, and the insert
                                       // below would succeed.
                                       db.exec(QStringLiteral("BEGIN IMMEDIATE"));
                                       insertSerial(connection, QStringLiteral("24030501"));
                                   },
                                   FailureKind::Locked, "数据库正被其他程序或工作站锁定", "locked"},
                      ProvokedCase{"PostgresReadOnly", Engine::Postgres,
                                   [](TestDatabase&, Connection& connection) {
                                       // Applies to transactions begun afterwards, so it has to
                                       // come before the insert, whose own transaction is then
                                       // read-only.
                                       execOrThrow(connection.database(),
                                                   QStringLiteral("SET default_transaction_read_only = on"));
                                       insertSerial(connection, QStringLiteral("24030501"));
                                   },
                                   FailureKind::ReadOnly, "数据库只允许读取", "read-only"},
                      ProvokedCase{"PostgresValueTooLong", Engine::Postgres,
                                   [](TestDatabase&, Connection& connection) {
                                       // The length must stay above what the SerialNo column
                                       // allows. Digits matter too, since PostgreSQL cuts off
                                       // excess spaces without an error. SQLite does not enforce
                                       // declared lengths, so this case has no SQLite twin.
                                       insertSerial(connection, QString(51, QLatin1Char('9')));
                                   },
                                   FailureKind::ValueTooLong, "填写的内容超出了字段允许的长度", "too long"},
                      ProvokedCase{"PostgresLocked", Engine::Postgres,
                                   [](TestDatabase& db, Connection& connection) {
                                       // LOCK TABLE is allowed only inside a transaction, and the
                                       // lock lasts until that ends; nothing here ends it.
                                       db.exec(QStringLiteral("BEGIN"));
                                       // This mode conflicts with the lock an INSERT takes on its
                                       // table. A weaker one such as ROW EXCLUSIVE would let the
                                       // insert through.
                                       db.exec(QStringLiteral(
                                           "LOCK TABLE \"tblTervalo\" IN ACCESS EXCLUSIVE MODE"));
                                       insertSerial(connection, QStringLiteral("24030501"));
                                   },
                                   FailureKind::Locked, "数据库正被其他程序或工作站锁定", "lock timeout"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
