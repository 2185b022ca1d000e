// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/DatabaseSetup.h"
#include "store/RecordDataset.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QSignalSpy>

using namespace tervalo::store;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;

namespace {

// Checks how RecordDataset starts, edits and saves records, mostly once per database engine. In
// the fixture tests `dataset` works through `connection`, while `db` reads and changes the same
// table behind its back, playing the part of another workstation. A typical test starts or loads a
// record, sets values, calls save(), then checks both the dataset's own state and the row as `db`
// sees it. The tests at the end build their own SQLite databases, because they need a text
// encoding that must be chosen before the first table exists.
const QString SerialNo = QStringLiteral("SerialNo");
const QString Name = QStringLiteral("Name");
const QString Sex = QStringLiteral("Sex");
const QString Address = QStringLiteral("电话或住址");

class RecordDatasetTest : public tervalo::testing::EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be checked here before the dataset is built on the connection.
        if (IsSkipped() || HasFatalFailure())
            return;
        dataset = std::make_unique<RecordDataset>(connection);
    }

    // Goes back to the database, so later checks see stored values and not those the dataset still
    // held; changes pending in the dataset are dropped. The ASSERT returns from this helper only:
    // after a wrong count the calling test is marked failed but runs on.
    void load(const QString& serial)
    {
        dataset->replaceStatement(statements::recordBySerialNo(serial));
        dataset->open();
        ASSERT_EQ(dataset->recordCount(), 1);
    }

    // Writes through `db`, without the dataset knowing. Tests of refused saves rely on the 男 given
    // here as the value that must still be there afterwards.
    void insertStored(const QString& serial, const QString& name)
    {
        db->insert({{SerialNo, serial},
                    {Name, name},
                    {Sex, QStringLiteral("男")},
                    {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
    }

    // Every column of the record exactly as stored.
    QString storedRecord(const QString& serial)
    {
        // PostgreSQL can cast a whole row to text, which covers columns beyond the declared ones
        // too. SQLite has no such cast, so below the columns are joined one by one.
        if (GetParam() == Engine::Postgres)
            return db
                ->scalar(
                    QStringLiteral("SELECT CAST(t AS TEXT) FROM \"tblTervalo\" AS t WHERE \"SerialNo\" = ?"),
                    {serial})
                .toString();
        // quote() turns NULL into the word NULL. Without it a single empty column would make the
        // whole || chain NULL, and two different records would compare equal.
        QStringList columns{QStringLiteral("quote(\"RecordId\")")};
        // The cast to BLOB makes quote() give the bytes in hex, so text is compared byte for byte
        // and not as decoded. It hides the storage class: the integer 5 and the text '5' both give
        // X'35'.
        for (const ColumnSpec& column : schema::Columns)
            columns << QStringLiteral("quote(CAST(\"%1\" AS BLOB))").arg(QString::fromUtf8(column.name));
        return db
            ->scalar(QStringLiteral("SELECT %1 FROM \"tblTervalo\" WHERE \"SerialNo\" = ?")
                         .arg(columns.join(QLatin1String(" || ',' || "))),
                     {serial})
            .toString();
    }

    std::unique_ptr<RecordDataset> dataset;
};

TEST_P(RecordDatasetTest, ABlankRecordReadsNoStoredRecordAndIsSavedAsANewOne)
{
    // The serial numbers a blank record was once looked up by, expecting none.
    const QStringList lookedUp = {QStringLiteral("99999999"), QStringLiteral("999999")};
    QStringList before;
    for (const QString& serial : lookedUp) {
        insertStored(serial, QStringLiteral("旧记录"));
        before << storedRecord(serial);
    }
    // The spies are attached before the blank record is started, so each count of 1 below belongs
    // to startBlankRecord() alone.
    QSignalSpy states(dataset.get(), &RecordDataset::stateChanged);
    QSignalSpy changed(dataset.get(), &RecordDataset::currentRecordChanged);
    QSignalSpy arrived(dataset.get(), &RecordDataset::arrivedAtRecord);
    // Out of the table's reach: any read of it would fail.
    db->exec(QStringLiteral("ALTER TABLE \"tblTervalo\" RENAME TO \"tblTervaloAway\""));
    dataset->startBlankRecord();
    db->exec(QStringLiteral("ALTER TABLE \"tblTervaloAway\" RENAME TO \"tblTervalo\""));
    EXPECT_EQ(dataset->state(), DatasetState::Insert);
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).value<DatasetState>(), DatasetState::Insert);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_EQ(dataset->recordCount(), 1);
    EXPECT_FALSE(dataset->value(Name).isValid());
    EXPECT_FALSE(dataset->value(SerialNo).isValid());

    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    dataset->setValue(Name, QStringLiteral("新记录"));
    dataset->save();
    // The two old records and the new one. Comparing the old ones in full below shows that the
    // save neither replaced nor touched them.
    EXPECT_EQ(db->rowCount(), 3);
    for (qsizetype i = 0; i < lookedUp.size(); ++i)
        EXPECT_EQ(storedRecord(lookedUp[i]), before[i]) << lookedUp[i].toStdString();
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT \"Name\" FROM \"tblTervalo\" WHERE \"SerialNo\" = '24030501'"))
            .toString(),
        QStringLiteral("新记录"));
    // The next blank record starts afresh: another insert state, no values.
    dataset->startBlankRecord();
    // Looks at the last signal and not at a fixed index, since the save in between may announce
    // states of its own.
    EXPECT_EQ(states.last().at(0).value<DatasetState>(), DatasetState::Insert);
    EXPECT_EQ(arrived.count(), 2);
    EXPECT_FALSE(dataset->value(Name).isValid());
}

