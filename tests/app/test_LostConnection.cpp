// SPDX-License-Identifier: GPL-3.0-or-later
// The main window outlives its PostgreSQL server: stopped and started under it,
// the server is reconnected to, and what the operator typed is never lost.
#include "DedicatedPostgres.h"
#include "MainWindowFixture.h"
#include "messages/ConnectionRetry.h"
#include "search/SearchWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

using namespace tervalo;
using tervalo::testing::DedicatedPostgres;
using tervalo::testing::ScriptedMessages;
using ui::Answer;

namespace {

// Runs `action` from the event loop once the widget is shown.
class OnShow : public QObject
{
  public:
    // QObject drops an event filter when the filter object is destroyed, so an OnShow can be a
    // local that ends before the widget does.
    OnShow(QWidget& widget, std::function<void()> action) : m_action(std::move(action))
    {
        widget.installEventFilter(this);
    }
    // Set on the first Show event and never cleared, so a widget shown again does not run the
    // action a second time.
    bool shown = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !shown) {
            shown = true;
            // A zero timer puts the action off until the event loop turns. Run straight from the
            // Show event, it would act on a widget that is still being shown. With this as
            // context, the timer is dropped if the OnShow goes first.
            QTimer::singleShot(0, this, m_action);
        }
        // The base returns false, so the widget still receives its Show event.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> m_action;
};

