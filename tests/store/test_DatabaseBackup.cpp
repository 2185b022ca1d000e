// SPDX-License-Identifier: GPL-3.0-or-later

#include "PostgresRole.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/DatabaseBackup.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tervalo;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

QByteArray photo(int i)
{
    QByteArray bytes(20000 + i * 97, Qt::Uninitialized);
    QRandomGenerator generator(i);
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

qint64 recordsIn(const QString& file)
{
    const QString name = QStringLiteral("backup-check");
    qint64 count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM \"tblTervalo\"")) && q.next())
                count = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// Records saved a moment ago sit in the write-ahead log, not yet in the file,
// while the program (a second connection) keeps the database open.
class DatabaseBackup : public ::testing::Test
{
  protected:
    static constexpr int RecordCount = 40;

    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(Engine::Sqlite);
        TERVALO_REQUIRE_DATABASE(*db);
        program.open(db->location());
        db->exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        for (int i = 0; i < RecordCount; ++i)
            db->insert(
                {{QStringLiteral("Name"), QStringLiteral("张%1").arg(i)},
                 {QStringLiteral("SerialNo"), QStringLiteral("261213%1").arg(i, 2, 10, QLatin1Char('0'))},
                 {QStringLiteral("PIC"), photo(i)}});
    }

    QString source() const { return db->location().filePath; }

    std::unique_ptr<TestDatabase> db;
    store::Connection program;
    QTemporaryDir dir;
};

TEST_F(DatabaseBackup, CopiesTheRecordsStillInTheWriteAheadLog)
{
    ASSERT_GT(QFileInfo(source() + QStringLiteral("-wal")).size(), 20000 * RecordCount);
    // What a plain file copy gets: the records are not in the main file yet.
    const QString plainCopy = dir.filePath(QStringLiteral("plain.db"));
    ASSERT_TRUE(QFile::copy(source(), plainCopy));
    ASSERT_LT(recordsIn(plainCopy), RecordCount);

    const QString target = dir.filePath(QStringLiteral("备份 1.db"));
    const store::BackupReport report = store::backupSqliteDatabase(source(), target, false);
    EXPECT_EQ(report.records, RecordCount);
    EXPECT_EQ(report.photos, RecordCount);
    EXPECT_EQ(report.bytes, QFileInfo(target).size());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("-wal"))) << "the copy stands alone";
    EXPECT_EQ(QFileInfo(target).permissions() & 0x0077, 0) << "readable by others";

    const QString name = QStringLiteral("backup-read");
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setDatabaseName(target);
        ASSERT_TRUE(copy.open());
        QSqlQuery q(copy);
        ASSERT_TRUE(
            q.exec(QStringLiteral("SELECT \"Name\", \"PIC\" FROM \"tblTervalo\" ORDER BY \"SerialNo\"")));
        int i = 0;
        for (; q.next(); ++i) {
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("张%1").arg(i));
            EXPECT_EQ(q.value(1).toByteArray(), photo(i)) << "photo of record " << i;
        }
        EXPECT_EQ(i, RecordCount);
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(db->rowCount(), RecordCount) << "the live database is untouched";
}

// A copy taking several steps while a workstation saves: the save neither
// makes the copy start over nor gets into it, and the copy holds one state.
TEST_F(DatabaseBackup, ASaveDuringTheCopyNeitherStopsItNorGetsIntoIt)
{
    constexpr int More = 900; // enough pages for more than one step of the copy
    db->exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < More; ++i)
        db->insert({{QStringLiteral("SerialNo"), QStringLiteral("261214%1").arg(i, 3, 10, QLatin1Char('0'))},
                    {QStringLiteral("PIC"), photo(i % 7)}});
    db->exec(QStringLiteral("COMMIT"));

    int steps = 0;
    const QString target = dir.filePath(QStringLiteral("backup.db"));
    const store::BackupReport report =
        store::backupSqliteDatabase(source(), target, false, [&](int copied, int total) {
            if (steps++ == 0) {
                ASSERT_LT(copied, total) << "the copy took one step only";
                db->insert({{QStringLiteral("SerialNo"), QStringLiteral("26121599")}});
            }
        });
    EXPECT_GE(steps, 2);
    EXPECT_EQ(report.records, RecordCount + More);
    EXPECT_EQ(recordsIn(target), RecordCount + More);
    EXPECT_EQ(db->rowCount(), RecordCount + More + 1);
}

