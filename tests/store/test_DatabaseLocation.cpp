// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/DatabaseLocation.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tervalo::store;
using Engine = DatabaseLocation::Engine;
using Origin = DatabaseLocation::Origin;

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Every place of the search set up in a temporary folder; each case fills some.
class DatabaseSearchOrder : public ::testing::Test
{
  protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }
    DatabaseSearch search() const
    {
        DatabaseSearch s;
        s.configFiles = {path(QStringLiteral("user/tervalo.conf")), path(QStringLiteral("etc/tervalo.conf"))};
        s.executableFolder = path(QStringLiteral("体检 程序"));
        s.dataFolder = path(QStringLiteral("data/Tervalo"));
        return s;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(DatabaseSearchOrder, FirstFoundWins)
{
    writeFile(path(QStringLiteral("user/tervalo.conf")), "# mine\n\ndatabase = mine.db\n");
    writeFile(path(QStringLiteral("etc/tervalo.conf")), "database=/srv/shared.db\n");
    writeFile(path(QStringLiteral("体检 程序/Tervalo.db")), "");

    DatabaseSearch s = search();
    s.commandLine = QStringLiteral("/a/cli.db");
    s.environment = QStringLiteral("/a/env.db");
    auto loc = DatabaseLocation::resolve(s);
    EXPECT_EQ(loc.filePath, QStringLiteral("/a/cli.db"));
    EXPECT_EQ(loc.origin, Origin::CommandLine);

    s.commandLine.clear();
    loc = DatabaseLocation::resolve(s);
    EXPECT_EQ(loc.filePath, QStringLiteral("/a/env.db"));
    EXPECT_EQ(loc.origin, Origin::Environment);

    s.environment.clear();
    loc = DatabaseLocation::resolve(s);
    EXPECT_EQ(loc.filePath, path(QStringLiteral("user/mine.db"))) << "relative to the file's folder";
    EXPECT_EQ(loc.origin, Origin::ConfigFile);
    EXPECT_EQ(loc.configFile, s.configFiles.first());

    s.configFiles.removeFirst();
    loc = DatabaseLocation::resolve(s);
    EXPECT_EQ(loc.filePath, QStringLiteral("/srv/shared.db"));
    EXPECT_EQ(loc.configFile, path(QStringLiteral("etc/tervalo.conf")));

    s.configFiles.clear();
    loc = DatabaseLocation::resolve(s);
    EXPECT_EQ(loc.filePath, path(QStringLiteral("体检 程序/Tervalo.db")));
    EXPECT_EQ(loc.origin, Origin::NextToProgram);

    ASSERT_TRUE(QFile::remove(path(QStringLiteral("体检 程序/Tervalo.db"))));
    loc = DatabaseLocation::resolve(s);
    EXPECT_EQ(loc.engine, Engine::Sqlite);
    EXPECT_EQ(loc.filePath, path(QStringLiteral("data/Tervalo/Tervalo.db")));
    EXPECT_EQ(loc.origin, Origin::DataFolder);
}

TEST_F(DatabaseSearchOrder, AConfigFileWithoutADatabaseLineIsPassedOver)
{
    writeFile(path(QStringLiteral("user/tervalo.conf")), "# nothing set here\n");
    writeFile(path(QStringLiteral("etc/tervalo.conf")),
              "database=postgresql://clerk@db.office.lan/tervalo?sslmode=require\n");
    const auto loc = DatabaseLocation::resolve(search());
    EXPECT_EQ(loc.engine, Engine::Postgres);
    EXPECT_EQ(loc.host, QStringLiteral("db.office.lan"));
    EXPECT_EQ(loc.user, QStringLiteral("clerk"));
}

TEST_F(DatabaseSearchOrder, HomeFolderInTheConfigFile)
{
    writeFile(path(QStringLiteral("user/tervalo.conf")), "database=~/体检/Tervalo.db\n");
    EXPECT_EQ(DatabaseLocation::resolve(search()).filePath,
              QDir::homePath() + QStringLiteral("/体检/Tervalo.db"));
}

// A bad configuration file stops the search instead of quietly opening another database.
class BadConfigFile : public DatabaseSearchOrder, public ::testing::WithParamInterface<const char*>
{};

TEST_P(BadConfigFile, IsRefusedWithoutRepeatingASecret)
{
    writeFile(path(QStringLiteral("user/tervalo.conf")), GetParam());
    try {
        DatabaseLocation::resolve(search());
        FAIL() << "accepted " << GetParam();
    } catch (const StoreError& e) {
        EXPECT_TRUE(e.message().contains(path(QStringLiteral("user/tervalo.conf")))) << e.what();
        EXPECT_FALSE(e.message().contains(QLatin1String("s3cret"))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadConfigFile,
                         ::testing::Values("database=postgresql://clerk:s3cret@db/tervalo\n",
                                           "database=postgresql://clerk@db/tervalo\npassword=s3cret\n",
                                           "databse=/srv/t.db\n", "database=\n", "just some words\n",
                                           "database=mysql://clerk@db/tervalo\n"));

TEST(DatabaseLocation, UnknownUrlSchemeIsRefusedNotTakenForAFile)
{
    try {
        DatabaseLocation::parse(QStringLiteral("mysql://clerk@db/tervalo"));
        FAIL() << "accepted a mysql URL";
    } catch (const StoreError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("mysql://"))) << e.what();
    }
}

// What counts as "scheme://": a letter, then letters, digits, '+', '-' or '.'.
TEST(DatabaseLocation, UrlSchemeIsReadOnlyFromAWholeScheme)
{
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://host/db", "postgresql"},
        {"a+b.c-9://x", "a+b.c-9"},
        {"sqlite://x", "sqlite"},
        {"/home/x/Tervalo.db", ""},
        {"C:/Tervalo.db", ""},
        {"9p://x", ""},
        {"post gres://x", ""},
        {"postgresql:/x", ""},
        {"ü://x", ""},
        {"://x", ""},
        {"", ""},
    };
    for (const auto& [text, scheme] : cases)
        EXPECT_EQ(urlScheme(QString::fromUtf8(text)), QString::fromUtf8(scheme)) << text;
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
    EXPECT_EQ(loc.postgresConnectOptions(), QStringLiteral("sslmode='require';connect_timeout='10'"));
    EXPECT_EQ(loc.displayName(), QStringLiteral("postgresql://clerk@db.example:5433/tervalo"));
}

