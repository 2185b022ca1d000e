#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tervalo::testing::ProgramRun;
using tervalo::testing::runProgram;

// The program finds its database next to its executable, not in the current
// folder, also when the program folder has blanks and Chinese characters.
TEST(Program, InitDatabaseUsesTheFileNextToTheExecutable)
{
    QTemporaryDir dir;
    const QString programFolder = dir.filePath(QStringLiteral("体检 程序"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(programFolder));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString program = programFolder + QStringLiteral("/tervalo");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TERVALO_EXECUTABLE), program));

    const ProgramRun first = runProgram({QStringLiteral("--init-database")}, program, elsewhere);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(programFolder + QStringLiteral("/Tervalo.db")));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/Tervalo.db")));

    const ProgramRun second = runProgram({QStringLiteral("--init-database")}, program, elsewhere);
    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains(QStringLiteral("tblTervalo"))) << second.err.toStdString();
}

TEST(Program, NeverTakesAPasswordOnTheCommandLine)
{
    QTemporaryDir dir;
    const ProgramRun r = runProgram(
        {QStringLiteral("--init-database"), QStringLiteral("postgresql://clerk:s3cret@127.0.0.1:1/x")}, {},
        dir.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("s3cret")));
}

TEST(Program, UnknownArgumentsAreRefused)
{
    QTemporaryDir dir;
    EXPECT_EQ(runProgram({QStringLiteral("--no-such-option")}, {}, dir.path()).exitCode, 2);
}

} // namespace
