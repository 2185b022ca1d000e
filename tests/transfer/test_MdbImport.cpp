// SPDX-License-Identifier: GPL-3.0-or-later

#include "EngineParam.h"
#include "TestDatabase.h"
#include "store/RecordDataset.h"
#include "store/Statement.h"
#include "transfer/MdbImport.h"
#include "transfer/TransferError.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tervalo::transfer;
using tervalo::testing::TestDatabase;
namespace store = tervalo::store;

namespace {

// tblTervalo as mdb-export prints it (--bin=hex, dates as yyyy-mm-dd hh:mm:ss):
// the columns in another order plus one the program does not know; rows
// 1 and 2 are good, 3 has a name too long, 4 a date that is no date, 5 the
// serial number of row 1, 6 no serial number.
const QString Fixture = QStringLiteral(TERVALO_TEST_DATA "/mdb-export-tblTervalo.csv");

// Throws when the fixture cannot be opened, because an empty result would be taken for an export
// without rows.
QByteArray fixtureBytes()
{
    QFile f(Fixture);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("no fixture");
    return f.readAll();
}

class MdbImportTest : public tervalo::testing::EngineFixture
{
  protected:
    // Feeds CSV text directly to importRecords, without the mdbtools programs. Report lines are
    // added to those already collected, so a test that imports more than once and reads them must
    // clear the list in between.
    ImportCounts import(const QByteArray& csv, bool checkOnly = false, const ImportListener& extra = {},
                        const QString& sourceFile = {})
    {
        QBuffer buffer;
        buffer.setData(csv);
        buffer.open(QIODevice::ReadOnly);
        MdbImportOptions options;
        options.checkOnly = checkOnly;
        options.sourceFile = sourceFile;
        // The caller's listener is copied to be changed: its note callback is always replaced by
        // the collecting one, while others, such as cancelled, stay in force.
        ImportListener listener = extra;
        listener.note = [this](const QString& line) { lines << line; };
        return importRecords(buffer, connection, options, listener);
    }

    // Reads through the program's own dataset and insists on exactly one record, so a missing
    // serial number and a doubled one both end the test. A Null column comes back as an invalid
    // QVariant.
    QVariant storedValue(const QString& serial, const QString& column)
    {
        store::RecordDataset records(connection);
        records.replaceStatement(store::statements::recordBySerialNo(serial));
        records.open();
        if (records.recordCount() != 1)
            throw std::runtime_error("record not found");
        return records.value(column);
    }

    QStringList lines;
};

// The change log's rows as "serial kind detail", and whether each points at its record.
QStringList logLines(TestDatabase& db)
{
    // The LEFT JOIN keeps log rows whose key matches no record. Their second serial number is then
    // Null, which reads as an empty text, differs from the logged one and adds " (no record)".
    QSqlQuery q(db.raw());
    if (!q.exec(QStringLiteral("SELECT h.\"SerialNo\", h.\"Kind\", h.\"Detail\", t.\"SerialNo\" FROM "
                               "\"tblTervaloHistory\" AS h LEFT JOIN \"tblTervalo\" AS t ON t.\"RecordId\" = "
                               "h.\"RecordId\" ORDER BY h.\"SerialNo\", h.\"HistoryId\"")))
        throw std::runtime_error("cannot read the log");
    QStringList lines;
    while (q.next())
        lines << QStringLiteral("%1 %2 %3%4")
                     .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toString() == q.value(0).toString() ? QString()
                                                                         : QStringLiteral(" (no record)"));
    return lines;
}

