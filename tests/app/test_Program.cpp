#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ProcessResult
{
    int exitCode;
    QString out;
    QString err;
};

ProcessResult run(const QString& program, const QStringList& args, const QString& workingFolder)
{
    QProcess p;
    p.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TERVALO_DATABASE"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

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

    const ProcessResult first = run(program, {QStringLiteral("--init-database")}, elsewhere);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(programFolder + QStringLiteral("/Tervalo.db")));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/Tervalo.db")));

    const ProcessResult second = run(program, {QStringLiteral("--init-database")}, elsewhere);
    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains(QStringLiteral("tblTervalo"))) << second.err.toStdString();
}

TEST(Program, NeverTakesAPasswordOnTheCommandLine)
{
    QTemporaryDir dir;
    const ProcessResult r =
        run(QStringLiteral(TERVALO_EXECUTABLE),
            {QStringLiteral("--init-database"), QStringLiteral("postgresql://clerk:s3cret@127.0.0.1:1/x")},
            dir.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("s3cret")));
}

TEST(Program, UnknownArgumentsAreRefused)
{
    QTemporaryDir dir;
    EXPECT_EQ(
        run(QStringLiteral(TERVALO_EXECUTABLE), {QStringLiteral("--no-such-option")}, dir.path()).exitCode,
        2);
}

} // namespace
