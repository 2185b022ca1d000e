// SPDX-License-Identifier: GPL-3.0-or-later
// New, Clear and Save of the main window, driven through its buttons.
#include "AboutDialog.h"
#include "MainWindowFixture.h"
#include "store/Statement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace tervalo;
using tervalo::testing::ScriptedMessages;
using ui::Answer;

namespace {

// Types into the fields and clicks the buttons of a main window on a test database, then compares
// the messages shown, the form's text and the stored rows. Each test starts on a blank record
// numbered 24030501. Scripted answers have to be in place before a click, because the questions
// are answered while it is being handled. Fixtures further down add parameters or a short lock
// wait, and two helpers hold SQLite's write lock and watch the window while a save waits for it.
class RecordWorkflowTest : public tervalo::testing::MainWindowFixture
{
  protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        start();
    }
    // Fills the three columns that Save insists on, so a test can add only what it is about.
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
    // A null entry means there is nothing to type in that place.
    const char* filled[2]; // columns given a value first
    const char* message;
    const char* focus;
};

TEST_F(RecordWorkflowTest, RequiredFieldsAreCheckedInOrderOneMessageAtATime)
{
    // Each case fills one required column more than the one before: with only Name given, the next
    // complaint is about Sex. That pins down the order of the checks.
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
        // Focus is put on an unrelated field first, so the check below passes only if Save itself
        // moved it to the missing one.
        focusTarget("ToFactory")->setFocus();
        // Cleared just before the click, so the count covers Save's own messages only.
        messages.shown.clear();
        clickSave();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
        EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(focusedColumn(), QString::fromUtf8(c.focus));
    }
    EXPECT_EQ(db->rowCount(), 0);
}

// A single space counts as a value. Reaching the confirmation proves that the required check
// passed, and the No ends the test before anything is stored.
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

    // A save that succeeds shows three boxes in this order, which is why other tests find the
    // success message at index 1.
    EXPECT_EQ(messages.texts(),
              QStringList({QStringLiteral("确认要保存吗？"), QStringLiteral("保存成功\n序列号 24030501"),
                           QStringLiteral("要打印吗？")}));
    EXPECT_EQ(messages.shown[1].kind, ui::MessageKind::Information);
    EXPECT_EQ(db->rowCount(), 1);
    // Joining with || gives NULL as soon as one part is NULL, so a match proves that all three
    // columns were written.
    EXPECT_EQ(
        db
            ->scalar(QStringLiteral(
                "SELECT \"Name\" || '/' || \"SerialNo\" || '/' || \"TervaloResults\" FROM \"tblTervalo\""))
            .toString(),
        QStringLiteral("张三/24030501/合格"));
    // The next blank record.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030502"));
    // The new record is dated 2024-03-05, the day that also opens its number: 240305 and then the
    // count 02.
    EXPECT_EQ(text("TestDate"), QStringLiteral("2024-03-05"));
    EXPECT_TRUE(text("Name").isEmpty());
    EXPECT_EQ(focusedColumn(), QStringLiteral("Name"));
    EXPECT_TRUE(window->entryMode());
}

class ConfirmationAnswer : public RecordWorkflowTest,
                           public ::testing::WithParamInterface<std::pair<Answer, bool>>
{};

// Closing the confirmation counts as consent here, unlike the questions of New and of closing the
// window, where it keeps the record.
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
        // Still Insert, so the refused record remains an unsaved new one that can be saved later.
        EXPECT_EQ(window->recordDataset().state(), store::DatasetState::Insert);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmationAnswer,
                         ::testing::Values(std::pair(Answer::Yes, true), std::pair(Answer::No, false),
                                           std::pair(Answer::Closed, true)));

// A conflict: the row changes in the table between the load and the save, so the save has to be
// refused without overwriting the other change or losing the typing.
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
    ::testing::internal::CaptureStderr();
    clickSave();
    const QString logged = QString::fromStdString(::testing::internal::GetCapturedStderr());
    // The question and the error only; neither a success message nor the print question may
    // follow.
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
    // The window stays on the loaded record and does not move on to a blank one.
    EXPECT_FALSE(window->entryMode());
    // Proves that the refused save did not write even the column nobody else had touched.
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
    // Still one row: the loaded record was updated and not inserted a second time.
    EXPECT_EQ(db->rowCount(), 1);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"ToFactory\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("某厂"));
    EXPECT_TRUE(window->entryMode());
    // The stored record belongs to 240304, so the first number of 240305 is still free.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030501"));
}

