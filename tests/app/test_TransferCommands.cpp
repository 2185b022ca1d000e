// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProgramRun.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/QuickFind.h"
#include "store/SearchDataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

using tervalo::testing::ProgramRun;
using tervalo::testing::runProgram;

// Puts the stand-ins for mdbtools first on PATH while it lives.
class PathFirst
{
  public:
    // The old value is read before the body overwrites it. The change is made in the test process
    // itself, and programs started from it inherit it.
    explicit PathFirst(const QString& folder) : m_saved(qgetenv("PATH"))
    {
        // The old folders stay behind the new one, because the scripts still need cat, sed and the
        // like.
        qputenv("PATH", folder.toLocal8Bit() + ':' + m_saved);
    }
    ~PathFirst() { qputenv("PATH", m_saved); }

  private:
    QByteArray m_saved;
};

// Changes PATH only if a folder is given. The guard is destroyed on return, after the program's
// result has been obtained, so the next test sees the old PATH.
ProgramRun run(const QStringList& args, const QString& pathFirst = {})
{
    std::optional<PathFirst> path;
    if (!pathFirst.isEmpty())
        path.emplace(pathFirst);
    return runProgram(args);
}

// How many records the quick find lists for what was typed.
int quickFound(TestDatabase& db, const QString& typed)
{
    // Uses a connection of its own, so it sees only what has been committed to the database.
    tervalo::store::Connection connection;
    connection.open(db.location());
    tervalo::store::SearchDataset list(connection);
    list.replaceStatement(tervalo::store::quickFindStatement(connection, typed));
    list.open();
    return list.rowCount();
}

// Whether another connection holds the SQLite file's write lock: a write
// transaction is open there.
bool writeLockIsHeld(const QString& file)
{
    const QString name = QStringLiteral("write-lock-probe");
    bool held = false;
    {
        // The inner block destroys the query and the connection object before removeDatabase(),
        // which would otherwise complain that the connection is still in use.
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        probe.setDatabaseName(file);
        // With no waiting time a held lock is reported at once. Otherwise the probe would sit out
        // Qt's default timeout and might get the lock after all.
        probe.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (probe.open()) {
            QSqlQuery begin(probe);
            // BEGIN IMMEDIATE asks for the write lock right away, where a plain BEGIN would wait
            // for the first statement. A failure is read as "held"; a file that cannot be opened
            // gives false.
            held = !begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
            // Success means the probe itself now has the lock, so it gives it back before the
            // other program needs it.
            if (!held)
                begin.exec(QStringLiteral("ROLLBACK"));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return held;
}

// ASSERT_TRUE returns from this function only: a script that could not be written is reported, but
// the caller carries on.
void writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    // Closing writes out the buffer, and it has to come before the script is run, since Linux
    // refuses to execute a file that is open for writing.
    f.close();
    // Without the execute bit the search along PATH would pass the script over.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Stand-ins for mdbtools in `tools`: a Jet 4 file of 6 records whose export
// runs `exportBody`. Returns the (empty) Access file to name on the command line.
QString writeStandInTools(const QTemporaryDir& tools, const QByteArray& exportBody)
{
    // The scripts print their fixed answers whatever arguments they get.
    writeScript(tools.filePath(QStringLiteral("mdb-ver")), "echo JET4\n");
    writeScript(tools.filePath(QStringLiteral("mdb-count")), "echo 6\n");
    writeScript(tools.filePath(QStringLiteral("mdb-export")), exportBody);
    const QString mdb = tools.filePath(QStringLiteral("Tervalo.mdb"));
    // Opening for writing creates the file, and the temporary object closes it at once. Its
    // content plays no part, because the records come from the export script.
    QFile(mdb).open(QIODevice::WriteOnly);
    return mdb;
}

// The whole command with stand-ins for mdbtools on PATH that print the
// fixture as mdb-export does.
TEST(ImportMdbCommand, ChecksThenImportsAndEndsTheReportWithTheCounts)
{
    TestDatabase db(Engine::Sqlite);
    QTemporaryDir tools;
    const QString mdb = writeStandInTools(tools, "cat '" TERVALO_TEST_DATA "/mdb-export-tblTervalo.csv'\n");

    const QStringList args{QStringLiteral("--import-mdb"), mdb, QStringLiteral("--database"),
                           db.locationText()};
    // The check runs first and on the same target, so the empty table afterwards proves that
    // --check wrote nothing. The second run differs only in lacking that option.
    const ProgramRun checked = run(args + QStringList{QStringLiteral("--check")}, tools.path());
    EXPECT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    EXPECT_EQ(db.rowCount(), 0);
    EXPECT_TRUE(checked.out.contains(QStringLiteral("可导入：2 条"))) << checked.out.toStdString();

    const ProgramRun imported = run(args, tools.path());
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(db.rowCount(), 2);
    const QStringList lines = imported.out.trimmed().split(QLatin1Char('\n'));
    // The three count lines, at least one reason and whatever precedes them make five or more. The
    // 6 records read are split into 2 imported and 4 skipped.
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines.contains(QStringLiteral("读取：6 条")));
    EXPECT_TRUE(lines.contains(QStringLiteral("已导入：2 条")));
    EXPECT_TRUE(lines.contains(QStringLiteral("跳过：4 条")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("  "))) << "the counts by reason come last";
    // Progress goes to the error output, which keeps the report on standard output free of it.
    EXPECT_TRUE(imported.err.contains(QStringLiteral("已读取 6 / 6 条"))) << imported.err.toStdString();
    // The quick find knows the imported records: 张三 by the initials of the name, which only its keys hold.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblSearchQueue\"")).toInt(), 0);
    EXPECT_EQ(quickFound(db, QStringLiteral("zs")), 1);
    // The log names the file for each record imported, and nothing for the check.
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblTervaloHistory\" WHERE \"Kind\" = 'imported' "
                                 "AND \"Detail\" = ?"),
                  {QFileInfo(mdb).absoluteFilePath()})
            .toInt(),
        2);
    // The same 2 as above without the condition on the kind, so an imported record does not get a
    // second row for being new.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblTervaloHistory\"")).toInt(), 2);
}

