// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProgramRun.h"
#include "store/Connection.h"
#include "store/QuickFind.h"
#include "store/SchemaVersion.h"
#include "store/SearchDataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tervalo::testing::ProgramRun;

// Runs the program as a user whose home, configuration and data folders lie
// in `home`, so that no test reads or writes the real ones.
ProgramRun run(const QString& program, const QStringList& args, const QString& workingFolder,
               const QString& home, const QString& language = QStringLiteral("C.UTF-8"))
{
    return tervalo::testing::runProgram(
        args, program, workingFolder,
        {{QStringLiteral("LANG"), language},
         {QStringLiteral("HOME"), home},
         {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/配置")},
         {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/数据 目录")}});
}

ProgramRun run(const QStringList& args, const QTemporaryDir& dir,
               const QString& language = QStringLiteral("C.UTF-8"))
{
    return run(QStringLiteral(TERVALO_EXECUTABLE), args, dir.path(), dir.path(), language);
}

void writeFile(const QString& path, const QByteArray& text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// By default the database lives in the user's data folder, never in the
// current folder nor beside the program, and is created there with its folder.
TEST(Program, InitDatabaseUsesTheDataFolder)
{
    QTemporaryDir dir;
    const QString programFolder = dir.filePath(QStringLiteral("体检 程序"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(programFolder));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString program = programFolder + QStringLiteral("/tervalo");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TERVALO_EXECUTABLE), program));
    const QString dataFile = dir.filePath(QStringLiteral("数据 目录/Tervalo/Tervalo.db"));

    const ProgramRun first = run(program, {QStringLiteral("--init-database")}, elsewhere, dir.path());
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dataFile));
    EXPECT_FALSE(QFileInfo::exists(programFolder + QStringLiteral("/Tervalo.db")));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/Tervalo.db")));
    EXPECT_EQ(QFileInfo(QFileInfo(dataFile).path()).permissions() & 0x0077, 0) << "folder open to others";

    const ProgramRun second = run(program, {QStringLiteral("--init-database")}, elsewhere, dir.path());
    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains(QStringLiteral("tblTervalo"))) << second.err.toStdString();
}

// --help names the database the program would use now and how it was found.
TEST(Program, HelpNamesTheDatabaseInUse)
{
    QTemporaryDir dir;
    const QString programFolder = dir.filePath(QStringLiteral("portable"));
    ASSERT_TRUE(QDir().mkpath(programFolder));
    const QString program = programFolder + QStringLiteral("/tervalo");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TERVALO_EXECUTABLE), program));
    const auto help = [&] { return run(program, {QStringLiteral("--help")}, dir.path(), dir.path()).out; };

    EXPECT_TRUE(help().contains(QStringLiteral("In use now: %1 (the default)")
                                    .arg(dir.filePath(QStringLiteral("数据 目录/Tervalo/Tervalo.db")))))
        << help().toStdString();

    writeFile(programFolder + QStringLiteral("/Tervalo.db"), "");
    EXPECT_TRUE(
        help().contains(QStringLiteral("In use now: %1/Tervalo.db (portable copy").arg(programFolder)))
        << help().toStdString();

    const QString conf = dir.filePath(QStringLiteral("配置/Tervalo/tervalo.conf"));
    writeFile(conf, "database=/srv/体检/Tervalo.db\n");
    EXPECT_TRUE(help().contains(QStringLiteral("In use now: /srv/体检/Tervalo.db (from %1)").arg(conf)))
        << help().toStdString();

    writeFile(conf, "database=postgresql://clerk:s3cret@db/tervalo\n");
    const QString refused = help();
    EXPECT_TRUE(refused.contains(QStringLiteral("No database can be used now"))) << refused.toStdString();
    EXPECT_FALSE(refused.contains(QStringLiteral("s3cret")));
}

TEST(Program, NeverTakesAPasswordOnTheCommandLine)
{
    QTemporaryDir dir;
    const ProgramRun r = run(
        {QStringLiteral("--init-database"), QStringLiteral("postgresql://clerk:s3cret@127.0.0.1:1/x")}, dir);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("s3cret")));
}

TEST(Program, AnUnknownUrlSchemeIsRefusedAsSuch)
{
    QTemporaryDir dir;
    const ProgramRun r =
        run({QStringLiteral("--init-database"), QStringLiteral("mysql://clerk@db/tervalo")}, dir);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("mysql://"))) << r.err.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "taken for a file name";
}

TEST(Program, BackupRefusesAnExistingFileUnlessForced)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("体检.db"));
    const QString backup = dir.filePath(QStringLiteral("备份.db"));
    ASSERT_EQ(run({QStringLiteral("--init-database"), database}, dir).exitCode, 0);
    const QStringList args = {QStringLiteral("--database"), database, QStringLiteral("--backup"), backup};

    const ProgramRun first = run(args, dir);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("0 条体检记录"))) << first.out.toStdString();
    const ProgramRun again = run(args, dir);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("--force"))) << again.err.toStdString();
    EXPECT_EQ(run(args + QStringList{QStringLiteral("--force")}, dir).exitCode, 0);
}