TEST_F(RecordWorkflowTest, SaveDoesNothingWithoutAnOpenRecord)
{
    // The new statement is not opened, which leaves the dataset without a record; Save must then
    // return before its question.
    window->recordDataset().replaceStatement(store::statements::recordBySerialNo(QStringLiteral("24030501")));
    clickSave();
    EXPECT_TRUE(messages.shown.empty());
}

// Unlike New, Clear asks nothing even though there is typing to lose.
TEST_F(RecordWorkflowTest, ClearDropsTheTypedRecordWithoutAQuestion)
{
    fillRequired();
    QTest::mouseClick(form().clearButton(), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(text("Name").isEmpty());
    // Nothing was stored, so the blank record gets the same number again.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030501"));
    EXPECT_EQ(db->rowCount(), 0);
}

TEST_F(RecordWorkflowTest, AboutShowsTheSameWindowEachTimeAndAClickClosesIt)
{
    tervalo::app::AboutDialog about;
    window->setAboutWindow(&about);
    // A second round shows that the one window object can be opened again after a click has closed
    // it.
    for (int round = 0; round < 2; ++round) {
        bool wasVisible = false;
        // Scheduled before the trigger, which returns only after the window has closed; the click
        // therefore arrives from inside that wait.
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

struct NoNumber
{
    const char* what;
    // Run on the database after the window has started, so the first blank record already has a
    // number and the failure hits New.
    std::function<void(tervalo::testing::TestDatabase&)> cause;
    ScriptedMessages::Box box; // where New says why
    const char* reason;
    // False when the cause drops the table, because row counts can then no longer be queried.
    bool tableRemains;
};

class NewWithoutANumber : public RecordWorkflowTest, public ::testing::WithParamInterface<NoNumber>
{};

// New says why it has no number, and Save never stores a record without one.
TEST_P(NewWithoutANumber, SaysWhyAndNothingIsSavedWithoutANumber)
{
    GetParam().cause(*db);
    const int rowsBefore = GetParam().tableRemains ? db->rowCount() : 0;
    messages.shown.clear();
    QTest::mouseClick(form().newButton(), Qt::LeftButton);
    // Exactly one message, because nothing has been typed and New has no unsaved changes to ask
    // about.
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.shown[0].box, GetParam().box);
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromUtf8(GetParam().reason)))
        << messages.shown[0].text.toStdString();
    // The field is left empty; the number of the previous blank record must not linger there.
    EXPECT_TRUE(text("SerialNo").isEmpty());

    messages.shown.clear();
    fillRequired();
    clickSave();
    // The blank record stays, without a number.
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("这条记录没有序列号，不能保存。")));
    // The queries below would fail on the dropped table.
    if (!GetParam().tableRemains)
        return;
    // No row was added, and the next query makes sure that none is stored with a NULL or empty
    // number either.
    EXPECT_EQ(db->rowCount(), rowsBefore);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM \"tblTervalo\" WHERE \"SerialNo\" IS NULL OR "
                                        "\"SerialNo\" = ''"))
                  .toInt(),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, NewWithoutANumber,
    ::testing::Values(NoNumber{"day_full",
                               [](tervalo::testing::TestDatabase& db) {
                                   // The count behind the day's 240305 stands at 999, after which
                                   // New gives out no further number.
                                   db.insert({{QStringLiteral("SerialNo"), QStringLiteral("240305999")}});
                               },
                               ScriptedMessages::Box::Notice, "序列号已用完", true},
                      NoNumber{"greatest_number_unreadable",
                               [](tervalo::testing::TestDatabase& db) {
                                   // The number carries the day's prefix, but AB cannot be counted
                                   // on from.
                                   db.insert({{QStringLiteral("SerialNo"), QStringLiteral("240305AB")}});
                               },
                               ScriptedMessages::Box::Notice, "不是数字", true},
                      NoNumber{"query_fails",
                               [](tervalo::testing::TestDatabase& db) {
                                   db.exec(QStringLiteral("DROP TABLE \"tblTervalo\""));
                               },
                               ScriptedMessages::Box::Notice, "tblTervalo", false}),
    [](const auto& info) { return std::string(info.param.what); });

