// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "PostgresRole.h"
#include "TestDatabase.h"
#include "store/Connection.h"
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

// Checks the history kept beside the records of tblTervalo: what a save, a plain SQL statement, a
// print or an export leaves there, and what must leave nothing. A test writes through
// RecordDataset, markRecords or SQL on db, then reads the entries back by row key through a new
// RecordHistoryReader, newest first, so entry 0 is the latest. The dataset and the reader share
// the fixture's connection; some tests open another to act as a second workstation or a restricted
// role. The cases run on SQLite and PostgreSQL, and expectations part where the engines know
// different things about a writer.
const QString SerialNo = QStringLiteral("SerialNo");
const QString Name = QStringLiteral("Name");
const QString Sex = QStringLiteral("Sex");
const QString Pic = QStringLiteral("PIC");

class RecordHistoryTest : public tervalo::testing::EngineFixture
{
  protected:
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here. Without the check the dataset would be built on a connection that was not
    // set up.
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Set before the first save, because the entries of this connection's saves are expected
        // to carry these two names.
        connection.setWorkstation({QStringLiteral("desk-1"), QStringLiteral("clerk1")});
        dataset = std::make_unique<RecordDataset>(connection);
    }

    // Saves through the dataset as the program does and returns the row key, not the serial
    // number: a save may give the record another number than the one passed in, and the log is
    // read by key.
    QVariant saveNew(const QString& serial, const QString& name, const QByteArray& photo = {})
    {
        dataset->startBlankRecord();
        dataset->setValue(SerialNo, serial);
        dataset->setValue(Name, name);
        dataset->setValue(Sex, QStringLiteral("男"));
        dataset->setValue(QStringLiteral("TestDate"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        // Without a photo the column is left untouched rather than set to an empty value, so the
        // tests that pass none log a record that was given no photo.
        if (!photo.isEmpty())
            dataset->setValue(Pic, photo);
        dataset->save();
        return dataset->rowKey();
    }

    // Must return void, since ASSERT_EQ leaves the function with a plain return. That ends this
    // helper and not the calling test, which goes on with its next line.
    void load(const QString& serial)
    {
        dataset->replaceStatement(statements::recordBySerialNo(serial));
        dataset->open();
        ASSERT_EQ(dataset->recordCount(), 1);
    }

    // Builds a new reader on each call, so the entries include what was written since the last
    // call. They are returned as copies and outlive the reader.
    std::vector<Entry> log(const QVariant& key)
    {
        RecordHistoryReader reader(connection, key);
        std::vector<Entry> entries;
        for (int i = 0; i < reader.count(); ++i)
            entries.push_back(reader.entry(i));
        return entries;
    }

    // Counts the rows of all records, so a test that expects no new row also notices one logged
    // under another key.
    int logRows() { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblTervaloHistory\"")).toInt(); }

    // Returns null when the entry does not mention the column, which is how the tests tell "not
    // logged" from "logged as empty". The pointer leads into the entry and is good only as long as
    // that entry lives.
    static const ShownChange* changeOf(const Entry& entry, const QString& column)
    {
        for (const ShownChange& c : entry.changes)
            if (c.column == column)
                return &c;
        return nullptr;
    }

    // Stays null when SetUp returned early. As a member of the derived class it is destroyed
    // before the members of EngineFixture, which hold the connection it works on.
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
    // SQLite has no roles, so the field is empty there; on PostgreSQL it must be filled, and the
    // next check says with what.
    EXPECT_EQ(e.dbRole.isEmpty(), GetParam() == Engine::Sqlite);
    if (GetParam() == Engine::Postgres) {
        EXPECT_EQ(e.dbRole, db->scalar(QStringLiteral("SELECT current_user")).toString());
    }
    // The time comes from the clock of the writer or the server, so two minutes of difference are
    // allowed. Comparing in UTC keeps the machine's time zone out of it.
    EXPECT_LT(std::abs(e.at.secsTo(QDateTime::currentDateTimeUtc())), 120);
    EXPECT_EQ(e.at.timeSpec(), Qt::UTC);
    ASSERT_NE(changeOf(e, Name), nullptr);
    EXPECT_EQ(changeOf(e, Name)->before, QStringLiteral("（空）"));
    EXPECT_EQ(changeOf(e, Name)->after, QStringLiteral("张三"));
    // The value was saved as midnight of that day; the log shows the date without the time.
    EXPECT_EQ(changeOf(e, QStringLiteral("TestDate"))->after, QStringLiteral("2024-03-05"));
    EXPECT_EQ(changeOf(e, QStringLiteral("Others")), nullptr); // never given a value
}