TEST_P(RecordDatasetTest, ASaveWaitingForAnotherWritersLockAsksBetweenTriesAndMayGiveUp)
{
    const bool sqlite = GetParam() == Engine::Sqlite;
    // Opens a transaction on the session of `db` and leaves it open. Whoever calls this has to end
    // it with ROLLBACK, or the dataset's save keeps meeting the lock.
    const auto holdLock = [&] {
        db->exec(QStringLiteral("BEGIN"));
        // SQLite takes its write lock with the first write; the server locks the table.
        db->exec(sqlite ? QStringLiteral("DELETE FROM \"tblTervalo\" WHERE 0 = 1")
                        : QStringLiteral("LOCK TABLE \"tblTervalo\" IN SHARE ROW EXCLUSIVE MODE"));
    };
    dataset->startBlankRecord();
    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    dataset->setValue(Name, QStringLiteral("张三"));

    holdLock();
    int asked = 0;
    // Answers true to the first and second question and false to the third, so the save gives up
    // after exactly three questions.
    dataset->setLockWaiter([&] { return ++asked < 3; });
    EXPECT_THROW(dataset->save(), WriteCancelled);
    EXPECT_EQ(asked, 3);
    db->exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(db->rowCount(), 0);

    // The lock goes while the waiter answers: the next try saves.
    holdLock();
    asked = 0;
    // The first answer leaves the lock in place, so the next try fails too. The second answer
    // releases it, and the try after that succeeds without a further question, hence a count of 2.
    dataset->setLockWaiter([&] {
        if (++asked == 2)
            db->exec(QStringLiteral("ROLLBACK"));
        return true;
    });
    // No value is set again after the cancelled save: the record must have stayed pending to be
    // stored now.
    dataset->save();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(db->rowCount(), 1);
}

// An empty result opens in Browse with no record to arrive at. edit() then has to supply one,
// which shows as the Insert state, one arrival and a record count of 1.
TEST_P(RecordDatasetTest, EditOnAnEmptyResultStartsABlankRecord)
{
    dataset->replaceStatement(statements::recordBySerialNo(QStringLiteral("no such record")));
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
    dataset->startBlankRecord();
    dataset->setValue(Name, QStringLiteral("张三"));
    // post() ends the editing of the record but keeps it in the dataset; nothing reaches the table
    // before save(). That leaves a posted, unsaved record for replaceStatement() to drop.
    dataset->post();
    ASSERT_TRUE(dataset->hasPendingChanges());
    dataset->replaceStatement(statements::recordBySerialNo(QStringLiteral("no such record")));
    EXPECT_FALSE(dataset->isActive());
    EXPECT_FALSE(dataset->hasPendingChanges());
    EXPECT_EQ(db->rowCount(), 0);
}

