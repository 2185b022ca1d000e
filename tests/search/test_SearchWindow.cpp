// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindowFixture.h"
#include "history/RecordHistoryWindow.h"
#include "search/FilterHeaderView.h"
#include "search/FilterPopup.h"
#include "search/PageReader.h"
#include "search/SearchGridColumns.h"
#include "search/SearchGridModel.h"
#include "search/SearchWindow.h"
#include "store/RecordHistoryMarks.h"
#include "store/SearchKeys.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>

using namespace tervalo;
using search::SearchWindow;
using ui::Answer;

namespace {

// Drives the search window through the main window with key, mouse and menu events on a database
// of five records, then checks the list, the status line and what is loaded back into the form.
// The window opens modally, so a test gives whileShown a trigger and an action: the trigger blocks
// until the window closes, and the action runs inside that nested event loop, copying what it sees
// into locals. Much of the checking follows the call, on those locals. Finds, sorts and far pages
// finish later, hence the waits between steps on isBusy() or on cell contents.
class SearchWindowTest : public tervalo::testing::MainWindowFixture
{
  protected:
    // The order matters: the records go in before start(), and the search window comes after it
    // because it is built on the connection of the main window. Three records fall on 5 March, one
    // on 4 March and one has no date, so a list of the day has three rows and a list of dated
    // records four.
    void SetUp() override
    {
        // The serial numbers are chosen so that sorting them as text shows: text order would put
        // 24030599 above 240305100, while the expected lists have 240305100 first.
        MainWindowFixture::SetUp();
        add("24030501", QStringLiteral("O'Brien"), QStringLiteral("2024-03-05 00:00:00"));
        add("24030599", QStringLiteral("张三"), QStringLiteral("2024-03-05 00:00:00"));
        add("240305100", QStringLiteral("李四"), QStringLiteral("2024-03-05 00:00:00"));
        add("24030401", QStringLiteral("张三"), QStringLiteral("2024-03-04 00:00:00"));
        add("24030301", QStringLiteral("王五"), QVariant());
        start();
        searchWindow = std::make_unique<SearchWindow>(window->connection(), messages);
        window->setSearchWindow(searchWindow.get());
    }
    // Takes down in reverse: the main window drops its plain pointer first, then the search window
    // goes while the connection it was built on still exists, and the base class comes last.
    void TearDown() override
    {
        window->setSearchWindow(nullptr);
        searchWindow.reset();
        MainWindowFixture::TearDown();
    }

    // Writes straight to the database, past the form. An invalid QVariant as the date leaves the
    // record without one, which keeps it out of the list of all records.
    void add(const char* serial, const QString& name, const QVariant& testDate)
    {
        db->insert({{QStringLiteral("SerialNo"), QString::fromLatin1(serial)},
                    {QStringLiteral("Name"), name},
                    {QStringLiteral("Sex"), QStringLiteral("男")},
                    {QStringLiteral("TestDate"), testDate}});
    }