TEST_P(RecordHistoryTest, AChangeLogsOnlyTheChangedColumnsAndThePhotoWithoutItsBytes)
{
    // The photos differ in length as well as content: 17 bytes 40 times make 680, and 11 bytes 10
    // times make 110. The log can then be checked for the right size and the right digest.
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
    // Four columns were set, but Sex got the value it already had, which leaves Name, Heart and
    // PIC.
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
    // The old photo alone has 680 bytes, so a log that held it in any form could not stay under
    // 600 characters. Two SHA-256 digests in hex take 128.
    EXPECT_LT(stored.size(), 600);

    load(QStringLiteral("24030501"));
    // A null value removes the photo. The entry then names the size of the photo that was there,
    // 110 bytes, from the save before.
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
    // Taken after saveNew, whose own entry is thus part of the count; the two saves below must add
    // nothing to it.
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
    load(QStringLiteral("24030501"));
    // Another workstation changes the record meanwhile: our update finds nothing to change.
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = ? WHERE \"SerialNo\" = ?"),
             {QStringLiteral("王五"), QStringLiteral("24030501")});
    // Counted after the other workstation's update, since that update is logged too. Taken
    // earlier, the count would be one short and the check below would fail for the wrong reason.
    const int before = logRows();
    dataset->setValue(Name, QStringLiteral("李四"));
    EXPECT_THROW(dataset->save(), StoreError);
    EXPECT_EQ(logRows(), before);

    // A log that refuses its row undoes the whole save.
    if (GetParam() == Engine::Sqlite) {
        // The trigger makes the insert into the log fail while the record itself is acceptable.
        // The save can then fail only at its log row, and the record must be gone with it.
        db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"tblTervaloHistory\" "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        db->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"tblTervaloHistory\" "
                                "FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    dataset->startBlankRecord();
    dataset->setValue(SerialNo, QStringLiteral("24030502"));
    dataset->setValue(Name, QStringLiteral("赵六"));
    EXPECT_THROW(dataset->save(), StoreError);
    // Looks for the record and not the log: a record kept without its entry would be a change that
    // no history shows.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"),
                         {QStringLiteral("24030502")})
                  .toInt(),
              0);
}

