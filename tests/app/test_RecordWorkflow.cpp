// New, Clear and Save of the main window, driven through its buttons.
#include "AboutDialog.h"
#include "MainWindowFixture.h"
#include "store/Statement.h"

#include <QTimer>

#include <QPushButton>

using namespace tervalo;
using tervalo::testing::ScriptedMessages;
using ui::Answer;

namespace {

class RecordWorkflowTest : public tervalo::testing::MainWindowFixture
{
  protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        start();
    }
    void fillRequired()
    {
        type("Name", QStringLiteral("张三"));
        type("Sex", QStringLiteral("男"));
        type("BirthDate", QStringLiteral("1990-12-31"));
    }
    void clickSave() { QTest::mouseClick(form().saveButton(), Qt::LeftButton); }
    // The load a double-click in the search window makes.
    void loadStored(const QString& serial) { window->loadRecord(serial); }
};

struct MissingField
{
    const char* filled[2]; // columns given a value first
    const char* message;
    const char* focus;
};

TEST_F(RecordWorkflowTest, RequiredFieldsAreCheckedInOrderOneMessageAtATime)
{
    const MissingField cases[] = {
        {{nullptr, nullptr}, "请输入姓名!", "Name"},
        {{"Name", nullptr}, "请输入性别!", "Sex"},
        {{"Name", "Sex"}, "请输入出生日期!", "BirthDate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        window->newRecord();
        for (const char* column : c.filled) {
            if (column)
                type(column, QStringLiteral("x"));
        }
        focusTarget("ToFactory")->setFocus();
        messages.shown.clear();
        clickSave();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
        EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(focusedColumn(), QString::fromUtf8(c.focus));
    }
    EXPECT_EQ(db->rowCount(), 0);
}

TEST_F(RecordWorkflowTest, BlanksPassTheCheck)
{
    type("Name", QStringLiteral(" "));
    type("Sex", QStringLiteral(" "));
    type("BirthDate", QStringLiteral("1990-1-1"));
    messages.answers = {Answer::No};
    clickSave();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("确认要保存吗？")});
}

TEST_F(RecordWorkflowTest, SaveWritesTheRecordAndStartsTheNext)
{
    fillRequired();
    type("TervaloResults", QStringLiteral("合格"));
    messages.answers = {Answer::Yes};
    clickSave();

    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("确认要保存吗？"), QStringLiteral("保存成功"),
                                             QStringLiteral("要打印吗？")}));
    EXPECT_EQ(messages.shown[1].kind, ui::MessageKind::Information);
    EXPECT_EQ(db->rowCount(), 1);
    EXPECT_EQ(
        db
            ->scalar(QStringLiteral(
                "SELECT \"Name\" || '/' || \"SerialNo\" || '/' || \"TervaloResults\" FROM \"tblTervalo\""))
            .toString(),
        QStringLiteral("张三/24030501/合格"));
    // The next blank record.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030502"));
    EXPECT_EQ(text("TestDate"), QStringLiteral("2024-03-05"));
    EXPECT_TRUE(text("Name").isEmpty());
    EXPECT_EQ(focusedColumn(), QStringLiteral("Name"));
    EXPECT_TRUE(window->entryMode());
}

class ConfirmationAnswer : public RecordWorkflowTest,
                           public ::testing::WithParamInterface<std::pair<Answer, bool>>
{};

TEST_P(ConfirmationAnswer, OnlyNoStopsTheSave)
{
    const auto [answer, saves] = GetParam();
    fillRequired();
    messages.answers = {answer};
    clickSave();
    EXPECT_EQ(db->rowCount(), saves ? 1 : 0);
    if (!saves) {
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("确认要保存吗？")});
        EXPECT_EQ(text("Name"), QStringLiteral("张三"));
        EXPECT_EQ(window->recordDataset().state(), store::DatasetState::Insert);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmationAnswer,
                         ::testing::Values(std::pair(Answer::Yes, true), std::pair(Answer::No, false),
                                           std::pair(Answer::Closed, true)));

TEST_F(RecordWorkflowTest, AFailedSaveKeepsTheRecordAndItsTypedValues)
{
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
                {QStringLiteral("Name"), QStringLiteral("李四")},
                {QStringLiteral("Sex"), QStringLiteral("男")},
                {QStringLiteral("BirthDate"), QStringLiteral("1980-01-01 00:00:00")}});
    loadStored(QStringLiteral("24030401"));
    EXPECT_EQ(text("Name"), QStringLiteral("李四"));
    type("ToFactory", QStringLiteral("某厂"));
    EXPECT_EQ(window->recordDataset().state(), store::DatasetState::Edit);
    // Another workstation changes the record meanwhile.
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"Sex\" = '女'"));
    testing::internal::CaptureStderr();
    clickSave();
    const QString logged = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("确认要保存吗？"));
    // The store's reason follows the fixed first line, in the box and on stderr.
    const QStringList lines = messages.shown[1].text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("保存错误"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("其他工作站修改"))) << lines[1].toStdString();
    EXPECT_TRUE(logged.contains(lines[1])) << logged.toStdString();
    EXPECT_EQ(messages.shown[1].kind, ui::MessageKind::Error);
    EXPECT_EQ(text("ToFactory"), QStringLiteral("某厂"));
    EXPECT_EQ(text("Name"), QStringLiteral("李四"));
    EXPECT_FALSE(window->entryMode());
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT \"ToFactory\" IS NULL FROM \"tblTervalo\"")).toBool());
}

TEST_F(RecordWorkflowTest, SavingAChangedLoadedRecordUpdatesItAndStartsANewOne)
{
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
                {QStringLiteral("Name"), QStringLiteral("李四")},
                {QStringLiteral("Sex"), QStringLiteral("男")},
                {QStringLiteral("BirthDate"), QStringLiteral("1980-01-01 00:00:00")}});
    loadStored(QStringLiteral("24030401"));
    type("ToFactory", QStringLiteral("某厂"));
    clickSave();
    EXPECT_EQ(db->rowCount(), 1);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"ToFactory\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("某厂"));
    EXPECT_TRUE(window->entryMode());
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030501"));
}

TEST_F(RecordWorkflowTest, SaveDoesNothingWithoutAnOpenRecord)
{
    window->recordDataset().replaceStatement(store::statements::noRecordForNew());
    clickSave();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RecordWorkflowTest, ClearDropsTheTypedRecordWithoutAQuestion)
{
    fillRequired();
    QTest::mouseClick(form().clearButton(), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(text("Name").isEmpty());
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030501"));
    EXPECT_EQ(db->rowCount(), 0);
}

TEST_F(RecordWorkflowTest, AboutShowsTheSameWindowEachTimeAndAClickClosesIt)
{
    tervalo::app::AboutDialog about;
    window->setAboutWindow(&about);
    for (int round = 0; round < 2; ++round) {
        bool wasVisible = false;
        QTimer::singleShot(50, [&] {
            wasVisible = about.isVisible();
            QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(100, 100));
        });
        window->toolbarAction(app::ToolbarCommand::About)->trigger();
        EXPECT_TRUE(wasVisible);
        EXPECT_FALSE(about.isVisible());
    }
    EXPECT_EQ(about.size(), QSize(467, 258));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
}

} // namespace