    // Runs `action` while the search window is shown modally; closes it afterwards if still open.
    // Returns whether the window was shown at all.
    bool whileShown(const std::function<void()>& trigger,
                    const std::function<void(SearchWindow&)>& action = {})
    {
        // Stays false when the trigger opens nothing. Several tests expect exactly that, so the
        // result carries meaning and is more than a success flag.
        bool shown = false;
        QTimer poll;
        poll.setInterval(10);
        // The trigger does not return while the modal window is open, so this timer, served by the
        // window's own event loop, is the way in. It captures locals by reference, which holds
        // because the timer is destroyed when the function returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!searchWindow->isVisible() || shown)
                return;
            // Set, and the timer stopped, before the action runs: actions wait with
            // QTest::qWaitFor, which processes events, and a further timeout would start the
            // action a second time inside the first.
            shown = true;
            poll.stop();
            if (action)
                action(*searchWindow);
            // An action that loads a record has already closed the window. Otherwise it must be
            // closed here, or the trigger would never return and the test would hang.
            if (searchWindow->isVisible())
                searchWindow->reject();
        });
        poll.start();
        // The window is modal: when it was shown, it has closed again by now.
        trigger();
        return shown;
    }

    // Reads column 0 of each row in display order. A row whose page has not been read yet gives an
    // empty string, so for a long list the size is dependable but the far entries may be blank.
    QStringList shownSerials()
    {
        QStringList serials;
        auto* model = searchWindow->grid()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            serials << model->index(r, 0).data().toString();
        return serials;
    }

    // Aims at the middle of the name cell, in viewport coordinates, so the row has to be scrolled
    // into view. The single click beforehand puts the focus on the row, as a real double-click
    // does.
    void doubleClickRow(int row)
    {
        QTableView* grid = searchWindow->grid();
        const QRect cell = grid->visualRect(grid->model()->index(row, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Clicks "查询" as the operator does, so that an error reaches the error box.
    void queryByDate()
    {
        auto* bar = window->findChild<QToolBar*>();
        QTest::mouseClick(bar->widgetForAction(window->toolbarAction(app::ToolbarCommand::Search)),
                          Qt::LeftButton);
    }

    // n records of 5 March made by the database: "测试<n>", serial numbers 240000001 on.
    void addGeneratedDay(int n)
    {
        // The recursive query counts from 1 to n, and printf pads the counter to seven digits: 449
        // becomes 240000449 with the name 测试449. In the list these come after the fixture's three
        // records of the day, whose first six digits, 240305, are greater than 240000.
        db->exec(QStringLiteral(
                     "INSERT INTO \"tblTervalo\" (\"SerialNo\", \"Name\", \"Sex\", \"TestDate\") "
                     "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < %1) "
                     "SELECT '24' || printf('%07d', n), '测试' || n, '女', '2024-03-05 00:00:00' FROM g")
                     .arg(n));
    }

    // What the status line says a list of 5 March is.
    static QString dayList()
    {
        // Formats the date with the default locale, so the expected text follows the machine the
        // tests run on instead of one fixed date format.
        return QStringLiteral("体检日期 ") + QLocale().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    }

    // Owned here; the main window gets only the plain pointer through setSearchWindow. One object
    // serves every opening within a test, so text, filters or sorting could carry over from one
    // opening to the next.
    std::unique_ptr<SearchWindow> searchWindow;
};

TEST_F(SearchWindowTest, QueryByDateListsThatDayGreatestNumberFirst)
{
    QStringList serials;
    // The serials are copied while the window is open. The form starts on 5 March, so the records
    // of 4 March and without a date are missing from the expected list.
    EXPECT_TRUE(whileShown([&] { queryByDate(); }, [&](SearchWindow&) { serials = shownSerials(); }));
    EXPECT_EQ(serials, QStringList({QStringLiteral("240305100"), QStringLiteral("24030599"),
                                    QStringLiteral("24030501")}));
    EXPECT_EQ(searchWindow->windowTitle(), QStringLiteral("查询界面"));
    EXPECT_TRUE(window->entryMode()); // closing changes nothing
}

TEST_F(SearchWindowTest, CtrlFOpensTheQuickFindAndTypingListsTheMatches)
{
    // Makes the search keys of the fixture's records before the window opens, so the finds below
    // start from finished keys. The test of a record written by another program leaves this to the
    // find itself.
    store::rebuildSearchKeys(window->connection());
    QStringList byInitials, byQuote;
    QString status;
    EXPECT_TRUE(
        whileShown([&] { QTest::keyClick(field("Name"), Qt::Key_F, Qt::ControlModifier); },
                   [&](SearchWindow& w) {
                       QLineEdit* line = w.quickFindLine();
                       // The window manager gives the focus once the window shows.
                       EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == line; }));
                       // Upper case on purpose of the match: ZS are the initials of zhāng sān, so
                       // both records named 张三 are expected, the later one first.
                       QTest::keyClicks(line, QStringLiteral("ZS"));
                       // The list follows once the typing pauses.
                       EXPECT_TRUE(QTest::qWaitFor([&] { return !shownSerials().isEmpty(); }));
                       byInitials = shownSerials();
                       status = w.statusLine()->text();
                       // Down leaves the text line for the grid, which is why the line has to be
                       // given the focus again before the next text is typed.
                       QTest::keyClick(line, Qt::Key_Down);
                       EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.grid(); }));
                       line->setFocus();
                       line->clear();
                       // The apostrophe is part of the searched text and has to reach the query as
                       // such; o'b then matches O'Brien regardless of case.
                       QTest::keyClicks(line, QStringLiteral("o'b"));
                       QTest::keyClick(line, Qt::Key_Return);
                       // Return starts the find before keyClick comes back, so isBusy() is already
                       // true here and the wait cannot end too early. After typing alone the find
                       // starts only when the typing pauses, so those steps wait for rows instead.
                       EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                       byQuote = shownSerials();
                       line->clear();
                       // Chinese comes from the input method, committed whole.
                       QInputMethodEvent typed;
                       typed.setCommitString(QStringLiteral("张"));
                       QApplication::sendEvent(line, &typed);
                       // Waits for exactly two rows, because the single row of the previous find
                       // may still be in the grid and would satisfy a mere check for rows.
                       EXPECT_TRUE(QTest::qWaitFor([&] { return shownSerials().size() == 2; }));
                       // Row 0 is 24030599. Loading it closes the window, so whileShown has
                       // nothing left to close.
                       doubleClickRow(0);
                   }));
    EXPECT_EQ(byInitials, QStringList({QStringLiteral("24030599"), QStringLiteral("24030401")}));
    EXPECT_EQ(status, QStringLiteral("共 2 条记录 · 快速查找“ZS”"));
    EXPECT_EQ(byQuote, QStringList{QStringLiteral("24030501")});
    // The double-click loads the first match, as from every other list.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030599"));
    EXPECT_FALSE(window->entryMode());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(SearchWindowTest, ANewKeyDropsTheRunningFindAndOnlyTheLastTextsListComes)
{
    store::rebuildSearchKeys(window->connection());
    bool busyShown = false, staleShown = false;
    QString status;
    QStringList found;
    EXPECT_TRUE(whileShown([&] { window->quickFindAction()->trigger(); },
                           [&](SearchWindow& w) {
                               QLineEdit* line = w.quickFindLine();
                               QTest::keyClicks(line, QStringLiteral("zs"));
                               QTest::keyClick(line, Qt::Key_Return);
                               auto* busy = w.findChild<QProgressBar*>(QStringLiteral("busyIndicator"));
                               // Read straight after Return, with no event loop in between, while
                               // the result cannot have been delivered yet. The indicator is
                               // looked up by object name and may be null, hence the check before
                               // isVisible().
                               busyShown = w.isBusy() && busy && busy->isVisible();
                               // Selects the old text so that the first letter of the next one
                               // replaces it; without this the line would read zslisi.
                               QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
                               QTest::keyClicks(line, QStringLiteral("lisi"));
                               QTest::keyClick(line, Qt::Key_Return);
                               EXPECT_TRUE(QTest::qWaitFor([&] {
                                   // The condition is evaluated again and again while events are
                                   // processed, so it also serves as an observer: if the status
                                   // line ever names the dropped text at one of these looks,
                                   // staleShown stays true.
                                   staleShown = staleShown || w.statusLine()->text().contains(u"“zs”");
                                   return !w.isBusy();
                               }));
                               EXPECT_FALSE(busy && busy->isVisible());
                               status = w.statusLine()->text();
                               found = shownSerials();
                           }));
    EXPECT_TRUE(busyShown);
    EXPECT_FALSE(staleShown);
    // The count is taken from the list itself, so this checks that status line and grid agree; the
    // next line rules out that both are empty.
    EXPECT_EQ(status, QStringLiteral("共 %1 条记录 · 快速查找“lisi”").arg(found.size()));
    EXPECT_FALSE(found.isEmpty());
}