// A photo that is no picture: --check lists it, and --bad-photos says whether
// the record comes without it or not at all.
TEST(ImportMdbCommand, BadPhotosAreListedAndKeptOrSkippedAsAsked)
{
    TestDatabase db(Engine::Sqlite);
    QTemporaryDir tools;
    // sed replaces the photo data while the fixture is being printed, so the other fields stay the
    // same as in the import test.
    const QString mdb =
        writeStandInTools(tools, "sed 's/00FFD8FFE000104A46494600FFD9/89504E470D0A1A0A/' '" TERVALO_TEST_DATA
                                 "/mdb-export-tblTervalo.csv'\n");
    // --check is part of every call here, which is why the table must still be empty at the end.
    const QStringList args{QStringLiteral("--import-mdb"), mdb, QStringLiteral("--database"),
                           db.locationText(), QStringLiteral("--check")};

    // With no choice given, the record is listed for checking and counted apart. "keep" still
    // lists it but counts it as importable, and "skip" moves it to the skipped ones, where both
    // records appear under the photo reason.
    const struct
    {
        const char* choice;
        const char* line;
        const char* count;
    } cases[] = {
        {nullptr, "需核对第 1 条（体检编号 09031401，姓名 张三）：照片无法使用", "需核对：1 条（可导入"},
        {"keep", "需核对第 1 条（体检编号 09031401，姓名 张三）：照片无法使用", "可导入：2 条"},
        {"skip", "跳过第 1 条（体检编号 09031401，姓名 张三）：照片无法使用", "  照片无法使用：2 条"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice ? c.choice : "default");
        const QStringList choice =
            c.choice ? QStringList{QStringLiteral("--bad-photos"), QString::fromLatin1(c.choice)}
                     : QStringList();
        const ProgramRun checked = run(args + choice, tools.path());
        EXPECT_EQ(checked.exitCode, 0) << checked.err.toStdString();
        EXPECT_TRUE(checked.out.contains(QString::fromUtf8(c.line))) << checked.out.toStdString();
        EXPECT_TRUE(checked.out.contains(QString::fromUtf8(c.count))) << checked.out.toStdString();
    }
    // An unknown choice must be refused with a message that repeats it.
    const ProgramRun refused =
        run(args + QStringList{QStringLiteral("--bad-photos"), QStringLiteral("drop")});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("drop"))) << refused.err.toStdString();
    EXPECT_EQ(db.rowCount(), 0);
}

