// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "OtherUserAccess.h"
#include "ScriptedMessages.h"
#include "TervaloApplication.h"
#include "TestDatabase.h"
#include "form/EntryForm.h"
#include "store/DatabaseSetup.h"

#include <QPushButton>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tervalo;
using tervalo::testing::Engine;
using tervalo::testing::OtherUserAccess;
using tervalo::testing::ScriptedMessages;
using tervalo::testing::TestDatabase;

namespace {

// Starts the main window on databases in different states and checks what the operator gets: a
// numbered blank record, a read-only window, an upgraded database or an error. A test prepares a
// database, makes a window for its location, lets the start-up run and then reads the recorded
// boxes, the record and the form. Two parameterised fixtures build on the plain one, for files
// that are refused and for places without write access. Where the database or its folder is
// examined at the end, the window is destroyed first, so that its connection is closed by then.
class MainWindowStartup : public tervalo::testing::MainWindowFixture
{};

TEST_F(MainWindowStartup, StartsABlankRecordOfToday)
{
    // The this-> is needed: in its own initialiser a plain db would already mean the new reference
    // and not the fixture's pointer.
    TestDatabase& db = *this->db;
    // The day's highest number plus one is offered: 24030507 leads to 24030508, although 01 to 06
    // are free.
    db.insert({{QStringLiteral("SerialNo"), QStringLiteral("24030507")}});
    auto window = makeWindow(db.location());
    // Making the window starts nothing; entry mode comes with the start-up.
    EXPECT_FALSE(window->entryMode());
    showAndStart(*window);

    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    store::RecordDataset& record = window->recordDataset();
    // Insert state means that the new record is held by the dataset and has no row yet.
    EXPECT_EQ(record.state(), store::DatasetState::Insert);
    EXPECT_EQ(record.value(QStringLiteral("SerialNo")).toString(), QStringLiteral("24030508"));
    EXPECT_EQ(record.value(QStringLiteral("TestDate")).toDateTime(), QDateTime(Today, QTime(0, 0)));
    EXPECT_TRUE(window->entryMode());
    EXPECT_FALSE(window->cameraSessionActive());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tervalo"));
    // The focus arrives once the window is active, which the window system decides.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->form().field(QStringLiteral("Name"))->hasFocus(); }));
    EXPECT_EQ(window->form().fieldText(QStringLiteral("SerialNo")), QStringLiteral("24030508"));
    EXPECT_EQ(window->form().fieldText(QStringLiteral("TestDate")), QStringLiteral("2024-03-05"));
    // The scratch dataset is left on the serial-number query.
    EXPECT_TRUE(window->scratchDataset().isActive());
    // Nothing reaches the table before a save.
    window.reset();
    // Just the row inserted above: destroying the window drops the pending record without writing
    // it.
    EXPECT_EQ(db.rowCount(), 1);
}

TEST_F(MainWindowStartup, FirstRecordOfTheDayEndsIn01)
{
    TestDatabase& db = *this->db;
    auto window = makeWindow(db.location());
    showAndStart(*window);
    EXPECT_EQ(window->recordDataset().value(QStringLiteral("SerialNo")).toString(),
              QStringLiteral("24030501"));
}

TEST_F(MainWindowStartup, NewTwiceWithoutSavingGivesTheSameNumber)
{
    TestDatabase& db = *this->db;
    auto window = makeWindow(db.location());
    showAndStart(*window);
    window->recordDataset().setValue(QStringLiteral("Name"), QStringLiteral("张三"));
    // The number is worked out from the table again. The unsaved 24030501 is not there, so it is
    // offered a second time, and the typed name is dropped with the old record.
    window->newRecord();
    EXPECT_EQ(window->recordDataset().value(QStringLiteral("SerialNo")).toString(),
              QStringLiteral("24030501"));
    EXPECT_FALSE(window->recordDataset().value(QStringLiteral("Name")).isValid());
    EXPECT_EQ(db.rowCount(), 0);
}

struct BrokenDatabase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* what;
    // Puts whatever lies at the path (nothing at all for a missing file).
    std::function<void(const QString& path)> make;
    const char* reason; // part of the reason that follows the first line
};

