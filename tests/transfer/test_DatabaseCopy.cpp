#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/RecordDataset.h"
#include "store/Statement.h"
#include "transfer/DatabaseCopy.h"
#include "transfer/TransferError.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace tervalo::transfer;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;
namespace store = tervalo::store;

namespace {

QByteArray photo(int n)
{
    QByteArray bytes(20 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + n * 7) & 0xff);
    bytes[0] = '\xff';
    bytes[1] = '\xd8';
    return bytes;
}

// Records with photos, Chinese text, quotes, Null dates and an empty text,
// written by the program's own record dataset.
void fill(store::Connection& connection, int count)
{
    for (int n = 0; n < count; ++n) {
        store::RecordDataset records(connection);
        records.replaceStatement(store::statements::noRecordForNew());
        records.open();
        records.edit();
        records.setValue(QStringLiteral("SerialNo"),
                         QStringLiteral("240305%1").arg(n + 1, 2, 10, QLatin1Char('0')));
        records.setValue(QStringLiteral("Name"), n % 3 == 0 ? QStringLiteral("O'Brien \"Bob\" %1").arg(n)
                                                            : QStringLiteral("张三丰%1").arg(n));
        records.setValue(QStringLiteral("Sex"), QStringLiteral("女"));
        records.setValue(QStringLiteral("BirthYear"), 1980 + n);
        records.setValue(QStringLiteral("DiseaseHistroy"), QStringLiteral("无；\r\n“引号”'撇号'\\反斜杠"));
        if (n % 2 == 0) {
            records.setValue(QStringLiteral("TestDate"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
            records.setValue(QStringLiteral("PIC"), photo(n));
        }
        records.setValue(QStringLiteral("婚否"), QString(QLatin1String("")));
        records.save();
    }
}

struct Direction
{
    Engine from;
    Engine to;
};

class DatabaseCopyTest : public ::testing::TestWithParam<Direction>
{
  protected:
    void SetUp() override
    {
        source = std::make_unique<TestDatabase>(GetParam().from);
        TERVALO_REQUIRE_DATABASE(*source);
        target = std::make_unique<TestDatabase>(GetParam().to);
        TERVALO_REQUIRE_DATABASE(*target);
        from.open(source->location());
        to.open(target->location());
    }

    std::unique_ptr<TestDatabase> source, target;
    store::Connection from, to;
};

TEST_P(DatabaseCopyTest, CopiesEveryRecordAndTheComparisonFindsThemIdentical)
{
    fill(from, 7);
    CopyOptions options;
    options.batchSize = 3; // several batches, the last one short
    qint64 lastProgress = 0;
    CopyListener listener;
    listener.progress = [&lastProgress](qint64 done, qint64 total) {
        EXPECT_EQ(total, 7);
        lastProgress = done;
    };
    const CopyResult result = copyDatabase(from, to, options, listener);
    EXPECT_EQ(result.copied, 7);
    EXPECT_EQ(lastProgress, 7);
    EXPECT_EQ(target->rowCount(), 7);

    const Comparison comparison = compareDatabases(from, to);
    EXPECT_EQ(comparison.source.records(), 7);
    EXPECT_TRUE(comparison.identical())
        << comparison.source.hex().toStdString() << " " << comparison.target.hex().toStdString();

    // Read back through the program's own dataset on the target.
    store::RecordDataset records(to);
    records.replaceStatement(store::statements::recordBySerialNo(QStringLiteral("24030503")));
    records.open();
    ASSERT_EQ(records.recordCount(), 1);
    EXPECT_EQ(records.value(QStringLiteral("PIC")).toByteArray(), photo(2));
    EXPECT_EQ(records.value(QStringLiteral("Name")).toString(), QStringLiteral("张三丰2"));
    EXPECT_EQ(records.value(QStringLiteral("TestDate")).toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    records.replaceStatement(store::statements::recordBySerialNo(QStringLiteral("24030502")));
    records.open();
    EXPECT_FALSE(records.value(QStringLiteral("TestDate")).isValid());
    EXPECT_FALSE(records.value(QStringLiteral("PIC")).isValid());
}

TEST_P(DatabaseCopyTest, TheComparisonSeesOneChangedByteInOnePhoto)
{
    fill(from, 3);
    copyDatabase(from, to, {}, {});
    QByteArray changed = photo(0);
    changed[10000] = static_cast<char>(changed[10000] ^ 1);
    target->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"PIC\" = ? WHERE \"SerialNo\" = ?"),
                 {changed, QStringLiteral("24030501")});
    const Comparison comparison = compareDatabases(from, to);
    EXPECT_EQ(comparison.source.records(), comparison.target.records());
    EXPECT_FALSE(comparison.identical());
}

TEST_P(DatabaseCopyTest, ATargetWithRecordsIsRefusedUnlessAskedToSkipThem)
{
    fill(from, 5);
    target->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030502")},
                    {QStringLiteral("Name"), QStringLiteral("已有")}});
    try {
        copyDatabase(from, to, {}, {});
        FAIL() << "no error";
    } catch (const TransferError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("--skip-existing"))) << e.message().toStdString();
    }
    EXPECT_EQ(target->rowCount(), 1);

    CopyOptions options;
    options.skipExisting = true;
    const CopyResult result = copyDatabase(from, to, options, {});
    EXPECT_EQ(result.copied, 4);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(target
                  ->scalar(QStringLiteral("SELECT \"Name\" FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"),
                           {QStringLiteral("24030502")})
                  .toString(),
              QStringLiteral("已有"));
    EXPECT_FALSE(compareDatabases(from, to).identical()) << "the record kept in the target differs";
}

TEST_P(DatabaseCopyTest, ACancelledCopyKeepsWholeBatchesAndASecondRunCompletesIt)
{
    fill(from, 10);
    CopyOptions options;
    options.batchSize = 4;
    CopyListener listener;
    int asked = 0;
    listener.cancelled = [&asked] { return ++asked > 6; }; // in the middle of the second batch
    EXPECT_THROW(copyDatabase(from, to, options, listener), TransferCancelled);
    EXPECT_EQ(target->rowCount(), 4);

    options.skipExisting = true;
    const CopyResult result = copyDatabase(from, to, options, {});
    EXPECT_EQ(result.copied, 6);
    EXPECT_EQ(result.skipped, 4);
    EXPECT_TRUE(compareDatabases(from, to).identical());
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseCopyTest,
                         ::testing::Values(Direction{Engine::Sqlite, Engine::Postgres},
                                           Direction{Engine::Postgres, Engine::Sqlite},
                                           Direction{Engine::Sqlite, Engine::Sqlite}),
                         [](const auto& info) {
                             return (TestDatabase::engineName(info.param.from) + QStringLiteral("To") +
                                     TestDatabase::engineName(info.param.to))
                                 .toStdString();
                         });

} // namespace
