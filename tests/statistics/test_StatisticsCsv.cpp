// SPDX-License-Identifier: GPL-3.0-or-later

#include "statistics/StatisticsCsv.h"

#include <gtest/gtest.h>

using namespace tervalo::statistics;

namespace {

// Checks the texts written to CSV: csvField() quotes and guards a field, percentText() writes a
// share.
TEST(StatisticsCsv, QuotesWhatRfc4180RequiresAndKeepsWouldBeFormulasText)
{
    // The apostrophe is part of the text and so stands inside the quotes when a field needs both.
    // It depends on the first character alone: an equals sign further in, as in 甲厂=乙厂, changes
    // nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"甲厂", "甲厂"},
        {"", ""},
        {" 两边有空格 ", " 两边有空格 "},
        {"丙厂, 分厂", "\"丙厂, 分厂\""},
        {"他说\"合格\"", "\"他说\"\"合格\"\"\""},
        {"复查\n再定", "\"复查\n再定\""},
        {"复查\r\n再定", "\"复查\r\n再定\""},
        // What a spreadsheet would run as a formula stays text.
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1 厂", "'+1 厂"},
        {"-", "'-"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"甲厂=乙厂", "甲厂=乙厂"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(text)), QString::fromUtf8(field)) << text;
}

TEST(StatisticsCsv, PercentWithOneDecimalAndNoneWithoutRecords)
{
    EXPECT_EQ(percentText(0.125), QStringLiteral("12.5%"));
    EXPECT_EQ(percentText(1.0), QStringLiteral("100.0%"));
    // 66.666… is rounded, not cut off.
    EXPECT_EQ(percentText(2.0 / 3.0), QStringLiteral("66.7%"));
    EXPECT_EQ(percentText(std::nullopt), QString());
}

} // namespace