TEST_P(RecordDatasetTest, SavedRecordReadsBackUnchanged)
{
    // 3014 bytes with zeros at the start, middle and end parts. The last piece is given its length
    // of 3, because it begins with a zero byte and would otherwise be taken as empty.
    const QByteArray photo = QByteArray::fromHex("ffd8ffe000104a46494600") + QByteArray(3000, '\x7f') +
                             QByteArray("\0\xff\xd9", 3);
    const QDateTime testDate(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime birth(QDate(1990, 12, 31), QTime(0, 0));
    // Line breaks and both kinds of quotes would show up faulty escaping, and the 3000 characters,
    // 9000 bytes in UTF-8, would show up a cut-off text.
    const QString history =
        QStringLiteral("第一行\n第二行 with 'quotes' and \"double\"\n") + QString(3000, QChar(0x75c5));
    dataset->startBlankRecord();
    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    dataset->setValue(Name, QStringLiteral("O'Brien 张"));
    dataset->setValue(QStringLiteral("BirthYear"), 1990);
    dataset->setValue(QStringLiteral("TestDate"), testDate);
    // Set as a plain date but read back below as a date and time at midnight: the column holds a
    // timestamp whichever type the caller passes.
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
    // Asks the database itself, since an empty string in the column would be a different stored
    // value from NULL. No WHERE is needed with a single row.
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
    // Adds a column the dataset does not declare. If a save rewrote the whole row from the
    // dataset's own columns, the value in it could be lost without any error.
    db->exec(QStringLiteral("ALTER TABLE \"tblTervalo\" ADD COLUMN \"Remark\" VARCHAR(20)"));
    db->insert({{SerialNo, QStringLiteral("24030501")},
                {Name, QStringLiteral("张三")},
                {QStringLiteral("Remark"), QStringLiteral("keep")}});
    load(QStringLiteral("24030501"));
    // There is no edit() call before this: setting a value on a loaded record moves it from Browse
    // to Edit by itself.
    dataset->setValue(Sex, QStringLiteral("女"));
    EXPECT_EQ(dataset->state(), DatasetState::Edit);
    dataset->save();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"Sex\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("女"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"Remark\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("keep"));

    // A new record gives the further column no value.
    dataset->startBlankRecord();
    dataset->setValue(SerialNo, QStringLiteral("24030502"));
    dataset->save();
    EXPECT_TRUE(
        db->scalar(
              QStringLiteral("SELECT \"Remark\" IS NULL FROM \"tblTervalo\" WHERE \"SerialNo\" = '24030502'"))
            .toBool());
}

TEST_P(RecordDatasetTest, ASecondSaveOfTheSameRecordWorks)
{
    dataset->startBlankRecord();
    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    dataset->setValue(QStringLiteral("TestDate"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    dataset->save();
    // The record is not reloaded between the saves, so the dataset must already know the row it
    // has just inserted. A second INSERT would leave two rows, and outdated remembered values
    // would make the update look like a conflict.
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
    // The operator changes Sex while the other workstation changed Name. The save must fail
    // although the two changes touch different columns, so the check cannot be limited to the
    // columns being written.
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
    // UTF-8 name of the column, which the error message must also contain so the operator can find
    // the field.
    const char* column;
    QVariant value;
};

TEST_P(RecordDatasetTest, AValueThatDoesNotFitFailsTheSaveAndStaysPending)
{
    // The TestDate case has to stay last. After the loop its record is still pending, and the test
    // corrects just that column before saving; with another case at the end, the bad value of that
    // case would remain and fail the save.
    const std::vector<BadValue> cases = {
        {"Name", QString(51, QChar(0x5f20))},      // 51 characters for 50
        {"Sex", QStringLiteral("男男男男男")},     // 5 for 4
        {"BirthYear", QStringLiteral("nineteen")}, // not an integer
        {"BirthYear", 4294967296.0},               // beyond 32 bits
        // A lone surrogate, which no stored text can hold.
        {"Name", QStringLiteral("张") + QChar(0xD842)},
        {"DiseaseHistroy", QString(QChar(0xDC00)) + QStringLiteral("病")},
        {"TestDate", QStringLiteral("yesterday")}, // not a date
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.column);
        // Starting afresh drops the record refused in the previous round, so each case fails for
        // its own value only and the same serial number can be used again.
        dataset->startBlankRecord();
        dataset->setValue(SerialNo, QStringLiteral("24030501"));
        // The bad value is accepted here and refused only by save(), which is why setValue()
        // stands outside the try block.
        dataset->setValue(QString::fromUtf8(bad.column), bad.value);
        try {
            dataset->save();
            ADD_FAILURE() << "saved";
        } catch (const StoreError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(bad.column))) << e.message().toStdString();
        }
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
    dataset->startBlankRecord();
    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    // 50 characters of three UTF-8 bytes each, 150 bytes in all, exactly fill the column's 50
    // characters. A limit counted in bytes would refuse them.
    dataset->setValue(Name, QString(50, QChar(0x5f20)));
    EXPECT_NO_THROW(dataset->save());
}