// Two workstations started the same number; the second save takes the next
// one and says so, naming the number saved.
TEST_F(RecordWorkflowTest, ASaveThatHadToTakeAnotherNumberNamesIt)
{
    // A second window on the same database, opened before either has saved, so both show 24030501.
    // Both report to the same scripted messages.
    auto other = makeWindow(db->location());
    showAndStart(*other);
    ASSERT_EQ(other->form().fieldText(QStringLiteral("SerialNo")), QStringLiteral("24030501"));
    // Goes through the dataset because only the saving of the other window matters here, not its
    // typing.
    for (const auto& [column, value] : {std::pair("Name", "王五"), std::pair("Sex", "女")})
        other->recordDataset().setValue(QString::fromLatin1(column), QString::fromUtf8(value));
    other->recordDataset().setValue(QStringLiteral("BirthDate"), QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
    QTest::mouseClick(other->form().saveButton(), Qt::LeftButton);
    // Index 0 is the confirmation question. at() is used so that a missing message throws instead
    // of reading past the end.
    ASSERT_EQ(messages.shown.at(1).text, QStringLiteral("保存成功\n序列号 24030501"));

    messages.shown.clear();
    ASSERT_EQ(text("SerialNo"), QStringLiteral("24030501"));
    fillRequired();
    clickSave();
    ASSERT_GE(messages.shown.size(), 2u);
    const QString success = messages.shown[1].text;
    EXPECT_EQ(messages.shown[1].kind, ui::MessageKind::Information);
    EXPECT_EQ(success.split(QLatin1Char('\n')).first(), QStringLiteral("保存成功"));
    // Only the number is looked for, as the message says more than the usual two lines need: 01 is
    // taken, so this record must become 24030502.
    EXPECT_TRUE(success.contains(QStringLiteral("24030502"))) << success.toStdString();
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT \"Name\" FROM \"tblTervalo\" WHERE \"SerialNo\" = '24030502'"))
            .toString(),
        QStringLiteral("张三"));
    // With 01 and 02 both stored, the next blank record gets 03.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030503"));
    other.reset();
}

