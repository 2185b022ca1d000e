// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/DatabaseSetup.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tervalo::store;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

class DatabaseSetupTest : public ::testing::TestWithParam<Engine>
{};

TEST_P(DatabaseSetupTest, CreatesEveryColumnWithItsKindAndSize)
{
    TestDatabase db(GetParam());
    TERVALO_REQUIRE_DATABASE(db);
    Connection connection;
    connection.open(db.location());
    const TableInfo& table = connection.table();
    EXPECT_TRUE(table.hasRowKey());
    for (const ColumnSpec& spec : schema::Columns) {
        const QString name = QString::fromUtf8(spec.name);
        const ExistingColumn* c = table.find(name);
        ASSERT_NE(c, nullptr) << spec.name;
        EXPECT_EQ(c->kind, spec.kind) << spec.name;
        if (spec.kind == ColumnKind::Text) {
            EXPECT_EQ(c->size, spec.size) << spec.name;
        }
    }
}

TEST_P(DatabaseSetupTest, SerialNumbersAreUnique)
{
    TestDatabase db(GetParam());
    TERVALO_REQUIRE_DATABASE(db);
    db.insert({{QStringLiteral("SerialNo"), QStringLiteral("24030501")}});
    EXPECT_THROW(db.insert({{QStringLiteral("SerialNo"), QStringLiteral("24030501")}}), std::runtime_error);
}

TEST_P(DatabaseSetupTest, RefusesAnExistingTableAndLeavesItAlone)
{
    TestDatabase db(GetParam());
    TERVALO_REQUIRE_DATABASE(db);
    db.insert({{QStringLiteral("SerialNo"), QStringLiteral("24030501")}});
    EXPECT_THROW(createExaminationDatabase(db.location()), StoreError);
    EXPECT_EQ(db.rowCount(), 1);
}

TERVALO_ON_BOTH_ENGINES(DatabaseSetupTest);

TEST(SqliteDatabaseFile, NewFileIsPrivateToItsOwner)
{
    QTemporaryDir dir;
    DatabaseLocation loc = DatabaseLocation::parse(dir.filePath(QStringLiteral("体检 数据/Tervalo.db")));
    QDir().mkpath(QFileInfo(loc.filePath).path());
    createExaminationDatabase(loc);
    const auto permissions = QFile::permissions(loc.filePath);
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(permissions & others);
}

TEST(SqliteDatabaseFile, OpeningNeverCreatesAMissingFile)
{
    QTemporaryDir dir;
    const DatabaseLocation loc = DatabaseLocation::parse(dir.filePath(QStringLiteral("Tervalo.db")));
    Connection connection;
    EXPECT_THROW(connection.open(loc), StoreError);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(QFileInfo::exists(loc.filePath));
}

TEST(SqliteDatabaseFile, AFileThatIsNoDatabaseFailsToOpen)
{
    QTemporaryDir dir;
    const DatabaseLocation loc = DatabaseLocation::parse(dir.filePath(QStringLiteral("Tervalo.db")));
    QFile file(loc.filePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    Connection connection;
    EXPECT_THROW(connection.open(loc), StoreError);
    EXPECT_THROW(createExaminationDatabase(loc), StoreError);
    EXPECT_EQ(QFileInfo(loc.filePath).size(), 4096); // left as it was
}

TEST(PostgresDatabase, AMissingDatabaseIsNamedWithHowToCreateIt)
{
    TestDatabase db(Engine::Postgres);
    TERVALO_REQUIRE_DATABASE(db);
    DatabaseLocation missing = db.location();
    missing.databaseName = QStringLiteral("tervalo_never_made");
    try {
        createExaminationDatabase(missing);
        FAIL() << "created a table in a database that does not exist";
    } catch (const StoreError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("createdb --owner=%1").arg(missing.user)))
            << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("tervalo_never_made"))) << e.what();
    }
}

struct stat statOf(const QString& path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// Accounts of one group share a file: SQLite makes -wal and -shm files beside
// it, so the folder must let the group create files, and they must belong to it.
TEST(SqliteDatabaseFile, SharedWithAGroup)
{
    QTemporaryDir dir;
    const gid_t gid = ::getgid();
    const QString group = QString::fromLocal8Bit(::getgrgid(gid)->gr_name);
    const DatabaseLocation loc =
        DatabaseLocation::parse(dir.filePath(QStringLiteral("共用/体检/Tervalo.db")));
    createExaminationDatabase(loc, group);

    const struct stat folder = statOf(QFileInfo(loc.filePath).path());
    EXPECT_EQ(folder.st_mode & 07777, 02770u);
    EXPECT_EQ(folder.st_gid, gid);
    const struct stat file = statOf(loc.filePath);
    EXPECT_EQ(file.st_mode & 0777, 0660u);
    EXPECT_EQ(file.st_gid, gid);

    Connection connection;
    connection.open(loc);
    QSqlQuery insert(connection.database());
    ASSERT_TRUE(insert.exec(QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\") VALUES ('26121301')")));
    const struct stat wal = statOf(loc.filePath + QStringLiteral("-wal"));
    EXPECT_EQ(wal.st_mode & 0777, 0660u);
    EXPECT_EQ(wal.st_gid, gid);
}

TEST(SqliteDatabaseFile, GroupSharingIsRefusedWhereItWouldOpenMoreThanTheDatabase)
{
    QTemporaryDir dir;
    const QString group = QString::fromLocal8Bit(::getgrgid(::getgid())->gr_name);
    QFile other(dir.filePath(QStringLiteral("private.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QString inUsedFolder = dir.filePath(QStringLiteral("Tervalo.db"));
    EXPECT_THROW(createExaminationDatabase(DatabaseLocation::parse(inUsedFolder), group), StoreError);
    EXPECT_FALSE(QFileInfo::exists(inUsedFolder));
    EXPECT_EQ(statOf(dir.path()).st_mode & 07777, 0700u) << "a folder with other files was opened up";

    const QString fresh = dir.filePath(QStringLiteral("new/Tervalo.db"));
    EXPECT_THROW(createExaminationDatabase(DatabaseLocation::parse(fresh), QStringLiteral("no-such-group-x")),
                 StoreError);
    EXPECT_THROW(
        createExaminationDatabase(DatabaseLocation::parse(QStringLiteral("postgresql://h/d")), group),
        StoreError);
}

} // namespace