// One server serves the whole suite, and each test makes its own TestDatabase on it. The window
// and the test hold separate sessions: halt() closes the test's session in an orderly way and lets
// the window's break, which is the situation under test.
class LostConnectionTest : public tervalo::testing::MainWindowFixture
{
  protected:
    static void SetUpTestSuite() { server = std::make_unique<DedicatedPostgres>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Without a usable server the test is skipped, but under CI it fails, so the suite cannot
        // drop out there unnoticed. Both macros return from SetUp, which leaves searchWindow null.
        if (!server->unavailableReason().isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << server->unavailableReason().toStdString();
            GTEST_SKIP() << server->unavailableReason().toStdString();
        }
        db = std::make_unique<tervalo::testing::TestDatabase>(tervalo::testing::Engine::Postgres, true,
                                                              server->url());
        // The serial number belongs to the day before, so it does not count towards 5 March: the
        // first record saved there still gets 24030501. It is also the one row that the searches
        // can list.
        db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
                    {QStringLiteral("Name"), QStringLiteral("张三")},
                    {QStringLiteral("Sex"), QStringLiteral("男")},
                    {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
        start();
        // Needs the window made by start(), because the search window works on that window's
        // connection.
        searchWindow = std::make_unique<search::SearchWindow>(window->connection(), messages);
        window->setSearchWindow(searchWindow.get());
    }
    void TearDown() override
    {
        // The main window was given a bare pointer, so it must let go of the search window before
        // that is destroyed. The check covers a SetUp that returned before start().
        if (window)
            window->setSearchWindow(nullptr);
        searchWindow.reset();
        // A test that stops between halt() and resume() leaves the server down; it is brought back
        // for the base class's clean-up and for the next test.
        EXPECT_TRUE(server->ensureRunning());
        MainWindowFixture::TearDown();
    }

    // The test's own session is closed before the server stops, and resume() opens it again. A
    // failed ASSERT leaves only this helper, and the calling test runs on.
    void halt()
    {
        db->raw().close();
        ASSERT_TRUE(server->halt());
    }
    void resume()
    {
        // The server has to be up before the session can be opened, so the order is the reverse of
        // halt().
        ASSERT_TRUE(server->resume());
        ASSERT_TRUE(db->raw().open());
    }
    void restartServer()
    {
        halt();
        resume();
    }

    void fillRecord()
    {
        type("Name", QStringLiteral("李四"));
        type("Sex", QStringLiteral("女"));
        type("BirthDate", QStringLiteral("1991-02-03"));
    }
    // The click is handled before mouseClick returns, boxes included. Answers must therefore be
    // scripted beforehand, and messages.shown can be read straight afterwards.
    void clickSave() { QTest::mouseClick(form().saveButton(), Qt::LeftButton); }
    // Asks the database through the test's own helper and not through the window, so a result of 1
    // rules out a lost save as well as a doubled one.
    int savedCount(const QString& serial)
    {
        return db
            ->scalar(QStringLiteral("SELECT count(*) FROM \"tblTervalo\" WHERE \"SerialNo\" = ?"), {serial})
            .toInt();
    }
    QStringList shownOfKind(ScriptedMessages::Box box) const
    {
        QStringList texts;
        for (const auto& s : messages.shown) {
            if (s.box == box)
                texts << s.text;
        }
        return texts;
    }

    // Runs `trigger`; once the search window shows, `action` runs in its
    // event loop and the window closes. Returns whether it showed.
    bool whileSearchWindowShown(const std::function<void()>& trigger, const std::function<void()>& action)
    {
        // trigger() is held inside the search window's loop until reject() ends it, so the action
        // has run by the time trigger() returns. If the window never shows, the action does not
        // run and the result is false.
        OnShow watch(*searchWindow, [&] {
            action();
            searchWindow->reject();
        });
        trigger();
        return watch.shown;
    }
    QStringList listedSerials() const
    {
        QStringList serials;
        // Reads the model, not the painted cells, and relies on column 0 holding the serial
        // number.
        auto* model = searchWindow->grid()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            serials << model->index(r, 0).data().toString();
        return serials;
    }

    static inline std::unique_ptr<DedicatedPostgres> server;
    std::unique_ptr<search::SearchWindow> searchWindow;
};

// Restarted between typing and saving: the save goes through once, and says so.
TEST_F(LostConnectionTest, ARecordTypedBeforeARestartIsSavedOnce)
{
    fillRecord();
    restartServer();
    // One answer is scripted, for the save confirmation. The print question that follows finds
    // none left.
    messages.answers = {Answer::Yes};
    clickSave();

    EXPECT_EQ(messages.texts(),
              QStringList({QStringLiteral("确认要保存吗？"), QStringLiteral("保存成功\n序列号 24030501"),
                           QStringLiteral("要打印吗？")}));
    EXPECT_EQ(savedCount(QStringLiteral("24030501")), 1);
    // The seeded row and the new one.
    EXPECT_EQ(db->rowCount(), 2);
    // After the save the form has moved on to a fresh record with the next number.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030502"));
}

// The server is away: the box offers 重试 and 取消; 取消 keeps the typing and
// saves nothing; 重试 once the server is back saves it, once.
TEST_F(LostConnectionTest, WhileTheServerIsAwayTheRecordStaysInTheForm)
{
    fillRecord();
    halt();
    messages.answers = {Answer::Yes};
    clickSave(); // the script answers the retry box 取消

    const QStringList retryBoxes = shownOfKind(ScriptedMessages::Box::RetryQuestion);
    ASSERT_EQ(retryBoxes.size(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(retryBoxes[0].startsWith(ui::connectionRetryHeadline())) << retryBoxes[0].toStdString();
    // The confirmation, the retry question and the closing notice, in that order.
    ASSERT_EQ(messages.shown.size(), 3u) << messages.texts().join(QLatin1Char('|')).toStdString();
    const auto& told = messages.shown.back();
    EXPECT_EQ(told.box, ScriptedMessages::Box::Notice);
    // The beginning is compared here and 仍在窗口中 is looked for on its own, so the wording between
    // them is left open.
    EXPECT_TRUE(told.text.startsWith(QStringLiteral("保存错误\n与数据库服务器的连接已断开")))
        << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("仍在窗口中"))) << told.text.toStdString();
    EXPECT_EQ(text("Name"), QStringLiteral("李四"));
    EXPECT_EQ(text("BirthDate"), QStringLiteral("1991-02-03"));
    EXPECT_TRUE(window->hasUnsavedChanges());

    // 重试 while the server comes back.
    messages.shown.clear();
    messages.answers = {Answer::Yes};
    messages.retries = {true};
    // Runs while a box is up, when that box is already the last in messages.shown. The save first
    // asks for confirmation, so the kind is checked: the server must stay away until the retry
    // question, and be back before its answer takes effect.
    messages.whileShowing = [this] {
        if (messages.shown.back().box == ScriptedMessages::Box::RetryQuestion)
            resume();
    };
    clickSave();
    // The hook is taken out so that no later box resumes a server that is already running.
    messages.whileShowing = nullptr;

    EXPECT_EQ(shownOfKind(ScriptedMessages::Box::RetryQuestion).size(), 1);
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("保存成功\n序列号 24030501")))
        << messages.texts().join(QLatin1Char('|')).toStdString();
    // The number is still 24030501, so the failed attempt did not use one up.
    EXPECT_EQ(savedCount(QStringLiteral("24030501")), 1);
    EXPECT_EQ(db->rowCount(), 2);
}