// Holds SQLite's write lock on the test database from a thread of its own
// until released, or for a while.
class LockHolder
{
  public:
    explicit LockHolder(const QString& path, std::chrono::milliseconds holdFor = std::chrono::hours(1))
    {
        // The constructor waits on this promise, so when it returns the thread has already issued
        // its BEGIN and a following save meets the lock.
        std::promise<void> locked;
        auto lockedFuture = locked.get_future();
        // The thread makes a connection of its own, because a QSqlDatabase may only be used in the
        // thread that created it. The lambda is mutable because set_value changes the promise
        // moved into it.
        m_thread = std::thread([this, path, holdFor, locked = std::move(locked)]() mutable {
            const QString name = QStringLiteral("lock-holder");
            {
                // Lives in an inner block so that the connection object and its queries are gone
                // before removeDatabase, which warns while a connection is still in use.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(path);
                db.open();
                // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until the
                // first write.
                QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
                locked.set_value();
                // Ends at release() or when the time is up, whichever comes first.
                m_released.wait_for(holdFor);
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        lockedFuture.wait();
    }
    // A std::thread that is destroyed while still joinable terminates the program, so the
    // destructor has to join it.
    ~LockHolder() { release(); }
    void release()
    {
        // Makes a second call harmless: setting the promise twice would throw, and the destructor
        // calls release() again after an explicit one.
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        // Returning only after the join means that the rollback has run and the connection is
        // closed.
        m_thread.join();
    }

  private:
    std::promise<void> m_release;
    // Initialised from m_release, so it must stay declared below it; members are initialised in
    // the order of declaration.
    std::shared_future<void> m_released = m_release.get_future().share();
    std::thread m_thread;
};

// What the window shows while a save waits, looked at from its own thread.
class WaitWatcher : public QObject
{
  public:
    // With `cancel` the watcher also presses Escape in the wait box; otherwise it only looks.
    WaitWatcher(QWidget* window, bool cancel) : m_window(window), m_cancel(cancel)
    {
        m_timer.setInterval(10);
        // The tick is delivered by the event loop of the window's thread. If the save blocked that
        // thread without handling events, look() would not run during the wait and `label` would
        // stay empty.
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
        window->installEventFilter(this);
    }

    QString label; // the wait box's text, once seen
    bool arrowCursor = false;
    int paintsWhileWaiting = 0;

  protected:
    // Counts the window's paints only once the wait box has been seen, and returns false so that
    // the window still handles the event itself.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !label.isEmpty())
            ++paintsWhileWaiting;
        return false;
    }

  private:
    void look()
    {
        auto* box = m_window->findChild<QProgressDialog*>(QStringLiteral("lockWait"));
        // Before the box is up, and again after it has gone, there is nothing to record; earlier
        // findings are kept.
        if (!box || !box->isVisible())
            return;
        label = box->labelText();
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // An arrow set as override cursor shows the operator that the box can be used; no override
        // at all counts as false.
        arrowCursor = cursor && cursor->shape() == Qt::ArrowCursor;
        // Asks for a repaint on every tick. It is only carried out if events are still being
        // handled, which is what the paint count proves.
        m_window->update();
        // Waits for at least one paint, so the cancel comes from a window that has been seen to
        // respond.
        if (m_cancel && paintsWhileWaiting > 0)
            QTest::keyClick(box, Qt::Key_Escape);
    }

    QWidget* m_window;
    bool m_cancel;
    QTimer m_timer;
};

using SaveOnALockedDatabase = RecordWorkflowTest;

TEST_F(SaveOnALockedDatabase, WaitsInABoxThatAnswersAndSavesOnceTheLockIsGone)
{
    fillRequired();
    // Half a second leaves room for many ticks of 10 ms and then frees the lock, so the save can
    // go through without help.
    LockHolder holder(db->location().filePath, std::chrono::milliseconds(500));
    WaitWatcher watcher(window.get(), false);
    clickSave();
    EXPECT_EQ(watcher.label, QStringLiteral("正在等待数据库解锁……"));
    EXPECT_TRUE(watcher.arrowCursor);
    EXPECT_GT(watcher.paintsWhileWaiting, 0);
    // Neither the override cursor nor the wait box may outlive the save.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window->findChild<QProgressDialog*>(QStringLiteral("lockWait")), nullptr);
    EXPECT_EQ(messages.shown.at(1).text, QStringLiteral("保存成功\n序列号 24030501"));
    EXPECT_EQ(db->rowCount(), 1);
}

TEST_F(SaveOnALockedDatabase, CancelKeepsTheRecordInTheWindowUnsaved)
{
    fillRequired();
    {
        // Holds the lock until the block ends, so the save inside cannot succeed and has to be
        // ended by the watcher's Escape.
        LockHolder holder(db->location().filePath);
        WaitWatcher watcher(window.get(), true);
        clickSave();
        EXPECT_EQ(watcher.label, QStringLiteral("正在等待数据库解锁……"));
    }
    // Only the confirmation question was shown: a cancelled wait is not reported as an error.
    EXPECT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(text("Name"), QStringLiteral("张三"));
    EXPECT_EQ(db->rowCount(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The lock is gone by now, as the holder was destroyed with its block, and the same record
    // saves under its old number.
    clickSave();
    ASSERT_GE(messages.shown.size(), 3u);
    // The messages were not cleared: index 0 and 1 are the questions of the two saves and 2 is the
    // success.
    EXPECT_EQ(messages.shown[2].text, QStringLiteral("保存成功\n序列号 24030501"))
        << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(db->rowCount(), 1);
}

class SaveAfterAShortLockWait : public RecordWorkflowTest
{
  protected:
    void SetUp() override
    {
        // Set before the base SetUp, because the window is made and started there.
        lockWait = std::chrono::milliseconds(500);
        RecordWorkflowTest::SetUp();
    }
};

TEST_F(SaveAfterAShortLockWait, AfterTheWaitTheMessageNamesTheLock)
{
    fillRequired();
    LockHolder holder(db->location().filePath);
    // Comes back while the lock is still held, since the wait runs out before the holder lets go.
    clickSave();
    holder.release();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The question and one error, which shows that the lock ended the save and did not lead to a
    // success message.
    ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QStringList lines = messages.shown[1].text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("保存错误"));
    EXPECT_TRUE(messages.shown[1].text.contains(QStringLiteral("锁定")))
        << messages.shown[1].text.toStdString();
    EXPECT_EQ(text("Name"), QStringLiteral("张三"));
    EXPECT_EQ(db->rowCount(), 0);
}

// Declared ahead because the two types need each other: Closing takes the fixture by reference,
// and the fixture's base is parameterised with Closing.
class ClosingTheWindow;

struct Closing
{
    const char* what;
    std::function<void(ClosingTheWindow&)> prepare;
    bool asks;
};

// The using lines make protected helpers public, so that the `prepare` lambdas, which are not
// members, can call them.
class ClosingTheWindow : public RecordWorkflowTest, public ::testing::WithParamInterface<Closing>
{
  public:
    using RecordWorkflowTest::fillRequired;
    using RecordWorkflowTest::loadStored;
    using RecordWorkflowTest::type;
};

// Typing that a close would drop is asked about; a No keeps the window and the typing.
TEST_P(ClosingTheWindow, AsksOnlyWhenTypingWouldBeLost)
{
    // Loaded by two of the cases; for the others it is just a row in the table.
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
                {QStringLiteral("Name"), QStringLiteral("李四")}});
    GetParam().prepare(*this);
    messages.shown.clear();
    messages.answers = {Answer::No};
    // close() returns whether the window accepted it, so false means that the question kept it
    // open.
    const bool closed = window->close();
    if (!GetParam().asks) {
        EXPECT_TRUE(closed);
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        return;
    }
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("当前记录还没有保存，确定不保存就退出吗？")});
    // Enter must choose to keep the record, so a careless key press does not drop the typing.
    EXPECT_TRUE(messages.shown[0].enterKeeps);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window->isVisible());
    // Closing the question is treated like No; only a clear Yes lets the window go.
    messages.answers = {Answer::Closed};
    EXPECT_FALSE(window->close());
    messages.answers = {Answer::Yes};
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
}

