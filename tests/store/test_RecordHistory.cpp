#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/DatabaseUpgrade.h"
#include "store/RecordDataset.h"
#include "store/RecordHistoryMarks.h"
#include "store/RecordHistoryReader.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QCryptographicHash>

using namespace tervalo::store;
using namespace tervalo::store::history;
using tervalo::testing::Engine;

namespace {

const QString SerialNo = QStringLiteral("SerialNo");
const QString Name = QStringLiteral("Name");
const QString Sex = QStringLiteral("Sex");
const QString Pic = QStringLiteral("PIC");

class RecordHistoryTest : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        connection.setWorkstation({QStringLiteral("desk-1"), QStringLiteral("clerk1")});
        dataset = std::make_unique<RecordDataset>(connection);
    }

    QVariant saveNew(const QString& serial, const QString& name, const QByteArray& photo = {})
    {
        dataset->replaceStatement(statements::noRecordForNew());
        dataset->open();
        dataset->edit();
        dataset->setValue(SerialNo, serial);
        dataset->setValue(Name, name);
        dataset->setValue(Sex, QStringLiteral("男"));
        dataset->setValue(QStringLiteral("TestDate"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        if (!photo.isEmpty())
            dataset->setValue(Pic, photo);
        dataset->save();
        return dataset->rowKey();
    }

    void load(const QString& serial)
    {
        dataset->replaceStatement(statements::recordBySerialNo(serial));
        dataset->open();
        ASSERT_EQ(dataset->recordCount(), 1);
    }

    std::vector<Entry> log(const QVariant& key)
    {
        RecordHistoryReader reader(connection, key);
        std::vector<Entry> entries;
        for (int i = 0; i < reader.count(); ++i)
            entries.push_back(reader.entry(i));
        return entries;
    }

    int logRows() { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblTervaloHistory\"")).toInt(); }

    static const ShownChange* changeOf(const Entry& entry, const QString& column)
    {
        for (const ShownChange& c : entry.changes)
            if (c.column == column)
                return &c;
        return nullptr;
    }

    std::unique_ptr<RecordDataset> dataset;
};

TEST_P(RecordHistoryTest, ANewRecordIsLoggedWithItsValuesWorkstationAndRole)
{
    const QVariant key = saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    const auto entries = log(key);
    ASSERT_EQ(entries.size(), 1u);
    const Entry& e = entries[0];
    EXPECT_EQ(e.kind, Kind::New);
    EXPECT_EQ(e.serialNo, QStringLiteral("24030501"));
    EXPECT_EQ(e.workstation, QStringLiteral("desk-1"));
    EXPECT_EQ(e.osUser, QStringLiteral("clerk1"));
    EXPECT_EQ(e.dbRole.isEmpty(), GetParam() == Engine::Sqlite);
    if (GetParam() == Engine::Postgres) {
        EXPECT_EQ(e.dbRole, db->scalar(QStringLiteral("SELECT current_user")).toString());
    }
    EXPECT_LT(std::abs(e.at.secsTo(QDateTime::currentDateTimeUtc())), 120);
    EXPECT_EQ(e.at.timeSpec(), Qt::UTC);
    ASSERT_NE(changeOf(e, Name), nullptr);
    EXPECT_EQ(changeOf(e, Name)->before, QStringLiteral("（空）"));
    EXPECT_EQ(changeOf(e, Name)->after, QStringLiteral("张三"));
    EXPECT_EQ(changeOf(e, QStringLiteral("TestDate"))->after, QStringLiteral("2024-03-05"));
    EXPECT_EQ(changeOf(e, QStringLiteral("Others")), nullptr); // never given a value
}

