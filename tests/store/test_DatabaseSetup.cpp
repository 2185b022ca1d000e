#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/DatabaseSetup.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>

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

// The driver loaded ahead on another thread leaves no connection of its own
// behind, and the database opens as usual afterwards.
TEST_P(DatabaseSetupTest, ADriverLoadedAheadOnAnotherThreadLeavesNothingBehind)
{
    TestDatabase db(GetParam());
    TERVALO_REQUIRE_DATABASE(db);
    const QStringList before = QSqlDatabase::connectionNames();
    std::thread ahead([&] { Connection::preloadDriver(db.location().engine); });
    ahead.join();
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
    Connection connection;
    connection.open(db.location());
    EXPECT_TRUE(connection.isOpen());
}

} // namespace