// The folder's files and their contents.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    // The map sorts by file name, so two snapshots compare equal whatever order the folder was
    // listed in.
    QMap<QString, QByteArray> contents;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(info.filePath());
        // A file that cannot be opened is entered as "?", so that its name still counts in the
        // comparison.
        contents.insert(info.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return contents;
}

// Returns void because ASSERT_TRUE needs that. Opening creates the file even for empty content,
// which the "empty" case relies on, and the QFile closes it on the way out.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Takes the parameter through WithParamInterface, since TestWithParam would bring in a second
// ::testing::Test base beside the one from MainWindowStartup.
class MainWindowConnectionFailure : public MainWindowStartup,
                                    public ::testing::WithParamInterface<BrokenDatabase>
{};

// The fixed message first, the reason after it and on stderr; a file that is
// not ours is left exactly as it was, without journal files beside it.
TEST_P(MainWindowConnectionFailure, ShowsTheMessageWithItsReasonLeavesTheFileAloneAndEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tervalo.db"));
    GetParam().make(path);
    // Taken after the case has put its file there and before the window touches it.
    const auto before = folderContents(dir.path());
    auto window = makeWindow(store::DatabaseLocation::parse(path));
    // Must listen before the start-up runs, or the signal would be missed.
    QSignalSpy failed(window.get(), &app::MainWindow::startupFailed);
    ::testing::internal::CaptureStderr();
    showAndStart(*window);
    const QString logged = QString::fromStdString(::testing::internal::GetCapturedStderr());

    ASSERT_EQ(messages.shown.size(), 1u);
    // A refused database is told in a notice of kind Error. The default error box is for failures
    // after connecting, as in AFailureAfterConnectingGoesToTheErrorBoxAndTheWindowStays.
    EXPECT_EQ(messages.shown[0].box, ScriptedMessages::Box::Notice);
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
    const QStringList lines = messages.shown[0].text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("体检数据库连接失败，请检查!"));
    // The fixed message and one line of reason; that same line must be found on stderr.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QString::fromUtf8(GetParam().reason))) << lines[1].toStdString();
    EXPECT_TRUE(logged.contains(lines[1])) << logged.toStdString();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(window->recordDataset().isActive());
    EXPECT_FALSE(window->entryMode());
    window.reset();
    // Compares names and contents, so both a changed byte and an added journal file would show.
    EXPECT_EQ(folderContents(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Databases, MainWindowConnectionFailure,
    ::testing::Values(
        BrokenDatabase{"missing", [](const QString&) {}, "不存在"},
        BrokenDatabase{"empty", [](const QString& path) { writeFile(path, {}); }, "空文件"},
        BrokenDatabase{"garbage", [](const QString& path) { writeFile(path, QByteArray(8192, 'x')); },
                       "不是 SQLite 数据库"},
        BrokenDatabase{"without_our_table",
                       [](const QString& path) {
                           {
                               // The inner block destroys the handle and its query before
                               // removeDatabase, because Qt warns and leaves queries unusable if a
                               // connection is removed while still in use.
                               QSqlDatabase other =
                                   QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), path);
                               // The path serves twice, as connection name above and as file name
                               // here. Each case has its own temporary folder, so the name is not
                               // shared between cases.
                               other.setDatabaseName(path);
                               ASSERT_TRUE(other.open());
                               QSqlQuery(other).exec(QStringLiteral("CREATE TABLE notes (x)"));
                               other.close();
                           }
                           QSqlDatabase::removeDatabase(path);
                       },
                       "没有体检记录表"},
        // Ours, with another program's trigger that copies each new patient elsewhere.
        BrokenDatabase{"with_a_foreign_trigger",
                       [](const QString& path) {
                           // Starts from a complete database, so the trigger added below is the
                           // only thing left to object to.
                           store::createExaminationDatabase(store::DatabaseLocation::parse(path));
                           {
                               QSqlDatabase other =
                                   QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), path);
                               other.setDatabaseName(path);
                               ASSERT_TRUE(other.open());
                               QSqlQuery q(other);
                               ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE copies (n, p)")));
                               // The trigger's own name is the reason expected in the message, so
                               // it has to match the case's last value.
                               ASSERT_TRUE(q.exec(QStringLiteral(
                                   "CREATE TRIGGER \"trCopyPatient\" AFTER INSERT ON "
                                   "\"tblTervalo\" BEGIN INSERT INTO copies VALUES (NEW.\"Name\", "
                                   "NEW.\"电话或住址\"); END")));
                               q.finish();
                               other.close();
                           }
                           QSqlDatabase::removeDatabase(path);
                       },
                       "trCopyPatient"}),
    [](const auto& info) { return std::string(info.param.what); });