TEST_P(RecordHistoryTest, AChangeLogsOnlyTheChangedColumnsAndThePhotoWithoutItsBytes)
{
    const QByteArray oldPhoto = QByteArray("\xFF\xD8old-photo-bytes", 17).repeated(40);
    const QByteArray newPhoto = QByteArray("\xFF\xD8new-photo", 11).repeated(10);
    const QVariant key = saveNew(QStringLiteral("24030501"), QStringLiteral("张三"), oldPhoto);
    load(QStringLiteral("24030501"));
    dataset->setValue(Name, QStringLiteral("李四"));
    dataset->setValue(Sex, QStringLiteral("男")); // typed again, the same
    dataset->setValue(QStringLiteral("Heart"), QStringLiteral("正常"));
    dataset->setValue(Pic, newPhoto);
    dataset->save();

    const auto entries = log(key);
    ASSERT_EQ(entries.size(), 2u);
    const Entry& e = entries[0]; // newest first
    EXPECT_EQ(e.kind, Kind::Changed);
    ASSERT_EQ(e.changes.size(), 3u);
    EXPECT_EQ(changeOf(e, Name)->before, QStringLiteral("张三"));
    EXPECT_EQ(changeOf(e, Name)->after, QStringLiteral("李四"));
    EXPECT_EQ(changeOf(e, QStringLiteral("Heart"))->before, QStringLiteral("（空）"));
    const ShownChange* photo = changeOf(e, Pic);
    ASSERT_NE(photo, nullptr);
    const QString oldHash =
        QString::fromLatin1(QCryptographicHash::hash(oldPhoto, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(photo->before.contains(QString::number(oldPhoto.size()))) << photo->before.toStdString();
    EXPECT_TRUE(photo->before.contains(oldHash));
    EXPECT_TRUE(photo->after.startsWith(QStringLiteral("照片已更换")));

    // The log holds a digest of the photo, never the photo.
    const QString stored = db->scalar(QStringLiteral("SELECT \"Changes\" FROM \"tblTervaloHistory\" "
                                                     "ORDER BY \"HistoryId\" DESC LIMIT 1"))
                               .toString();
    EXPECT_FALSE(stored.contains(QStringLiteral("old-photo")));
    EXPECT_LT(stored.size(), 600);

    load(QStringLiteral("24030501"));
    dataset->setValue(Pic, QVariant());
    dataset->save();
    const Entry removed = log(key)[0];
    ASSERT_EQ(removed.changes.size(), 1u);
    EXPECT_EQ(removed.changes[0].after, QStringLiteral("照片已删除"));
    EXPECT_TRUE(removed.changes[0].before.contains(QString::number(newPhoto.size())));
}

TEST_P(RecordHistoryTest, SavesThatChangeNothingLeaveNoRow)
{
    saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    const int before = logRows();
    load(QStringLiteral("24030501"));
    dataset->save(); // nothing touched
    load(QStringLiteral("24030501"));
    dataset->setValue(Name, QStringLiteral("张三"));       // the same value typed again
    dataset->setValue(QStringLiteral("Heart"), QString()); // emptied where it was empty
    dataset->save();
    EXPECT_EQ(logRows(), before);
}

TEST_P(RecordHistoryTest, AFailedSaveLeavesNoRow)
{
    saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    const int before = logRows();
    load(QStringLiteral("24030501"));
    // Another workstation changes the record meanwhile: our update finds nothing to change.
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = ? WHERE \"SerialNo\" = ?"),
             {QStringLiteral("王五"), QStringLiteral("24030501")});
    dataset->setValue(Name, QStringLiteral("李四"));
    EXPECT_THROW(dataset->save(), StoreError);
    EXPECT_EQ(logRows(), before);

    // A log that refuses its row undoes the whole save.
    if (GetParam() == Engine::Sqlite) {
        db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"tblTervaloHistory\" "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        db->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"tblTervaloHistory\" "
                                "FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    dataset->replaceStatement(statements::noRecordForNew());
    dataset->open();
    dataset->edit();
    dataset->setValue(SerialNo, QStringLiteral("24030502"));
    dataset->setValue(Name, QStringLiteral("赵六"));
    EXPECT_THROW(dataset->save(), StoreError);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"),
                         {QStringLiteral("24030502")})
                  .toInt(),
              0);
}

TEST_P(RecordHistoryTest, ARenumberedSaveNamesTheNumberItGotAndTheOneItAskedFor)
{
    db->insert({{SerialNo, QStringLiteral("24030501")}, {Name, QStringLiteral("别处")}});
    const QVariant key = saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    const Entry e = log(key).at(0);
    EXPECT_EQ(e.serialNo, QStringLiteral("24030502"));
    EXPECT_EQ(changeOf(e, SerialNo)->after, QStringLiteral("24030502"));
    EXPECT_TRUE(e.detail.contains(QStringLiteral("24030501"))) << e.detail.toStdString();
}