// What counts is whether the close would lose something, not whether keys were pressed: a letter
// typed and deleted again does not ask. A date such as 1990-02-31 does, although it gives the
// dataset no value, so the text in the field matters too.
INSTANTIATE_TEST_SUITE_P(
    Records, ClosingTheWindow,
    ::testing::Values(Closing{"blank", [](ClosingTheWindow&) {}, false},
                      Closing{"typed", [](ClosingTheWindow& t) { t.fillRequired(); }, true},
                      Closing{"typed_and_emptied",
                              [](ClosingTheWindow& t) {
                                  t.type("Name", QStringLiteral("张"));
                                  // Takes back the one character, which leaves the field as empty
                                  // as it was at the start.
                                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
                              },
                              false},
                      Closing{"date_that_is_no_date",
                              [](ClosingTheWindow& t) { t.type("BirthDate", QStringLiteral("1990-02-31")); },
                              true},
                      Closing{"loaded_unchanged",
                              [](ClosingTheWindow& t) { t.loadStored(QStringLiteral("24030401")); }, false},
                      Closing{"loaded_and_changed",
                              [](ClosingTheWindow& t) {
                                  t.loadStored(QStringLiteral("24030401"));
                                  t.type("ToFactory", QStringLiteral("某厂"));
                              },
                              true}),
    [](const auto& info) { return std::string(info.param.what); });

// One answer to New's question and what it must lead to; `answer` has no effect when nothing was
// typed, as no question comes.
struct NewCase
{
    const char* what;
    bool typed;
    Answer answer;
    bool keeps; // the typed record stays
};

class NewWithTyping : public RecordWorkflowTest, public ::testing::WithParamInterface<NewCase>
{};