// The text with its characters in reverse order.
QString reversed(const QString& text)
{
    // Works on code points because reversing the UTF-16 units would swap the two halves of a
    // surrogate pair and break characters such as 😀.
    QList<uint> chars = text.toUcs4();
    std::reverse(chars.begin(), chars.end());
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

TEST_P(RecordDatasetTest, TextLimitCountsCodePointsOnBothEngines)
{
    // "Sex" holds 4 characters; these are 4 each, of one to four UTF-8 bytes.
    const QStringList atLimit = {QStringLiteral("𠮷𠮷𠮷𠮷"), QStringLiteral("😀😀😀😀"),
                                 QStringLiteral("男女未知"), QStringLiteral("a男😀𠮷")};
    // The count in the message must be in code points as well: five 𠮷 are reported as 5, though
    // they take 10 UTF-16 units.
    const QString refused = QStringLiteral("最多可填 4 个字符，现有 5 个");
    int serial = 0;
    for (const QString& value : atLimit) {
        SCOPED_TRACE(value.toStdString());
        // Repeating the value's own first character keeps the text one code point too long
        // whatever its width. Taking the first QChar would add only half of a 𠮷.
        const char32_t first = value.toUcs4().front();
        const QString oneOver = value + QString::fromUcs4(&first, 1);
        // Gives 24030501 for the first value, 24030502 for the second and so on, because the
        // records of earlier rounds stay in the table.
        const QString fresh = QStringLiteral("240305%1").arg(++serial, 2, 10, QLatin1Char('0'));
        dataset->startBlankRecord();
        dataset->setValue(SerialNo, fresh);
        dataset->setValue(Sex, oneOver);
        try {
            dataset->save();
            ADD_FAILURE() << "saved 5 characters";
        } catch (const StoreError& e) {
            EXPECT_TRUE(e.message().contains(refused)) << e.message().toStdString();
        }
        EXPECT_EQ(
            db->scalar(QStringLiteral("SELECT count(*) FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"), {fresh})
                .toInt(),
            0);

        // The refused record is still pending, so correcting the one field is enough to insert it.
        dataset->setValue(Sex, value);
        ASSERT_NO_THROW(dataset->save());
        load(fresh);
        EXPECT_EQ(dataset->value(Sex).toString(), value);
        // Now the limit is tried on an update, with the wide characters in other places: a男😀𠮷
        // becomes 𠮷😀男a, still 4 characters.
        dataset->setValue(Sex, reversed(value));
        ASSERT_NO_THROW(dataset->save());
        load(fresh);
        EXPECT_EQ(dataset->value(Sex).toString(), reversed(value));
        // One character too many must be refused on an update too, leaving the reversed text in
        // the row. The pending change is dropped by the next round's startBlankRecord().
        dataset->setValue(Sex, oneOver);
        EXPECT_THROW(dataset->save(), StoreError);
        EXPECT_EQ(
            db->scalar(QStringLiteral("SELECT \"Sex\" FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"), {fresh})
                .toString(),
            reversed(value));
    }
}

TEST_P(RecordDatasetTest, ANumberTakenMeanwhileIsReplacedByTheNextFreeOne)
{
    dataset->startBlankRecord();
    dataset->setValue(SerialNo, QStringLiteral("24030501"));
    dataset->setValue(Name, QStringLiteral("张三"));
    // Another workstation saves the same number first.
    insertStored(QStringLiteral("24030501"), QStringLiteral("李四"));
    // The clash is settled inside save(): it does not throw, stores the record under 24030502 and
    // puts that number into the dataset, so the operator sees the one really used.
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
    // Only two of the declared columns remain. The error is expected to name a missing one, here
    // Sex, and the failed open() must leave the dataset closed.
    db->exec(QStringLiteral("CREATE TABLE \"tblTervalo\" (\"Name\" VARCHAR(50), \"SerialNo\" VARCHAR(50))"));
    connection.open(db->location()); // describes the table as it is now
    dataset->replaceStatement(statements::recordBySerialNo(QStringLiteral("no such record")));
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
    // The column comes back under the same name, so a check by name alone would pass; only its
    // type is different.
    db->exec(QStringLiteral("ALTER TABLE \"tblTervalo\" DROP COLUMN \"心率\""));
    db->exec(QStringLiteral("ALTER TABLE \"tblTervalo\" ADD COLUMN \"心率\" INTEGER"));
    connection.open(db->location());
    dataset->replaceStatement(statements::recordBySerialNo(QStringLiteral("no such record")));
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
    // The query lists the higher serial number first, so row 0 is the record inserted last and
    // moveTo(1) reaches the first one. open() already counts as one arrival.
    EXPECT_EQ(dataset->value(SerialNo).toString(), QStringLiteral("24030502"));
    dataset->moveTo(1);
    EXPECT_EQ(arrived.count(), 2);
    EXPECT_EQ(dataset->value(SerialNo).toString(), QStringLiteral("24030501"));
}

TERVALO_ON_BOTH_ENGINES(RecordDatasetTest);

// Text another program left in an SQLite file, which reads back as other text.
struct BrokenText
{
    const char* encoding; // the file's
    const char* stored;   // the bytes as the file holds them, hex
    // Differs from `stored` only in the broken part, by one byte, and decodes to the same
    // replacement characters. Comparing decoded text therefore cannot notice the change; comparing
    // bytes can.
    const char* other;    // other broken bytes, read as the same text
    // In the UTF-8 case each of the three invalid bytes becomes one U+FFFD, in the UTF-16 case the
    // single lone unit becomes one.
    QString shown;
};

// 北 and a lone surrogate: written as UTF-8 (which UTF-8 forbids), or as UTF-16.
const BrokenText BrokenTexts[] = {
    {"UTF-8", "E58C97EDA182", "E58C97EDA183", QStringLiteral("北\uFFFD\uFFFD\uFFFD")},
    {"UTF-16le", "175342D8", "175343D8", QStringLiteral("北\uFFFD")},
};

// An SQLite examination database in the text encoding of the case, holding
// one record whose address another program wrote, loaded.
struct BrokenTextRecord
{
    // The order matters: the encoding is set on a file without tables, then the tables are made,
    // and the broken address is written before the dataset loads the record, so that the dataset
    // starts from those bytes.
    explicit BrokenTextRecord(const BrokenText& text) : text(text), db(Engine::Sqlite, false)
    {
        db.exec(QStringLiteral("PRAGMA encoding = '%1'").arg(QLatin1String(text.encoding)));
        // The first table sets the file's encoding.
        db.exec(QStringLiteral("CREATE TABLE \"tblFirst\" (\"Id\" INTEGER)"));
        // The encoding is fixed once the table has been written and stays when it is dropped,
        // leaving no extra table beside the examination tables.
        db.exec(QStringLiteral("DROP TABLE \"tblFirst\""));
        createExaminationDatabase(db.location());
        db.insert({{SerialNo, QStringLiteral("24030501")}, {Name, QStringLiteral("张三")}});
        setAddress(text.stored);
        connection.open(db.location());
        dataset = std::make_unique<RecordDataset>(connection);
        dataset->replaceStatement(statements::recordBySerialNo(QStringLiteral("24030501")));
        dataset->open();
    }

    void setAddress(const char* hex)
    {
        // A cast from BLOB to TEXT takes the bytes as they are, in the file's encoding. A bound
        // string would have to be valid text and could not carry these bytes. With one record in
        // the table no WHERE is needed.
        db.exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"电话或住址\" = CAST(X'%1' AS TEXT)")
                    .arg(QLatin1String(hex)));
    }
    QString storedAddress()
    {
        // The cast to BLOB gives the stored bytes without decoding them. hex() writes capitals,
        // which is why bytesOf() uses upper case too.
        return db.scalar(QStringLiteral("SELECT hex(CAST(\"电话或住址\" AS BLOB)) FROM \"tblTervalo\""))
            .toString();
    }
    QString storedName()
    {
        return db.scalar(QStringLiteral("SELECT \"Name\" FROM \"tblTervalo\"")).toString();
    }
    // The text's bytes in the file's encoding, hex.
    QString bytesOf(const QString& value) const
    {
        // The UTF-16 branch copies the string's units in the machine's own byte order, which
        // equals UTF-16le on a little-endian host; each unit is two bytes, hence the doubled size.
        const QByteArray bytes =
            QLatin1String(text.encoding) == QLatin1String("UTF-8")
                ? value.toUtf8()
                : QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2);
        return QString::fromLatin1(bytes.toHex().toUpper());
    }

    // Only a reference, so the case must outlive this record; the entries of BrokenTexts do.
    const BrokenText& text;
    // Members are destroyed in reverse order: first the dataset, then the connection it uses, then
    // the database both work on.
    TestDatabase db;
    Connection connection;
    std::unique_ptr<RecordDataset> dataset;
};

