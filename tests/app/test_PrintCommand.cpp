// The print command, the print offer after a save, and what the preview shows.
#include "MainWindowFixture.h"
#include "report/ReportPreview.h"
#include "store/Statement.h"

#include <QDir>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

using namespace tervalo;
using ui::Answer;

namespace {

class PrintCommandTest : public tervalo::testing::MainWindowFixture
{
  protected:
    struct Seen
    {
        bool shown = false;
        QString title;
        int pages = 0;
        bool foundText = false;
    };

    // Clicks "打印" (or runs `trigger`) and looks at the preview while it is open.
    Seen whilePreviewShown(const std::function<void()>& trigger, const QString& lookFor = {})
    {
        Seen seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* preview = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget());
            if (!preview)
                return;
            poll.stop();
            seen.shown = true;
            seen.title = preview->windowTitle();
            seen.pages = preview->pageCount();
            seen.foundText = !lookFor.isEmpty() && preview->find(lookFor);
            preview->accept();
        });
        poll.start();
        trigger();
        return seen;
    }
    void clickPrint()
    {
        auto* bar = window->findChild<QToolBar*>();
        QTest::mouseClick(bar->widgetForAction(window->toolbarAction(app::ToolbarCommand::Print)),
                          Qt::LeftButton);
    }
    void addRecord(const char* serial, const QString& name)
    {
        db->insert({{QStringLiteral("SerialNo"), QString::fromLatin1(serial)},
                    {QStringLiteral("Name"), name},
                    {QStringLiteral("Sex"), QStringLiteral("男")},
                    {QStringLiteral("BirthDate"), QStringLiteral("1990-01-01 00:00:00")}});
    }
};

TEST_F(PrintCommandTest, RefusesARecordThatIsNotSaved)
{
    start();
    type("Name", QStringLiteral("张三"));
    const Seen seen = whilePreviewShown([&] { clickPrint(); });
    EXPECT_FALSE(seen.shown);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("当前数据还没有保存,请先保存后再打印"));
    EXPECT_TRUE(window->entryMode());
}

TEST_F(PrintCommandTest, ALoadedRecordPrintsOnePageWithItsUnsavedChanges)
{
    addRecord("24030401", QStringLiteral("李四"));
    start();
    window->loadRecord(QStringLiteral("24030401"));
    type("ToFactory", QStringLiteral("新单位"));
    const Seen seen = whilePreviewShown([&] { clickPrint(); }, QStringLiteral("新单位"));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("预览 - Untitled"));
    EXPECT_EQ(seen.pages, 1);
    EXPECT_TRUE(seen.foundText);
    // Posted into the dataset, not saved.
    EXPECT_EQ(window->recordDataset().state(), store::DatasetState::Browse);
    EXPECT_TRUE(window->recordDataset().hasPendingChanges());
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT \"ToFactory\" IS NULL FROM \"tblTervalo\"")).toBool());
}

TEST_F(PrintCommandTest, WhatWentOutIsMarkedInTheLogWithUnsavedChangesNamed)
{
    addRecord("24030401", QStringLiteral("李四"));
    start();
    window->loadRecord(QStringLiteral("24030401"));
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.pdf")),
                  changed = dir.filePath(QStringLiteral("changed.pdf"));
    const auto exportTo = [&](const QString& file) {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* preview = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget())) {
                poll.stop();
                preview->saveTo(file);
                preview->accept();
            }
        });
        poll.start();
        clickPrint();
    };
    exportTo(saved);
    type("ToFactory", QStringLiteral("新单位"));
    exportTo(changed);
    QSqlQuery q(db->raw());
    ASSERT_TRUE(q.exec(
        QStringLiteral("SELECT \"Kind\", \"Detail\" FROM \"tblTervaloHistory\" WHERE \"Kind\" <> 'new' "
                       "ORDER BY \"HistoryId\"")));
    QStringList marks;
    while (q.next())
        marks << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    EXPECT_EQ(marks, QStringList({QStringLiteral("exported ") + QDir::toNativeSeparators(saved),
                                  QStringLiteral("exported ") + QDir::toNativeSeparators(changed) +
                                      QStringLiteral("（印有未保存的修改）")}));
}

TEST_F(PrintCommandTest, TwoRecordsOfOneSerialNumberPrintTwoPages)
{
    db->exec(QStringLiteral("DROP INDEX \"ixTervaloSerialNo\""));
    addRecord("24030401", QStringLiteral("甲"));
    addRecord("24030401", QStringLiteral("乙"));
    start();
    window->loadRecord(QStringLiteral("24030401"));
    EXPECT_EQ(whilePreviewShown([&] { clickPrint(); }).pages, 2);
    EXPECT_EQ(window->recordDataset().currentIndex(), 1); // left on the last record
}

TEST_F(PrintCommandTest, PrintOfferAfterSave)
{
    start();
    for (const Answer answer : {Answer::Yes, Answer::No, Answer::Closed}) {
        SCOPED_TRACE(int(answer));
        type("Name", QStringLiteral("张三"));
        type("Sex", QStringLiteral("男"));
        type("BirthDate", QStringLiteral("1990-1-1"));
        messages.shown.clear();
        messages.answers = {Answer::Yes, answer};
        const QString saved = text("SerialNo");
        const Seen seen =
            whilePreviewShown([&] { QTest::mouseClick(form().saveButton(), Qt::LeftButton); }, saved);
        EXPECT_EQ(messages.texts(),
                  QStringList({QStringLiteral("确认要保存吗？"), QStringLiteral("保存成功\n序列号 ") + saved,
                               QStringLiteral("要打印吗？")}));
        EXPECT_EQ(seen.shown, answer == Answer::Yes);
        if (seen.shown) {
            EXPECT_TRUE(seen.foundText);
        }
        // The next blank record follows once the preview is closed.
        EXPECT_TRUE(text("Name").isEmpty());
        EXPECT_NE(text("SerialNo"), saved);
        EXPECT_TRUE(window->entryMode());
    }
    EXPECT_EQ(db->rowCount(), 3);
}

TEST_F(PrintCommandTest, ABrokenPhotoIsReportedOnceAndPrintingGoesOnAsABox)
{
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
                {QStringLiteral("Name"), QStringLiteral("照片坏了")},
                {QStringLiteral("PIC"), QByteArrayLiteral("\xFF\xD8 not really a JPEG")}});
    start();
    window->loadRecord(QStringLiteral("24030401"));
    ASSERT_EQ(messages.shown.size(), 1u); // answered at once by the script, as an operator would
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("照片")));
    const Seen seen = whilePreviewShown([&] { clickPrint(); }, QStringLiteral("照片坏了"));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.pages, 1);
    EXPECT_TRUE(seen.foundText);
    EXPECT_EQ(messages.shown.size(), 1u); // not shown again while the report was made
    // Printing again: still no further box, the window still answers.
    EXPECT_TRUE(whilePreviewShown([&] { clickPrint(); }).shown);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
