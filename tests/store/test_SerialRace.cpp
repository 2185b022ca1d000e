// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/SerialNumbers.h"

#include <QProcess>
#include <QSet>

using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

// Runs two worker processes against one test database and compares what they printed with what was
// stored. The row count and the distinct count come from the database, while the counters are cut
// from the printed numbers. Both views must agree on 120 different numbers.
class SerialRaceTest : public ::testing::TestWithParam<Engine>
{};

// Two workstations save records of the same day against one database: every
// record is kept and every number is different, also past the 99th.
TEST_P(SerialRaceTest, TwoWorkstationsNeverShareANumber)
{
    TestDatabase db(GetParam());
    TERVALO_REQUIRE_DATABASE(db);
    // Two times 60 gives 120 numbers, so the counter passes from two digits to three while both
    // workers are saving.
    constexpr int PerWorker = 60;
    const QDate day(2024, 3, 5);
    const QString dayArgument = day.toString(Qt::ISODate);
    QProcess a, b;
    for (QProcess* p : {&a, &b})
        p->setProcessChannelMode(QProcess::SeparateChannels);
    // Both workers start before either is waited for; a wait in between would run them one after
    // the other, without any contest for numbers.
    a.start(QStringLiteral(SERIAL_RACE_WORKER),
            {db.locationText(), QString::number(PerWorker), QStringLiteral("a"), dayArgument});
    b.start(QStringLiteral(SERIAL_RACE_WORKER),
            {db.locationText(), QString::number(PerWorker), QStringLiteral("b"), dayArgument});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    // Standard output carries just the numbers, since the channels are kept apart. Empty parts
    // after a final line break would fail the prefix check below.
    QStringList printed = QString::fromLatin1(a.readAllStandardOutput() + b.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(printed.size(), 2 * PerWorker);
    EXPECT_EQ(db.rowCount(), 2 * PerWorker);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(DISTINCT \"SerialNo\") FROM \"tblTervalo\"")).toInt(),
              2 * PerWorker);

    // Numbers 1 to 120 of the day, none lost and none twice.
    const QString prefix = tervalo::store::serials::datePrefix(day);
    QSet<int> counters;
    for (const QString& s : printed) {
        ASSERT_TRUE(s.startsWith(prefix)) << s.toStdString();
        // The prefix takes six characters, so "24030507" gives 7 and "240305120" gives 120. Text
        // that is no number gives 0, which leaves a gap in the range checked next.
        counters.insert(s.mid(6).toInt());
    }
    EXPECT_EQ(counters.size(), 2 * PerWorker);
    for (int n = 1; n <= 2 * PerWorker; ++n)
        EXPECT_TRUE(counters.contains(n)) << n;
}

TERVALO_ON_BOTH_ENGINES(SerialRaceTest);

} // namespace