// New drops unsaved typing only when the operator agrees; Enter keeps it.
TEST_P(NewWithTyping, AsksBeforeDroppingTheTyping)
{
    const NewCase& c = GetParam();
    if (c.typed)
        type("Name", QStringLiteral("张三"));
    messages.shown.clear();
    messages.answers = {c.answer};
    QTest::mouseClick(form().newButton(), Qt::LeftButton);
    // A blank record has nothing to lose, so New goes ahead without asking.
    if (!c.typed) {
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        return;
    }
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("当前记录尚未保存，是否放弃修改？")});
    EXPECT_TRUE(messages.shown[0].enterKeeps);
    // When the typing is dropped, the new blank record shows an empty name.
    EXPECT_EQ(text("Name"), c.keeps ? QStringLiteral("张三") : QString());
    // A dropped record must not leave the new one marked as changed, or the next New would ask
    // again.
    EXPECT_EQ(window->hasUnsavedChanges(), c.keeps);
}

INSTANTIATE_TEST_SUITE_P(Answers, NewWithTyping,
                         ::testing::Values(NewCase{"nothing_typed", false, Answer::Yes, false},
                                           NewCase{"yes_drops", true, Answer::Yes, false},
                                           NewCase{"no_keeps", true, Answer::No, true},
                                           NewCase{"closed_keeps", true, Answer::Closed, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// February has no 31st: the text is refused on leaving the field and again on Save, and stays
// there for the operator to correct.
TEST_F(RecordWorkflowTest, ADateThatIsNoDateIsRefusedKeptAndNeverSaved)
{
    type("Name", QStringLiteral("张三"));
    type("Sex", QStringLiteral("男"));
    type("BirthDate", QStringLiteral("1990-02-31"));
    // Leaving the field is what sets off the check.
    key(Qt::Key_Tab);
    // The message may come only after the focus change has been handled, so the event loop is
    // given time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("出生年月“1990-02-31”不是有效的日期")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(focusedColumn(), QStringLiteral("BirthDate"));
    EXPECT_EQ(text("BirthDate"), QStringLiteral("1990-02-31"));
    EXPECT_FALSE(value("BirthDate").isValid()); // never 1990-02-03

    // Save says it again, once, and asks nothing.
    messages.shown.clear();
    clickSave();
    // Lets a report that is still queued come out, so the count of one proves that Save and the
    // field do not both complain.
    QCoreApplication::processEvents();
    // The refusal comes before the confirmation, so that question must not be among the messages.
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("出生年月“1990-02-31”")));
    EXPECT_EQ(focusedColumn(), QStringLiteral("BirthDate"));
    EXPECT_EQ(db->rowCount(), 0);

    // Corrected in a short form: shown and saved as the date it means.
    messages.shown.clear();
    // Typed where the refusal put the focus, and it replaces the refused text: 19900228 is read as
    // 1990-02-28.
    typeInto(QApplication::focusWidget(), QStringLiteral("19900228"));
    key(Qt::Key_Tab);
    EXPECT_EQ(text("BirthDate"), QStringLiteral("1990-02-28"));
    clickSave();
    // A date is stored with a time of midnight.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"BirthDate\" FROM \"tblTervalo\"")).toString(),
              QStringLiteral("1990-02-28 00:00:00"));
}

// Records numbered as the blank record once was looked up are the office's data.
TEST_F(RecordWorkflowTest, ABlankRecordNeverTouchesAStoredOne)
{
    // Each row carries its own number in ToFactory as well, so values swapped between the two
    // would be noticed.
    for (const char* serial : {"99999999", "999999"})
        db->insert({{QStringLiteral("SerialNo"), QString::fromLatin1(serial)},
                    {QStringLiteral("Name"), QStringLiteral("旧记录")},
                    {QStringLiteral("Sex"), QStringLiteral("女")},
                    {QStringLiteral("ToFactory"), QString::fromLatin1(serial)}});
    // BirthDate is not set in these rows, and || with a NULL gives NULL, which group_concat skips.
    // ifnull keeps them in: the first reads 99999999/旧记录/女/99999999/-.
    const QString stored =
        QStringLiteral("SELECT group_concat(\"SerialNo\" || '/' || \"Name\" || '/' || \"Sex\" || "
                       "'/' || \"ToFactory\" || '/' || ifnull(\"BirthDate\", '-'), ';') "
                       "FROM \"tblTervalo\" WHERE \"Name\" = '旧记录'");
    const QString before = db->scalar(stored).toString();
    // The blank record of start-up, then New's.
    window.reset();
    // The fixture's window had started before the old rows existed; a new one goes through
    // start-up with them in the table.
    window = makeWindow(db->location());
    showAndStart(*window);
    EXPECT_TRUE(text("Name").isEmpty());
    EXPECT_EQ(window->recordDataset().state(), store::DatasetState::Insert);
    fillRequired();
    clickSave();
    QTest::mouseClick(form().newButton(), Qt::LeftButton);
    fillRequired();
    clickSave();
    // The two old rows and the two saved here; fewer would mean that a blank record had been
    // written over a stored one.
    EXPECT_EQ(db->rowCount(), 4);
    EXPECT_EQ(db->scalar(stored).toString(), before);
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT count(*) FROM \"tblTervalo\" WHERE \"Name\" = '张三'")).toInt(), 2);
}

