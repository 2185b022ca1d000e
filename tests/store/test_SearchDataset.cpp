#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/SearchDataset.h"
#include "store/Statement.h"
#include "store/StoreError.h"

using namespace tervalo::store;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

class SearchDatasetTest : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dataset = std::make_unique<SearchDataset>(connection);
    }

    // n records of 5 March 2024, names cycling through three, each with a photo.
    void fill(int n)
    {
        db->exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= n; ++i) {
            db->insert(
                {{QStringLiteral("SerialNo"), QStringLiteral("240305%1").arg(i, 2, 10, QLatin1Char('0'))},
                 {QStringLiteral("Name"),
                  QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}[i % 3]},
                 {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")},
                 {QStringLiteral("PIC"), QByteArray(100, 'p')}});
        }
        db->exec(QStringLiteral("COMMIT"));
    }

    QStringList column(const char* name)
    {
        QStringList values;
        for (int r = 0; r < dataset->fetchedCount(); ++r)
            values << dataset->value(r, QString::fromUtf8(name)).toString();
        return values;
    }

    std::unique_ptr<SearchDataset> dataset;
};

TEST_P(SearchDatasetTest, ReadsAPageAtATimeAndNeverThePhoto)
{
    fill(450);
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    EXPECT_EQ(dataset->fetchedCount(), SearchDataset::PageSize);
    EXPECT_TRUE(dataset->canFetchMore());
    EXPECT_EQ(dataset->value(0, QStringLiteral("SerialNo")).toString(), QStringLiteral("240305450"));
    EXPECT_FALSE(dataset->value(0, QStringLiteral("PIC")).isValid());
    EXPECT_EQ(dataset->fetchMore(SearchDataset::PageSize), SearchDataset::PageSize);
    EXPECT_EQ(dataset->fetchMore(SearchDataset::PageSize), 50);
    EXPECT_FALSE(dataset->canFetchMore());
    // Greatest number first, the three-digit ones above the two-digit ones.
    const QStringList serials = column("SerialNo");
    EXPECT_EQ(serials.size(), 450);
    EXPECT_EQ(serials.at(350), QStringLiteral("240305100"));
    EXPECT_EQ(serials.at(351), QStringLiteral("24030599"));
    EXPECT_EQ(serials.last(), QStringLiteral("24030501"));
}

TEST_P(SearchDatasetTest, SortsByAColumnEitherWay)
{
    fill(9);
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    dataset->setOrder(QStringLiteral("Name"), Qt::AscendingOrder);
    const QStringList names = column("Name");
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    dataset->setOrder(QStringLiteral("SerialNo"), Qt::AscendingOrder);
    EXPECT_EQ(column("SerialNo").first(), QStringLiteral("24030501"));
    dataset->setOrder(QStringLiteral("SerialNo"), Qt::DescendingOrder);
    EXPECT_EQ(column("SerialNo").first(), QStringLiteral("24030509"));
}

TEST_P(SearchDatasetTest, FiltersOnAColumnsValue)
{
    fill(9);
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    const QVariantList names = dataset->distinctValues(QStringLiteral("Name"));
    EXPECT_EQ(names.size(), 3);
    dataset->setFilter(QStringLiteral("Name"), QVariant(QStringLiteral("乙")));
    EXPECT_EQ(column("Name"), QStringList(3, QStringLiteral("乙")));
    EXPECT_EQ(column("SerialNo"), QStringList({QStringLiteral("24030507"), QStringLiteral("24030504"),
                                               QStringLiteral("24030501")}));
    // Another column's values follow the filter.
    EXPECT_EQ(dataset->distinctValues(QStringLiteral("SerialNo")).size(), 3);
    dataset->setFilter(QStringLiteral("Name"), std::nullopt);
    EXPECT_EQ(dataset->fetchedCount(), 9);
}

TEST_P(SearchDatasetTest, FiltersOnADate)
{
    fill(3);
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030601")},
                {QStringLiteral("TestDate"), QStringLiteral("2024-03-06 00:00:00")}});
    dataset->replaceStatement(statements::recordsWithTestDate());
    dataset->open();
    const QVariantList dates = dataset->distinctValues(QStringLiteral("TestDate"));
    ASSERT_EQ(dates.size(), 2);
    dataset->setFilter(QStringLiteral("TestDate"), dates.last());
    EXPECT_EQ(column("SerialNo"), QStringList{QStringLiteral("24030601")});
}

TEST_P(SearchDatasetTest, OpeningFailsWithoutADeclaredColumn)
{
    db->exec(QStringLiteral("ALTER TABLE \"tblTervalo\" DROP COLUMN \"IDNo\""));
    dataset->replaceStatement(statements::recordsWithTestDate());
    EXPECT_THROW(dataset->open(), StoreError);
    EXPECT_FALSE(dataset->isActive());
}

TERVALO_ON_BOTH_ENGINES(SearchDatasetTest);

} // namespace
