// SPDX-License-Identifier: GPL-3.0-or-later
// "修改记录": what the window shows of a record's change log, from the main window and on both engines.
#include "../store/EngineParam.h"
#include "MainWindowFixture.h"
#include "history/ColumnCaptions.h"
#include "history/HistoryEntriesModel.h"
#include "history/RecordHistoryWindow.h"
#include "report/HistoryPages.h"
#include "report/ReportPreview.h"
#include "store/RecordDataset.h"
#include "store/RecordHistoryMarks.h"
#include "store/Statement.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

using namespace tervalo;
using app::HistoryEntriesModel;
using app::RecordHistoryWindow;

namespace {

// Runs `look` on the first modal window of type W that opens while `trigger` runs, then closes it.
template <typename W>
bool whileModal(const std::function<void()>& trigger, const std::function<void(W&)>& look)
{
    // Set by the timer's lambda and returned at the end, so a trigger that opens no such window
    // gives false.
    bool shown = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        // A modal window of another type is left alone and the polling goes on.
        if (!w || shown)
            return;
        // Marked and stopped before `look` runs, because `look` may open a further modal window
        // with a nested whileModal, and this timer would otherwise tick again in that inner event
        // loop.
        shown = true;
        poll.stop();
        look(*w);
        // Ends the modal loop that `trigger` is waiting in; without it the call below would not
        // come back.
        w->reject();
    });
    poll.start();
    // Blocks while a modal window is open, so the timer has to be running beforehand.
    trigger();
    return shown;
}

QStringList column(const QAbstractItemModel& model, int c)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.index(r, c).data().toString();
    return texts;
}

// A cell without an item becomes an empty string, so the list has one entry per column and can be
// compared as a whole.
QStringList changeRow(const QTableWidget& changes, int row)
{
    QStringList texts;
    for (int c = 0; c < changes.columnCount(); ++c)
        texts << (changes.item(row, c) ? changes.item(row, c)->text() : QString());
    return texts;
}

class RecordHistoryWindowTest : public tervalo::testing::MainWindowFixture
{
  protected:
    void clickToolbar(app::ToolbarCommand command)
    {
        auto* bar = window->findChild<QToolBar*>();
        // Clicks the button the tool bar made for the action instead of triggering the action, so
        // a disabled or absent button would show up as a failure.
        QTest::mouseClick(bar->widgetForAction(window->toolbarAction(command)), Qt::LeftButton);
    }
    // Loads the stored record, types into one column and saves it. Typing adds to what the field
    // already holds: 甲厂 followed by a second call with 乙 gives 甲厂乙. It returns void because
    // ASSERT_TRUE needs that.
    void correct(const char* column, const QString& typed)
    {
        window->loadRecord(QStringLiteral("24030401"));
        type(column, typed);
        messages.answers = {ui::Answer::Yes};
        QTest::mouseClick(form().saveButton(), Qt::LeftButton);
        ASSERT_TRUE(messages.texts().contains(QStringLiteral("保存成功\n序列号 24030401")))
            << messages.texts().join('|').toStdString();
        // Dropped so that the caller's later check for unexpected messages sees only what came
        // after the save.
        messages.shown.clear();
    }
};