// Another program writes while the window is open: the next quick find makes
// the record's keys first, and finds it by its pinyin.
TEST_F(SearchWindowTest, ARecordAnotherProgramWroteIsFoundByTheNextQuickFind)
{
    // Inserted behind the window's back and without a call to rebuildSearchKeys, so at this point
    // the record's keys are still to be made. The letters swk are the initials of sūn wù kōng.
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030600")},
                {QStringLiteral("Name"), QStringLiteral("孙悟空")},
                {QStringLiteral("TestDate"), QStringLiteral("2024-03-06 00:00:00")}});
    QStringList found;
    QString status;
    EXPECT_TRUE(whileShown([&] { window->quickFindAction()->trigger(); },
                           [&](SearchWindow& w) {
                               QTest::keyClicks(w.quickFindLine(), QStringLiteral("swk"));
                               QTest::keyClick(w.quickFindLine(), Qt::Key_Return);
                               EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                               found = shownSerials();
                               status = w.statusLine()->text();
                           }));
    EXPECT_EQ(found, QStringList{QStringLiteral("24030600")});
    EXPECT_EQ(status, QStringLiteral("共 1 条记录 · 快速查找“swk”"));
    // The find has worked off the queue of records waiting for keys, so nothing is left for a
    // later one to do.
    EXPECT_EQ(store::queuedForKeys(window->connection()), 0);
}

TEST_F(SearchWindowTest, AListShownByDateStartsWithAnEmptyQuickFindLine)
{
    store::rebuildSearchKeys(window->connection());
    // This first opening leaves lisi in the line and then closes. The same window object is shown
    // again below, so the text would still be there if opening by date did not clear it.
    whileShown([&] { window->quickFindAction()->trigger(); },
               [&](SearchWindow& w) {
                   QTest::keyClicks(w.quickFindLine(), QStringLiteral("lisi"));
                   QTest::keyClick(w.quickFindLine(), Qt::Key_Return);
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
               });
    // Starts as a text that is not the expected one; an empty start value would let the check pass
    // even if the action never ran.
    QString line = QStringLiteral("?");
    QStringList serials;
    EXPECT_TRUE(whileShown([&] { queryByDate(); },
                           [&](SearchWindow& w) {
                               line = w.quickFindLine()->text();
                               serials = shownSerials();
                           }));
    EXPECT_EQ(line, QString());
    EXPECT_EQ(serials.size(), 3);
    EXPECT_EQ(window->quickFindAction()->shortcut(), QKeySequence(QKeySequence::Find));
}

TEST_F(SearchWindowTest, QueryByDateForADayWithoutRecordsShowsAnEmptyGrid)
{
    focusTarget("TestDate")->setFocus();
    // Up moves the date on by one day, from 5 to 6 March. The double-click further down then hits
    // an empty grid and must load nothing, which entryMode() still being true confirms.
    key(Qt::Key_Up); // 6 March: nobody
    int rows = -1;
    EXPECT_TRUE(whileShown([&] { queryByDate(); },
                           [&](SearchWindow& w) {
                               rows = w.grid()->model()->rowCount();
                               QTest::mouseDClick(w.grid()->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
                           }));
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(window->entryMode());
}

TEST_F(SearchWindowTest, QueryWithAnEmptyDateFieldDoesNothing)
{
    // Sets the date to null through the dataset. Unlike unreadable text, which the next test
    // covers, an empty date opens no window and reports nothing.
    window->recordDataset().setValue(QStringLiteral("TestDate"), QVariant());
    EXPECT_FALSE(whileShown([&] { queryByDate(); }));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SearchWindowTest, QueryWithTextThatIsNoDateReportsItAndShowsNoWindow)
{
    auto* date = static_cast<QLineEdit*>(focusTarget("TestDate"));
    // A date broken off while typing, with a month 13. It has to be refused before a query is
    // made, so the dataset must still be inactive at the end.
    date->setText(QStringLiteral("2024-13-"));
    EXPECT_FALSE(whileShown([&] { queryByDate(); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].box, tervalo::testing::ScriptedMessages::Box::ErrorBox);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("2024-13-")));
    EXPECT_FALSE(searchWindow->searchDataset().isActive());
}