// The six rows must add up: two imported and four skipped, each of the four for a different
// reason.
TEST_P(MdbImportTest, ImportsTheGoodRecordsAndReportsEachSkippedOneWithItsReason)
{
    const ImportCounts counts = import(fixtureBytes());
    EXPECT_EQ(counts.read, 6);
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(counts.skippedTotal(), 4);
    EXPECT_EQ(counts.skippedFor(SkipReason::TooLong), 1);
    EXPECT_EQ(counts.skippedFor(SkipReason::BadDate), 1);
    EXPECT_EQ(counts.skippedFor(SkipReason::SerialNoTaken), 1);
    EXPECT_EQ(counts.skippedFor(SkipReason::MissingSerialNo), 1);
    EXPECT_EQ(db->rowCount(), 2);

    const QString report = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(report.contains(QStringLiteral("Remark"))) << "unknown columns are named";
    EXPECT_TRUE(report.contains(QStringLiteral("跳过第 3 条（体检编号 09031403"))) << report.toStdString();
    // The name is one character over the limit, and the message gives both numbers, so the count
    // must be in characters, not in UTF-8 bytes.
    EXPECT_TRUE(report.contains(QStringLiteral("“Name”有 51 个字符，最多 50 个"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("跳过第 4 条"))) << report.toStdString();
    // The target was empty at the start. Row 5 finds its number taken because row 1 of the same
    // file came first.
    EXPECT_TRUE(report.contains(
        QStringLiteral("跳过第 5 条（体检编号 09031401，姓名 李四）：体检编号已在目标数据库中")))
        << report.toStdString();
    // The first record of each serial number wins; the later one did not touch it.
    EXPECT_EQ(storedValue(QStringLiteral("09031401"), QStringLiteral("Name")).toString(),
              QStringLiteral("张三"));

    // False asks for the wording of a real import. The check mode further down passes true and
    // gets a different line for the same count.
    const QStringList summary = importSummary(counts, false);
    EXPECT_EQ(summary.first(), QStringLiteral("读取：6 条"));
    EXPECT_TRUE(summary.contains(QStringLiteral("已导入：2 条")));
    EXPECT_TRUE(summary.contains(QStringLiteral("跳过：4 条")));
    EXPECT_TRUE(summary.contains(QStringLiteral("  日期无效：1 条")));
}

// Numbers of any shape are the office's data: they arrive as they stand.
TEST_P(MdbImportTest, SerialNumbersOfAnyShapeArriveAsTheyStand)
{
    QByteArray csv = fixtureBytes();
    // QByteArray::replace changes every occurrence, so row 5 goes on repeating the number of row 1
    // and the number of imported records stays two.
    csv.replace("\"09031401\"", "\"99999999\"").replace("\"09031402\"", "\"999999\"");
    const ImportCounts counts = import(csv);
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(storedValue(QStringLiteral("99999999"), QStringLiteral("Name")).toString(),
              QStringLiteral("张三"));
    EXPECT_EQ(storedValue(QStringLiteral("999999"), QStringLiteral("SerialNo")).toString(),
              QStringLiteral("999999"));
}

TEST_P(MdbImportTest, EveryColumnArrivesInItsPlaceWithTextDatesAndPhotoBytesIntact)
{
    import(fixtureBytes());
    const QString serial = QStringLiteral("09031401");
    // Walks the program's own list of columns, so a column added there also needs a value in the
    // fixture.
    for (int i = 0; i < store::schema::ColumnCount; ++i) {
        const store::ColumnSpec& spec = store::schema::Columns[static_cast<size_t>(i)];
        const QString name = store::schema::columnName(i);
        const QVariant v = storedValue(serial, name);
        // These three hold ordinary values instead of the fixture's pattern. Sex and the serial
        // number are checked by value elsewhere, as is the name.
        const bool ownValue = name != QLatin1String("Name") && name != QLatin1String("SerialNo") &&
                              name != QLatin1String("Sex");
        if (spec.kind == store::ColumnKind::Text && ownValue) {
            // The fixture fills a text column with its own name followed by 值, cut to the column's
            // size. A name of four characters in a column of size four thus leaves no room for the
            // 值. A value in the wrong column shows at once.
            EXPECT_EQ(v.toString(), (name + QStringLiteral("值")).left(spec.size)) << spec.name;
        } else if (spec.kind == store::ColumnKind::Memo) {
            EXPECT_EQ(v.toString(), name + QStringLiteral("：第一行\r\n第二行，含\"引号\"和'撇号'"))
                << spec.name;
        }
    }
    EXPECT_EQ(storedValue(serial, QStringLiteral("Sex")).toString(), QStringLiteral("男"));
    EXPECT_EQ(storedValue(serial, QStringLiteral("BirthYear")).toInt(), 1990);
    EXPECT_EQ(storedValue(serial, QStringLiteral("BirthMonth")).toInt(), 5);
    EXPECT_EQ(storedValue(serial, QStringLiteral("TestDate")).toDateTime(),
              QDateTime(QDate(2009, 3, 14), QTime(0, 0)));
    EXPECT_EQ(storedValue(serial, QStringLiteral("BirthDate")).toDateTime(),
              QDateTime(QDate(1990, 5, 20), QTime(0, 0)));
    // The bytes start with zero and hold more zeros further on, so a photo handled as text would
    // arrive cut or empty.
    EXPECT_EQ(storedValue(serial, QStringLiteral("PIC")).toByteArray(),
              QByteArray::fromHex("00FFD8FFE000104A46494600FFD9"));

    // Null stays Null, empty text stays empty text, quotes stay quotes.
    const QString second = QStringLiteral("09031402");
    EXPECT_EQ(storedValue(second, QStringLiteral("Name")).toString(), QStringLiteral("O'Brien \"Bob\""));
    // The fields were Null in the export and must not turn into a default date, empty bytes or an
    // empty text.
    EXPECT_FALSE(storedValue(second, QStringLiteral("TestDate")).isValid());
    EXPECT_FALSE(storedValue(second, QStringLiteral("PIC")).isValid());
    EXPECT_FALSE(storedValue(second, QStringLiteral("From")).isValid());
    const QVariant married = storedValue(second, QStringLiteral("婚否"));
    // Valid but without characters: the column holds a text, not Null. Checking toString alone
    // would not tell the two apart, as it gives an empty text for both.
    EXPECT_TRUE(married.isValid());
    EXPECT_EQ(married.toString(), QString());
}

// In check mode row 1 is never stored, so the repeated number in row 5 has to be found within the
// file itself. The count of imported records then means those that could be imported.
TEST_P(MdbImportTest, CheckReportsTheSameAndWritesNothing)
{
    const ImportCounts checked = import(fixtureBytes(), true);
    EXPECT_EQ(db->rowCount(), 0);
    EXPECT_EQ(checked.imported, 2);
    EXPECT_EQ(checked.skippedFor(SkipReason::SerialNoTaken), 1)
        << "a serial number twice in the file is found";
    EXPECT_TRUE(
        importSummary(checked, true).contains(QStringLiteral("可导入：2 条（检查模式，未写入任何记录）")));
}

// Each imported record is logged once, as imported from the file; a check
// logs nothing, and neither do the rows left out.
TEST_P(MdbImportTest, EachImportedRecordIsLoggedOnceNamingTheFile)
{
    const QString file = QStringLiteral("/mnt/old/Tervalo.mdb");
    // Both cases run on the same database, and the check comes first: it must find the log empty
    // and leave it so. After a real import the two expected rows would already be there.
    const struct
    {
        bool checkOnly;
        QStringList expected;
    } cases[] = {
        {true, {}},
        {false,
         {QStringLiteral("09031401 imported %1").arg(file),
          QStringLiteral("09031402 imported %1").arg(file)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checkOnly ? "--check" : "import");
        import(fixtureBytes(), c.checkOnly, {}, file);
        // The expected lines lack " (no record)", so this also shows that each row points at the
        // record it was written for.
        EXPECT_EQ(logLines(*db), c.expected);
    }
}

TEST_P(MdbImportTest, ASerialNumberAlreadyInTheTargetIsSkippedAndTheStoredRecordKept)
{
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("09031402")},
                {QStringLiteral("Name"), QStringLiteral("先到")}});
    const ImportCounts counts = import(fixtureBytes());
    EXPECT_EQ(counts.imported, 1);
    // Row 2 meets the record stored beforehand, and row 5 repeats the number of row 1. Only row 1
    // is imported.
    EXPECT_EQ(counts.skippedFor(SkipReason::SerialNoTaken), 2);
    EXPECT_EQ(storedValue(QStringLiteral("09031402"), QStringLiteral("Name")).toString(),
              QStringLiteral("先到"));
}