// Builds a log of four rows, from the insert, two corrections and one PDF export, and reads it
// back from the window and from the printed preview.
TEST_F(RecordHistoryWindowTest, CorrectedTwiceAndPrintedShowsEachRowNewestFirst)
{
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
                {QStringLiteral("Name"), QStringLiteral("李四")},
                {QStringLiteral("Sex"), QStringLiteral("男")},
                {QStringLiteral("BirthDate"), QStringLiteral("1990-01-01 00:00:00")}});
    start();
    correct("ToFactory", QStringLiteral("甲厂"));
    correct("ToFactory", QStringLiteral("乙"));
    // A successful save moves the window on to a blank record, so the stored one is loaded again
    // before it is printed and its history opened.
    window->loadRecord(QStringLiteral("24030401"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    ASSERT_TRUE(
        whileModal<report::ReportPreview>([&] { clickToolbar(app::ToolbarCommand::Print); },
                                          [&](report::ReportPreview& p) { EXPECT_TRUE(p.saveTo(pdf)); }));

    // Filled while the history window is open and checked afterwards, since its widgets are only
    // used inside the callback.
    QStringList kinds, contents, firstChange, title;
    int previewPages = 0;
    bool previewFound = false;
    const bool shown = whileModal<RecordHistoryWindow>(
        [&] { clickToolbar(app::ToolbarCommand::History); },
        [&](RecordHistoryWindow& w) {
            title << w.windowTitle();
            kinds = column(*w.entries()->model(), HistoryEntriesModel::Kind);
            contents = column(*w.entries()->model(), HistoryEntriesModel::Content);
            // The second row (the later correction) chosen: its columns side by side.
            w.entries()->setCurrentIndex(w.entries()->model()->index(1, 0));
            // Row 1 is the second correction, after the export in row 0, so its first change is 甲厂
            // to 甲厂乙.
            firstChange = changeRow(*w.changes(), 0);
            // Runs inside the outer callback: the outer timer is already stopped, and the preview
            // opens on top of the history window and is closed first.
            whileModal<report::ReportPreview>(
                [&] {
                    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("printHistoryButton")),
                                      Qt::LeftButton);
                },
                [&](report::ReportPreview& p) {
                    previewPages = p.pageCount();
                    // Looks for the old and new value joined by an arrow, the printed form of the
                    // second correction.
                    previewFound = p.find(QStringLiteral("甲厂 → 甲厂乙"));
                });
        });
    // Stops here when the window never opened; the indexed checks on `contents` below would
    // otherwise read from an empty list.
    ASSERT_TRUE(shown);
    EXPECT_TRUE(title.join(QString()).contains(QStringLiteral("24030401")));
    // The oldest row: the record as the fixture wrote it.
    EXPECT_EQ(kinds, QStringList({QStringLiteral("导出"), QStringLiteral("修改"), QStringLiteral("修改"),
                                  QStringLiteral("新增")}));
    // The log names the file with the platform's own separators, so the path is converted before
    // comparing.
    EXPECT_TRUE(contents[0].contains(QDir::toNativeSeparators(pdf))) << contents[0].toStdString();
    const QString factory = app::columnCaption(QStringLiteral("ToFactory"));
    EXPECT_EQ(firstChange, QStringList({factory, QStringLiteral("甲厂"), QStringLiteral("甲厂乙")}));
    // Row 2 is the first correction, made while the column was still empty, and an empty old value
    // is written as （空）.
    EXPECT_EQ(contents[2], factory + QStringLiteral("：（空） → 甲厂"));
    EXPECT_EQ(previewPages, 1);
    EXPECT_TRUE(previewFound);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('|').toStdString();
}

