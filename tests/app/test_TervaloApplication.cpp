/*
 * Exceptions that escape a button's handler must end up as one error box each, and Qt's own texts
 * and dates must come out in Chinese. The first test hands the running application a recorder for
 * its messages, clicks a button whose handler throws, and reads back what was recorded. The second
 * only looks at standard widgets and the default locale. Both rely on the application object made
 * before the tests start, which must be a TervaloApplication.
 */
#include "ScriptedMessages.h"
#include "TervaloApplication.h"
#include "store/StoreError.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tervalo;

namespace {

struct EscapedError
{
    std::function<void()> raise;
    const char* shown;
};

class DefaultErrorBox : public ::testing::TestWithParam<EscapedError>
{};

// An error a handler lets escape is shown once, and the program goes on.
TEST_P(DefaultErrorBox, CatchesWhatAHandlerLetsEscape)
{
    tervalo::testing::ScriptedMessages messages;
    // The cast is not checked at run time: under a plain QApplication the calls below would be
    // undefined.
    auto* application = static_cast<app::TervaloApplication*>(qApp);
    application->setMessages(&messages);
    QPushButton button(QStringLiteral("go"));
    QObject::connect(&button, &QPushButton::clicked, GetParam().raise);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // The recorder is local, and a failed ASSERT returns at once, so the application has to let go
    // of it before the first check.
    application->setMessages(nullptr);

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].box, tervalo::testing::ScriptedMessages::Box::ErrorBox);
    EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(GetParam().shown));
    EXPECT_TRUE(button.isVisible());
}

// A full stop is added only where the text has none: "no such table" gains one, while "Done." and
// the text ending in "。" stay as they are. The last case shows that other standard exceptions are
// treated alike.
INSTANTIATE_TEST_SUITE_P(
    Errors, DefaultErrorBox,
    ::testing::Values(
        EscapedError{[] { throw store::StoreError(QStringLiteral("no such table")); }, "no such table."},
        EscapedError{[] { throw store::StoreError(QStringLiteral("Done.")); }, "Done."},
        EscapedError{[] { throw store::StoreError(QStringLiteral("字段不存在。")); }, "字段不存在。"},
        EscapedError{[] { throw std::runtime_error("disk full"); }, "disk full."}));

// Qt's own texts and formats are Chinese whatever the system's locale (the tests run under C).
TEST(ChineseInterface, QtsOwnButtonsAndDatesAreChinese)
{
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    QCalendarWidget calendar;
    EXPECT_EQ(calendar.locale().language(), QLocale::Chinese);
    // Qt numbers the days of the week from 1 for Monday.
    EXPECT_EQ(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
    EXPECT_EQ(QLocale().toString(QDate(2024, 3, 5), QLocale::LongFormat),
              QStringLiteral("2024年3月5日星期二"));
    // A text field's context menu.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Paste"), QStringLiteral("粘贴(&P)"));
}

} // namespace