TEST(Program, BackupOfAPostgresDatabaseShowsThePgDumpCommand)
{
    QTemporaryDir dir;
    const ProgramRun r =
        run({QStringLiteral("--database"), QStringLiteral("postgresql://clerk@127.0.0.1:1/tervalo"),
             QStringLiteral("--backup"), QStringLiteral("t.dump")},
            dir);
    EXPECT_EQ(r.exitCode, 1);
    // No server answers there, so no owner is named: the command keeps the given role.
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("pg_dump --format=custom --file='t.dump.part' "
                                      "'postgresql://clerk@127.0.0.1:1/tervalo' && mv 't.dump.part' 't.dump' "
                                      "|| { rm -f 't.dump.part'; false; }")))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("t.dump"))));
}

TEST(Program, RebuildSearchKeysMakesKeysForRecordsWrittenByOthers)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("体检.db"));
    ASSERT_EQ(run({QStringLiteral("--init-database"), database}, dir).exitCode, 0);
    tervalo::store::Connection connection;
    connection.open(tervalo::store::DatabaseLocation::parse(database));
    // Another program's rows: no save of ours wrote their keys.
    const std::pair<const char*, const char*> others[] = {
        {"24030101", "张三"}, {"24030102", "赵四"}, {"24030103", "王五"}};
    for (const auto& [serial, name] : others) {
        QSqlQuery insert(connection.database());
        insert.prepare(QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\") VALUES (?, ?)"));
        insert.addBindValue(QString::fromLatin1(serial));
        insert.addBindValue(QString::fromUtf8(name));
        ASSERT_TRUE(insert.exec());
    }
    const auto foundByInitials = [&] {
        tervalo::store::SearchDataset list(connection);
        list.replaceStatement(tervalo::store::quickFindStatement(connection, QStringLiteral("zs")));
        list.open();
        return list.rowCount();
    };
    EXPECT_EQ(foundByInitials(), 0);

    const ProgramRun r =
        run({QStringLiteral("--database"), database, QStringLiteral("--rebuild-search-keys")}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 条体检记录"))) << r.out.toStdString();
    EXPECT_EQ(foundByInitials(), 2);
    EXPECT_EQ(
        run({QStringLiteral("--rebuild-search-keys"), QStringLiteral("--backup"), QStringLiteral("x.db")},
            dir)
            .exitCode,
        2);
}

// A usage error is one line naming the fault, then the pointer to --help.
class UsageError : public ::testing::TestWithParam<std::pair<const char*, const char*>>
{};

TEST_P(UsageError, IsOneLineAndThePointerToHelp)
{
    QTemporaryDir dir;
    const ProgramRun r = run(QString::fromUtf8(GetParam().first).split(QLatin1Char(' ')), dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty());
    const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << r.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("tervalo: "))) << r.err.toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8(GetParam().second))) << r.err.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Try 'tervalo --help' for more information."));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    ::testing::Values(std::pair{"--no-such-option", "no-such-option"}, std::pair{"--help-all", "help-all"},
                      std::pair{"--database", "--database"}, std::pair{"--force", "--backup"},
                      std::pair{"--group staff", "--init-database"}, std::pair{"stray", "stray"},
                      std::pair{"--backup a.db --init-database", "together"}));

TEST(Program, VersionNamesTheDatabaseStructureItNeeds)
{
    QTemporaryDir dir;
    const QString structure = QString::number(tervalo::store::schemaversion::Latest);
    const ProgramRun chinese = run({QStringLiteral("--version")}, dir, QStringLiteral("zh_CN.UTF-8"));
    EXPECT_EQ(chinese.exitCode, 0);
    EXPECT_EQ(
        chinese.out.trimmed(),
        QStringLiteral("Tervalo %1（数据库结构版本 %2）").arg(QStringLiteral(TERVALO_VERSION), structure));
    EXPECT_TRUE(run({QStringLiteral("--version")}, dir)
                    .out.contains(QStringLiteral("database structure version ") + structure));
}

TEST(Program, HelpIsInChineseWhereTheLocaleIsChinese)
{
    QTemporaryDir dir;
    const ProgramRun chinese = run({QStringLiteral("--help")}, dir, QStringLiteral("zh_CN.UTF-8"));
    EXPECT_EQ(chinese.exitCode, 0);
    for (const char* text : {"用法：", "选项：", "当前使用："})
        EXPECT_TRUE(chinese.out.contains(QString::fromUtf8(text))) << text << chinese.out.toStdString();
    // Every option and argument is described in Chinese, the import's and the copy's included.
    for (const char* text : {"With ", "Add the records", "Copy every record", "Show ", "Write ", "Make "})
        EXPECT_FALSE(chinese.out.contains(QString::fromUtf8(text))) << text << chinese.out.toStdString();

    const ProgramRun english = run({QStringLiteral("--help")}, dir);
    for (const char* text : {"Usage:", "Options:", "In use now:", "--backup", "--group", "--force"})
        EXPECT_TRUE(english.out.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(english.out.contains(QStringLiteral("help-all"))) << "offered but not served";

    const ProgramRun error = run({QStringLiteral("--bogus")}, dir, QStringLiteral("zh_TW.UTF-8"));
    EXPECT_TRUE(error.err.contains(QStringLiteral("tervalo --help"))) << error.err.toStdString();
    EXPECT_TRUE(error.err.contains(QStringLiteral("未知选项"))) << error.err.toStdString();
}

} // namespace