// A column the file does not know must not be left Null without notice. The import stops and names
// it.
TEST_P(MdbImportTest, AMissingColumnStopsTheImportBeforeAnythingIsWritten)
{
    QByteArray csv = fixtureBytes();
    csv.replace("心率", "心跳"); // the header names the column otherwise
    try {
        import(csv);
        FAIL() << "no error";
    } catch (const TransferError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("心率"))) << e.message().toStdString();
    }
    EXPECT_EQ(db->rowCount(), 0);
}

TEST_P(MdbImportTest, AnInterruptedImportLeavesTheTargetAsItWas)
{
    // A record that was there before lets the test tell an import undone from a table emptied.
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("01010101")}});
    ImportListener listener;
    int seen = 0;
    listener.cancelled = [&seen] { return ++seen > 2; }; // after two records are written
    EXPECT_THROW(import(fixtureBytes(), false, listener), TransferCancelled);
    // The records written before the interruption are gone again. Unlike copyDatabase, which keeps
    // its finished batches, an import is kept whole or not at all.
    EXPECT_EQ(db->rowCount(), 1);

    // So does an export that breaks off in the middle of a value.
    QByteArray cut = fixtureBytes();
    // Cuts the file at its last photo and starts that value again without a closing quote. The
    // reader reports this as an error, although rows before it were good.
    cut.truncate(cut.lastIndexOf("\"00FFD8"));
    cut += "\"00FF";
    EXPECT_THROW(import(cut), TransferError);
    EXPECT_EQ(db->rowCount(), 1);
}