TEST_F(SearchWindowTest, AllRecordsFromThePopupMenuKeepTheWindowOpen)
{
    QStringList serials;
    QString status, findText;
    bool stillOpen = false;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   // After a quick find, whose text no longer made the list.
                   QTest::keyClicks(w.quickFindLine(), QStringLiteral("zs"));
                   QTest::keyClick(w.quickFindLine(), Qt::Key_Return);
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   // The entry is found by its position: listing all records has to stay first in
                   // the popup menu, here and in the sorting test.
                   w.popupMenu()->actions().first()->trigger();
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   serials = shownSerials();
                   status = w.statusLine()->text();
                   findText = w.quickFindLine()->text();
                   stillOpen = w.isVisible();
               });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(status, QStringLiteral("共 4 条记录 · 全部体检记录"));
    EXPECT_EQ(findText, QString());
    // The record without an examination date is not listed.
    EXPECT_EQ(serials, QStringList({QStringLiteral("240305100"), QStringLiteral("24030599"),
                                    QStringLiteral("24030501"), QStringLiteral("24030401")}));
}

TEST_F(SearchWindowTest, NameLookUpOffersEarlierExaminationsOfTheName)
{
    struct Case
    {
        QString name;
        QStringList listed; // empty: no window
    };
    // The last name would match every record if its quotes ended the string in the query. Taken as
    // plain text it matches nobody, and a look-up without matches shows no window.
    const Case cases[] = {
        {QStringLiteral("张三"), {QStringLiteral("24030599"), QStringLiteral("24030401")}},
        {QStringLiteral("O'Brien"), {QStringLiteral("24030501")}},
        {QStringLiteral("nobody' OR '1'='1"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each round starts from a new record, because the look-up works only in entry mode; it is
        // triggered when Tab leaves the name field.
        window->newRecord();
        type("Name", c.name);
        QStringList serials;
        QString status;
        const bool shown = whileShown([&] { key(Qt::Key_Tab); },
                                      [&](SearchWindow& w) {
                                          serials = shownSerials();
                                          status = w.statusLine()->text();
                                      });
        EXPECT_EQ(shown, !c.listed.isEmpty());
        EXPECT_EQ(serials, c.listed);
        if (shown) {
            EXPECT_EQ(status, QStringLiteral("共 %1 条记录 · 姓名“%2”").arg(c.listed.size()).arg(c.name));
        }
    }
}

TEST_F(SearchWindowTest, NameLookUpDoesNothingForAnEmptyNameOrALoadedRecord)
{
    focusTarget("Name")->setFocus();
    EXPECT_FALSE(whileShown([&] { key(Qt::Key_Tab); }));
    // This record's name, 张三, has two matches and would open a list in entry mode. Loading a
    // record ends entry mode, so leaving the field must do nothing.
    window->loadRecord(QStringLiteral("24030401"));
    focusTarget("Name")->setFocus();
    EXPECT_FALSE(whileShown([&] { key(Qt::Key_Tab); }));
}

// A double-click and Enter load the focused row the same way.
class SearchWindowLoadTest : public SearchWindowTest, public ::testing::WithParamInterface<bool>
{
  protected:
    // The parameter selects the gesture: false double-clicks the row, true goes there with the
    // keyboard and presses Return.
    void loadRow(int row)
    {
        if (!GetParam()) {
            doubleClickRow(row);
            return;
        }
        QTableView* grid = searchWindow->grid();
        grid->setFocus();
        // Walks down from the current row: with the focus on row 0 and row 1 wanted, one Down is
        // sent. It cannot move up, so the wanted row must not lie above the current one.
        for (int r = grid->currentIndex().row(); r < row; ++r)
            QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Return);
    }
};

TEST_P(SearchWindowLoadTest, LoadsTheRowOnceTheOperatorAgreesToDropTheUnsavedRecord)
{
    type("ToFactory", QStringLiteral("未保存"));
    // No has to come first: it keeps the unsaved text, so the second round meets the same unsaved
    // record. After Yes there would be nothing left to ask about.
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "yes" : "no");
        messages.shown.clear();
        messages.answers = {answer};
        bool closed = false;
        whileShown([&] { queryByDate(); },
                   [&](SearchWindow& w) {
                       loadRow(1);
                       // Has to be read inside the action, since whileShown closes a window that
                       // is still open and the difference would be lost. The window is expected to
                       // close for either answer.
                       closed = !w.isVisible();
                   });
        EXPECT_TRUE(closed);
        ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("当前记录尚未保存，是否放弃修改？")});
        EXPECT_TRUE(messages.shown[0].enterKeeps);
        if (answer == Answer::No) {
            EXPECT_EQ(text("ToFactory"), QStringLiteral("未保存"));
            EXPECT_TRUE(window->entryMode());
        }
    }
    // Checked after the round with Yes: row 1 of the day's list is 24030599, and the unsaved text
    // is gone from the form.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030599"));
    EXPECT_EQ(text("Name"), QStringLiteral("张三"));
    EXPECT_TRUE(text("ToFactory").isEmpty());
    EXPECT_FALSE(window->entryMode());
    EXPECT_EQ(window->recordDataset().state(), store::DatasetState::Browse);
    // Entry mode is off: leaving Name no longer searches.
    focusTarget("Name")->setFocus();
    EXPECT_FALSE(whileShown([&] { key(Qt::Key_Tab); }));
}

