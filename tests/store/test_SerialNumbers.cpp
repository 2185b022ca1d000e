// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/SerialNumbers.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

using namespace tervalo::store;

// Checks the serial number helpers on plain strings, without opening a database. Each case struct
// pairs an input with the expected text, and a parameterised test compares the helper's result
// with it. Together the cases fix one format: six digits for year, month and day, then a counter
// padded to two digits that may grow to 999.
struct PrefixCase
{
    QDate date;
    const char* prefix;
};

class DatePrefix : public ::testing::TestWithParam<PrefixCase>
{};

TEST_P(DatePrefix, IsTwoDigitYearMonthDay)
{
    EXPECT_EQ(serials::datePrefix(GetParam().date), QString::fromLatin1(GetParam().prefix));
}

// Leading zeros must survive: 30 November 2000 gives "001130", which a detour through an integer
// would shorten to "1130".
INSTANTIATE_TEST_SUITE_P(Dates, DatePrefix,
                         ::testing::Values(PrefixCase{QDate(2024, 3, 5), "240305"},
                                           PrefixCase{QDate(2024, 1, 2), "240102"},
                                           PrefixCase{QDate(2000, 11, 30), "001130"},
                                           PrefixCase{QDate(2009, 12, 31), "091231"}));

struct NextCase
{
    QVariant greatest;
    const char* next;
};

class NextSerial : public ::testing::TestWithParam<NextCase>
{};

TEST_P(NextSerial, FollowsTheGreatestOfTheDay)
{
    EXPECT_EQ(serials::nextAfter(QStringLiteral("240305"), GetParam().greatest),
              QString::fromLatin1(GetParam().next));
}

// An invalid QVariant stands for a day without numbers and starts the counter at 01.
INSTANTIATE_TEST_SUITE_P(Counters, NextSerial,
                         ::testing::Values(NextCase{QVariant(), "24030501"},
                                           NextCase{QStringLiteral("24030509"), "24030510"},
                                           NextCase{QStringLiteral("24030598"), "24030599"},
                                           // Past 99 the counter goes on with three digits.
                                           NextCase{QStringLiteral("24030599"), "240305100"},
                                           NextCase{QStringLiteral("240305100"), "240305101"},
                                           NextCase{QStringLiteral("240305998"), "240305999"}));

TEST(NextSerial, RefusesWhenTheDayIsFull)
{
    EXPECT_THROW(serials::nextAfter(QStringLiteral("240305"), QStringLiteral("240305999")), StoreError);
}

TEST(NextSerial, RefusesACounterThatIsNotANumber)
{
    EXPECT_THROW(serials::nextAfter(QStringLiteral("240305"), QStringLiteral("240305AB")), StoreError);
}

// Bounds compare as text here. "240310" already differs from "240309" at the fifth character, so
// it sorts above "240309999" although it is shorter. A day ending in 9 is the case where raising
// the last digit has to carry.
TEST(PrefixUpperBound, IsAboveEveryNumberOfTheDayAndBelowTheNextDay)
{
    const QString upper = serials::prefixUpperBound(QStringLiteral("240309"));
    EXPECT_LT(QStringLiteral("240309999"), upper);
    EXPECT_LE(upper, QStringLiteral("240310"));
}