// Where this account may only read: a read-only file, or a folder where SQLite could not put its journal
// files.
struct ReadOnlyPlace
{
    const char* what;
    // Chooses which barrier is set. True closes the folder and leaves the file writable; false
    // makes the file read-only in an open folder. With one barrier at a time, the reason shown can
    // be tied to it.
    bool fileWritable;
    const char* reason;
};

class MainWindowReadOnly : public MainWindowStartup, public ::testing::WithParamInterface<ReadOnlyPlace>
{};

// A database that can be read but not written: the operator is told at once
// and why, and the banner stays; no numbered blank record is offered, New and
// Save refuse up front with that reason; reading still works; nothing is left beside the file.
TEST_P(MainWindowReadOnly, OpensForSearchingAndPrintingOnly)
{
    TestDatabase& db = *this->db;
    db.insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
               {QStringLiteral("Name"), QStringLiteral("李四")}});
    db.raw().close(); // its journal files go with it
    const QString path = db.location().filePath, folder = QFileInfo(path).path();
    // Taken after the test's session is closed, so that its journal files are not counted as
    // having been there before.
    const auto before = folderContents(folder);
    ASSERT_TRUE(GetParam().fileWritable ? OtherUserAccess::closeFolder(folder)
                                        : OtherUserAccess::openFolder(folder));
    ASSERT_TRUE(GetParam().fileWritable ? OtherUserAccess::makeWritable(path)
                                        : OtherUserAccess::makeReadOnly(path));
    // Lives from before the window is made until after it is destroyed, so opening, reading and
    // closing all happen under the restricted access. The permissions are set before it and lifted
    // after it.
    auto asOtherUser = std::make_unique<OtherUserAccess>();
    auto window = makeWindow(db.location());
    showAndStart(*window);

    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QStringList lines = messages.shown[0].text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("体检数据库不能写入，只能查询和打印"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QString::fromUtf8(GetParam().reason))) << lines[1].toStdString();
    // Kept because the refusals of New and Save must repeat this very line after their own first
    // line.
    const QString reason = lines[1];
    const auto* banner = window->findChild<QLabel*>(QStringLiteral("readOnlyBanner"));
    ASSERT_NE(banner, nullptr);
    // The toolbar lays it out once the event loop turns.
    EXPECT_TRUE(QTest::qWaitFor([banner] { return banner->isVisible(); }));
    EXPECT_EQ(banner->text(), QStringLiteral("只读：只能查询和打印"));
    // No blank record was started, so no serial number may be on offer.
    EXPECT_TRUE(window->form().fieldText(QStringLiteral("SerialNo")).isEmpty())
        << window->form().fieldText(QStringLiteral("SerialNo")).toStdString();

    messages.shown.clear();
    QTest::mouseClick(window->form().newButton(), Qt::LeftButton);
    QTest::mouseClick(window->form().saveButton(), Qt::LeftButton);
    // One box per click. A save that got as far as asking for confirmation would show a different
    // text here.
    ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("体检数据库不能写入，不能新增记录") + QLatin1Char('\n') + reason);
    EXPECT_EQ(messages.shown[1].text,
              QStringLiteral("体检数据库不能写入，不能保存记录") + QLatin1Char('\n') + reason);

    window->loadRecord(QStringLiteral("24030401"));
    EXPECT_EQ(window->form().fieldText(QStringLiteral("Name")), QStringLiteral("李四"));
    EXPECT_TRUE(banner->isVisible());
    // The order matters: the window closes the database while access is still restricted, then the
    // restriction ends, and only then is the folder opened so that it can be listed.
    window.reset();
    asOtherUser.reset();
    ASSERT_TRUE(OtherUserAccess::openFolder(folder));
    // Only the names are compared, which is enough to show a journal file left behind.
    EXPECT_EQ(folderContents(folder).keys(), before.keys());
}