// The generator names the two runs after the gesture, so a failure reads DoubleClick or Enter
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Gestures, SearchWindowLoadTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Enter" : "DoubleClick"); });

TEST_F(SearchWindowTest, DoubleClickOnTheHeaderLoadsTheFocusedRow)
{
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   // The double-click lands on the header, which belongs to no row, so the current
                   // row decides what is loaded: row 2 of 240305100, 24030599, 24030501.
                   w.grid()->setCurrentIndex(w.grid()->model()->index(2, 0));
                   QTest::mouseDClick(w.header()->viewport(), Qt::LeftButton, {},
                                      QPoint(30, w.header()->height() / 2));
               });
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030501"));
}

TEST_F(SearchWindowTest, AHeaderClickSortsThatColumnAndAgainReverses)
{
    QStringList first, second;
    whileShown([&] { window->toolbarAction(app::ToolbarCommand::Search)->trigger(); },
               [&](SearchWindow& w) {
                   w.popupMenu()->actions().first()->trigger();
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   QHeaderView* header = w.header();
                   const int nameSection = 2;
                   // Ten pixels inside the section: away from its edge, where a header view takes
                   // a press as the start of a resize, and clear of the filter button, which would
                   // open the popup instead of sorting.
                   const QPoint at(header->sectionViewportPosition(nameSection) + 10, header->height() / 2);
                   QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   for (int r = 0; r < 4; ++r)
                       first << w.grid()->model()->index(r, nameSection).data().toString();
                   QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   for (int r = 0; r < 4; ++r)
                       second << w.grid()->model()->index(r, nameSection).data().toString();
               });
    // Pinyin order: lǐ, zhāng; Latin letters after the Chinese characters.
    QStringList sorted = {QStringLiteral("李四"), QStringLiteral("张三"), QStringLiteral("张三"),
                          QStringLiteral("O'Brien")};
    EXPECT_EQ(first, sorted);
    // Reversing the list is enough for the second order. The two equal names cannot be told apart,
    // so it does not matter which of them comes first.
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(second, sorted);
}

// A sort whose query fails is reported in the default error box; the grid
// keeps the list it showed, with its marks.
TEST_F(SearchWindowTest, ASortThatFailsLeavesTheListAsItWas)
{
    // The section starts at 0 because the expected value is -1, meaning that no column is marked;
    // starting at -1 would hide an action that never ran.
    int rows = -1, fetched = -1, sortedSection = 0;
    QStringList before, after;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   QAbstractItemModel* model = w.grid()->model();
                   before = shownSerials();
                   // The list is read from the list table where there is one.
                   db->exec(QStringLiteral("DROP TABLE IF EXISTS \"tblSearchList\""));
                   // With both tables gone the sort has nothing to read, whichever of the two it
                   // uses. The rows compared afterwards were fetched before the drop. Since either
                   // table can be the one that is missed, the message check accepts both names.
                   db->exec(QStringLiteral("DROP TABLE \"tblTervalo\""));
                   QHeaderView* header = w.header();
                   QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                     QPoint(header->sectionViewportPosition(2) + 10, header->height() / 2));
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   after = shownSerials();
                   rows = model->rowCount();
                   fetched = w.searchDataset().rowCount();
                   sortedSection = header->sortIndicatorSection();
               });
    EXPECT_EQ(after, before);
    EXPECT_EQ(rows, fetched);
    EXPECT_EQ(sortedSection, -1);
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.shown[0].kind, tervalo::ui::MessageKind::Error);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("排序失败\n")));
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("tblSearchList")) ||
                messages.shown[0].text.contains(QStringLiteral("tblTervalo")))
        << messages.shown[0].text.toStdString();
}

// The popup the filter button opened, if it is open.
search::FilterPopup* openFilterPopup(SearchWindow& w, int section)
{
    // The click comes back with the popup still open, so it can be fetched at once as the active
    // popup. The result is null when no popup or one of another kind is open, and callers check it
    // before use.
    const QRect button = w.header()->filterButtonRect(section);
    QTest::mouseClick(w.header()->viewport(), Qt::LeftButton, {}, button.center());
    return qobject_cast<search::FilterPopup*>(QApplication::activePopupWidget());
}

QStringList captions(const QAbstractItemModel& model)
{
    // Lists what the model holds at the moment. The value list of the popup grows page by page, so
    // this can be less than the column offers.
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.index(r, 0).data().toString();
    return texts;
}