// Writes an executable shell script in place of one of the mdbtools programs. Opening for writing
// empties the file, so calling it again with the same name replaces the script.
void writeStandIn(const QTemporaryDir& folder, const char* name, const QByteArray& body)
{
    QFile f(folder.filePath(QString::fromLatin1(name)));
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write a stand-in");
    f.write("#!/bin/sh\n" + body);
    // Closed before anyone runs it: the text must have reached the disk, and Linux refuses to
    // execute a file that is still open for writing.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The fixture's header and one row of it: every field Null but the serial
// number and the given ones, quoted as mdb-export quotes text.
QByteArray exportWithOneRow(const QString& serial, const QList<std::pair<QString, QByteArray>>& fields)
{
    // Only the header line is taken from the fixture. It can be split at plain commas and matched
    // by name because its column names stand there without quotes.
    const QByteArray header = fixtureBytes().split('\n').first();
    const QList<QByteArray> names = header.split(',');
    // The entries start out empty, and join then puts nothing between their commas, which the
    // reader takes for Null.
    QList<QByteArray> row(names.size());
    const auto quoted = [](QByteArray v) { return '"' + v.replace("\"", "\"\"") + '"'; };
    row[names.indexOf("SerialNo")] = quoted(serial.toUtf8());
    // The name must occur in the header. For any other, indexOf gives -1, which is no valid place
    // in the row.
    for (const auto& [name, value] : fields)
        row[names.indexOf(name.toUtf8())] = quoted(value);
    return header + '\n' + row.join(',') + '\n';
}

// Takes each byte for the character of the same number and writes it in UTF-8, so D5 becomes C3
// 95, while an ASCII byte such as ? stays as it is.
QByteArray latin1AsUtf8(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes).toUtf8();
}