TEST_P(RecordHistoryTest, ARenumberedSaveNamesTheNumberItGotAndTheOneItAskedFor)
{
    // Takes the number first, so the save below finds 24030501 in use and moves on to 24030502.
    // The entry must show the number stored, with the requested one in its detail.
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
    // The second record comes before the first here, so the marks do not depend on the order of
    // the keys. The first record then has New, Printed and Exported, the second New and Exported,
    // the third just New.
    markRecords(connection, {second, first}, Kind::Exported, QStringLiteral("/tmp/a.pdf"));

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
    // Five keys more than KeysPerMark force a second, partly filled block. A loop that dropped the
    // remainder would come out five rows short.
    for (int i = 1; i <= KeysPerMark + 5; ++i)
        keys.push_back(
            saveNew(QStringLiteral("2403%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("甲")));
    const int before = logRows();
    markRecords(connection, keys, Kind::Printed, {});
    // A difference is compared because each saveNew above already logged a row of its own.
    EXPECT_EQ(logRows(), before + KeysPerMark + 5);
}

TEST_P(RecordHistoryTest, TwoWorkstationsEachNameThemselves)
{
    const QVariant key = saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    // A second connection to the same database with its own names. The entry must take them from
    // the connection that saved, not from the one that created the record or reads the log.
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
    // Three full pages and seven more entries; with the New entry below them the reader counts 3 *
    // PageSize + 8.
    const int marks = 3 * RecordHistoryReader::PageSize + 7;
    for (int i = 0; i < marks; ++i)
        markRecords(connection, {key}, Kind::Printed, {});
    RecordHistoryReader reader(connection, key);
    ASSERT_EQ(reader.count(), marks + 1);
    // Jumps through the pages instead of reading row by row. The step must not land on the last
    // entry, which is New: with a PageSize of 10, marks would be 37 and the second step would hit
    // it.
    for (int i = 0; i < reader.count(); i += 37)
        EXPECT_EQ(reader.entry(i).kind, Kind::Printed);
    EXPECT_EQ(reader.entry(reader.count() - 1).kind, Kind::New); // the oldest
    EXPECT_LE(reader.cachedPages(), 4);
}

// Another program's plain SQL, by the statement: each row changed is logged.
TEST_P(RecordHistoryTest, EveryWriterIsLoggedWithWhatTheDatabaseKnows)
{
    const QByteArray photo("\xFF\xD8\xFF\xE0other-program", 17);
    db->exec(
        QStringLiteral("INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"BirthYear\", \"BirthDate\", "
                       "\"PIC\") VALUES (?, ?, ?, ?, ?)"),
        {QStringLiteral("24030501"), QStringLiteral("张三"), 1990, QStringLiteral("1990-02-03 00:00:00"),
         photo});
    const QVariant key = db->scalar(QStringLiteral("SELECT \"RecordId\" FROM \"tblTervalo\""));
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = ?, \"Heart\" = ?"),
             {QStringLiteral("李四"), QStringLiteral("正常")});
    // Sets a column to itself: the statement touches the row but alters no value. Four statements
    // therefore leave three entries, for the insert, the first update and the delete.
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = \"Name\"")); // changes nothing
    db->exec(QStringLiteral("DELETE FROM \"tblTervalo\""));

    const auto entries = log(key);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].kind, Kind::New);
    EXPECT_EQ(changeOf(entries[2], QStringLiteral("BirthYear"))->after, QStringLiteral("1990"));
    EXPECT_EQ(changeOf(entries[2], QStringLiteral("BirthDate"))->after, QStringLiteral("1990-02-03"));
    const ShownChange* added = changeOf(entries[2], Pic);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->after.contains(QString::number(photo.size()))) << added->after.toStdString();
    // PostgreSQL digests the photo itself; SQLite has no digest of its own.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(photo, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(added->after.contains(hash), GetParam() == Engine::Postgres);

    EXPECT_EQ(entries[1].kind, Kind::Changed);
    ASSERT_EQ(entries[1].changes.size(), 2u);
    EXPECT_EQ(changeOf(entries[1], Name)->before, QStringLiteral("张三"));
    EXPECT_EQ(changeOf(entries[1], Name)->after, QStringLiteral("李四"));
    EXPECT_EQ(entries[0].kind, Kind::Deleted);
    EXPECT_EQ(entries[0].serialNo, QStringLiteral("24030501"));
    // A deleted record keeps its last values in the log as the "before" side, here the name set by
    // the update and not the one it was created with.
    EXPECT_EQ(changeOf(entries[0], Name)->before, QStringLiteral("李四"));
    for (const Entry& e : entries) {
        // Plain SQL passes no user of the operating system, and the database has no way to find
        // one out, so the field stays empty on both engines.
        EXPECT_TRUE(e.osUser.isEmpty());
        // What the database knows of a writer that names no computer.
        if (GetParam() == Engine::Sqlite)
            EXPECT_EQ(e.workstation, QStringLiteral("其他程序"));
        else
            EXPECT_EQ(e.workstation,
                      db->scalar(QStringLiteral("SELECT host(inet_client_addr())")).toString());
        EXPECT_EQ(e.dbRole.isEmpty(), GetParam() == Engine::Sqlite);
    }
}

TEST_P(RecordHistoryTest, LogRowsAreOnlyAddedAndOnlyByWritersThatKnowTheLayout)
{
    saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    const int before = logRows();
    // The log can only grow: changing or removing a row must fail even for db, the connection that
    // sets up the tests' tables and triggers.
    EXPECT_ANY_THROW(db->exec(QStringLiteral("UPDATE \"tblTervaloHistory\" SET \"Workstation\" = 'x'")));
    EXPECT_ANY_THROW(db->exec(QStringLiteral("DELETE FROM \"tblTervaloHistory\"")));
    // What an older version of the program writes beside the triggers' own row.
    EXPECT_ANY_THROW(
        db->exec(QStringLiteral("INSERT INTO \"tblTervaloHistory\" (\"RecordId\", \"ChangedAt\", "
                                "\"Kind\") VALUES (1, '2020-01-01 00:00:00', 'new')")));
    EXPECT_EQ(logRows(), before);
}

