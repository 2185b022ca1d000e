// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the examination database: what a failure says, and what the
// connection finds out about writing.
#include "OtherUserAccess.h"
#include "PostgresRole.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/StoreError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

using tervalo::store::Connection;
using tervalo::store::DatabaseLocation;
using tervalo::store::OpenedDatabase;
using tervalo::store::StoreError;
using tervalo::testing::Engine;
using tervalo::testing::OtherUserAccess;
using tervalo::testing::PostgresRole;
using tervalo::testing::TestDatabase;

namespace {

// Everything one case needs, torn down in the right order at its end.
struct Scene
{
    // Declared first and so destroyed last: the role is made in this database and has to go before
    // it.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<PostgresRole> role;
    // Held from the moment the program is to act as another account; cases set up file permissions
    // before they create it.
    std::unique_ptr<OtherUserAccess> asOtherUser;
    // Empty optional: the case did not touch the variable. A null array inside: it was not set
    // before, so it is unset again and not set to an empty text.
    std::optional<QByteArray> savedPassword; // PGPASSWORD before the case set it

    // The order counts. The other account's access ends first, so the rest of the clean-up runs as
    // the test's own. libpq reads PGPASSWORD for new connections, so the wrong password is taken
    // out before the role is dropped. The database follows as a member, after this body.
    ~Scene()
    {
        asOtherUser.reset();
        if (savedPassword) {
            if (savedPassword->isNull())
                qunsetenv("PGPASSWORD");
            else
                qputenv("PGPASSWORD", *savedPassword);
        }
        role.reset();
    }
    void givePassword(const QByteArray& password)
    {
        // Call this once per scene: a second call would save the first one's password as the
        // original.
        savedPassword = qEnvironmentVariableIsSet("PGPASSWORD") ? qgetenv("PGPASSWORD") : QByteArray();
        qputenv("PGPASSWORD", password);
    }
};

// One way for opening to fail, with what its message must and must not say. The database exists
// before prepare runs; whatever prepare creates for the case goes into the scene, which keeps it
// until the checks are done.
struct FailureCase
{
    // Also the test's name in the suite, so only letters, digits and underscores will do.
    const char* name;
    Engine engine;
    // Sets the scene up and returns the location the program is given.
    std::function<DatabaseLocation(Scene&)> prepare;
    std::vector<const char*> reasonHas; // each of these, in any case
    // Null when there is nothing to rule out; unlike reasonHas, it is compared with case.
    const char* reasonLacks;            // never this
};

// Set in one case only, but looked for in the message of each.
constexpr const char* WrongPassword = "wrong-Secret-4711";

class ConnectionFailure : public ::testing::TestWithParam<FailureCase>
{};

TEST_P(ConnectionFailure, SaysWhyAndNeverShowsAPassword)
{
    const FailureCase& c = GetParam();
    Scene scene;
    scene.db = std::make_unique<TestDatabase>(c.engine);
    TERVALO_REQUIRE_DATABASE(*scene.db);
    const DatabaseLocation location = c.prepare(scene);
    // A skip inside prepare returns only from the function it is in, so it has to be asked for
    // here.
    if (::testing::Test::IsSkipped())
        return;

    Connection connection;
    // Stays empty if open() succeeds, which is how the checks below tell an opening from a
    // failure.
    QString reason;
    try {
        connection.open(location);
    } catch (const StoreError& e) {
        reason = e.message();
    }
    // Only an opening that succeeded is excused here; a failure with some other message goes on to
    // the checks.
    if (c.engine == Engine::Postgres && QLatin1String(c.name) == QLatin1String("wrong_password") &&
        reason.isEmpty())
        GTEST_SKIP() << "the PostgreSQL server let the role in without its password: its pg_hba.conf "
                        "has no password line for tervalo_password_login";
    ASSERT_FALSE(reason.isEmpty()) << "opened";
    // A failed open() must not leave the connection half open.
    EXPECT_FALSE(connection.isOpen());
    for (const char* part : c.reasonHas) {
        EXPECT_TRUE(reason.contains(QString::fromUtf8(part), Qt::CaseInsensitive))
            << "missing \"" << part << "\" in: " << reason.toStdString();
    }
    if (c.reasonLacks) {
        EXPECT_FALSE(reason.contains(QString::fromUtf8(c.reasonLacks))) << reason.toStdString();
    }
    EXPECT_FALSE(reason.contains(QLatin1String(WrongPassword))) << reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ConnectionFailure,
    ::testing::Values(FailureCase{"missing_file",
                                  Engine::Sqlite,
                                  [](Scene& s) {
                                      // The folder is the existing one, so the file alone is
                                      // missing, and the message has to name it.
                                      DatabaseLocation loc = s.db->location();
                                      loc.filePath =
                                          QFileInfo(loc.filePath).dir().filePath(QStringLiteral("没有.db"));
                                      return loc;
                                  },
                                  {"不存在", "没有.db"},
                                  nullptr},
                      FailureCase{"another_users_private_file",
                                  Engine::Sqlite,
                                  [](Scene& s) {
                                      const DatabaseLocation loc = s.db->location();
                                      // The folder is opened so that the refusal comes from the
                                      // file and not from the way to it. EXPECT is used since
                                      // ASSERT needs a function returning void, and this one
                                      // returns the location.
                                      EXPECT_TRUE(
                                          OtherUserAccess::openFolder(QFileInfo(loc.filePath).path()));
                                      EXPECT_TRUE(OtherUserAccess::makePrivateToAnotherUser(loc.filePath));
                                      // Taken on last, after the permissions have been set.
                                      s.asOtherUser = std::make_unique<OtherUserAccess>();
                                      return loc;
                                  },
                                  {"无法读取数据库文件", "Permission denied"},
                                  nullptr},
                      FailureCase{"wrong_password",
                                  Engine::Postgres,
                                  [](Scene& s) {
                                      // Given rights to the table, so that the password is the
                                      // only thing wrong.
                                      s.role = std::make_unique<PostgresRole>(
                                          *s.db, PostgresRole::Setup{QStringLiteral("the-Right-one"),
                                                                     {"SELECT", "INSERT"}});
                                      s.givePassword(WrongPassword);
                                      return s.role->location();
                                  },
                                  {"password authentication failed"},
                                  nullptr},
                      FailureCase{"role_without_privileges",
                                  Engine::Postgres,
                                  [](Scene& s) {
                                      // A default Setup grants nothing. The table is there but
                                      // unreadable, and the message must say so; claiming that
                                      // there is no examination table would send the reader
                                      // looking for the wrong fault.
                                      s.role = std::make_unique<PostgresRole>(*s.db, PostgresRole::Setup{});
                                      return s.role->location();
                                  },
                                  {"没有读取表", "permission"},
                                  "没有体检记录表"}),
    [](const auto& info) { return std::string(info.param.name); });

class WriteAccess : public ::testing::TestWithParam<Engine>
{};

// A database that can be read but not written opens; the connection says why it cannot be written.
TEST_P(WriteAccess, IsCheckedWhenTheConnectionOpens)
{
    TestDatabase db(GetParam());
    TERVALO_REQUIRE_DATABASE(db);
    Connection connection;
    connection.open(db.location());
    // With full rights there is no refusal, so the one found further down comes from the
    // restriction made in between.
    EXPECT_TRUE(connection.writeRefusal().isEmpty()) << connection.writeRefusal().toStdString();
    connection.close();

    std::unique_ptr<PostgresRole> reader;
    // Declared after db, so the other account is given up and the role dropped before the database
    // goes.
    std::unique_ptr<OtherUserAccess> asOtherUser;
    DatabaseLocation location = db.location();
    const char* expected = nullptr;
    if (GetParam() == Engine::Sqlite) {
        // The folder stays open, which leaves the file's own mode as the only obstacle.
        ASSERT_TRUE(OtherUserAccess::openFolder(QFileInfo(location.filePath).path()));
        ASSERT_TRUE(OtherUserAccess::makeReadOnly(location.filePath));
        asOtherUser = std::make_unique<OtherUserAccess>();
        expected = "不能写入数据库文件";
    } else {
        reader = std::make_unique<PostgresRole>(db, PostgresRole::Setup{{}, {"SELECT"}});
        location = reader->location();
        expected = "INSERT/UPDATE";
    }
    // The same Connection object opens again, so what it found out about writing the first time
    // must be replaced.
    connection.open(location);
    EXPECT_TRUE(connection.writeRefusal().contains(QString::fromUtf8(expected)))
        << connection.writeRefusal().toStdString();
    // Reading has to work as before: the table is still found.
    EXPECT_TRUE(connection.table().exists());
    connection.close();
}

// A place this account may only read opens read-only, the connection says
// why, and nothing is left beside the file for the next user.
struct ReadOnlyPlace
{
    const char* name;
    bool fileWritable;
    bool folderWritable;
    // A part of the refusal that tells which of the two, file or folder, is to blame.
    const char* reason;
};

class SqliteReadOnlyPlace : public ::testing::TestWithParam<ReadOnlyPlace>
{};

// SQLite keeps these two beside a database in WAL mode, and may need them even to read. Left by
// one account, they can be in the way of the next.
bool leftJournalFiles(const QString& file)
{
    return QFileInfo::exists(file + QStringLiteral("-wal")) ||
           QFileInfo::exists(file + QStringLiteral("-shm"));
}

TEST_P(SqliteReadOnlyPlace, OpensReadOnlyAndLeavesNothingBeside)
{
    TestDatabase db(Engine::Sqlite);
    TERVALO_REQUIRE_DATABASE(db);
    db.insert({{QStringLiteral("SerialNo"), QStringLiteral("24030501")}});
    // SQLite removes both files when the last connection to a WAL database closes, so the test's
    // own must be closed before the check below.
    db.raw().close();
    const QString file = db.location().filePath, folder = QFileInfo(file).path();
    ASSERT_FALSE(leftJournalFiles(file));
    ASSERT_TRUE(GetParam().fileWritable ? OtherUserAccess::makeWritable(file)
                                        : OtherUserAccess::makeReadOnly(file));
    ASSERT_TRUE(GetParam().folderWritable ? OtherUserAccess::openFolder(folder)
                                          : OtherUserAccess::closeFolder(folder));
    {
        // Declared before the connection, so the connection closes while still acting as the other
        // account, as it would in the program.
        OtherUserAccess asOtherUser;
        Connection connection;
        connection.open(db.location());
        EXPECT_TRUE(connection.writeRefusal().contains(QString::fromUtf8(GetParam().reason)))
            << connection.writeRefusal().toStdString();
        // Opening is not enough: the record inserted above must be readable too.
        QSqlQuery count(connection.database());
        ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM \"tblTervalo\"")) && count.next());
        EXPECT_EQ(count.value(0).toInt(), 1);
        EXPECT_FALSE(leftJournalFiles(file));
    }
    // Closing must not leave them either.
    EXPECT_FALSE(leftJournalFiles(file));
    // On Unix the folder's mode decides whether files in it can be deleted, so it is opened again
    // before db cleans up.
    ASSERT_TRUE(OtherUserAccess::openFolder(folder));
}

