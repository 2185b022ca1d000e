// SPDX-License-Identifier: GPL-3.0-or-later

#include "PostgresRole.h"
#include "TestDatabase.h"
#include "store/Connection.h"
#include "store/HistoryDialect.h"
#include "store/RecordDataset.h"
#include "store/RecordHistoryMarks.h"
#include "store/RecordHistoryReader.h"
#include "store/Statement.h"
#include "transfer/DatabaseCopy.h"
#include "transfer/TransferError.h"

#include <QDateTime>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace tervalo::transfer;
using tervalo::testing::Engine;
using tervalo::testing::TestDatabase;
namespace store = tervalo::store;
namespace history = tervalo::store::history;

namespace {

// The bytes depend on n, so photos of different records differ and a copy that mixed two records
// up would be noticed. For example, byte 2 of photo(2) is 2 * 31 + 2 * 7 = 76, while in photo(0)
// it is 62.
QByteArray photo(int n)
{
    QByteArray bytes(20 * 1024, '\0');
    // 31 is odd, so any 256 successive bytes take every value from 0 to 255. Zero bytes are among
    // them, at which code that took the photo for C text would stop.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + n * 7) & 0xff);
    // FF D8 is the marker that opens a JPEG image. It replaces the first two bytes of the pattern,
    // so these are the same in every photo.
    bytes[0] = '\xff';
    bytes[1] = '\xd8';
    return bytes;
}

// Records with photos, Chinese text, quotes, Null dates and an empty text,
// written by the program's own record dataset.
void fill(store::Connection& connection, int count)
{
    // Each round uses a dataset of its own and saves before the next begins. The tests of the
    // change log count on one 'new' row for each of these saves.
    for (int n = 0; n < count; ++n) {
        store::RecordDataset records(connection);
        records.startBlankRecord();
        // The number ends in n + 1, padded to two digits: n = 0 gives 24030501 and n = 2 gives
        // 24030503. Tests that look a record up must allow for this shift by one.
        records.setValue(QStringLiteral("SerialNo"),
                         QStringLiteral("240305%1").arg(n + 1, 2, 10, QLatin1Char('0')));
        // For n = 0, 3, 6 and so on the name holds both kinds of ASCII quote; the others are
        // Chinese and end in n itself, not in the last digits of the serial number.
        records.setValue(QStringLiteral("Name"), n % 3 == 0 ? QStringLiteral("O'Brien \"Bob\" %1").arg(n)
                                                            : QStringLiteral("张三丰%1").arg(n));
        records.setValue(QStringLiteral("Sex"), QStringLiteral("女"));
        records.setValue(QStringLiteral("BirthYear"), 1980 + n);
        // The line break, the Chinese and ASCII quotes and the backslash are what a copy would
        // damage if it built SQL text or interpreted escapes on the way.
        records.setValue(QStringLiteral("DiseaseHistroy"), QStringLiteral("无；\r\n“引号”'撇号'\\反斜杠"));
        // Records with an odd n get neither a date nor a photo. Thus 24030502, from n = 1, is the
        // one to read when a test wants both columns Null.
        if (n % 2 == 0) {
            records.setValue(QStringLiteral("TestDate"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
            records.setValue(QStringLiteral("PIC"), photo(n));
        }
        records.setValue(QStringLiteral("婚否"), QString(QLatin1String("")));
        records.save();
    }
}

// Stores a record with nothing but a serial number and a name, for tests that need a number fill
// does not produce.
void saveRecord(store::Connection& connection, const QString& serial, const QString& name)
{
    store::RecordDataset records(connection);
    records.startBlankRecord();
    records.setValue(QStringLiteral("SerialNo"), serial);
    records.setValue(QStringLiteral("Name"), name);
    records.save();
}

// Loads the record, edits it and saves it through the program's dataset, so the change is logged
// with its new value. The record must exist already, because edit works on what open has loaded.
void changeName(store::Connection& connection, const QString& serial, const QString& name)
{
    store::RecordDataset records(connection);
    records.replaceStatement(store::statements::recordBySerialNo(serial));
    records.open();
    records.edit();
    records.setValue(QStringLiteral("Name"), name);
    records.save();
}

// Source and target number their records independently, so a key read from one database means
// nothing in the other. Tests translate between them by looking up the serial number on each side.
// Look up only a record that exists, since toLongLong turns a missing value into 0.
qint64 keyOf(TestDatabase& db, const QString& serial)
{
    return db
        .scalar(QStringLiteral("SELECT \"RecordId\" FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"), {serial})
        .toLongLong();
}

// Asks for a count, so a record that is gone gives a plain 0 instead of a missing value.
bool holds(TestDatabase& db, const QString& serial)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"), {serial})
               .toInt() > 0;
}

// A row of a change log: its record's key, and the rest as one text to compare.
struct LoggedRow
{
    // Kept out of text, because the same record may have different keys in the two databases. It
    // is negative in a carried row whose record the source no longer holds.
    qint64 recordId = 0;
    QString serialNo, kind, detail, workstation, changes;
    std::string text; // every column but the row keys, time stamps to the millisecond
};

// Reads the log with plain SQL instead of the program's reader, in the order the rows were
// written, so rows of two logs can be compared position by position. The condition is put into the
// statement as it stands and must bring its own WHERE; without one the whole log is read.
std::vector<LoggedRow> logRows(TestDatabase& db, const QString& where = {})
{
    QSqlQuery q(db.raw());
    const bool ran =
        q.exec(QStringLiteral("SELECT \"RecordId\", \"SerialNo\", \"ChangedAt\", \"Workstation\", "
                              "\"OsUser\", \"DbRole\", \"Kind\", \"Detail\", \"Changes\", "
                              "\"ClientAddress\", \"Application\", \"SchemaVersion\" FROM "
                              "\"tblTervaloHistory\" %1 ORDER BY \"HistoryId\"")
                   .arg(where));
    // GoogleTest's ASSERT macros work only in functions returning void, so a failed query throws.
    // Otherwise it would look like an empty log.
    if (!ran)
        throw std::runtime_error("cannot read the log");
    // The dialect of this database's engine turns ChangedAt into a time, so that the text made
    // from it can be compared between SQLite and PostgreSQL.
    const history::HistoryDialect dialect(db.location().engine);
    std::vector<LoggedRow> rows;
    while (q.next()) {
        LoggedRow row;
        row.recordId = q.value(0).toLongLong();
        row.serialNo = q.value(1).toString();
        row.workstation = q.value(3).toString();
        row.kind = q.value(6).toString();
        row.detail = q.value(7).toString();
        row.changes = q.value(8).toString();
        // The text begins with columns 1 and 2 of the query. Column 0, the record's key, is left
        // out, and the time is formatted here instead of taken as the engine's own text.
        QStringList fields{
            row.serialNo,
            dialect.timeFromDatabase(q.value(2)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))};
        // Columns 3 to 11 are the rest of the twelve selected; a column added to the SELECT needs
        // this limit raised. Null gets a word of its own, so that it does not compare equal to an
        // empty text.
        for (int i = 3; i < 12; ++i)
            fields << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        row.text = fields.join(QLatin1Char('|')).toStdString();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Lets a test alter or take out rows of a log, which its guard refuses.
void allowTampering(TestDatabase& db)
{
    // PostgreSQL can switch a trigger off, while SQLite can only drop it. Neither is undone here,
    // so the database stays unguarded for the rest of its life.
    if (db.location().engine == Engine::Postgres) {
        db.exec(QStringLiteral("ALTER TABLE \"tblTervaloHistory\" DISABLE TRIGGER \"trTervaloHistoryKept\""));
    } else {
        db.exec(QStringLiteral("DROP TRIGGER \"trTervaloHistoryKept\""));
        db.exec(QStringLiteral("DROP TRIGGER \"trTervaloHistoryKeptRows\""));
    }
}

// The log's clock counts milliseconds: what follows is stamped later.
void nextMillisecond()
{
    // Waits until the clock has moved on by two: starting at 1000, the loop ends at 1002. A row
    // stamped before the call and one stamped after it then never share a millisecond.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() <= now + 1) {
    }
}

// The parameter of the copy tests: the engine copied from and the engine copied to.
struct Direction
{
    Engine from;
    Engine to;
};

class DatabaseCopyTest : public ::testing::TestWithParam<Direction>
{
  protected:
    // Each database is checked directly after it is created, before anything asks for its
    // location. The connections are opened once both are there.
    void SetUp() override
    {
        source = std::make_unique<TestDatabase>(GetParam().from);
        TERVALO_REQUIRE_DATABASE(*source);
        target = std::make_unique<TestDatabase>(GetParam().to);
        TERVALO_REQUIRE_DATABASE(*target);
        from.open(source->location());
        to.open(target->location());
    }

    // Members are destroyed in reverse order, so the connections declared below go before the
    // databases they are open on. Keep this order.
    std::unique_ptr<TestDatabase> source, target;
    store::Connection from, to;
};

// Seven records in batches of three make batches of 3, 3 and 1, so the last one must be written
// although it is not full.
TEST_P(DatabaseCopyTest, CopiesEveryRecordAndTheComparisonFindsThemIdentical)
{
    fill(from, 7);
    CopyOptions options;
    options.batchSize = 3; // several batches, the last one short
    qint64 lastProgress = 0;
    CopyListener listener;
    // The total must be 7 in every report, and the last report must have reached it. The steps in
    // between are left open.
    listener.progress = [&lastProgress](qint64 done, qint64 total) {
        EXPECT_EQ(total, 7);
        lastProgress = done;
    };
    const CopyResult result = copyDatabase(from, to, options, listener);
    EXPECT_EQ(result.copied, 7);
    EXPECT_EQ(lastProgress, 7);
    EXPECT_EQ(target->rowCount(), 7);

    // A row count would not notice a damaged value. The comparison looks at contents, which the
    // test with one changed byte below shows.
    const Comparison comparison = compareDatabases(from, to);
    EXPECT_EQ(comparison.source.records(), 7);
    EXPECT_TRUE(comparison.identical())
        << comparison.source.hex().toStdString() << " " << comparison.target.hex().toStdString();

    // Read back through the program's own dataset on the target.
    store::RecordDataset records(to);
    // 24030503 comes from n = 2: even, so it has the date and photo(2), and not divisible by
    // three, so its name is 张三丰2.
    records.replaceStatement(store::statements::recordBySerialNo(QStringLiteral("24030503")));
    records.open();
    ASSERT_EQ(records.recordCount(), 1);
    EXPECT_EQ(records.value(QStringLiteral("PIC")).toByteArray(), photo(2));
    EXPECT_EQ(records.value(QStringLiteral("Name")).toString(), QStringLiteral("张三丰2"));
    EXPECT_EQ(records.value(QStringLiteral("TestDate")).toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // 24030502 comes from n = 1 and was saved without date and photo. The dataset gives Null as an
    // invalid QVariant, so an empty date or empty bytes in the target would fail here.
    records.replaceStatement(store::statements::recordBySerialNo(QStringLiteral("24030502")));
    records.open();
    EXPECT_FALSE(records.value(QStringLiteral("TestDate")).isValid());
    EXPECT_FALSE(records.value(QStringLiteral("PIC")).isValid());
}

// Neither number follows the pattern of fill. The copy must not parse, pad or refuse them.
TEST_P(DatabaseCopyTest, SerialNumbersOfAnyShapeAreCopiedAsTheyStand)
{
    saveRecord(from, QStringLiteral("99999999"), QStringLiteral("甲"));
    saveRecord(from, QStringLiteral("999999"), QStringLiteral("乙"));
    EXPECT_EQ(copyDatabase(from, to, {}, {}).copied, 2);
    EXPECT_TRUE(compareDatabases(from, to).identical());
    store::RecordDataset records(to);
    for (const char* serial : {"99999999", "999999"}) {
        records.replaceStatement(store::statements::recordBySerialNo(QString::fromLatin1(serial)));
        records.open();
        EXPECT_EQ(records.recordCount(), 1) << serial;
    }
}

// The photo keeps its length and differs in a single bit: byte 10000 of photo(0) is 310000 & 0xff
// = 0xF0, and becomes 0xF1.
TEST_P(DatabaseCopyTest, TheComparisonSeesOneChangedByteInOnePhoto)
{
    fill(from, 3);
    copyDatabase(from, to, {}, {});
    QByteArray changed = photo(0);
    changed[10000] = static_cast<char>(changed[10000] ^ 1);
    target->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"PIC\" = ? WHERE \"SerialNo\" = ?"),
                 {changed, QStringLiteral("24030501")});
    const Comparison comparison = compareDatabases(from, to);
    // With equal record counts, a difference can only be found in what the rows hold.
    EXPECT_EQ(comparison.source.records(), comparison.target.records());
    EXPECT_FALSE(comparison.identical());
}

TEST_P(DatabaseCopyTest, ATargetWithRecordsIsRefusedUnlessAskedToSkipThem)
{
    fill(from, 5);
    // The same serial number as the source's record from n = 1, but another name, which shows
    // later whose record was kept.
    target->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030502")},
                    {QStringLiteral("Name"), QStringLiteral("已有")}});
    try {
        copyDatabase(from, to, {}, {});
        FAIL() << "no error";
    } catch (const TransferError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("--skip-existing"))) << e.message().toStdString();
    }
    // Still only the row put there by hand: the refusal comes before any record is written.
    EXPECT_EQ(target->rowCount(), 1);

    CopyOptions options;
    options.skipExisting = true;
    const CopyResult result = copyDatabase(from, to, options, {});
    // Four of the five records are new to the target, and the fifth is the one already there,
    // which keeps its own name.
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
    // The first six questions are answered no and the seventh yes. With batches of four this
    // depends on how often the copy asks, so a change there can move the point at which it stops.
    listener.cancelled = [&asked] { return ++asked > 6; }; // in the middle of the second batch
    EXPECT_THROW(copyDatabase(from, to, options, listener), TransferCancelled);
    // The first batch of four stays and nothing of the second does.
    EXPECT_EQ(target->rowCount(), 4);

    // The batch size is still four. Without this option the second run would be refused, because
    // the target now holds records.
    options.skipExisting = true;
    const CopyResult result = copyDatabase(from, to, options, {});
    EXPECT_EQ(result.copied, 6);
    EXPECT_EQ(result.skipped, 4);
    EXPECT_TRUE(compareDatabases(from, to).identical());
}

