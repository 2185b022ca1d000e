// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "transfer/RecordStream.h"

using namespace tervalo::transfer;
namespace schema = tervalo::store::schema;

namespace {

class RecordStreamTest : public tervalo::testing::EngineFixture
{};

// Row keys from 1 to 12 cross from one digit to two, in pages of 3: every
// record comes exactly once, in the order of the key, photos whole.
TEST_P(RecordStreamTest, ReadsEveryRecordOncePageByPage)
{
    for (int n = 1; n <= 12; ++n)
        db->insert({{QStringLiteral("SerialNo"), QStringLiteral("S%1").arg(n, 2, 10, QLatin1Char('0'))},
                    {QStringLiteral("PIC"), QByteArray(3000, static_cast<char>(n))}});
    RecordStream stream(connection, 3);
    RecordValues values;
    QStringList serials;
    const auto serialAt = static_cast<size_t>(*schema::indexOf(QStringLiteral("SerialNo")));
    const auto picAt = static_cast<size_t>(*schema::indexOf(QStringLiteral("PIC")));
    while (stream.next(values)) {
        serials << values[serialAt].toString();
        EXPECT_EQ(values[picAt].toByteArray(), QByteArray(3000, static_cast<char>(serials.size())));
    }
    QStringList expected;
    for (int n = 1; n <= 12; ++n)
        expected << QStringLiteral("S%1").arg(n, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(serials, expected);
    EXPECT_FALSE(stream.next(values));
}

TERVALO_ON_BOTH_ENGINES(RecordStreamTest);

} // namespace