TEST_P(RecordHistoryTest, ABlankRecordIsLoggedAndNoRecordChangesItsRowKey)
{
    // No column is given, so the entry has no values to show. It must be written all the same, or
    // the record's history would begin with its deletion.
    db->exec(QStringLiteral("INSERT INTO \"tblTervalo\" DEFAULT VALUES"));
    const QVariant key = db->scalar(QStringLiteral("SELECT \"RecordId\" FROM \"tblTervalo\""));
    ASSERT_EQ(log(key).size(), 1u);
    EXPECT_EQ(log(key)[0].kind, Kind::New);
    // Its log is found by its row key: moving it would leave the log behind.
    EXPECT_ANY_THROW(db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"RecordId\" = \"RecordId\" + 1000, "
                                             "\"Name\" = 'moved'")));
    db->exec(QStringLiteral("DELETE FROM \"tblTervalo\""));
    // New and Deleted: the refused change of the row key left no entry of its own.
    EXPECT_EQ(log(key).size(), 2u);
    EXPECT_EQ(log(key)[0].kind, Kind::Deleted);
}

TEST_P(RecordHistoryTest, AWorkstationRoleCanNeitherSkipNorForgeTheLog)
{
    if (GetParam() != Engine::Postgres)
        GTEST_SKIP() << "roles are PostgreSQL's";
    const QVariant key = saveNew(QStringLiteral("24030501"), QStringLiteral("张三"));
    // A role that may read, add and change records but not delete them. The grant below lets it
    // read the log, so the statements that follow fail for writing to it.
    tervalo::testing::PostgresRole clerk(
        *db, {{}, {QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE")}});
    db->exec(QStringLiteral("GRANT SELECT ON \"tblTervaloHistory\" TO %1").arg(clerk.name()));
    Connection asClerk;
    asClerk.open(clerk.location());
    // The bare database handle, so the statements reach the server without passing through
    // RecordDataset or markRecords.
    QSqlDatabase& raw = asClerk.database();
    const int before = logRows();
    // Tries to add an entry under a false role and date, to rewrite one, to remove one, and to
    // have the marking function write a 'changed' entry, a kind that belongs to real changes and
    // not to marks.
    for (const QString& forgery :
         {QStringLiteral(
              "INSERT INTO \"tblTervaloHistory\" (\"RecordId\", \"ChangedAt\", \"DbRole\", \"Kind\", "
              "\"SchemaVersion\") VALUES (%1, '2001-01-01', 'someone_else', 'new', 1)")
              .arg(key.toLongLong()),
          QStringLiteral("UPDATE \"tblTervaloHistory\" SET \"DbRole\" = 'someone_else'"),
          QStringLiteral("DELETE FROM \"tblTervaloHistory\""),
          QStringLiteral("SELECT tervalo_mark_records('x', 'y', 'z', 'changed', NULL, ARRAY[%1]::bigint[])")
              .arg(key.toLongLong())}) {
        QSqlQuery q(raw);
        EXPECT_FALSE(q.exec(forgery)) << forgery.toStdString();
    }
    EXPECT_EQ(logRows(), before);

    // Its own change behind the program's back is logged under its role and the server's clock.
    QSqlQuery update(raw);
    ASSERT_TRUE(update.exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Name\" = '李四'")))
        << update.lastError().text().toStdString();
    const Entry e = log(key).at(0);
    EXPECT_EQ(e.kind, Kind::Changed);
    EXPECT_EQ(e.dbRole, clerk.name());
    EXPECT_LT(std::abs(e.at.secsTo(QDateTime::currentDateTimeUtc())), 120);
    // A mark of a record that does not exist adds nothing.
    markRecords(asClerk, {QVariant(qlonglong(999999))}, Kind::Printed, {});
    markRecords(asClerk, {key}, Kind::Printed, QStringLiteral("前台"));
    // One row for the role's own update and one for the mark of key. The unknown record 999999
    // adds none.
    EXPECT_EQ(logRows(), before + 2);
    EXPECT_EQ(log(key).at(0).dbRole, clerk.name());
}

// Runs each TEST_P above once per engine; GetParam() tells a test which one it is on.
TERVALO_ON_BOTH_ENGINES(RecordHistoryTest);

} // namespace