TEST(RecordDatasetBrokenText, IsShownReplacedAndKeptUntilChanged)
{
    for (const BrokenText& text : BrokenTexts) {
        SCOPED_TRACE(text.encoding);
        BrokenTextRecord record(text);
        ASSERT_EQ(record.db.scalar(QStringLiteral("PRAGMA encoding")).toString(),
                  QLatin1String(text.encoding));
        RecordDataset& dataset = *record.dataset;
        EXPECT_EQ(dataset.value(Address).toString(), text.shown);

        // Another field's change leaves the broken bytes as they were.
        dataset.setValue(Name, QStringLiteral("李四"));
        ASSERT_NO_THROW(dataset.save());
        EXPECT_EQ(record.storedName(), QStringLiteral("李四"));
        EXPECT_EQ(record.storedAddress(), QLatin1String(text.stored));

        // The field itself is stored as the valid text shown and typed.
        const QString typed = text.shown + QStringLiteral("路");
        dataset.setValue(Address, typed);
        ASSERT_NO_THROW(dataset.save());
        // The replacement characters are now real characters of the text: the first case stores 北,
        // three U+FFFD and 路, 15 bytes in UTF-8.
        EXPECT_EQ(record.storedAddress(), record.bytesOf(typed));
        dataset.setValue(Name, QStringLiteral("王五"));
        // Saving once more without a reload shows that the dataset now remembers the new address.
        // Were it still comparing with the broken bytes, this save would be refused as a conflict.
        ASSERT_NO_THROW(dataset.save());
        EXPECT_EQ(record.storedName(), QStringLiteral("王五"));

        dataset.replaceStatement(statements::recordBySerialNo(QStringLiteral("24030501")));
        dataset.open();
        EXPECT_EQ(dataset.value(Address).toString(), typed);
    }
}

TEST(RecordDatasetBrokenText, AChangeMadeElsewhereFailsTheSave)
{
    for (const BrokenText& text : BrokenTexts) {
        SCOPED_TRACE(text.encoding);
        BrokenTextRecord record(text);
        // Read as the same text, but not the same bytes.
        record.setAddress(text.other);
        // The name is changed, not the address, so the refusal can come only from comparing a
        // column the operator left alone.
        record.dataset->setValue(Name, QStringLiteral("李四"));
        try {
            record.dataset->save();
            ADD_FAILURE() << "saved over another program's change";
        } catch (const StoreError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("已被其他工作站修改")))
                << e.message().toStdString();
        }
        // The refused save must leave both columns as they were: the old name, and the other
        // program's bytes in the address.
        EXPECT_EQ(record.storedName(), QStringLiteral("张三"));
        EXPECT_EQ(record.storedAddress(), QLatin1String(text.other));
    }
}

} // namespace