TEST_F(SearchWindowTest, TheFilterPopupOffersEveryNameOfALongListPageByPage)
{
    // 450 generated names and the fixture's three make 453 values, and (全部) comes on top. The
    // length check below relies on a page being smaller than that.
    addGeneratedDay(450); // "测试1" .. "测试450" on 5 March, besides the three names there
    const int nameSection = 2;
    QStringList firstScreen, allOffered, found, filtered, cleared;
    QString filteredStatus, clearedStatus;
    bool active = false;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   search::FilterPopup* popup = openFilterPopup(w, nameSection);
                   // A failed ASSERT leaves only the lambda. whileShown then closes the window,
                   // and the expectations after it still run, on the start values of the locals.
                   ASSERT_NE(popup, nullptr);
                   QAbstractItemModel& values = *popup->valueList()->model();
                   firstScreen = captions(values);
                   // Scrolling to the end of the list reads the next page, until there is none.
                   for (int before = -1; before != values.rowCount();) {
                       before = values.rowCount();
                       popup->valueList()->scrollToBottom();
                       QApplication::processEvents();
                   }
                   allOffered = captions(values);
                   // The name is typed and Enter picks the first that contains it.
                   popup->searchLine()->setFocus();
                   typeInto(popup->searchLine(), QStringLiteral("测试449"));
                   found = captions(values);
                   // Return takes 测试449 although (全部) stands above it: that entry remains in the
                   // narrowed list but is not picked by typing.
                   QTest::keyClick(popup->searchLine(), Qt::Key_Return);
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   filtered = shownSerials();
                   filteredStatus = w.statusLine()->text();
                   active = !QApplication::activePopupWidget();

                   popup = openFilterPopup(w, nameSection);
                   ASSERT_NE(popup, nullptr);
                   // Row 0 is (全部). Picking it lifts the filter, so all 453 rows return and the
                   // status line loses its filter part.
                   const QModelIndex all = popup->valueList()->model()->index(0, 0);
                   QTest::mouseClick(popup->valueList()->viewport(), Qt::LeftButton, {},
                                     popup->valueList()->visualRect(all).center());
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   cleared = shownSerials();
                   clearedStatus = w.statusLine()->text();
               });
    ASSERT_FALSE(firstScreen.isEmpty());
    EXPECT_EQ(firstScreen.first(), QStringLiteral("(全部)"));
    EXPECT_EQ(firstScreen.size(), 1 + store::SearchDataset::PageSize); // one page, not the whole column
    EXPECT_EQ(allOffered.size(), 1 + 453);
    EXPECT_TRUE(allOffered.contains(QStringLiteral("测试450")));
    EXPECT_FALSE(allOffered.contains(QStringLiteral("(空白)")));
    EXPECT_EQ(found, QStringList({QStringLiteral("(全部)"), QStringLiteral("测试449")}));
    EXPECT_TRUE(active);
    EXPECT_EQ(filtered, QStringList{QStringLiteral("240000449")});
    EXPECT_EQ(filteredStatus, QStringLiteral("共 1 条记录 · %1 · 筛选：姓名 = 测试449").arg(dayList()));
    EXPECT_EQ(cleared.size(), 453);
    EXPECT_EQ(clearedStatus, QStringLiteral("共 453 条记录 · %1").arg(dayList()));
}

TEST_F(SearchWindowTest, EmptyNamesArePickedByTheirOwnEntry)
{
    // No name is given, so the column is empty for this record. That alone makes the (空白) entry
    // appear; the previous test checks its absence when every name is filled.
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030502")},
                {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
    QStringList offered, filtered;
    QString status;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   search::FilterPopup* popup = openFilterPopup(w, 2);
                   ASSERT_NE(popup, nullptr);
                   QListView* list = popup->valueList();
                   offered = captions(*list->model());
                   ASSERT_GE(offered.size(), 2);
                   list->setCurrentIndex(list->model()->index(1, 0));
                   QTest::keyClick(list, Qt::Key_Return);
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   filtered = shownSerials();
                   status = w.statusLine()->text();
               });
    // The values come in code point order, which differs from the sorted grid: 张 (U+5F20) stands
    // before 李 (U+674E) and Latin letters come first, while a click on the header sorts by pinyin
    // and puts Latin letters last.
    EXPECT_EQ(offered,
              QStringList({QStringLiteral("(全部)"), QStringLiteral("(空白)"), QStringLiteral("O'Brien"),
                           QStringLiteral("张三"), QStringLiteral("李四")}));
    EXPECT_EQ(filtered, QStringList{QStringLiteral("24030502")});
    EXPECT_EQ(status, QStringLiteral("共 1 条记录 · %1 · 筛选：姓名 = (空白)").arg(dayList()));
}

