// SPDX-License-Identifier: GPL-3.0-or-later

#include "../store/EngineParam.h"
#include "DedicatedPostgres.h"
#include "ReportTestSupport.h"
#include "report/StoredListPages.h"
#include "store/Connection.h"
#include "store/Statement.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace tervalo;
using namespace tervalo::testing;

namespace {

// The tests run on each engine with the fixture's `db` for writing records and its `connection`
// for reading them through StoredListPages.
class StoredListPagesTest : public EngineFixture
{
  protected:
    // Serial numbers 24030501 up, one record each; more than one block of keys.
    void addRecords(int count)
    {
        // One transaction around all the inserts spares the database a commit for every record.
        db->exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < count; ++i)
            db->insert(
                {{QStringLiteral("SerialNo"), QStringLiteral("240305%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                 {QStringLiteral("Name"), QStringLiteral("第%1人").arg(i + 1)},
                 {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
        db->exec(QStringLiteral("COMMIT"));
    }
    static QString serialOn(const report::PreparedPage& page)
    {
        // The item holds a label and the number joined by a full-width colon; the part after the
        // first colon is the number. Without a colon the result is empty and the comparison fails.
        return itemOf(page, QStringLiteral("text3")).text.section(QStringLiteral("："), 1);
    }
};

TEST_P(StoredListPagesTest, CountsTheListAndLaysOutAnyPageInTheListsOrder)
{
    // The extra 137 records leave a last block that is only partly filled. The serial numbers are
    // padded to three digits, so their text order matches their numeric order only up to 999
    // records.
    const int count = report::StoredListPages::KeysPerBlock + 137;
    addRecords(count);
    report::StoredListPages pages(connection, store::statements::recordsWithTestDate());
    EXPECT_EQ(pages.pageCount(), count);
    // Greatest serial number first; jumps forward, across blocks (the short first one too) and back.
    constexpr int first = report::StoredListPages::FirstBlock;
    // The list runs downwards, so index 0 shows serial number `count` and index count - 1 shows
    // 001. The order of the jumps matters: going back to 3 and 2 after the end asks for keys of a
    // block that was left long before.
    for (const int index : {0, 1, first - 1, first, 499, 500, count - 1, 3, 560, 2}) {
        SCOPED_TRACE(index);
        const auto page = pages.page(index);
        EXPECT_EQ(serialOn(*page), QStringLiteral("240305%1").arg(count - index, 3, 10, QLatin1Char('0')));
        // Name and serial number come from the same count - index, so a page that mixed two
        // records would be caught.
        EXPECT_EQ(itemOf(*page, QStringLiteral("text6")).text, QStringLiteral("第%1人").arg(count - index));
    }
}

TEST_P(StoredListPagesTest, AnEmptyListHasNoPagesAndAListWithoutOrderKeepsOne)
{
    addRecords(3);
    // A name nobody has gives a count of 0, not an error.
    EXPECT_EQ(report::StoredListPages(connection, store::statements::recordsByName(QStringLiteral("无此人")))
                  .pageCount(),
              0);
    report::StoredListPages one(connection, store::statements::recordBySerialNo(QStringLiteral("240305002")));
    ASSERT_EQ(one.pageCount(), 1);
    EXPECT_EQ(serialOn(*one.page(0)), QStringLiteral("240305002"));
}

TEST_P(StoredListPagesTest, PagesThatWentOutMarkTheRecordsTheyShow)
{
    addRecords(5);
    // With five records, index 0 is 240305005. The range starts at index 1 and takes three pages,
    // so it shows 004, 003 and 002.
    report::StoredListPages pages(connection, store::statements::recordsWithTestDate());
    // Pages 2 to 4 of the list (greatest number first), through a range as printing takes them.
    report::PageRange printed(pages, 1, 3);
    for (int i = 0; i < 3; ++i)
        printed.page(i);
    pages.page(0);
    // Another workstation's save moves every record down the list before the marks are written.
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("240305999")},
                {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
    // Positions given to the range count from its own start, so 0 to 2 here are pages 1 to 3 of
    // the whole list. Looking the records up again by position would now be off by one, because
    // 240305999 has become the first; the marks have to go to the records that were laid out.
    printed.noteOutput(0, 3, report::Output::Printed, QStringLiteral("前台打印机"));
    pages.noteOutput(0, 1, report::Output::Exported, QStringLiteral("/tmp/a.pdf"));
    QStringList marked;
    QSqlQuery q(db->raw());
    // Entries of kind 'new' are left out so that only the marks for printing and exporting are
    // compared.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"SerialNo\", \"Kind\", \"Detail\" FROM \"tblTervaloHistory\" "
                                      "WHERE \"Kind\" <> 'new' ORDER BY \"SerialNo\"")));
    while (q.next())
        marked << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ') +
                      q.value(2).toString();
    // 240305001 was never laid out and 240305999 came later, so neither may appear.
    EXPECT_EQ(marked, QStringList({QStringLiteral("240305002 printed 前台打印机"),
                                   QStringLiteral("240305003 printed 前台打印机"),
                                   QStringLiteral("240305004 printed 前台打印机"),
                                   QStringLiteral("240305005 exported /tmp/a.pdf")}));
}

TERVALO_ON_BOTH_ENGINES(StoredListPagesTest);

// A list being printed reads on after the PostgreSQL server restarted, without a question.
TEST(StoredListPagesAfterARestart, AreLaidOutAfterOneQuietReconnect)
{
    DedicatedPostgres server;
    if (!server.unavailableReason().isEmpty()) {
        // A machine without a usable server skips the test, but under CI that is a failure, so the
        // test can't drop out unnoticed there.
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << server.unavailableReason().toStdString();
        GTEST_SKIP() << server.unavailableReason().toStdString();
    }
    TestDatabase db(Engine::Postgres, true, server.url());
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= 30; ++i)
        db.insert({{QStringLiteral("SerialNo"), QStringLiteral("240305%1").arg(i, 3, 10, QLatin1Char('0'))},
                   {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")}});
    db.exec(QStringLiteral("COMMIT"));
    store::Connection connection;
    connection.open(db.location());
    // The last argument is called when the user would be asked something. It fails the test at
    // once and answers false, so only a silent reconnect passes.
    report::StoredListPages pages(connection, store::statements::recordsWithTestDate(),
                                  report::FormTemplate::standard(), [](const QString&) {
                                      ADD_FAILURE() << "asked";
                                      return false;
                                  });
    // The first page is read before the restart, so the list is already in use on the old session
    // when the server goes down.
    pages.page(0);
    db.raw().close();
    ASSERT_TRUE(server.halt());
    ASSERT_TRUE(server.resume());
    // Beyond the first block of keys: the keys and the record are read on the new session.
    const auto itemOfPage = itemOf(*pages.page(25), QStringLiteral("text3"));
    // Thirty records in descending order put 30 - 25 = 5 at index 25, so the place in the list
    // must have survived the change of session.
    EXPECT_EQ(itemOfPage.text.section(QStringLiteral("："), 1), QStringLiteral("240305005"));
}

} // namespace
