#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/RecordDataset.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QSignalSpy>

using namespace tervalo::store;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

const QString SerialNo = QStringLiteral("SerialNo");
const QString Name = QStringLiteral("Name");
const QString Sex = QStringLiteral("Sex");

class RecordDatasetTest : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dataset = std::make_unique<RecordDataset>(connection);
    }

    void startBlank()
    {
        dataset->replaceStatement(statements::noRecordForNew());
        dataset->open();
        dataset->edit();
    }

    void load(const QString& serial)
    {
        dataset->replaceStatement(statements::recordBySerialNo(serial));
        dataset->open();
        ASSERT_EQ(dataset->recordCount(), 1);
    }

    void insertStored(const QString& serial, const QString& name)
    {
        db->insert({{SerialNo, serial},
                    {Name, name},
                    {Sex, QStringLiteral("男")},
                    {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
    }

    std::unique_ptr<RecordDataset> dataset;
};

TEST_P(RecordDatasetTest, EditOnAnEmptyResultStartsABlankRecord)
{
    dataset->replaceStatement(statements::noRecordAtStartup());
    EXPECT_FALSE(dataset->isActive());
    QSignalSpy arrived(dataset.get(), &RecordDataset::arrivedAtRecord);
    dataset->open();
    EXPECT_EQ(dataset->state(), DatasetState::Browse);
    EXPECT_EQ(arrived.count(), 0);
    dataset->edit();
    EXPECT_EQ(dataset->state(), DatasetState::Insert);
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_FALSE(dataset->value(Name).isValid());
    dataset->edit(); // already inserting: nothing happens
    EXPECT_EQ(dataset->recordCount(), 1);
}

TEST_P(RecordDatasetTest, ReplacingTheStatementDropsPendingChanges)
{
    startBlank();
    dataset->setValue(Name, QStringLiteral("张三"));
    dataset->post();
    ASSERT_TRUE(dataset->hasPendingChanges());
    dataset->replaceStatement(statements::noRecordForNew());
    EXPECT_FALSE(dataset->isActive());
    EXPECT_FALSE(dataset->hasPendingChanges());
    EXPECT_EQ(db->rowCount(), 0);
}

TEST_P(RecordDatasetTest, SavedRecordReadsBackUnchanged)
{
    const QByteArray photo = QByteArray::fromHex("ffd8ffe000104a46494600") + QByteArray(3000, '\x7f') +
                             QByteArray("\0\xff\xd9", 3);
    const QDateTime testDate(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime birth(QDate(1990, 12, 31), QTime(0, 0));
    const QString history =
        QStringLiteral("第一行\n第二行 with 'quotes' and \"double\"\n") + QString(3000, QChar(0x75c5));
    startBlank();
    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    dataset->setValue(Name, QStringLiteral("O'Brien 张"));
    dataset->setValue(QStringLiteral("BirthYear"), 1990);
    dataset->setValue(QStringLiteral("TestDate"), testDate);
    dataset->setValue(QStringLiteral("BirthDate"), birth.date());
    dataset->setValue(QStringLiteral("DiseaseHistroy"), history);
    dataset->setValue(QStringLiteral("PIC"), photo);
    dataset->setValue(QStringLiteral("B超及其它检查"), QStringLiteral("未见异常"));
    dataset->save();
    EXPECT_EQ(dataset->state(), DatasetState::Browse);
    EXPECT_FALSE(dataset->hasPendingChanges());

    load(QStringLiteral("24030501"));
    EXPECT_EQ(dataset->value(Name).toString(), QStringLiteral("O'Brien 张"));
    EXPECT_EQ(dataset->value(QStringLiteral("BirthYear")).toInt(), 1990);
    EXPECT_EQ(dataset->value(QStringLiteral("TestDate")).toDateTime(), testDate);
    EXPECT_EQ(dataset->value(QStringLiteral("BirthDate")).toDateTime(), birth);
    EXPECT_EQ(dataset->value(QStringLiteral("DiseaseHistroy")).toString(), history);
    EXPECT_EQ(dataset->value(QStringLiteral("PIC")).toByteArray(), photo);
    EXPECT_EQ(dataset->value(QStringLiteral("B超及其它检查")).toString(), QStringLiteral("未见异常"));
    // Columns never given a value stay Null.
    EXPECT_FALSE(dataset->value(QStringLiteral("IDNo")).isValid());
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT \"IDNo\" IS NULL FROM \"tblTervalo\"")).toBool());
}

TEST_P(RecordDatasetTest, SavingAnUnchangedRecordSendsNothing)
{
    insertStored(QStringLiteral("24030501"), QStringLiteral("张三"));
    load(QStringLiteral("24030501"));
    // Had the save sent the row, the change made meanwhile would make it fail or be overwritten.
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = ?"), {QStringLiteral("李四")});
    dataset->edit();
    EXPECT_NO_THROW(dataset->save());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"Name\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("李四"));
}

TEST_P(RecordDatasetTest, ChangedRecordUpdatesOnlyItsChangedColumns)
{
    db->exec(QStringLiteral("ALTER TABLE \"tblTervalo\" ADD COLUMN \"Remark\" VARCHAR(20)"));
    db->insert({{SerialNo, QStringLiteral("24030501")},
                {Name, QStringLiteral("张三")},
                {QStringLiteral("Remark"), QStringLiteral("keep")}});
    load(QStringLiteral("24030501"));
    dataset->setValue(Sex, QStringLiteral("女"));
    EXPECT_EQ(dataset->state(), DatasetState::Edit);
    dataset->save();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"Sex\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("女"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"Remark\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("keep"));

    // A new record gives the further column no value.
    startBlank();
    dataset->setValue(SerialNo, QStringLiteral("24030502"));
    dataset->save();
    EXPECT_TRUE(
        db->scalar(
              QStringLiteral("SELECT \"Remark\" IS NULL FROM \"tblTervalo\" WHERE \"SerialNo\" = '24030502'"))
            .toBool());
}

