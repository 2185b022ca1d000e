#include "app/messages/QtOperatorMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using tervalo::ui::Answer;
using tervalo::ui::QtOperatorMessages;

namespace {

struct KeyCase
{
    const char* what;
    bool discarding; // askBeforeDiscarding, else ask
    Qt::Key key;
    Answer expected;
};

class QuestionKeys : public ::testing::TestWithParam<KeyCase>
{};

// The key is pressed in the real box once it is up.
TEST_P(QuestionKeys, AnswerAsTheBoxDefaults)
{
    const KeyCase& c = GetParam();
    QString shownText;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        shownText = box->text();
        QTest::keyClick(box, c.key);
    });
    poll.start();
    QtOperatorMessages messages;
    const QString text = QStringLiteral("当前记录尚未保存，是否放弃修改？");
    const Answer answer = c.discarding ? messages.askBeforeDiscarding(text) : messages.ask(text);
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(shownText, text);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuestionKeys,
                         ::testing::Values(KeyCase{"enter_confirms", false, Qt::Key_Return, Answer::Yes},
                                           KeyCase{"escape_declines", false, Qt::Key_Escape, Answer::No},
                                           KeyCase{"enter_keeps_the_work", true, Qt::Key_Return, Answer::No},
                                           KeyCase{"escape_keeps_the_work", true, Qt::Key_Escape, Answer::No},
                                           KeyCase{"y_discards", true, Qt::Key_Y, Answer::Yes}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