// Every row of the source's log arrives, pointed at the same record in the
// target (or at none, negated, for a record the source no longer holds), and
// each copied record gets one 复制 row naming the source.
TEST_P(DatabaseCopyTest, CarriesTheChangeLogAndLogsEachCopiedRecordOnce)
{
    // These steps write the seven log rows in a fixed order, which the indexes below rely on: 0 to
    // 2 new, 3 new with the long number, 4 changed, 5 deleted, 6 printed.
    fill(from, 3);
    // Longer than the log's serial number column once was.
    const QString longSerial = QStringLiteral("2403050123456789012345678");
    saveRecord(from, longSerial, QStringLiteral("李四"));
    changeName(from, longSerial, QStringLiteral("李四光"));
    // Deleted with plain SQL, and still logged. The record's earlier 'new' row stays as well, so
    // two of the seven rows belong to a record that is gone.
    source->exec(QStringLiteral("DELETE FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"),
                 {QStringLiteral("24030502")});
    history::markRecords(from, {keyOf(*source, longSerial)}, history::Kind::Printed,
                         QStringLiteral("打印机 A"));
    // Read before the copy, as the reference that the carried rows are held against.
    const std::vector<LoggedRow> sourceLog = logRows(*source);
    ASSERT_EQ(sourceLog.size(), 7u) << "four new, one changed, one deleted, one printed";
    EXPECT_FALSE(sourceLog.front().workstation.isEmpty()) << "the program's saves say who wrote";
    EXPECT_TRUE(sourceLog[4].changes.contains(QStringLiteral("李四光"))) << sourceLog[4].text;
    // The reader below lists the newest row first and is expected to put the copy on top, so the
    // copy's rows must be stamped later than the print.
    nextMillisecond();

    const CopyResult result = copyDatabase(from, to, {}, {});
    // Three of the four records are left to copy, but all seven log rows travel, those of the
    // deleted record included.
    EXPECT_EQ(result.copied, 3);
    EXPECT_EQ(result.historyRows, 7);
    EXPECT_FALSE(result.historyPresent);

    const QString sourceName = from.location().displayName();
    // The target's log holds rows of two origins: three written by the copy itself and seven
    // carried over. They are read apart because only the carried ones have a counterpart in the
    // source.
    const std::vector<LoggedRow> copied = logRows(*target, QStringLiteral("WHERE \"Kind\" = 'copied'"));
    ASSERT_EQ(copied.size(), 3u);
    for (const LoggedRow& row : copied) {
        EXPECT_EQ(row.detail, sourceName);
        EXPECT_EQ(row.recordId, keyOf(*target, row.serialNo)) << row.text;
    }
    const std::vector<LoggedRow> carried = logRows(*target, QStringLiteral("WHERE \"Kind\" <> 'copied'"));
    // Equal sizes also show that inserting the records into the target added no 'new' rows beside
    // the carried ones.
    ASSERT_EQ(carried.size(), sourceLog.size());
    for (size_t i = 0; i < carried.size(); ++i) {
        EXPECT_EQ(carried[i].text, sourceLog[i].text);
        // Finds the key a carried row must have by way of the serial number. If the source has
        // lost the record, the old key is negated: key 2 would become -2, so it cannot be taken
        // for the target's own record 2.
        const qint64 expected = holds(*source, sourceLog[i].serialNo) ? keyOf(*target, sourceLog[i].serialNo)
                                                                      : -sourceLog[i].recordId;
        EXPECT_EQ(carried[i].recordId, expected) << sourceLog[i].text;
    }

    const Comparison comparison = compareDatabases(from, to);
    EXPECT_TRUE(comparison.identical());
    // The copy's three rows are counted on their own, so they do not make the target's log differ
    // from the source's seven rows.
    EXPECT_EQ(comparison.history.source.records(), 7);
    EXPECT_EQ(comparison.history.copiedRows, 3);

    // The record's log in the target, newest first: the copy, then its own past.
    history::RecordHistoryReader reader(to, keyOf(*target, longSerial));
    ASSERT_EQ(reader.count(), 4);
    const std::vector<history::Kind> kinds{history::Kind::Copied, history::Kind::Printed,
                                           history::Kind::Changed, history::Kind::New};
    for (int i = 0; i < reader.count(); ++i)
        EXPECT_EQ(reader.entry(i).kind, kinds[static_cast<size_t>(i)]) << i;
    // Entry 1 is the print, with its printer. Entry 3 is the oldest row, where the 25-character
    // serial number must have arrived uncut.
    EXPECT_EQ(reader.entry(1).detail, QStringLiteral("打印机 A"));
    EXPECT_EQ(reader.entry(3).serialNo, longSerial);

    // A second run finds the log there and adds nothing twice.
    CopyOptions again;
    again.skipExisting = true;
    const CopyResult second = copyDatabase(from, to, again, {});
    EXPECT_TRUE(second.historyPresent);
    EXPECT_EQ(second.historyRows, 0);
    EXPECT_TRUE(compareDatabases(from, to).identical());
}