// Typing alone gives the record no log, so the command answers with a message and opens no window.
TEST_F(RecordHistoryWindowTest, ARecordNotYetSavedHasNoLogToShow)
{
    start();
    type("Name", QStringLiteral("张三"));
    // The callback is empty because it must not run; false means that no history window came up
    // during the click.
    EXPECT_FALSE(whileModal<RecordHistoryWindow>([&] { clickToolbar(app::ToolbarCommand::History); },
                                                 [](RecordHistoryWindow&) {}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("当前数据还没有保存，没有修改记录"));
}

// The window on its own, on both engines: two workstations' saves and a long log.
class RecordHistoryWindowEngineTest : public ::testing::TestWithParam<tervalo::testing::Engine>
{
  protected:
    void SetUp() override
    {
        db = std::make_unique<tervalo::testing::TestDatabase>(GetParam());
        TERVALO_REQUIRE_DATABASE(*db);
        connection.open(db->location());
        // Sets the names the log will carry for saves made through this connection, so it comes
        // before the first save.
        connection.setWorkstation({QStringLiteral("desk-1"), QStringLiteral("clerk1")});
    }

    // Saves a name under a serial number, as an insert when the number is new and as an update
    // otherwise, and returns the row key that the log is looked up by.
    QVariant save(store::Connection& on, const QString& serial, const QString& name)
    {
        store::RecordDataset records(on);
        records.replaceStatement(store::statements::recordBySerialNo(serial));
        records.open();
        // No row with this number yet: the record is put into editing and given its number, which
        // an existing row already has.
        if (records.recordCount() == 0) {
            records.edit();
            records.setValue(QStringLiteral("SerialNo"), serial);
        }
        records.setValue(QStringLiteral("Name"), name);
        records.save();
        return records.rowKey();
    }

    tervalo::testing::ScriptedMessages messages;
    std::unique_ptr<tervalo::testing::TestDatabase> db;
    // Declared after `db` and so destroyed before it, which closes the connection while the test
    // database still exists.
    store::Connection connection;
};

// Desk-1 inserts the record, then desk-2 changes it and marks it as printed, which makes three
// rows with the newest first.
TEST_P(RecordHistoryWindowEngineTest, EachRowNamesItsWorkstation)
{
    const QVariant key = save(connection, QStringLiteral("24030401"), QStringLiteral("张三"));
    store::Connection other;
    other.open(db->location());
    other.setWorkstation({QStringLiteral("desk-2"), QStringLiteral("clerk2")});
    save(other, QStringLiteral("24030401"), QStringLiteral("李四"));
    store::history::markRecords(other, {key}, store::history::Kind::Printed, QStringLiteral("前台打印机"));

    // Opened through desk-1's connection although desk-2 wrote two of the rows: the names have to
    // come from the log and not from whoever is looking.
    RecordHistoryWindow w(connection, key, messages);
    const auto& model = *w.entries()->model();
    EXPECT_EQ(column(model, HistoryEntriesModel::Workstation),
              QStringList({QStringLiteral("desk-2"), QStringLiteral("desk-2"), QStringLiteral("desk-1")}));
    EXPECT_EQ(column(model, HistoryEntriesModel::Kind),
              QStringList({QStringLiteral("打印"), QStringLiteral("修改"), QStringLiteral("新增")}));
    // SQLite has no database roles, so the column is empty there and must be filled on the other
    // engine.
    EXPECT_EQ(column(model, HistoryEntriesModel::DbRole)[0].isEmpty(),
              GetParam() == tervalo::testing::Engine::Sqlite);
    // The newest row is shown without any selection being made. A mark has a caption and a text
    // but no new value, so the third cell is empty.
    EXPECT_EQ(changeRow(*w.changes(), 0),
              QStringList({QStringLiteral("说明"), QStringLiteral("打印到：前台打印机"), {}}));
    w.entries()->setCurrentIndex(model.index(1, 0));
    EXPECT_EQ(changeRow(*w.changes(), 0), QStringList({app::columnCaption(QStringLiteral("Name")),
                                                       QStringLiteral("张三"), QStringLiteral("李四")}));
}

TEST_P(RecordHistoryWindowEngineTest, ALongLogPagesOnScreenAndOnPaper)
{
    const QVariant key = save(connection, QStringLiteral("24030401"), QStringLiteral("张三"));
    // With the insert this gives 261 log rows, enough to fill more than two printed pages.
    const int marks = 260;
    for (int i = 0; i < marks; ++i)
        store::history::markRecords(connection, {key}, store::history::Kind::Exported,
                                    QStringLiteral("/tmp/第%1份.pdf").arg(i));
    RecordHistoryWindow w(connection, key, messages);
    // The full count is expected at once, before any scrolling.
    ASSERT_EQ(w.entries()->model()->rowCount(), marks + 1);
    w.entries()->scrollToBottom();
    // Index 260 is the last of the 261 rows, the insert that came before all the marks.
    EXPECT_EQ(w.entries()->model()->index(marks, HistoryEntriesModel::Kind).data().toString(),
              QStringLiteral("新增"));

    report::HistoryPages pages(connection, key, w.windowTitle(), app::columnCaption);
    // More than two pages means there is at least one between the first and the last, so page
    // breaks on both sides are covered by the line count.
    ASSERT_GT(pages.pageCount(), 2);
    // Every row printed once: the newest on the first page, the oldest on the last.
    int lines = 0;
    for (int p = 0; p < pages.pageCount(); ++p)
        for (const auto& item : pages.page(p)->items)
            if (item.element == QStringLiteral("entries"))
                lines += static_cast<int>(item.lines.size());
    // Per mark a heading, its detail and a gap; the new record: heading, number, name, gap.
    EXPECT_EQ(lines, 3 * marks + 4);
    // The marks are numbered from 0, so the newest of the 260 is 第259份.
    EXPECT_TRUE(pages.page(0)->items[2].text.contains(QStringLiteral("第259份")));
    EXPECT_TRUE(pages.page(pages.pageCount() - 1)->items[2].text.contains(QStringLiteral("张三")));
}

TERVALO_ON_BOTH_ENGINES(RecordHistoryWindowEngineTest);

} // namespace
