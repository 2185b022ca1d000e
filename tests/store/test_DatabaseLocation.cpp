#include "store/DatabaseLocation.h"
#include "store/StoreError.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tervalo::store;
using Engine = DatabaseLocation::Engine;

TEST(DatabaseLocation, DefaultsToTheFileNextToTheExecutable)
{
    const QString folder = QStringLiteral("/opt/体检 程序/bin");
    const auto loc = DatabaseLocation::resolve({}, {}, folder);
    EXPECT_EQ(loc.engine, Engine::Sqlite);
    EXPECT_EQ(loc.filePath, folder + QStringLiteral("/Tervalo.db"));
}

TEST(DatabaseLocation, CommandLineWinsOverEnvironment)
{
    EXPECT_EQ(DatabaseLocation::resolve(QStringLiteral("/a/cli.db"), QStringLiteral("/a/env.db"),
                                        QStringLiteral("/x"))
                  .filePath,
              QStringLiteral("/a/cli.db"));
    EXPECT_EQ(DatabaseLocation::resolve({}, QStringLiteral("/a/env.db"), QStringLiteral("/x")).filePath,
              QStringLiteral("/a/env.db"));
}

TEST(DatabaseLocation, RelativePathIsTakenFromTheCurrentFolder)
{
    EXPECT_EQ(DatabaseLocation::parse(QStringLiteral("data/t.db")).filePath,
              QDir::current().absoluteFilePath(QStringLiteral("data/t.db")));
}

TEST(DatabaseLocation, ReadsAPostgresUrl)
{
    const auto loc =
        DatabaseLocation::parse(QStringLiteral("postgresql://clerk@db.example:5433/tervalo?sslmode=require"));
    EXPECT_EQ(loc.engine, Engine::Postgres);
    EXPECT_EQ(loc.user, QStringLiteral("clerk"));
    EXPECT_EQ(loc.host, QStringLiteral("db.example"));
    EXPECT_EQ(loc.port, 5433);
    EXPECT_EQ(loc.databaseName, QStringLiteral("tervalo"));
    EXPECT_EQ(loc.postgresConnectOptions(), QStringLiteral("sslmode='require'"));
    EXPECT_EQ(loc.displayName(), QStringLiteral("postgresql://clerk@db.example:5433/tervalo"));
}

TEST(DatabaseLocation, QuotesOptionValuesForLibpq)
{
    const auto loc = DatabaseLocation::parse(QStringLiteral("postgres://h/d?application_name=a%20b'c"));
    EXPECT_EQ(loc.postgresConnectOptions(), QStringLiteral("application_name='a b\\'c'"));
}

class RefusedUrl : public ::testing::TestWithParam<const char*>
{};

TEST_P(RefusedUrl, IsRefusedWithoutRepeatingASecret)
{
    try {
        DatabaseLocation::parse(QString::fromUtf8(GetParam()));
        FAIL() << "accepted " << GetParam();
    } catch (const StoreError& e) {
        EXPECT_FALSE(e.message().contains(QLatin1String("s3cret")));
    }
}

INSTANTIATE_TEST_SUITE_P(Urls, RefusedUrl,
                         ::testing::Values("postgresql://clerk:s3cret@host/db",
                                           "postgresql://host/db?password=s3cret",
                                           "postgresql://host/db?options=-c%20x%3Ds3cret",
                                           "postgresql://host/db?sslmode=a;password=s3cret"));