// The final check compares the logs too: any row missing, added or altered on
// either side makes the databases differ, while their records still agree.
TEST_P(DatabaseCopyTest, TheComparisonSeesTheLogsDiffer)
{
    // Each case copies first and then makes one change. The connection is there for changes the
    // program itself would write; the other cases use plain SQL on the target.
    struct Case
    {
        const char* what;
        std::function<void(TestDatabase& source, store::Connection& from, TestDatabase& target)> make;
    };
    const Case cases[] = {
        {"a print in the source after the copy",
         [](TestDatabase& source, store::Connection& from, TestDatabase&) {
             // A print adds a row to the log and leaves the record as it was.
             history::markRecords(from, {keyOf(source, QStringLiteral("24030501"))}, history::Kind::Printed,
                                  QStringLiteral("打印机 B"));
         }},
        {"a row taken out of the target's log",
         [](TestDatabase&, store::Connection&, TestDatabase& target) {
             allowTampering(target);
             target.exec(QStringLiteral("DELETE FROM \"tblTervaloHistory\" WHERE \"Kind\" = 'new' AND "
                                        "\"SerialNo\" = '24030502'"));
         }},
        {"a row of the target's log naming another computer",
         [](TestDatabase&, store::Connection&, TestDatabase& target) {
             allowTampering(target);
             // The number of rows stays the same, so this is seen only if the contents of the rows
             // are compared.
             target.exec(QStringLiteral("UPDATE \"tblTervaloHistory\" SET \"Workstation\" = '别的电脑' WHERE "
                                        "\"Kind\" = 'new' AND \"SerialNo\" = '24030502'"));
         }},
        {"a 复制 row naming another source",
         [](TestDatabase&, store::Connection&, TestDatabase& target) {
             allowTampering(target);
             // This row has no counterpart in the source's log. Its Detail, which should name the
             // source, is what gives the change away.
             target.exec(QStringLiteral("UPDATE \"tblTervaloHistory\" SET \"Detail\" = 'elsewhere.db' WHERE "
                                        "\"Kind\" = 'copied' AND \"SerialNo\" = '24030502'"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New databases for each case, since rows and triggers removed by one case would spoil the
        // next. The local names hide the fixture's members, which this test leaves unused.
        TestDatabase sourceDb(GetParam().from), targetDb(GetParam().to);
        store::Connection source, target;
        source.open(sourceDb.location());
        target.open(targetDb.location());
        fill(source, 3);
        copyDatabase(source, target, {}, {});
        // Proves the two sides equal beforehand, so a difference found afterwards comes from the
        // case's change alone.
        ASSERT_TRUE(compareDatabases(source, target).identical());

        c.make(sourceDb, source, targetDb);
        const Comparison comparison = compareDatabases(source, target);
        EXPECT_TRUE(comparison.recordsIdentical());
        EXPECT_FALSE(comparison.history.identical());
        EXPECT_FALSE(comparison.identical());
    }
}

// The last argument builds the test's name from both engines. GoogleTest accepts only unique names
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseCopyTest,
                         ::testing::Values(Direction{Engine::Sqlite, Engine::Postgres},
                                           Direction{Engine::Postgres, Engine::Sqlite},
                                           Direction{Engine::Sqlite, Engine::Sqlite}),
                         [](const auto& info) {
                             return (TestDatabase::engineName(info.param.from) + QStringLiteral("To") +
                                     TestDatabase::engineName(info.param.to))
                                 .toStdString();
                         });

// A log that an older version of the program wrote, in a database without a
// layout version: whatever columns it has are carried, the layout version as 0.
class OldLogCopyTest : public ::testing::TestWithParam<Engine>
{};

TEST_P(OldLogCopyTest, CarriesTheRowsOfALogWithoutTheLaterColumns)
{
    // The old log is always built in SQLite; the parameter chooses only the target's engine.
    TestDatabase source(Engine::Sqlite);
    TestDatabase target(GetParam());
    TERVALO_REQUIRE_DATABASE(target);
    // The triggers go first. With them in place, the record inserted below would be logged too,
    // and the log would hold more than the three rows written by hand.
    for (const QString& sql : history::HistoryDialect(Engine::Sqlite).dropTriggers())
        source.exec(sql);
    source.exec(QStringLiteral("DROP TABLE \"tblTervaloHistory\""));
    source.exec(QStringLiteral("DROP TABLE \"tblTervaloSchema\""));
    // Lacks ClientAddress, Application and SchemaVersion, which logRows later reads from the
    // target.
    source.exec(
        QStringLiteral("CREATE TABLE \"tblTervaloHistory\" (\"HistoryId\" INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, \"RecordId\" BIGINT NOT NULL, \"SerialNo\" VARCHAR(20), "
                       "\"ChangedAt\" DATETIME NOT NULL, \"Workstation\" VARCHAR(255), \"OsUser\" "
                       "VARCHAR(255), \"DbRole\" VARCHAR(255), \"Kind\" VARCHAR(16) NOT NULL, \"Detail\" "
                       "TEXT, \"Changes\" TEXT)"));
    source.insert({{QStringLiteral("SerialNo"), QStringLiteral("09031401")},
                   {QStringLiteral("Name"), QStringLiteral("张三")}});
    const qint64 kept = keyOf(source, QStringLiteral("09031401"));
    // DbRole and Detail are not given and so stay Null, which shows as "<null>" in the text
    // compared below.
    const QString insert =
        QStringLiteral("INSERT INTO \"tblTervaloHistory\" (\"RecordId\", \"SerialNo\", "
                       "\"ChangedAt\", \"Workstation\", \"OsUser\", \"Kind\", \"Changes\") "
                       "VALUES (?, ?, ?, 'PC-1', 'clerk', ?, ?)");
    // The first time has no fraction and the next one has .250. Both forms must be read, and the
    // milliseconds kept.
    source.exec(insert, {kept, QStringLiteral("09031401"), QStringLiteral("2009-03-14 08:30:00"),
                         QStringLiteral("new"), QStringLiteral("[]")});
    source.exec(insert, {kept, QStringLiteral("09031401"), QStringLiteral("2009-03-15 09:00:00.250"),
                         QStringLiteral("changed"),
                         QStringLiteral("[{\"column\":\"Name\",\"old\":\"张\",\"new\":\"张三\"}]")});
    // No record in the source has the key 777, so this row must arrive under -777.
    source.exec(insert, {777, QStringLiteral("09031499"), QStringLiteral("2009-03-16 10:00:00"),
                         QStringLiteral("deleted"), QStringLiteral("[]")});

    store::Connection from, to;
    from.open(source.location());
    to.open(target.location());
    const CopyResult result = copyDatabase(from, to, {}, {});
    EXPECT_EQ(result.copied, 1);
    EXPECT_EQ(result.historyRows, 3);

    const std::vector<LoggedRow> carried = logRows(target, QStringLiteral("WHERE \"Kind\" <> 'copied'"));
    ASSERT_EQ(carried.size(), 3u);
    const qint64 copiedKey = keyOf(target, QStringLiteral("09031401"));
    EXPECT_EQ(carried[0].recordId, copiedKey);
    EXPECT_EQ(carried[1].recordId, copiedKey);
    EXPECT_EQ(carried[2].recordId, -777);
    // In order: serial number, time, workstation, user, role, kind, detail, changes, client
    // address, application and layout version. The columns the old table lacks arrive as Null,
    // except the version, which becomes 0.
    EXPECT_EQ(carried[1].text, "09031401|2009-03-15 09:00:00.250|PC-1|clerk|<null>|changed|<null>|"
                               "[{\"column\":\"Name\",\"old\":\"张\",\"new\":\"张三\"}]|<null>|<null>|0");
    EXPECT_TRUE(compareDatabases(from, to).identical());
}

INSTANTIATE_TEST_SUITE_P(Engines, OldLogCopyTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return TestDatabase::engineName(info.param).toStdString(); });

// On PostgreSQL only the log's owner writes the log: a copy as another role
// is refused before it writes anything, saying whom to connect as.
TEST(DatabaseCopyRole, ATargetRoleThatMayNotWriteTheLogIsToldToUseTheOwner)
{
    TestDatabase source(Engine::Sqlite);
    TestDatabase target(Engine::Postgres);
    TERVALO_REQUIRE_DATABASE(target);
    tervalo::testing::PostgresRole clerk(target, {{}, {QStringLiteral("SELECT"), QStringLiteral("INSERT")}});
    // This grant covers reading only, so the role can look at the log and the layout version, and
    // the refusal concerns writing.
    target.exec(QStringLiteral("GRANT SELECT ON \"tblTervaloHistory\", \"tblTervaloSchema\" TO %1")
                    .arg(clerk.name()));
    store::Connection from, to;
    from.open(source.location());
    fill(from, 2);
    // The copy runs on the clerk's connection, while the test goes on using its own access to set
    // up and to count.
    to.open(clerk.location());
    try {
        copyDatabase(from, to, {}, {});
        FAIL() << "no error";
    } catch (const TransferError& e) {
        // The message must name three things the operator needs: the owner (所有者), the option that
        // sets a database up, and the role used for this attempt.
        EXPECT_TRUE(e.message().contains(QStringLiteral("所有者"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("--init-database"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(clerk.name())) << e.message().toStdString();
    }
    to.close();
    EXPECT_EQ(target.rowCount(), 0);
}

} // namespace