// mdb-export loses some things without a word; each record it touches is
// listed with its serial number and field, and what is stored is what was read.
// The stand-in prints, as mdb-export does, the text in UTF-8 after the code
// page's conversion, with "?" for each byte (Jet 3) or UTF-16 unit (Jet 4)
// that failed; asked for the text bytes of a Jet 3 file (MDB_JET3_CHARSET
// ISO-8859-1, --bin=strip), it prints every byte as a character.
TEST_P(MdbImportTest, WhatMdbExportLosesWithoutAWordIsListedWithTheSerialNumberAndField)
{
    const QByteArray memoAtLimit = QString(66666, QChar(0x957F)).toUtf8(); // "长", 199,998 bytes
    // QByteArrayLiteral takes the length from the literal, zeros included; the constructor from a
    // plain C string would stop at the first zero. BM is the signature of a BMP file.
    const QByteArray bmp = QByteArrayLiteral("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0");
    const QByteArray zhang = "\xE5\xBC\xA0", ming = "\xE6\x98\x8E"; // 张, 明
    const struct
    {
        // Stored and listed together give the outcome. Stored alone is an unremarkable record,
        // both together a record that is imported but noted, and listed alone a record that is
        // skipped.
        const char* what;
        const char* jet;
        QString column;
        QByteArray value;     // as mdb-export prints it
        // Left null, the second export repeats the value of the first.
        QByteArray textBytes; // Jet 3: as the ISO-8859-1 export prints it
        BadPhotos badPhotos;
        // An empty byte array stands for a record that is imported while its photo is left out.
        QVariant stored; // invalid: not imported
        QString listed;  // the report's line for the record; empty: none
    } cases[] = {
        {"an ordinary record with a typed ?", "JET4", QStringLiteral("Others"), "复查?", QByteArray(),
         BadPhotos::Keep, QStringLiteral("复查?"), QString()},
        {"? for a byte GBK lacks (FF)", "JET3", QStringLiteral("Name"), zhang + "?" + ming,
         latin1AsUtf8("\xD5\xC5\xFF\xC3\xF7"), BadPhotos::Keep, QStringLiteral("张?明"),
         QStringLiteral("文字含无法转换的字符，字段“Name”读到“张?明”")},
        {"a ? typed in a Jet 3 file", "JET3", QStringLiteral("Others"), "复查?",
         latin1AsUtf8("\xB8\xB4\xB2\xE9?"), BadPhotos::Keep, QStringLiteral("复查?"), QString()},
        {"𠮷 read as UCS-2", "JET4", QStringLiteral("Name"), "??野", QByteArray(), BadPhotos::Keep,
         QStringLiteral("??野"), QStringLiteral("文字含无法转换的字符，字段“Name”读到“??野”")},
        {"U+FFFD, which nobody types", "JET4", QStringLiteral("Others"), "结果\xEF\xBF\xBD", QByteArray(),
         BadPhotos::Keep, QString::fromUtf8("结果\xEF\xBF\xBD"),
         QString::fromUtf8("字段“Others”读到“结果\xEF\xBF\xBD”")},
        {"𠮷 that arrives", "JET4", QStringLiteral("Name"), "\xF0\xA0\xAE\xB7野", QByteArray(),
         BadPhotos::Keep, QString::fromUcs4(U"\U00020BB7野"), QString()},
        {"a 0-byte photo", "JET4", QStringLiteral("PIC"), "", QByteArray(), BadPhotos::Keep,
         QVariant(QByteArray()), QStringLiteral("照片无法使用，字段“PIC”：照片为 0 字节")},
        {"a PNG photo", "JET4", QStringLiteral("PIC"), "89504E470D0A1A0A0000", QByteArray(), BadPhotos::Keep,
         QVariant(QByteArray()), QStringLiteral("照片既不是 JPEG 也不是 BMP 图像（开头为 89 50 4E 47")},
        {"a PNG photo with --bad-photos skip", "JET4", QStringLiteral("PIC"), "89504E470D0A1A0A0000",
         QByteArray(), BadPhotos::Skip, QVariant(),
         QStringLiteral("：照片无法使用，字段“PIC”：照片既不是 JPEG")},
        {"a BMP photo", "JET4", QStringLiteral("PIC"), bmp.toHex(), QByteArray(), BadPhotos::Keep,
         QVariant(bmp), QString()},
        {"a memo at mdb-export's limit", "JET4", QStringLiteral("TervaloResults"), memoAtLimit, QByteArray(),
         BadPhotos::Keep, QString::fromUtf8(memoAtLimit),
         QStringLiteral("长文字被截断，字段“TervaloResults”有 199998 字节")},
        {"a memo cut inside a character", "JET4", QStringLiteral("TervaloResults"),
         memoAtLimit + QByteArray("\xE9"), QByteArray(), BadPhotos::Keep, QString::fromUtf8(memoAtLimit),
         QStringLiteral("长文字被截断，字段“TervaloResults”有 199999 字节")},
    };
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    writeStandIn(tools, "mdb-count", "echo 1\n");
    // The script prints a file lying beside it under its own name: mdb-export.bytes when both the
    // variable and the first argument ask for the text bytes, and mdb-export.csv in any other
    // case. The loop below rewrites the two files for each case.
    writeStandIn(
        tools, "mdb-export",
        "if [ \"$MDB_JET3_CHARSET\" = ISO-8859-1 ] && [ \"$1\" = --bin=strip ]; then cat \"$0.bytes\"\n"
        "else cat \"$0.csv\"; fi\n");
    const QString mdb = tools.filePath(QStringLiteral("Tervalo.mdb"));
    QFile(mdb).open(QIODevice::WriteOnly);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one database, so each needs its own number: C1, C2 and so on. A repeated
        // one would be skipped as taken.
        const QString serial = QStringLiteral("C%1").arg(++n);
        // The script is replaced for each case, as the check of the text depends on whether the
        // file is said to be Jet 3 or Jet 4.
        writeStandIn(tools, "mdb-ver", QByteArray("echo ") + c.jet + "\n");
        QFile(tools.filePath(QStringLiteral("mdb-export.csv"))).remove();
        QFile csv(tools.filePath(QStringLiteral("mdb-export.csv")));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write(exportWithOneRow(serial, {{c.column, c.value}}));
        csv.close();
        QFile bytes(tools.filePath(QStringLiteral("mdb-export.bytes")));
        ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
        // Tells a null byte array from one that is merely empty: only a case that gives no bytes
        // of its own falls back to the first value.
        bytes.write(exportWithOneRow(serial, {{c.column, c.textBytes.isNull() ? c.value : c.textBytes}}));
        bytes.close();

        MdbImportOptions options;
        options.checks.badPhotos = c.badPhotos;
        // The list belongs to the fixture and would still hold the lines of the previous case.
        lines.clear();
        ImportListener listener;
        listener.note = [this](const QString& line) { lines << line; };
        const ImportCounts counts = importMdbFile(mdb, connection, options, listener, MdbTools(tools.path()));
        // Only lines about single records begin with 需核对 (to be checked) or 跳过 (skipped). General
        // notes are left out, so a case that expects no remark can ask for an empty list.
        const QStringList listed = lines.filter(QRegularExpression(QStringLiteral("^(需核对|跳过)")));
        if (c.listed.isEmpty()) {
            EXPECT_TRUE(listed.isEmpty()) << listed.join(QLatin1Char('\n')).toStdString();
        } else {
            // Stops the test if the count is wrong, since the checks after it read the first line
            // of the list.
            ASSERT_EQ(listed.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(listed.first().contains(QStringLiteral("第 1 条（体检编号 %1").arg(serial)))
                << listed.first().toStdString();
            EXPECT_TRUE(listed.first().contains(c.listed)) << listed.first().toStdString();
        }
        EXPECT_EQ(counts.imported, c.stored.isValid() ? 1 : 0);
        // A skipped record does not count as noted. The PNG photo gives one imported and one noted
        // when bad photos are kept, and zero for both when they are skipped.
        EXPECT_EQ(counts.noted, c.stored.isValid() && !c.listed.isEmpty() ? 1 : 0);
        // A skipped record cannot be looked up; storedValue would throw.
        if (!c.stored.isValid())
            continue;
        const QVariant stored = storedValue(serial, c.column);
        // The unusable photo is stored as Null, not as empty bytes, while the rest of the record
        // is imported.
        if (c.stored.typeId() == QMetaType::QByteArray && c.stored.toByteArray().isEmpty())
            EXPECT_FALSE(stored.isValid()) << "kept without its photo";
        else
            EXPECT_EQ(stored, c.stored);
    }
}