TEST_F(DatabaseBackup, ReplacesAnExistingFileOnlyWhenAskedTo)
{
    const QString target = dir.filePath(QStringLiteral("backup.db"));
    {
        QFile older(target);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older backup");
    }
    EXPECT_THROW(store::backupSqliteDatabase(source(), target, false), store::StoreError);
    QFile older(target);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("an older backup"));
    older.close();

    EXPECT_EQ(store::backupSqliteDatabase(source(), target, true).records, RecordCount);
    EXPECT_EQ(recordsIn(target), RecordCount);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no partial file left";
}

TEST_F(DatabaseBackup, NeverOverwritesTheDatabaseItself)
{
    EXPECT_THROW(store::backupSqliteDatabase(source(), source(), true), store::StoreError);
    EXPECT_EQ(db->rowCount(), RecordCount);
}

TEST(PostgresBackupCommand, NamesTheDatabaseForPgDumpWithoutAPassword)
{
    const auto location = store::DatabaseLocation::parse(
        QStringLiteral("postgresql://clerk@db.office.lan:5433/tervalo?sslmode=require"));
    EXPECT_EQ(
        store::postgresBackupCommand(location, QStringLiteral("/backup/it's.dump"), QStringLiteral("owner")),
        QStringLiteral("umask 077 && pg_dump --format=custom --file='/backup/it'\\''s.dump.part' "
                       "'postgresql://owner@db.office.lan:5433/tervalo?sslmode=require' "
                       "&& mv '/backup/it'\\''s.dump.part' '/backup/it'\\''s.dump' "
                       "|| { rm -f '/backup/it'\\''s.dump.part'; false; }"));
}

int exitCodeOfShell(const QString& command)
{
    QProcess shell;
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    if (!shell.waitForFinished(120000) || shell.exitStatus() != QProcess::NormalExit)
        return -1;
    return shell.exitCode();
}

// A workstation's role cannot dump the database; the owner's command can, and
// neither leaves a file that is not a whole dump readable by its owner alone.
TEST(PostgresBackupCommand, TheOwnersCommandDumpsPrivatelyAndARefusedDumpLeavesNoFile)
{
    TestDatabase db(Engine::Postgres);
    TERVALO_REQUIRE_DATABASE(db);
    db.insert({{QStringLiteral("SerialNo"), QStringLiteral("26121401")},
               {QStringLiteral("Name"), QStringLiteral("张三")}});
    const tervalo::testing::PostgresRole clerk(
        db, {.password = {}, .tablePrivileges = {QStringLiteral("SELECT")}});
    const QString owner = store::postgresTableOwner(clerk.location());
    ASSERT_FALSE(owner.isEmpty());
    EXPECT_NE(owner, clerk.name());

    QTemporaryDir dir;
    const QString refused = dir.filePath(QStringLiteral("clerk's.dump"));
    EXPECT_NE(exitCodeOfShell(store::postgresBackupCommand(clerk.location(), refused)), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "a refused dump left a file";

    const QString dump = dir.filePath(QStringLiteral("体检 每日.dump"));
    ASSERT_EQ(exitCodeOfShell(store::postgresBackupCommand(clerk.location(), dump, owner)), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("体检 每日.dump")});
    const QFileInfo written(dump);
    EXPECT_GT(written.size(), 0);
    EXPECT_EQ(written.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions{});
}

TEST(PostgresTableOwner, IsEmptyWhenTheServerCannotBeReached)
{
    EXPECT_TRUE(store::postgresTableOwner(
                    store::DatabaseLocation::parse(QStringLiteral("postgresql://clerk@127.0.0.1:1/tervalo")))
                    .isEmpty());
}

} // namespace
