// SPDX-License-Identifier: GPL-3.0-or-later

#include "messages/QtOperatorMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using tervalo::ui::Answer;
using tervalo::ui::QtOperatorMessages;

namespace {

// Answers the real boxes of QtOperatorMessages with key presses and clicks, then checks the
// returned answer and the texts the box showed. The ask calls return only when the box has closed,
// so a test first hands its reaction to whenBoxIsUp, whose timer ticks inside the box's own event
// loop. Results leave the reaction through captured locals and are checked after the call. The
// rows of both case tables run as parameterised tests named after `what`.
struct KeyCase
{
    const char* what;
    bool discarding; // askBeforeDiscarding, else ask
    Qt::Key key;
    Answer expected;
};

class QuestionKeys : public ::testing::TestWithParam<KeyCase>
{};

// Runs `answer` on the real box once it is up, from the box's own event loop.
void whenBoxIsUp(QTimer& poll, const std::function<void(QMessageBox*)>& answer)
{
    poll.setInterval(10);
    // `answer` is copied into the lambda because the caller's function object is a temporary that
    // is gone by the time the timer ticks. `poll` is taken by reference, so it must outlive the
    // box call.
    QObject::connect(&poll, &QTimer::timeout, [&poll, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks before the box is up find no modal message box and leave the timer running for
        // another try.
        if (!box)
            return;
        // Stopped before answering, so a tick during the answer cannot run it a second time.
        poll.stop();
        answer(box);
    });
    poll.start();
}

// The key is pressed in the real box once it is up.
TEST_P(QuestionKeys, AnswerAsTheBoxDefaults)
{
    const KeyCase& c = GetParam();
    QString shownText;
    QTimer poll;
    whenBoxIsUp(poll, [&](QMessageBox* box) {
        shownText = box->text();
        QTest::keyClick(box, c.key);
    });
    QtOperatorMessages messages;
    const QString text = QStringLiteral("当前记录尚未保存，是否放弃修改？");
    const Answer answer = c.discarding ? messages.askBeforeDiscarding(text) : messages.ask(text);
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(shownText, text);
}

// `what` becomes part of the test name, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Keys, QuestionKeys,
                         ::testing::Values(KeyCase{"enter_confirms", false, Qt::Key_Return, Answer::Yes},
                                           KeyCase{"escape_declines", false, Qt::Key_Escape, Answer::No},
                                           KeyCase{"enter_keeps_the_work", true, Qt::Key_Return, Answer::No},
                                           KeyCase{"escape_keeps_the_work", true, Qt::Key_Escape, Answer::No},
                                           KeyCase{"y_discards", true, Qt::Key_Y, Answer::Yes}),
                         [](const auto& info) { return std::string(info.param.what); });

struct RetryCase
{
    const char* what;
    Qt::Key key; // Qt::Key_unknown: the button is clicked
    // UTF-8 text of the button to click; not looked at in the rows that press a key.
    const char* clicked;
    bool retry;
};

class RetryBox : public ::testing::TestWithParam<RetryCase>
{};

// The box while the server is away: 重试 and 取消, Enter retries, Escape gives up.
TEST_P(RetryBox, AnswersByItsChineseButtons)
{
    const RetryCase& c = GetParam();
    QStringList buttons;
    QTimer poll;
    whenBoxIsUp(poll, [&](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons()) {
            buttons << button->text();
            if (c.key == Qt::Key_unknown && button->text() == QString::fromUtf8(c.clicked))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        // Pressed after the loop, once all the button texts are collected.
        if (c.key != Qt::Key_unknown)
            QTest::keyClick(box, c.key);
    });
    QtOperatorMessages messages;
    EXPECT_EQ(messages.askToRetry(QStringLiteral("与数据库服务器的连接已断开，正在重试…")), c.retry);
    // The order of buttons in a message box depends on the platform's style, so the texts are
    // sorted before comparing; 取 sorts ahead of 重.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("取消"), QStringLiteral("重试")}));
}

INSTANTIATE_TEST_SUITE_P(Answers, RetryBox,
                         ::testing::Values(RetryCase{"enter_retries", Qt::Key_Return, "", true},
                                           RetryCase{"escape_gives_up", Qt::Key_Escape, "", false},
                                           RetryCase{"retry_button", Qt::Key_unknown, "重试", true},
                                           RetryCase{"cancel_button", Qt::Key_unknown, "取消", false}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
