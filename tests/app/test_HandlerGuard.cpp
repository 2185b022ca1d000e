// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScriptedMessages.h"
#include "messages/HandlerGuard.h"
#include "store/StoreError.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tervalo;

namespace {

// Throws values out of guarded handlers and checks that the guard reports them and lets the
// program continue. The parameterised test wraps a button's click handler with ui::guarded, then
// compares the text recorded by ScriptedMessages and the captured stderr with the expected one,
// and clicks again. The last test calls ui::runGuarded directly and reads its bool result.
struct EscapedError
{
    std::function<void()> raise;
    // UTF-8. The box text must equal it, while stderr need only contain it. A message without a
    // final stop gets one, so "disk full" is shown as "disk full."; "Done." and "字段不存在。" already
    // end in one and stay as they are. The thrown int carries no message, so a fixed text is
    // expected.
    const char* shown;
};

class HandlerGuard : public ::testing::TestWithParam<EscapedError>
{};

// An error a handler lets out stops at the guard: shown once in the default
// error box and on stderr, and the program goes on.
TEST_P(HandlerGuard, ShowsWhatAHandlerLetsOutInTheDefaultErrorBox)
{
    tervalo::testing::ScriptedMessages messages;
    QPushButton button(QStringLiteral("go"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, ui::guarded(messages, [&] {
        ++clicks;
        GetParam().raise();
    }));
    button.show();
    ::testing::internal::CaptureStderr();
    QTest::mouseClick(&button, Qt::LeftButton);
    const std::string logged = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].box, tervalo::testing::ScriptedMessages::Box::ErrorBox);
    EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(GetParam().shown));
    EXPECT_NE(logged.find(GetParam().shown), std::string::npos) << logged;
    // The program goes on: the next click runs the handler again.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(messages.shown.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, HandlerGuard,
    ::testing::Values(
        EscapedError{[] { throw store::StoreError(QStringLiteral("no such table")); }, "no such table."},
        EscapedError{[] { throw store::StoreError(QStringLiteral("Done.")); }, "Done."},
        EscapedError{[] { throw store::StoreError(QStringLiteral("字段不存在。")); }, "字段不存在。"},
        EscapedError{[] { throw std::runtime_error("disk full"); }, "disk full."},
        EscapedError{[] { throw 42; }, "发生未知错误."}));

TEST(HandlerGuardResult, SaysWhetherTheWorkRanToItsEnd)
{
    tervalo::testing::ScriptedMessages messages;
    EXPECT_TRUE(ui::runGuarded(messages, [] {}));
    EXPECT_FALSE(ui::runGuarded(messages, [] { throw std::runtime_error("x"); }));
    // Both calls share one messages object, so a count of 1 also shows that the work which ran to
    // its end put up no box.
    EXPECT_EQ(messages.shown.size(), 1u);
}

} // namespace