// The connection breaks while COMMIT is on its way: the save is not sent
// again blindly; once reconnected it is looked up and the operator told.
TEST_F(LostConnectionTest, ASaveWhoseCommitBreaksIsLookedUpAndTold)
{
    // At COMMIT the session ends, as a server restarting at that moment would end it.
    db->exec(QStringLiteral("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END $$"));
    // INITIALLY DEFERRED makes the trigger fire at COMMIT and not at the INSERT. The INSERT
    // therefore succeeds, the session dies while committing, and PostgreSQL rolls the row back,
    // which is why the count below is 0.
    db->exec(QStringLiteral("CREATE CONSTRAINT TRIGGER end_session_at_commit AFTER INSERT ON \"tblTervalo\" "
                            "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION end_session()"));
    fillRecord();
    messages.answers = {Answer::Yes};
    clickSave();

    // The confirmation and the error. The server itself kept running and only one session ended,
    // so reconnecting works and no retry question comes up.
    ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.shown[1].text,
              QStringLiteral("保存错误\n保存时与数据库服务器的连接断开；重新连接后查明这条记录没有保存。\n"
                             "记录仍在窗口中，请再点“保存”。"));
    EXPECT_EQ(text("Name"), QStringLiteral("李四"));
    EXPECT_EQ(savedCount(QStringLiteral("24030501")), 0);

    // With the trigger in place the second save would lose its session at COMMIT as well. The
    // function may stay, since nothing calls it any more.
    db->exec(QStringLiteral("DROP TRIGGER end_session_at_commit ON \"tblTervalo\""));
    messages.shown.clear();
    messages.answers = {Answer::Yes};
    clickSave();
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("保存成功\n序列号 24030501")))
        << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(savedCount(QStringLiteral("24030501")), 1);
}

// Leaving Name, 查询 and the quick find each read the table after a restart,
// quietly reconnected: no box but the search window.
TEST_F(LostConnectionTest, ReadingAfterARestartNeedsNoBox)
{
    struct Reader
    {
        const char* what;
        std::function<void()> trigger;
        // Left empty where the trigger itself starts the search. Quick find opens the window first
        // and gets its text there.
        std::function<void()> whileShown;
    };
    QString quickFindStatus;
    const Reader readers[] = {
        {"name look-up",
         [this] {
             // The look-up starts when the focus leaves Name, so typing alone would not open the
             // search window.
             type("Name", QStringLiteral("张三"));
             key(Qt::Key_Tab);
         },
         {}},
        {"查询",
         [this] {
             auto* bar = window->findChild<QToolBar*>();
             QTest::mouseClick(bar->widgetForAction(window->toolbarAction(app::ToolbarCommand::Search)),
                               Qt::LeftButton);
         },
         {}},
        {"quick find", [this] { window->quickFindAction()->trigger(); },
         [this] {
             QLineEdit* line = searchWindow->quickFindLine();
             line->setText(QStringLiteral("张三"));
             QTest::keyClick(line, Qt::Key_Return);
             // The result comes in through the event loop. Without the wait, the serial numbers
             // could be read before the search had finished.
             EXPECT_TRUE(QTest::qWaitFor([this] { return !searchWindow->isBusy(); }));
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        window->clearRecord();
        // Restarted for each reader, because the one before has already reconnected the window and
        // would leave the next a working session.
        restartServer();
        messages.shown.clear();
        QStringList listed;
        const bool shown = whileSearchWindowShown(reader.trigger, [&] {
            if (reader.whileShown)
                reader.whileShown();
            // Read while the window is still open, since the helper closes it as soon as this
            // action returns.
            listed = listedSerials();
        });
        EXPECT_TRUE(shown);
        EXPECT_EQ(listed, QStringList{QStringLiteral("24030401")});
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