// A writable file in a closed folder is still read-only in practice, since SQLite must create its
// journal beside it; that case has to name the folder. When both are closed, the file is the
// reason given.
INSTANTIATE_TEST_SUITE_P(Places, SqliteReadOnlyPlace,
                         ::testing::Values(ReadOnlyPlace{"read_only_file", false, true, "不能写入数据库文件"},
                                           ReadOnlyPlace{"read_only_folder", true, false, "文件夹"},
                                           ReadOnlyPlace{"both", false, false, "不能写入数据库文件"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once the file may be written again it is opened for writing: nothing an
// earlier read-only start left keeps it read-only.
TEST(SqliteReadOnlyFile, OpensWritableOnceItMayBeWrittenAgain)
{
    TestDatabase db(Engine::Sqlite);
    TERVALO_REQUIRE_DATABASE(db);
    const QString file = db.location().filePath;
    ASSERT_TRUE(OtherUserAccess::openFolder(QFileInfo(file).path()));
    ASSERT_TRUE(OtherUserAccess::makeReadOnly(file));
    {
        // The block ends the first start completely: connection closed, then the account given up,
        // so that the mode can be changed below.
        OtherUserAccess asOtherUser;
        Connection connection;
        connection.open(db.location());
        EXPECT_FALSE(connection.writeRefusal().isEmpty());
    }
    ASSERT_TRUE(OtherUserAccess::makeWritable(file));
    // The second start is again the other account's, as it is that account's right to write that
    // has changed.
    OtherUserAccess asOtherUser;
    Connection connection;
    connection.open(db.location());
    EXPECT_TRUE(connection.writeRefusal().isEmpty()) << connection.writeRefusal().toStdString();
}

// Another program writing at start-up is no reason to refuse, nor to wait.
TEST(SqliteWriteAccess, AnotherProgramsLockIsNeitherARefusalNorWaitedFor)
{
    TestDatabase db(Engine::Sqlite);
    // Takes SQLite's write lock at once, without waiting for a first write, and holds it until the
    // ROLLBACK.
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    Connection connection;
    // Far above the limit checked below: a start that waited for the lock would take 5000 ms and
    // miss the 2000 ms, while a slow machine still has room.
    connection.setLockWait(std::chrono::seconds(5));
    QElapsedTimer clock;
    clock.start();
    connection.open(db.location());
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(connection.writeRefusal().isEmpty()) << connection.writeRefusal().toStdString();
    db.exec(QStringLiteral("ROLLBACK"));
}

// Opened on another thread for this one, as the program opens its database
// while the window is built: this thread's connection takes it over and uses
// it as its own; closed, or never taken, it leaves no connection behind.
class OpenedElsewhere : public ::testing::TestWithParam<Engine>
{
  protected:
    // The database opened on a thread of its own for this one.
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam());
        TERVALO_REQUIRE_DATABASE(*db);
        // Taken after the test database is made, so that its own connections are in the list and
        // only the one opened below is new.
        before = QSqlDatabase::connectionNames();
        // Asked for here, since inside the lambda it would be the opening thread.
        QThread* const here = QThread::currentThread();
        // Joined at once, so opened is fully written before this thread reads it.
        std::thread([&] {
            opened = Connection::openFor(here, db->location(), std::chrono::seconds(5));
        }).join();
        ASSERT_TRUE(opened);
    }

    std::unique_ptr<TestDatabase> db;
    QStringList before; // the connections there were
    std::optional<OpenedDatabase> opened;
};

TEST_P(OpenedElsewhere, IsAdoptedByTheConnectionOfTheThreadItWasOpenedFor)
{
    Connection connection;
    connection.adopt(std::move(*opened));
    // Destroys what is left after the move; that must not close the connection just adopted.
    opened.reset();
    ASSERT_TRUE(connection.isOpen());
    // Qt allows a database connection to be used only in the thread it belongs to, so the driver
    // must have moved here.
    EXPECT_EQ(connection.database().driver()->thread(), QThread::currentThread());
    EXPECT_TRUE(connection.table().exists());
    EXPECT_TRUE(connection.writeRefusal().isEmpty()) << connection.writeRefusal().toStdString();
    // Found by name from this thread, as Qt's own look-ups find a connection.
    EXPECT_TRUE(QSqlDatabase::database(connection.database().connectionName(), false).isValid());
    // A transaction with bound values and a statement prepared here.
    QSqlDatabase database = connection.database();
    ASSERT_TRUE(database.transaction());
    QSqlQuery insert(database);
    ASSERT_TRUE(
        insert.prepare(QStringLiteral("INSERT INTO \"tblTervalo\" (\"Name\", \"SerialNo\") VALUES (?, ?)")));
    insert.addBindValue(QStringLiteral("张三"));
    insert.addBindValue(QStringLiteral("20261215001"));
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    ASSERT_TRUE(database.commit());
    QSqlQuery count(database);
    ASSERT_TRUE(count.exec(QStringLiteral("SELECT count(*) FROM \"tblTervalo\" WHERE \"Name\" = '张三'")) &&
                count.next());
    EXPECT_EQ(count.value(0).toInt(), 1);
    connection.close();
    // Closing has to remove the connection's name from Qt's list as well.
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

TEST_P(OpenedElsewhere, NeverTakenLeavesNoConnectionBehind)
{
    // Shows that opening did add a connection; otherwise the check after the reset would prove
    // nothing.
    EXPECT_NE(QSqlDatabase::connectionNames(), before);
    opened.reset();
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, OpenedElsewhere, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return TestDatabase::engineName(info.param).toStdString(); });

// Opening elsewhere fails as open() does, on the thread that opens.
TEST(SqliteOpenedElsewhere, AMissingFileFailsOnTheOpeningThreadAndLeavesNothing)
{
    QTemporaryDir dir;
    const QStringList before = QSqlDatabase::connectionNames();
    const DatabaseLocation missing = DatabaseLocation::parse(dir.filePath(QStringLiteral("none.db")));
    QString reason;
    std::thread([&] {
        // Caught inside the thread: an exception leaving a std::thread's function would end the
        // whole program.
        try {
            Connection::openFor(QThread::currentThread(), missing, std::chrono::seconds(1));
        } catch (const StoreError& e) {
            reason = e.message();
        }
    }).join();
    EXPECT_TRUE(reason.contains(QStringLiteral("数据库文件不存在"))) << reason.toStdString();
    // SQLite by default creates a file it is asked to open and does not find; a mistyped path must
    // not leave an empty database.
    EXPECT_FALSE(QFileInfo::exists(missing.filePath));
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, WriteAccess, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return TestDatabase::engineName(info.param).toStdString(); });

} // namespace