TEST_F(SearchWindowTest, TheListShowsItsLengthAndCtrlEndReachesItsLastRecord)
{
    addGeneratedDay(5 * store::SearchDataset::PageSize);
    const int total = 3 + 5 * store::SearchDataset::PageSize;
    QString status, lastSerial;
    int rows = 0, current = -1, pages = -1;
    struct Move
    {
        int row = -1, column = -1;
        bool serialShown = false;
    } end, home;
    int focusedColumn = -1;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   QTableView* grid = w.grid();
                   rows = grid->model()->rowCount();
                   status = w.statusLine()->text();
                   // Too narrow for every column: the grid scrolls sideways.
                   w.resize(320, 400);
                   ASSERT_TRUE(QTest::qWaitFor([&] { return grid->horizontalScrollBar()->maximum() > 0; }));
                   grid->setFocus();
                   // End alone: the last column, the serial numbers scrolled out of view.
                   QTest::keyClick(grid, Qt::Key_End);
                   focusedColumn = grid->currentIndex().column();
                   // Events are processed first so that the scrolling caused by the key has taken
                   // effect. The serial number counts as shown only when its whole cell lies
                   // within the viewport.
                   const auto moved = [&] {
                       QApplication::processEvents();
                       const QModelIndex at = grid->currentIndex();
                       const QRect serial = grid->visualRect(at.siblingAtColumn(0));
                       return Move{at.row(), at.column(), grid->viewport()->rect().contains(serial)};
                   };
                   QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
                   end = moved();
                   current = end.row;
                   // The last page comes from the page reader's thread.
                   const auto shownSerial = [&] {
                       return grid->currentIndex().siblingAtColumn(0).data().toString();
                   };
                   // A cell of a page not yet read is empty, so a serial number that is not empty
                   // means the page has arrived.
                   ASSERT_TRUE(QTest::qWaitFor([&] { return !shownSerial().isEmpty(); }));
                   lastSerial = shownSerial();
                   // Counted before the jump back to the top. There are three rows more than five
                   // full pages, so a view of the end also needs rows from the page before the
                   // last.
                   pages = w.searchDataset().cachedPages();
                   QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
                   home = moved();
               });
    EXPECT_EQ(rows, total);
    // The total goes through the locale because it may be long enough for group separators; the
    // smaller counts in other tests are written without them.
    EXPECT_EQ(status, QStringLiteral("共 %1 条记录 · %2").arg(QLocale().toString(total), dayList()));
    EXPECT_EQ(current, total - 1);
    EXPECT_EQ(lastSerial, QStringLiteral("240000001")); // the smallest number
    EXPECT_LE(pages, 3); // the first page and the last one or two, not those between
    // Either end keeps the focused column, and the serial number in view.
    EXPECT_GT(focusedColumn, 0);
    EXPECT_EQ(end.column, focusedColumn);
    EXPECT_TRUE(end.serialShown);
    EXPECT_EQ(home.row, 0);
    EXPECT_EQ(home.column, focusedColumn);
    EXPECT_TRUE(home.serialShown);
}

// A page the grid has not read yet comes from the page reader's thread; one
// asked for a list replaced since never shows in the new list.
TEST_F(SearchWindowTest, APageFarDownIsReadOffTheWindowsThreadAndNeverShowsInAListThatReplacedIt)
{
    addGeneratedDay(5 * store::SearchDataset::PageSize);
    const int row = 3 * store::SearchDataset::PageSize + 7;
    QVariant before, shown, expected;
    bool heldBefore = true;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   auto* model = static_cast<search::SearchGridModel*>(w.grid()->model());
                   auto* reader = w.findChild<search::PageReader*>();
                   ASSERT_NE(reader, nullptr);
                   const QModelIndex cell = model->index(row, 0);
                   // Reading the cell is what requests the page: the answer is invalid for now,
                   // and the reader's thread starts on it.
                   before = cell.data();
                   heldBefore = w.searchDataset().heldValue(row, QStringLiteral("SerialNo")).has_value();
                   // Read, and on its way to this thread, which has not looked since.
                   while (reader->threadIsReading())
                       QThread::yieldCurrentThread();
                   // The same rows the other way round, before the page comes.
                   model->sort(0, Qt::AscendingOrder);
                   // The index stands for a position, so after the sort it reads the same row of
                   // the new list. Waiting for the reader to be idle as well gives a late page of
                   // the old list its chance to show up wrongly.
                   ASSERT_TRUE(QTest::qWaitFor([&] { return cell.data().isValid() && !w.isReadingPages(); }));
                   shown = cell.data();
                   expected = w.searchDataset().value(row, QStringLiteral("SerialNo"));
               });
    EXPECT_FALSE(before.isValid());
    EXPECT_FALSE(heldBefore);
    EXPECT_EQ(shown.toString(), expected.toString());
    // Ascending, row 0 is 240000001, so row r ends in r + 1, here 3 × PageSize + 8. In the old
    // descending order, with the fixture's three records on top, the same row ended in 2 ×
    // PageSize − 4, so a stale page would be noticed.
    EXPECT_EQ(shown.toString(), QStringLiteral("24%1").arg(row + 1, 7, 10, QLatin1Char('0')));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SearchWindowTest, TheSortedColumnShowsItsArrow)
{
    QImage unsorted, sorted;
    int section = -1;
    Qt::SortOrder order = Qt::DescendingOrder;
    QRect arrowArea;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   QHeaderView* header = w.header();
                   const int nameSection = 2;
                   const QRect button = w.header()->filterButtonRect(nameSection);
                   // A strip twelve pixels wide, directly left of the filter button and as high as
                   // the header. The pictures are compared only there, so a change elsewhere in
                   // the header does not count as an arrow.
                   arrowArea = QRect(button.left() - 12, 0, 12, header->height());
                   unsorted = header->grab().toImage();
                   QTest::mouseClick(
                       header->viewport(), Qt::LeftButton, {},
                       QPoint(header->sectionViewportPosition(nameSection) + 10, header->height() / 2));
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   sorted = header->grab().toImage();
                   section = header->sortIndicatorSection();
                   order = header->sortIndicatorOrder();
               });
    EXPECT_EQ(section, 2);
    EXPECT_EQ(order, Qt::AscendingOrder);
    // The grabbed image is in device pixels while the strip is in logical ones: at a ratio of 2
    // its width of 12 becomes 24.
    const qreal dpr = sorted.devicePixelRatio();
    const QRect pixels(arrowArea.topLeft() * dpr, arrowArea.size() * dpr);
    EXPECT_NE(sorted.copy(pixels), unsorted.copy(pixels)) << "no arrow beside the filter button";
}

