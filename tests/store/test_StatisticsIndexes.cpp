// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"

#include <QRandomGenerator>

using tervalo::testing::Engine;

namespace {

using StatisticsIndexes = tervalo::testing::EngineFixture;

// Han characters at random: nothing compresses them below PostgreSQL's limit
// of an index entry (about 2,700 bytes).
QString longText(int characters)
{
    // The fixed seed gives the same text on every run, so a failure can be repeated.
    QRandomGenerator random(20261215);
    QString text;
    // The bound is exclusive, so the characters run from 0x4E00 to 0x9DFF. Each fits one QChar and
    // takes three bytes in UTF-8.
    for (int i = 0; i < characters; ++i)
        text += QChar(char16_t(0x4E00 + random.bounded(0x5000)));
    return text;
}

TEST_P(StatisticsIndexes, LeaveAConclusionOfAnyLengthSaveable)
{
    const QString conclusion = longText(20000);
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("261215001")},
                {QStringLiteral("TestDate"), QStringLiteral("2026-12-15 09:00:00")},
                {QStringLiteral("TervaloResults"), conclusion},
                {QStringLiteral("ToFactory"), longText(250)}});
    // The update writes the value again at twice the length, so changing a record is covered as
    // well as inserting one. No WHERE is needed with a single row.
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"TervaloResults\" = ? || ?"),
             {conclusion, conclusion});
    // Counts characters, not bytes: 20000 plus 20000 gives 40000.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT length(\"TervaloResults\") FROM \"tblTervalo\"")).toInt(),
              40000);
}

TERVALO_ON_BOTH_ENGINES(StatisticsIndexes);

} // namespace