TEST_P(RecordDatasetTest, ASecondSaveOfTheSameRecordWorks)
{
    startBlank();
    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    dataset->setValue(QStringLiteral("TestDate"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    dataset->save();
    dataset->setValue(Name, QStringLiteral("王五"));
    dataset->save();
    EXPECT_EQ(db->rowCount(), 1);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"Name\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("王五"));
}

TEST_P(RecordDatasetTest, AChangeMadeElsewhereSinceLoadingFailsTheSave)
{
    insertStored(QStringLiteral("24030501"), QStringLiteral("张三"));
    load(QStringLiteral("24030501"));
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = ?"), {QStringLiteral("李四")});
    dataset->setValue(Sex, QStringLiteral("女"));
    EXPECT_THROW(dataset->save(), StoreError);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"Sex\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("男"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"Name\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("李四"));
    // The operator's change stays in the dataset.
    EXPECT_EQ(dataset->value(Sex).toString(), QStringLiteral("女"));
    EXPECT_TRUE(dataset->hasPendingChanges());
}

struct BadValue
{
    const char* column;
    QVariant value;
};

TEST_P(RecordDatasetTest, AValueThatDoesNotFitFailsTheSaveAndStaysPending)
{
    const std::vector<BadValue> cases = {
        {"Name", QString(51, QChar(0x5f20))},      // 51 characters for 50
        {"Sex", QStringLiteral("男男男男男")},     // 5 for 4
        {"BirthYear", QStringLiteral("nineteen")}, // not an integer
        {"BirthYear", 4294967296.0},               // beyond 32 bits
        {"TestDate", QStringLiteral("yesterday")}, // not a date
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.column);
        startBlank();
        dataset->setValue(SerialNo, QStringLiteral("24030501"));
        dataset->setValue(QString::fromUtf8(bad.column), bad.value);
        EXPECT_THROW(dataset->save(), StoreError);
        EXPECT_EQ(db->rowCount(), 0);
        EXPECT_TRUE(dataset->hasPendingChanges());
    }
    // Corrected, the same pending record is sent by the next save.
    dataset->setValue(QStringLiteral("TestDate"), QDate(2024, 3, 5));
    dataset->save();
    EXPECT_EQ(db->rowCount(), 1);
}

TEST_P(RecordDatasetTest, TextLimitCountsCharactersNotBytes)
{
    startBlank();
    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    dataset->setValue(Name, QString(50, QChar(0x5f20)));
    EXPECT_NO_THROW(dataset->save());
}

TEST_P(RecordDatasetTest, ANumberTakenMeanwhileIsReplacedByTheNextFreeOne)
{
    startBlank();
    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    dataset->setValue(Name, QStringLiteral("张三"));
    // Another workstation saves the same number first.
    insertStored(QStringLiteral("24030501"), QStringLiteral("李四"));
    dataset->save();
    EXPECT_EQ(dataset->value(SerialNo).toString(), QStringLiteral("24030502"));
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT \"Name\" FROM \"tblTervalo\" WHERE \"SerialNo\" = '24030502'"))
            .toString(),
        QStringLiteral("张三"));
}

TEST_P(RecordDatasetTest, OpeningFailsWhenADeclaredColumnIsMissing)
{
    db->exec(QStringLiteral("DROP TABLE \"tblTervalo\""));
    db->exec(QStringLiteral("CREATE TABLE \"tblTervalo\" (\"Name\" VARCHAR(50), \"SerialNo\" VARCHAR(50))"));
    connection.open(db->location()); // describes the table as it is now
    dataset->replaceStatement(statements::noRecordAtStartup());
    try {
        dataset->open();
        FAIL() << "opened a table without the declared columns";
    } catch (const StoreError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Sex"))) << e.message().toStdString();
    }
    EXPECT_FALSE(dataset->isActive());
}

TEST_P(RecordDatasetTest, OpeningFailsWhenAColumnIsOfAnotherKind)
{
    db->dropOurTables(); // another program's table
    db->exec(QStringLiteral("ALTER TABLE \"tblTervalo\" DROP COLUMN \"心率\""));
    db->exec(QStringLiteral("ALTER TABLE \"tblTervalo\" ADD COLUMN \"心率\" INTEGER"));
    connection.open(db->location());
    dataset->replaceStatement(statements::noRecordAtStartup());
    EXPECT_THROW(dataset->open(), StoreError);
}

TEST_P(RecordDatasetTest, MovingBetweenRowsAnnouncesEachArrival)
{
    insertStored(QStringLiteral("24030501"), QStringLiteral("张三"));
    insertStored(QStringLiteral("24030502"), QStringLiteral("张三"));
    dataset->replaceStatement(statements::recordsByName(QStringLiteral("张三")));
    QSignalSpy arrived(dataset.get(), &RecordDataset::arrivedAtRecord);
    dataset->open();
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_EQ(dataset->value(SerialNo).toString(), QStringLiteral("24030502"));
    dataset->moveTo(1);
    EXPECT_EQ(arrived.count(), 2);
    EXPECT_EQ(dataset->value(SerialNo).toString(), QStringLiteral("24030501"));
}

TERVALO_ON_BOTH_ENGINES(RecordDatasetTest);

} // namespace
