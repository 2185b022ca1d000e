// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatisticsFixture.h"
#include "statistics/StatisticsError.h"
#include "statistics/output/StatisticsWorkbook.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tervalo;
using namespace tervalo::statistics;

namespace {

// Qt adds the current user's bits to a file's; these are the file's own.
constexpr QFile::Permissions OwnerGroupOther = QFile::Permissions(0x7077);

// A part of the written package, as unzip reads it.
QString packagePart(const QString& workbook, const QString& part)
{
    // If unzip cannot run or the part is not in the package, the result is empty, and the failure
    // shows in the caller's checks.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, part});
    unzip.waitForFinished();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

TEST(StatisticsWorkbook, HoldsTheCountsAsNumbersTheSharesAndANativeStackedChart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("统计.xlsx"));
    writeWorkbook(tervalo::testing::threeMonthsByResult(), path);

    // The periods take rows 4 to 6 and the totals row 7; B is the first result and E the total. A
    // number cell has no type attribute, whereas a shared text would carry t="s" and an index, so
    // these exact strings also prove the type.
    const QString sheet = packagePart(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    // March: 3, 0, 1 and its total 4 as numbers; the grand total 7.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"B6\" s=\"3\"><v>3</v>")))
        << sheet.left(3000).toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"E6\" s=\"3\"><v>4</v>")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"E7\" s=\"3\"><v>7</v>")));
    // 2 of 3, kept as the full fraction and not as a rounded 66.7; the last digits are left out of
    // the comparison.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>0.6666666666666"))); // January's 合格 share
    // Cells hold only indexes of shared texts, so the words themselves are looked for here.
    const QString strings = packagePart(path, QStringLiteral("xl/sharedStrings.xml"));
    for (const char* text : {"合格", "不合格", "（空白）", "合计", "占比", "2026-02"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;

    const QString chart = packagePart(path, QStringLiteral("xl/charts/chart1.xml"));
    EXPECT_TRUE(chart.contains(QStringLiteral("<c:grouping val=\"stacked\"/>")));
    EXPECT_EQ(chart.count(QStringLiteral("<c:ser>")), 3); // a series a column, not the totals
    // Ending at row 6 keeps the totals' row from becoming a bar of its own.
    EXPECT_TRUE(chart.contains(QStringLiteral("'统计'!$A$4:$A$6")));
    EXPECT_TRUE(chart.contains(QStringLiteral("'统计'!$B$4:$B$6")));
}

TEST(StatisticsWorkbook, IsPrivateAndKeepsTheModeOfAFileItReplaces)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new.xlsx"));
    writeWorkbook(tervalo::testing::threeMonthsByResult(), fresh);
    EXPECT_EQ(QFile::permissions(fresh) & OwnerGroupOther, QFile::ReadOwner | QFile::WriteOwner);

    const QString old = dir.filePath(QStringLiteral("old.xlsx"));
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Group read is more than the new file above got, so finding it afterwards shows the mode was
    // carried over.
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    writeWorkbook(tervalo::testing::threeMonthsByResult(), old);
    EXPECT_EQ(QFile::permissions(old) & OwnerGroupOther,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // The old file was empty, so a chart in it proves the contents were replaced.
    EXPECT_FALSE(packagePart(old, QStringLiteral("xl/charts/chart1.xml")).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // nothing left beside them
}

TEST(StatisticsWorkbook, AFolderThatIsNotThereIsNamedAndNothingIsLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("没有/统计.xlsx"));
    try {
        writeWorkbook(tervalo::testing::threeMonthsByResult(), path);
        // FAIL() records a failure and returns; it throws nothing the catch below could swallow.
        FAIL() << "written";
    } catch (const StatisticsError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
    // Neither the missing folder may have been made nor a temporary file left.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