INSTANTIATE_TEST_SUITE_P(Places, MainWindowReadOnly,
                         ::testing::Values(ReadOnlyPlace{"read_only_file", false, "不能写入数据库文件"},
                                           ReadOnlyPlace{"read_only_folder", true, "文件夹"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(MainWindowStartup, AWritableDatabaseShowsNoReadOnlyBanner)
{
    start();
    const auto* banner = window->findChild<QLabel*>(QStringLiteral("readOnlyBanner"));
    // The banner exists in a writable window too and is merely hidden, so finding it proves
    // nothing without the visibility check.
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(MainWindowStartup, ADatabaseMadeBeforeVersionsIsUpgradedAtStartUpAndLogsTheNextSave)
{
    // tblTervalo survives this call, since the next statement inserts into it. What was dropped
    // has to be put back by the start-up.
    db->dropOurTables();
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
                {QStringLiteral("Name"), QStringLiteral("李四")},
                {QStringLiteral("Sex"), QStringLiteral("男")},
                {QStringLiteral("BirthDate"), QStringLiteral("1990-01-01 00:00:00")}});
    start();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The history table is there again and empty: the upgrade does not log rows that existed
    // before it.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblTervaloHistory\"")).toInt(), 0);

    window->loadRecord(QStringLiteral("24030401"));
    type("Name", QStringLiteral("明"));
    QTest::mouseClick(form().saveButton(), Qt::LeftButton);
    // Kind and number are joined in SQL because scalar() hands back a single value. For the edited
    // row they give "changed 24030401".
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"Kind\" || ' ' || \"SerialNo\" FROM \"tblTervaloHistory\""))
                  .toString(),
              QStringLiteral("changed 24030401"));
}

TEST_F(MainWindowStartup, AFailureAfterConnectingGoesToTheErrorBoxAndTheWindowStays)
{
    TestDatabase& db = *this->db;
    db.dropOurTables(); // another program's table
    // The database can still be connected to, but a column the program needs is gone, so the
    // start-up fails at a later step than in the connection tests. The message is expected to name
    // the column.
    db.exec(QStringLiteral("ALTER TABLE \"tblTervalo\" DROP COLUMN \"心率\""));
    auto window = makeWindow(db.location());
    showAndStart(*window);

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].box, ScriptedMessages::Box::ErrorBox);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("心率")));
    EXPECT_TRUE(messages.shown[0].text.endsWith(QLatin1Char('.')));
    // Unlike a refused database, this failure leaves the window up, though without a record to
    // enter.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->entryMode());
}

TEST_F(MainWindowStartup, WorksFromADataFolderWithBlanksAndChineseCharacters)
{
    QTemporaryDir dir;
    store::DatabaseSearch search;
    // Two nested levels, one with a blank and Chinese characters. Neither exists yet in the new
    // temporary folder, so they have to be made before the database file can be.
    search.dataFolder = dir.filePath(QStringLiteral("体检 数据/Tervalo"));
    const auto location = store::DatabaseLocation::resolve(search);
    store::createExaminationDatabase(location);
    auto window = makeWindow(location);
    showAndStart(*window);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(window->entryMode());
}

} // namespace