TEST_P(RecordHistoryTest, PrintsAndExportsAreMarkedPerRecord)
{
    const QVariant first = saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    const QVariant second = saveNew(QStringLiteral("24030502"), QStringLiteral("李四"));
    const QVariant third = saveNew(QStringLiteral("24030503"), QStringLiteral("王五"));
    markRecords(connection, {first}, Kind::Printed, QStringLiteral("办公室打印机"));
    // The list's second and third record, in the list's order (greatest number first).
    markList(connection, statements::recordsWithTestDate(), 1, 2, Kind::Exported,
             QStringLiteral("/tmp/a.pdf"));

    const auto ofFirst = log(first);
    ASSERT_EQ(ofFirst.size(), 3u);
    EXPECT_EQ(ofFirst[0].kind, Kind::Exported);
    EXPECT_EQ(ofFirst[0].detail, QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(ofFirst[1].kind, Kind::Printed);
    EXPECT_EQ(ofFirst[1].serialNo, QStringLiteral("24030501"));
    EXPECT_EQ(ofFirst[1].workstation, QStringLiteral("desk-1"));
    EXPECT_TRUE(ofFirst[1].changes.empty());
    EXPECT_EQ(log(second).size(), 2u);
    EXPECT_EQ(log(third).size(), 1u); // the list's first, not exported
}

TEST_P(RecordHistoryTest, MarksCoverAListLongerThanOneBlockOfKeys)
{
    std::vector<QVariant> keys;
    for (int i = 1; i <= KeysPerMark + 5; ++i)
        keys.push_back(
            saveNew(QStringLiteral("2403%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("甲")));
    const int before = logRows();
    markRecords(connection, keys, Kind::Printed, {});
    EXPECT_EQ(logRows(), before + KeysPerMark + 5);
}

TEST_P(RecordHistoryTest, TwoWorkstationsEachNameThemselves)
{
    const QVariant key = saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    Connection other;
    other.open(db->location());
    other.setWorkstation({QStringLiteral("desk-2"), QStringLiteral("clerk2")});
    RecordDataset elsewhere(other);
    elsewhere.replaceStatement(statements::recordBySerialNo(QStringLiteral("24030501")));
    elsewhere.open();
    elsewhere.setValue(Name, QStringLiteral("李四"));
    elsewhere.save();
    const auto entries = log(key);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].workstation, QStringLiteral("desk-2"));
    EXPECT_EQ(entries[0].osUser, QStringLiteral("clerk2"));
    EXPECT_EQ(entries[1].workstation, QStringLiteral("desk-1"));
}

TEST_P(RecordHistoryTest, ALongLogIsReadAPageAtATime)
{
    const QVariant key = saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    const int marks = 3 * RecordHistoryReader::PageSize + 7;
    for (int i = 0; i < marks; ++i)
        markRecords(connection, {key}, Kind::Printed, {});
    RecordHistoryReader reader(connection, key);
    ASSERT_EQ(reader.count(), marks + 1);
    for (int i = 0; i < reader.count(); i += 37)
        EXPECT_EQ(reader.entry(i).kind, Kind::Printed);
    EXPECT_EQ(reader.entry(reader.count() - 1).kind, Kind::New); // the oldest
    EXPECT_LE(reader.cachedPages(), 4);
}

TEST_P(RecordHistoryTest, AnOlderDatabaseGetsTheLogOnceAndThenLogsSaves)
{
    db->exec(QStringLiteral("DROP TABLE \"tblTervaloHistory\""));
    db->insert({{SerialNo, QStringLiteral("24030501")}, {Name, QStringLiteral("张三")}});
    Connection older;
    older.open(db->location());
    EXPECT_FALSE(canRecord(older));
    EXPECT_EQ(addMissingCompanionTables(older), QStringList{QString::fromLatin1(TableName)});
    EXPECT_TRUE(addMissingCompanionTables(older).isEmpty());
    EXPECT_TRUE(canRecord(older));
    RecordDataset records(older);
    records.replaceStatement(statements::recordBySerialNo(QStringLiteral("24030501")));
    records.open();
    records.setValue(Name, QStringLiteral("李四"));
    records.save();
    const auto entries = RecordHistoryReader(older, records.rowKey());
    EXPECT_EQ(entries.count(), 1); // the record's earlier life is not known
}

TERVALO_ON_BOTH_ENGINES(RecordHistoryTest);

} // namespace