TERVALO_ON_BOTH_ENGINES(MdbImportTest);

// The mdbtools programs are run with their arguments as a list, and a failing
// mdb-export after some output leaves the target untouched. Stand-ins print
// what the real programs print.
class MdbToolsStandIn : public ::testing::Test
{
  protected:
    // The defaults suit the fixture: a Jet 3 file with six rows. Being Jet 3, it makes the import
    // run mdb-export a second time for the text bytes. Each test supplies its own mdb-export, and
    // may write over these two.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        write("mdb-ver", "echo JET3\n");
        write("mdb-count", "echo 6\n");
    }

    // Does the work of writeStandIn, but reports through ASSERT, which ends only this method and
    // not the test that called it.
    void write(const char* name, const QByteArray& body)
    {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString argumentsSeen(const QString& suffix = {})
    {
        QFile f(folder.filePath(QStringLiteral("arguments") + suffix));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    struct FailedImport
    {
        QString message; // empty when the import did not fail
        // Starts at -1, so a count that was never taken cannot pass for zero rows.
        qint64 rowsWritten = -1;
    };
    // Imports an empty file of that name, which the stand-ins read, into a new database.
    FailedImport importEmptyFile(const char* name)
    {
        // The database is new for each call, so the rows counted at the end come from this import
        // alone.
        TestDatabase db(tervalo::testing::Engine::Sqlite);
        store::Connection connection;
        connection.open(db.location());
        QFile mdb(folder.filePath(QString::fromUtf8(name)));
        mdb.open(QIODevice::WriteOnly);
        mdb.close();
        FailedImport failed;
        try {
            // Only TransferError is turned into a message. Any other exception reaches GoogleTest
            // and fails the test.
            importMdbFile(mdb.fileName(), connection, {}, {}, MdbTools(folder.path()));
        } catch (const TransferError& e) {
            failed.message = e.message();
        }
        // Counted after a success as well, so a test can check both that the import failed and
        // that it left nothing behind.
        failed.rowsWritten = db.rowCount();
        return failed;
    }

    QTemporaryDir folder;
};

// mdbtools reads a Jet 3 file's code page from the file itself unless
// MDB_JET3_CHARSET overrides it: only --charset may set it, and one left in
// the operator's environment does not reach mdb-export.
TEST_F(MdbToolsStandIn, ExportRunsWithHexBinariesOurDateFormatAndTheFilesOwnCodePage)
{
    // The second run reads the text bytes for the check of the conversion.
    write("mdb-export",
          QStringLiteral("seen='%1/arguments'; [ \"$1\" = --bin=strip ] && seen=\"$seen.bytes\"\n"
                         "for a in \"$@\"; do echo \"[$a]\"; done > \"$seen\"\n"
                         "echo \"charset=${MDB_JET3_CHARSET-(the file's own)}\" >> \"$seen\"\n"
                         "cat '%2'\n")
              .arg(folder.path(), Fixture)
              .toUtf8());
    QTemporaryDir oldFolder;
    // The folder has Chinese characters and a space in its name. The path must still reach
    // mdb-export as a single argument, which the brackets around each one make visible.
    const QString mdb = oldFolder.filePath(QStringLiteral("旧 数据/Tervalo.mdb"));
    // QTemporaryDir creates only its own folder, so the one inside it has to exist before the file
    // can be made.
    QDir().mkpath(QFileInfo(mdb).path());
    QFile(mdb).open(QIODevice::WriteOnly);

    // In the first case the script must find the variable unset, not merely empty: ${NAME-text}
    // prints the text only for an unset variable.
    const struct
    {
        const char* charset;
        const char* seen;
    } cases[] = {{"", "(the file's own)"}, {"BIG5", "BIG5"}};
    // Set in the test's own environment, which a child process inherits by default. CP1252 must
    // turn up in neither case.
    qputenv("MDB_JET3_CHARSET", "CP1252");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        // With the database of the previous case, the same serial numbers would be skipped as
        // taken.
        TestDatabase db(tervalo::testing::Engine::Sqlite);
        store::Connection connection;
        connection.open(db.location());
        MdbImportOptions options;
        options.jet3Charset = QString::fromLatin1(c.charset);
        QStringList notes;
        ImportListener listener;
        listener.note = [&notes](const QString& line) { notes << line; };
        const ImportCounts counts =
            importMdbFile(mdb, connection, options, listener, MdbTools(folder.path()));
        EXPECT_EQ(counts.imported, 2);
        EXPECT_EQ(db.rowCount(), 2);
        EXPECT_TRUE(notes.first().contains(QStringLiteral("JET3")));
        // No source file was set in the options, so the name in the log comes from importMdbFile
        // itself: the absolute path.
        EXPECT_EQ(
            logLines(db),
            QStringList({QStringLiteral("09031401 imported %1").arg(QFileInfo(mdb).absoluteFilePath()),
                         QStringLiteral("09031402 imported %1").arg(QFileInfo(mdb).absoluteFilePath())}));
        // QString::arg replaces only a % followed by a number, so %Y, %m and the other parts of
        // the date formats pass through unchanged.
        const QString expected = QStringLiteral("[--bin=%1]\n[--date-format=%Y-%m-%d %H:%M:%S]\n"
                                                "[--datetime-format=%Y-%m-%d %H:%M:%S]\n[%2]\n[tblTervalo]\n"
                                                "charset=%3\n");
        const QString file = QFileInfo(mdb).absoluteFilePath();
        EXPECT_EQ(argumentsSeen(), expected.arg(QStringLiteral("hex"), file, QLatin1String(c.seen)));
        // The second reading uses ISO-8859-1 in both cases, whatever character set was asked for,
        // because it wants the bytes and not the text.
        EXPECT_EQ(argumentsSeen(QStringLiteral(".bytes")),
                  expected.arg(QStringLiteral("strip"), file, QStringLiteral("ISO-8859-1")));
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // run after this one.
    qunsetenv("MDB_JET3_CHARSET");
}

TEST_F(MdbToolsStandIn, AnExportThatFailsAfterSomeRowsWritesNothing)
{
    // Prints the first 3000 bytes of the fixture, then an error, and ends with exit code 1. Output
    // alone is therefore no sign of success, and the program's own error text must get into the
    // message.
    write("mdb-export", QStringLiteral("head -c 3000 '%1'; echo; echo 'Error reading page' >&2; exit 1\n")
                            .arg(Fixture)
                            .toUtf8());
    const FailedImport failed = importEmptyFile("Tervalo.mdb");
    EXPECT_TRUE(failed.message.contains(QStringLiteral("Error reading page")))
        << failed.message.toStdString();
    EXPECT_EQ(failed.rowsWritten, 0);
}

// The check of a Jet 3 file's text reads the table twice; two readings that
// disagree stop the import rather than check one record against another.
TEST_F(MdbToolsStandIn, ASecondReadingThatDisagreesWritesNothing)
{
    // The second reading ends after the header, so it has no rows to set against those of the
    // first.
    write("mdb-export",
          QStringLiteral("if [ \"$1\" = --bin=strip ]; then head -n 1 '%1'; else cat '%1'; fi\n")
              .arg(Fixture)
              .toUtf8());
    const FailedImport failed = importEmptyFile("Tervalo.mdb");
    EXPECT_TRUE(failed.message.contains(QStringLiteral("第二次读取 Access 数据库")))
        << failed.message.toStdString();
    EXPECT_EQ(failed.rowsWritten, 0);
}

// An Access file of another program: mdb-export's own reason reaches the operator.
TEST_F(MdbToolsStandIn, AFileWithoutTheTableIsNamedSo)
{
    // Replaces the count from SetUp, so neither program finds the table. Its error text must reach
    // the operator word for word.
    write("mdb-count", "echo 'Error: Table tblTervalo does not exist in this database.' >&2; exit 1\n");
    write("mdb-export", "echo 'Error: Table tblTervalo does not exist in this database.' >&2; exit 1\n");
    const FailedImport failed = importEmptyFile("Northwind.mdb");
    EXPECT_TRUE(failed.message.contains(QStringLiteral("Table tblTervalo does not exist in this database")))
        << failed.message.toStdString();
    EXPECT_EQ(failed.rowsWritten, 0);
}

TEST_F(MdbToolsStandIn, MissingMdbtoolsIsNamed)
{
    TestDatabase db(tervalo::testing::Engine::Sqlite);
    store::Connection connection;
    connection.open(db.location());
    QFile mdb(folder.filePath(QStringLiteral("Tervalo.mdb")));
    mdb.open(QIODevice::WriteOnly);
    mdb.close();
    try {
        importMdbFile(mdb.fileName(), connection, {}, {},
                      MdbTools(folder.filePath(QStringLiteral("nowhere"))));
        FAIL() << "no error";
    } catch (const TransferError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("mdbtools"))) << e.message().toStdString();
    }
}

} // namespace
