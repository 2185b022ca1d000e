// SPDX-License-Identifier: GPL-3.0-or-later

#include "../store/EngineParam.h"
#include "ProgramRun.h"
#include "TestDatabase.h"

#include <QTemporaryDir>

namespace {

using tervalo::testing::ProgramRun;

// Runs the program with a home folder that lasts only for this call. HOME and both XDG folders
// point into it, so no settings of the account running the tests can change the result. LANG is
// set because the expected texts are Chinese.
ProgramRun runTervalo(const QStringList& args)
{
    QTemporaryDir home;
    return tervalo::testing::runProgram(args, QString(), home.path(),
                                        {{QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8")},
                                         {QStringLiteral("HOME"), home.path()},
                                         {QStringLiteral("XDG_CONFIG_HOME"), home.path()},
                                         {QStringLiteral("XDG_DATA_HOME"), home.path()}});
}

// Stores six examinations that sit on and around the edges of the counted period, then lets the
// program count them from its own process.
class StatisticsCommand : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function. Without this
        // check the inserts below would still run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Five of the six fall within 2026-11-01 to 2027-01-31. The one at 18:00 on the last day
        // counts, the one at midnight after it does not. The name with spaces around it must be
        // counted with the plain one, the null goes to the blank column, and the comma, quotes and
        // line break force CSV quoting.
        const std::pair<const char*, QVariant> examinations[] = {
            {"2026-11-30 23:00:00", QStringLiteral("甲厂")},
            {"2026-12-01 08:00:00", QStringLiteral("丙厂, \"分厂\"")},
            {"2026-12-14 10:00:00", QStringLiteral(" 甲厂 ")},
            {"2026-12-20 10:00:00", QVariant(QMetaType(QMetaType::QString))},
            {"2027-01-31 18:00:00", QStringLiteral("乙厂\n二部")},
            {"2027-02-01 00:00:00", QStringLiteral("甲厂")},
        };
        int serial = 0;
        // Numbers are padded to five digits after the prefix: 261200001, 261200002 and so on.
        for (const auto& [date, employer] : examinations)
            db->insert({{QStringLiteral("SerialNo"),
                         QStringLiteral("2612%1").arg(++serial, 5, 10, QLatin1Char('0'))},
                        {QStringLiteral("TestDate"), QString::fromLatin1(date)},
                        {QStringLiteral("ToFactory"), employer},
                        {QStringLiteral("PIC"), QByteArray(64, 'p')}});
        connection.close();
    }

    // Both dates belong to the period. The options follow the two dates, so they cannot be read as
    // one of them.
    ProgramRun statistics(const QStringList& options)
    {
        return runTervalo(QStringList{QStringLiteral("--database"), db->locationText(),
                                      QStringLiteral("--statistics"), QStringLiteral("2026-11-01"),
                                      QStringLiteral("2027-01-31")} +
                          options);
    }
};

TEST_P(StatisticsCommand, PrintsTheTableAsCsvForExcel)
{
    const ProgramRun split = statistics({QStringLiteral("--split"), QStringLiteral("employer")});
    ASSERT_EQ(split.exitCode, 0) << split.err.toStdString();
    // Compared as bytes, since the byte order mark and the CRLF line ends matter; the line break
    // inside a quoted name stays a bare LF. The total row gives the shares: 2 of 5 is 40.0%, 1 of
    // 5 is 20.0%.
    EXPECT_EQ(split.outBytes, QByteArray("\xEF\xBB\xBF"
                                         "时间段,甲厂,\"丙厂, \"\"分厂\"\"\",\"乙厂\n二部\",（空白）,合计\r\n"
                                         "2026-11,1,0,0,0,1\r\n"
                                         "2026-12,1,1,0,1,3\r\n"
                                         "2027-01,0,0,1,0,1\r\n"
                                         "合计,2,1,1,1,5\r\n"
                                         "占比,40.0%,20.0%,20.0%,20.0%,100.0%\r\n"));
    EXPECT_TRUE(split.err.isEmpty()) << split.err.toStdString();

    // Without --split only the total column is left. November's 1 and December's 3 add up to the 4
    // of 2026.
    const ProgramRun plain = statistics({QStringLiteral("--by"), QStringLiteral("year")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.outBytes, QByteArray("\xEF\xBB\xBF"
                                         "时间段,合计\r\n"
                                         "2026,4\r\n"
                                         "2027,1\r\n"
                                         "合计,5\r\n"
                                         "占比,100.0%\r\n"));
}

TERVALO_ON_BOTH_ENGINES(StatisticsCommand);

TEST(StatisticsCommandLine, RefusesWhatItCannotCount)
{
    // The texts are matched as parts of the error output, so some are only the start of a message.
    // 2026-02-30 has the right form but is no day of the calendar.
    const std::pair<QStringList, const char*> refused[] = {
        {{"--statistics", "2026-12-31", "2026-12-01"}, "开始日期 2026-12-31 晚于结束日期 2026-12-01"},
        {{"--statistics", "2026-02-30", "2026-03-01"}, "“2026-02-30”不是日期：日期格式应为 YYYY-MM-DD"},
        {{"--statistics", "2026-12-01", "2026/12/31"}, "“2026/12/31”不是日期"},
        {{"--statistics", "2026-12-01", "2026-12-31", "--by", "quarter"}, "未知的 --by 值“quarter”"},
        {{"--statistics", "2026-12-01", "2026-12-31", "--split", "age"}, "未知的 --split 值“age”"},
        {{"--statistics", "2026-12-01"}, "--statistics 需要开始日期和结束日期"},
        {{"--split", "sex"}, "--by 和 --split 只能与 --statistics 一起使用"},
        {{"--statistics", "2026-12-01", "2026-12-31", "--check-database"}, "只能选一个"},
    };
    for (const auto& [args, message] : refused) {
        const ProgramRun r = runTervalo(args);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        // A refused command line ends with 2 and leaves standard output empty, so a redirected
        // table never holds an error text.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(message))) << r.err.toStdString();
    }
}

} // namespace