// Ctrl+C while mdb-export is still writing: nothing of the batch is kept.
TEST(ImportMdbCommand, CtrlCLeavesTheTargetAsItWas)
{
    TestDatabase db(Engine::Sqlite);
    // One record stands in the target beforehand, so the final count of 1 shows both that it
    // survived and that nothing was added.
    db.insert({{QStringLiteral("SerialNo"), QStringLiteral("01010101")}});
    QTemporaryDir tools;
    // The script sends the first six lines, leaves a marker file and pauses for three seconds
    // before the rest. $0 is the script's own path, so the marker appears beside it as
    // mdb-export.sent. The pause is the time in which the signal has to arrive.
    const QString mdb = writeStandInTools(
        tools, "head -n 6 '" TERVALO_TEST_DATA "/mdb-export-tblTervalo.csv'; touch \"$0.sent\"; sleep 3\n"
               "tail -n +7 '" TERVALO_TEST_DATA "/mdb-export-tblTervalo.csv'\n");

    // Started directly, since run() hands back a finished run and the signal must be sent while
    // the import is still going.
    QProcess import;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PATH is changed for this one process only, so no PathFirst is needed.
    env.insert(QStringLiteral("PATH"), tools.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    import.setProcessEnvironment(env);
    import.start(QStringLiteral(TERVALO_EXECUTABLE),
                 {QStringLiteral("--import-mdb"), mdb, QStringLiteral("--database"), db.locationText()});
    ASSERT_TRUE(import.waitForStarted());
    // Two records are on their way, and the import holds its write transaction open.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(tools.filePath(QStringLiteral("mdb-export.sent"))); }, 30000));
    // The marker only proves that the script has written its lines. The held lock proves that the
    // import has begun its transaction, so the interruption has something to undo.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writeLockIsHeld(db.location().filePath); }, 30000));
    ::kill(static_cast<pid_t>(import.processId()), SIGINT);
    ASSERT_TRUE(import.waitForFinished(30000));
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl+C.
    EXPECT_EQ(import.exitCode(), 130);
    EXPECT_TRUE(QString::fromUtf8(import.readAllStandardError()).contains(QStringLiteral("导入已中断")));
    EXPECT_EQ(db.rowCount(), 1);
}

TEST(ImportMdbCommand, AFileThatIsNoAccessDatabaseIsReportedAndNothingWritten)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
        GTEST_SKIP() << "mdbtools is not installed";
    TestDatabase db(Engine::Sqlite);
    QTemporaryDir dir;
    const QString mdb = dir.filePath(QStringLiteral("Tervalo.mdb"));
    QFile f(mdb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two blocks of 4096 bytes with the same letter throughout, so the file is not empty and yet
    // has no database header.
    f.write(QByteArray(8192, 'x'));
    f.close();
    const ProgramRun r =
        run({QStringLiteral("--import-mdb"), mdb, QStringLiteral("--database"), db.locationText()});
    // 1 stands for a run that failed, unlike the 2 for a command line that cannot be used.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("目标数据库未做任何改动"))) << r.err.toStdString();
    EXPECT_EQ(db.rowCount(), 0);
}

// The parameter is the engine of the target; the source is SQLite in both cases.
class CopyDatabaseCommand : public ::testing::TestWithParam<Engine>
{};

// A copy killed in the middle leaves whole batches; a second run refuses the
// target clearly, and with --skip-existing completes and verifies the copy.
TEST_P(CopyDatabaseCommand, ASecondRunCompletesACopyThatWasKilled)
{
    TestDatabase source(Engine::Sqlite);
    TestDatabase target(GetParam());
    TERVALO_REQUIRE_DATABASE(target);
    constexpr int Records = 6000;
    // 20 KiB for each of 6000 records makes about 120 MB, enough to keep the copy busy while the
    // test looks for its first batch.
    QByteArray photo(20 * 1024, '\x5a');
    photo[0] = '\xff';
    photo[1] = '\xd8';
    // One transaction around all the inserts; otherwise SQLite would commit 6000 times.
    source.exec(QStringLiteral("BEGIN"));
    for (int n = 0; n < Records; ++n)
        source.insert({{QStringLiteral("SerialNo"), QStringLiteral("S%1").arg(n)},
                       {QStringLiteral("Name"), QStringLiteral("受检者“%1”").arg(n)},
                       {QStringLiteral("PIC"), photo}});
    source.exec(QStringLiteral("COMMIT"));

    QProcess copy;
    copy.start(QStringLiteral(TERVALO_EXECUTABLE),
               {QStringLiteral("--copy-database"), source.locationText(), target.locationText()});
    ASSERT_TRUE(copy.waitForStarted());
    // The count rises only when the copy commits, so the first value above 0 means that a whole
    // batch has arrived. The second condition ends the wait if the copy stops early.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return target.rowCount() > 0 || copy.state() != QProcess::Running; }, 60000));
    // On Unix this is SIGKILL, which the program cannot catch, so it has no chance to tidy up.
    copy.kill();
    copy.waitForFinished();
    const int left = target.rowCount();
    ASSERT_GT(left, 0);
    // On a fast machine everything may be there before the kill, and then there is nothing left to
    // complete.
    if (left == Records)
        GTEST_SKIP() << "the copy ended before it could be interrupted";
    // Each batch holds 500 records, so a count such as 1500 is possible and 1730 is not.
    EXPECT_EQ(left % 500, 0) << "only whole batches are kept";

    // Without the option a target that already has records is refused. The message names the
    // option, and the count stays as it was.
    const ProgramRun refused =
        run({QStringLiteral("--copy-database"), source.locationText(), target.locationText()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--skip-existing"))) << refused.err.toStdString();
    EXPECT_EQ(target.rowCount(), left);

    const ProgramRun completed = run({QStringLiteral("--copy-database"), source.locationText(),
                                      target.locationText(), QStringLiteral("--skip-existing")});
    EXPECT_EQ(completed.exitCode, 0) << completed.err.toStdString();
    // Only the missing records are copied: if 1500 were left by the first run, the report says
    // 4500.
    EXPECT_TRUE(completed.out.contains(QStringLiteral("已复制：%1 条").arg(Records - left)))
        << completed.out.toStdString();
    EXPECT_TRUE(completed.out.contains(QStringLiteral("核对一致"))) << completed.out.toStdString();
    EXPECT_EQ(target.rowCount(), Records);
    // Counted over the whole target, so it covers the batches of the killed run as well as those
    // of the second.
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblSearchText\"")).toInt(), Records)
        << "every copied record has its search keys";
}

