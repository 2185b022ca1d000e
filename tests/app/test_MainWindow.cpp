#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "ScriptedMessages.h"
#include "TervaloApplication.h"
#include "TestDatabase.h"
#include "form/EntryForm.h"
#include "store/DatabaseSetup.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tervalo;
using tervalo::testing::Engine;
using tervalo::testing::ScriptedMessages;
using tervalo::testing::TestDatabase;

namespace {

class MainWindowStartup : public tervalo::testing::MainWindowFixture
{};

TEST_F(MainWindowStartup, StartsABlankRecordOfToday)
{
    TestDatabase& db = *this->db;
    db.insert({{QStringLiteral("SerialNo"), QStringLiteral("24030507")}});
    auto window = makeWindow(db.location());
    EXPECT_FALSE(window->entryMode());
    showAndStart(*window);

    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    store::RecordDataset& record = window->recordDataset();
    EXPECT_EQ(record.state(), store::DatasetState::Insert);
    EXPECT_EQ(record.value(QStringLiteral("SerialNo")).toString(), QStringLiteral("24030508"));
    EXPECT_EQ(record.value(QStringLiteral("TestDate")).toDateTime(), QDateTime(Today, QTime(0, 0)));
    EXPECT_TRUE(window->entryMode());
    EXPECT_FALSE(window->cameraSessionActive());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tervalo"));
    EXPECT_TRUE(window->form().field(QStringLiteral("Name"))->hasFocus());
    EXPECT_EQ(window->form().fieldText(QStringLiteral("SerialNo")), QStringLiteral("24030508"));
    EXPECT_EQ(window->form().fieldText(QStringLiteral("TestDate")), QStringLiteral("2024-03-05"));
    // The scratch dataset is left on the serial-number query.
    EXPECT_TRUE(window->scratchDataset().isActive());
    // Nothing reaches the table before a save.
    window.reset();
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
    window->newRecord();
    EXPECT_EQ(window->recordDataset().value(QStringLiteral("SerialNo")).toString(),
              QStringLiteral("24030501"));
    EXPECT_FALSE(window->recordDataset().value(QStringLiteral("Name")).isValid());
    EXPECT_EQ(db.rowCount(), 0);
}

struct BrokenDatabase
{
    const char* what;
    QByteArray content; // empty: no file at all
};

class MainWindowConnectionFailure : public MainWindowStartup,
                                    public ::testing::WithParamInterface<BrokenDatabase>
{};

TEST_P(MainWindowConnectionFailure, ShowsExactlyTheOneMessageAndEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tervalo.db"));
    if (!GetParam().content.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().content);
    }
    auto window = makeWindow(store::DatabaseLocation::parse(path));
    QSignalSpy failed(window.get(), &app::MainWindow::startupFailed);
    showAndStart(*window);

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].box, ScriptedMessages::Box::Notice);
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("体检数据库连接失败，请检查!"));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(window->recordDataset().isActive());
    EXPECT_FALSE(window->entryMode());
    EXPECT_EQ(QFile::exists(path), !GetParam().content.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Databases, MainWindowConnectionFailure,
                         ::testing::Values(BrokenDatabase{"missing", {}},
                                           BrokenDatabase{"garbage", QByteArray(8192, 'x')}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(MainWindowStartup, AFailureAfterConnectingGoesToTheErrorBoxAndTheWindowStays)
{
    TestDatabase& db = *this->db;
    db.exec(QStringLiteral("ALTER TABLE \"tblTervalo\" DROP COLUMN \"心率\""));
    auto window = makeWindow(db.location());
    showAndStart(*window);

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].box, ScriptedMessages::Box::ErrorBox);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("心率")));
    EXPECT_TRUE(messages.shown[0].text.endsWith(QLatin1Char('.')));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->entryMode());
}

TEST_F(MainWindowStartup, WorksFromADataFolderWithBlanksAndChineseCharacters)
{
    QTemporaryDir dir;
    store::DatabaseSearch search;
    search.dataFolder = dir.filePath(QStringLiteral("体检 数据/Tervalo"));
    const auto location = store::DatabaseLocation::resolve(search);
    store::createExaminationDatabase(location);
    auto window = makeWindow(location);
    showAndStart(*window);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(window->entryMode());
}

} // namespace