TEST_F(SearchWindowTest, ATimeOfDayIsShownWholeAndFitsItsColumn)
{
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030601")},
                {QStringLiteral("Name"), QStringLiteral("赵六")},
                {QStringLiteral("TestDate"), QStringLiteral("2024-03-06 14:30:05")}});
    QString withTime, midnight;
    int width = 0, needed = 0;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   w.listAllRecords();
                   EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }));
                   // The new record of 6 March is row 0 and a record of 5 March at midnight is row
                   // 1, so both forms of the date are read from one list: with the time, and
                   // without it at midnight.
                   withTime = w.grid()->model()->index(0, 1).data().toString();
                   midnight = w.grid()->model()->index(1, 1).data().toString();
                   width = w.grid()->columnWidth(1);
                   needed = w.grid()->fontMetrics().horizontalAdvance(withTime);
               });
    EXPECT_TRUE(withTime.endsWith(QStringLiteral(" 14:30:05"))) << withTime.toStdString();
    EXPECT_FALSE(midnight.contains(QLatin1Char(':'))) << midnight.toStdString();
    EXPECT_GT(width, needed);
}

TEST_F(SearchWindowTest, TheWindowOpensCentredEveryTime)
{
    QList<QPoint> centres;
    // Shows the same window three times, since a position remembered from an earlier opening could
    // shift the later ones.
    for (int i = 0; i < 3; ++i)
        whileShown([&] { queryByDate(); }, [&](SearchWindow& w) { centres << w.frameGeometry().center(); });
    ASSERT_EQ(centres.size(), 3);
    EXPECT_EQ(centres[1], centres[0]);
    EXPECT_EQ(centres[2], centres[0]);
    const QPoint screenCentre = searchWindow->screen()->availableGeometry().center();
    // The distance is the horizontal and the vertical offset added together, so 20 pixels each way
    // is just accepted.
    EXPECT_LE((centres[0] - screenCentre).manhattanLength(), 40);
}

TEST_F(SearchWindowTest, OnlySevenColumnsAreEverShown)
{
    QStringList headers;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   QHeaderView* header = w.header();
                   for (int v = 0; v < header->count(); ++v) {
                       // Goes through the sections as they appear on screen and skips hidden ones,
                       // so the expected list fixes both the choice of columns and their order.
                       const int logical = header->logicalIndex(v);
                       if (!header->isSectionHidden(logical))
                           headers << w.grid()->model()->headerData(logical, Qt::Horizontal).toString();
                   }
                   EXPECT_EQ(header->contextMenuPolicy() == Qt::DefaultContextMenu ? 0 : 1, 0);
                   EXPECT_EQ(w.grid()->columnWidth(0), 89);
                   EXPECT_EQ(w.grid()->columnWidth(2), 100);
                   EXPECT_EQ(w.grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
                   // Keys that would edit do nothing.
                   w.grid()->setFocus();
                   QTest::keyClick(w.grid(), Qt::Key_Delete);
                   QTest::keyClick(w.grid(), Qt::Key_Insert);
                   // The day's three rows are still there after Delete and Insert; the count of
                   // five at the end of the test confirms the same for the database.
                   EXPECT_EQ(w.grid()->model()->rowCount(), 3);
               });
    EXPECT_EQ(headers,
              QStringList({QStringLiteral("序列号"), QStringLiteral("体检日期"), QStringLiteral("姓名"),
                           QStringLiteral("性别"), QStringLiteral("出生日期"), QStringLiteral("电话或住址"),
                           QStringLiteral("化验单编号")}));
    EXPECT_EQ(db->rowCount(), 5);
}

TEST_F(SearchWindowTest, ThePopupShowsTheFocusedRecordsChangeLog)
{
    // The change log is kept by row key and not by serial number, so the key is looked up first.
    const QVariant key = app::rowKeyOfSerialNo(window->connection(), QStringLiteral("24030599"));
    store::history::markRecords(window->connection(), {key}, store::history::Kind::Printed,
                                QStringLiteral("打印机"));
    QString title;
    int rows = -1;
    whileShown([&] { queryByDate(); },
               [&](SearchWindow& w) {
                   const int row = shownSerials().indexOf(QStringLiteral("24030599"));
                   w.grid()->setCurrentIndex(w.grid()->model()->index(row, 0));
                   // Set up before the menu entry is triggered, because that call blocks while the
                   // log window is open. The timer fires inside its event loop, reads the title
                   // and the rows, and closes it; otherwise the call would not return.
                   QTimer::singleShot(50, [&] {
                       if (auto* log =
                               qobject_cast<app::RecordHistoryWindow*>(QApplication::activeModalWidget())) {
                           title = log->windowTitle();
                           rows = log->entries()->model()->rowCount();
                           log->reject();
                       }
                   });
                   w.popupMenu()->findChild<QAction*>(QStringLiteral("historyAction"))->trigger();
               });
    EXPECT_TRUE(title.contains(QStringLiteral("24030599"))) << title.toStdString();
    EXPECT_EQ(rows, 2); // the print, and the record's insertion by the fixture
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