// A full field takes no half character, and the record saves and saves again.
TEST_F(RecordWorkflowTest, FullFieldsTakeWholeCharactersAndTheRecordSavesAgain)
{
    fillRequired();
    const QString astral = QStringLiteral("𠮷");
    // 𠮷 takes two UTF-16 units in a QString. With 男 in front, three of them make four characters
    // but seven units, and the emoji finds no room.
    type("Sex", astral + astral + astral + QStringLiteral("😀")); // four characters fit
    EXPECT_EQ(text("Sex"), QStringLiteral("男") + astral + astral + astral);
    // 49 letters and 𠮷 are 50 characters but 51 UTF-16 units, so a limit of 50 units would cut the
    // pair in half.
    type("EyesightRight", QString(49, QLatin1Char('a')) + astral + QStringLiteral("😀"));
    EXPECT_EQ(text("EyesightRight"), QString(49, QLatin1Char('a')) + astral);
    clickSave();
    // The last eight hex digits are the last four bytes, F0 A0 AE B7, the complete UTF-8 form of
    // 𠮷.
    EXPECT_EQ(
        db->scalar(QStringLiteral(
                       "SELECT substr(hex(\"EyesightRight\"), -8) || '/' || \"Sex\" FROM \"tblTervalo\""))
            .toString(),
        QStringLiteral("F0A0AEB7/男") + astral + astral + astral);

    loadStored(QStringLiteral("24030501"));
    EXPECT_EQ(text("EyesightRight"), QString(49, QLatin1Char('a')) + astral);
    type("ToFactory", QStringLiteral("某厂"));
    messages.shown.clear();
    // Saving the reloaded record must find the row as it was loaded; half a character would not
    // have come back the same.
    clickSave();
    ASSERT_GE(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("保存成功\n序列号 24030501"));
}

// Bytes that are no UTF-8, left by another program, show as � and stay as they are.
TEST_F(RecordWorkflowTest, ARecordWithABrokenCharacterLoadsAndSavesAgain)
{
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
                {QStringLiteral("Name"), QStringLiteral("李四")},
                {QStringLiteral("Sex"), QStringLiteral("男")},
                {QStringLiteral("BirthDate"), QStringLiteral("1980-01-01 00:00:00")}});
    // E5 8C 97 is 北, while ED A1 82 would encode one half of a surrogate pair, which UTF-8
    // forbids. The bytes are set by SQL because they cannot be typed as text.
    db->exec(QStringLiteral("UPDATE \"tblTervalo\" SET \"EyesightRight\" = CAST(X'E58C97EDA182' AS TEXT)"));
    loadStored(QStringLiteral("24030401"));
    EXPECT_TRUE(text("EyesightRight").startsWith(QStringLiteral("北")))
        << text("EyesightRight").toStdString();
    EXPECT_TRUE(text("EyesightRight").contains(QChar(QChar::ReplacementCharacter)));
    type("ToFactory", QStringLiteral("某厂"));
    messages.shown.clear();
    // The save has to succeed although the text on screen no longer equals the stored bytes.
    clickSave();
    ASSERT_GE(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("保存成功\n序列号 24030401"));
    // Only ToFactory may change. Had the shown text been written back, the last three bytes would
    // have become replacement characters.
    EXPECT_EQ(db->scalar(QStringLiteral(
                             "SELECT hex(\"EyesightRight\") || '/' || \"ToFactory\" FROM \"tblTervalo\""))
                  .toString(),
              QStringLiteral("E58C97EDA182/某厂"));
}

} // namespace