INSTANTIATE_TEST_SUITE_P(Engines, CopyDatabaseCommand, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return TestDatabase::engineName(info.param).toStdString(); });

// The condition is a whole WHERE clause and comes after the trailing space of the statement. Left
// empty, it counts the entire log. The binds fill its question marks in order.
int logRows(TestDatabase& db, const QString& where = {}, const QVariantList& binds = {})
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblTervaloHistory\" ") + where, binds).toInt();
}

// SQLite to PostgreSQL and back: the change log goes along each way and is
// checked with the records. A print in the source after the copy makes a
// second run report that the logs differ, without adding any row twice.
TEST(CopyDatabaseCommand, CarriesTheChangeLogThereAndBackAndChecksIt)
{
    TestDatabase first(Engine::Sqlite), server(Engine::Postgres), back(Engine::Sqlite);
    TERVALO_REQUIRE_DATABASE(server);
    for (int n = 0; n < 3; ++n)
        first.insert({{QStringLiteral("SerialNo"), QStringLiteral("S%1").arg(n)},
                      {QStringLiteral("Name"), QStringLiteral("受检者%1").arg(n)}});
    // Changed by plain SQL and not through the program, so the log names another program as the
    // writer. With one row for each of the 3 new records that makes 4.
    first.exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = '改名' WHERE \"SerialNo\" = 'S1'"));
    ASSERT_EQ(logRows(first), 4);

    const ProgramRun there =
        run({QStringLiteral("--copy-database"), first.locationText(), server.locationText()});
    EXPECT_EQ(there.exitCode, 0) << there.err.toStdString();
    EXPECT_TRUE(there.out.contains(QStringLiteral("已复制修改记录：4 条"))) << there.out.toStdString();
    EXPECT_TRUE(there.out.contains(QStringLiteral("核对一致"))) << there.out.toStdString();
    // The 4 rows carried over plus one "copied" row for each of the 3 records.
    EXPECT_EQ(logRows(server), 4 + 3);

    const ProgramRun home =
        run({QStringLiteral("--copy-database"), server.locationText(), back.locationText()});
    EXPECT_EQ(home.exitCode, 0) << home.err.toStdString();
    EXPECT_TRUE(home.out.contains(QStringLiteral("已复制修改记录：7 条"))) << home.out.toStdString();
    EXPECT_TRUE(home.out.contains(QStringLiteral("核对一致"))) << home.out.toStdString();
    // The second copy carries all 7 and adds 3 of its own. The 10 are 3 new, 1 changed and 3
    // copied on each of the two ways.
    EXPECT_EQ(logRows(back), 7 + 3);
    EXPECT_EQ(logRows(back, QStringLiteral("WHERE \"Kind\" = 'new'")), 3);
    EXPECT_EQ(logRows(back, QStringLiteral("WHERE \"Kind\" = 'changed' AND \"Application\" = '其他程序' AND "
                                           "\"Changes\" LIKE '%改名%'")),
              1);
    // Each copy's rows name its source, and the server's keep the role that wrote them.
    EXPECT_EQ(logRows(back, QStringLiteral("WHERE \"Kind\" = 'copied' AND \"Detail\" = ? AND \"DbRole\" = ?"),
                      {first.locationText(), server.location().user}),
              3);
    EXPECT_EQ(logRows(back, QStringLiteral("WHERE \"Kind\" = 'copied' AND \"Detail\" = ?"),
                      {server.locationText()}),
              3);

    // Writes a row to the source's log by hand. The source now has 5 rows of its own while the
    // server holds only the first 4 of them.
    first.exec(
        QStringLiteral("INSERT INTO \"tblTervaloHistory\" (\"RecordId\", \"SerialNo\", \"ChangedAt\", "
                       "\"Kind\", \"Detail\", \"SchemaVersion\") SELECT \"RecordId\", \"SerialNo\", "
                       "strftime('%Y-%m-%d %H:%M:%f', 'now'), 'printed', '打印机', 1 FROM \"tblTervalo\" "
                       "WHERE \"SerialNo\" = 'S0'"));
    const ProgramRun again = run({QStringLiteral("--copy-database"), first.locationText(),
                                  server.locationText(), QStringLiteral("--skip-existing")});
    // No record is missing, yet the run ends with 1 because the comparison of the logs fails.
    EXPECT_EQ(again.exitCode, 1) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("修改记录：已在目标数据库中"))) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("核对不一致：两个数据库的修改记录不同")))
        << again.out.toStdString();
    // The message for a mismatch has an extra character in the middle, so it does not contain this
    // text and the two cannot be confused.
    EXPECT_FALSE(again.out.contains(QStringLiteral("核对一致"))) << again.out.toStdString();
    // Still 7: the skipped records get no second "copied" row, and the new print is not carried
    // over.
    EXPECT_EQ(logRows(server), 4 + 3);
}

TEST(CopyDatabaseCommand, NeedsBothDatabases)
{
    // With one path the command line is incomplete, so the exit code is 2 and the message shows
    // the two arguments it needs.
    const ProgramRun r = run({QStringLiteral("--copy-database"), QStringLiteral("/tmp/only-one.db")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("FROM TO"))) << r.err.toStdString();
}

} // namespace