TEST(DatabaseLocation, QuotesOptionValuesForLibpq)
{
    const auto loc =
        DatabaseLocation::parse(QStringLiteral("postgres://h/d?application_name=a%20b'c&connect_timeout=3"));
    EXPECT_EQ(loc.postgresConnectOptions(), QStringLiteral("application_name='a b\\'c';connect_timeout='3'"));
}

// The administrator's time, wherever it is set, wins over the program's 10 s.
TEST(DatabaseLocation, AConnectTimeoutIsSetUnlessOneWasChosen)
{
    EXPECT_EQ(DatabaseLocation::parse(QStringLiteral("postgres://h/d")).postgresConnectOptions(),
              QStringLiteral("connect_timeout='10'"));
    EXPECT_EQ(
        DatabaseLocation::parse(QStringLiteral("postgres://h/d?service=office")).postgresConnectOptions(),
        QStringLiteral("service='office'"));
    qputenv("PGCONNECT_TIMEOUT", "30");
    EXPECT_EQ(DatabaseLocation::parse(QStringLiteral("postgres://h/d")).postgresConnectOptions(), QString());
    qunsetenv("PGCONNECT_TIMEOUT");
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
                                           "postgresql://host/db?sslmode=a;password=s3cret",
                                           // Malformed too: the parser's error would quote the text.
                                           "postgresql://tervalo:s3cret@host:99999x/db",
                                           "postgres://clerk:s3cret@[::1/db",
                                           "postgresql://host:5x/db?sslmode=require&PassWord=s3cret",
                                           "postgresql://host:5x/db?%70assword=s3cret",
                                           "postgresql://clerk:s3cret@host:5432/db#x"));