// A PostgreSQL database not in UTF8 (SQL_ASCII counts a column's length in
// bytes, so a long Chinese name would fail to save) is refused at once, with
// the command that makes a right one.
TEST(PostgresEncoding, ADatabaseNotInUtf8IsRefusedWithTheWayToMakeOne)
{
    TestDatabase server(Engine::Postgres, false);
    TERVALO_REQUIRE_DATABASE(server);
    const QString name = server.location().databaseName + QStringLiteral("_ascii");
    // PostgreSQL accepts an encoding other than the template's only with template0, and the C
    // locale goes with any encoding.
    server.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' "
                               "TEMPLATE template0")
                    .arg(name));
    DatabaseLocation ascii = server.location();
    ascii.databaseName = name;
    QString refusal;
    try {
        // Local to the try block, so it is gone before the DROP DATABASE, which PostgreSQL refuses
        // while anyone is connected.
        Connection connection;
        connection.open(ascii);
    } catch (const StoreError& e) {
        refusal = e.message();
    }
    server.exec(QStringLiteral("DROP DATABASE %1").arg(name));
    EXPECT_TRUE(refusal.contains(QStringLiteral("SQL_ASCII"))) << refusal.toStdString();
    // The command must carry this database's own name, ready to be copied.
    EXPECT_TRUE(refusal.contains(QStringLiteral("createdb --encoding=UTF8 --template=template0 ") + name))
        << refusal.toStdString();
}
