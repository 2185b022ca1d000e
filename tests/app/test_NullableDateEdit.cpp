#include "form/NullableDateEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using tervalo::app::NullableDateEdit;

namespace {

const QDate Today(2024, 3, 5);

struct StepCase
{
    QDate start; // null: an empty field
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QDate expected;
};

class DateStepping : public ::testing::TestWithParam<StepCase>
{};

TEST_P(DateStepping, KeysStepTheDate)
{
    NullableDateEdit edit([] { return Today; });
    edit.setDate(GetParam().start);
    QSignalSpy edited(&edit, &NullableDateEdit::dateEdited);
    QTest::keyClick(edit.lineEdit(), GetParam().key, GetParam().modifiers);
    EXPECT_EQ(edit.date(), GetParam().expected);
    EXPECT_EQ(edit.text(), GetParam().expected.toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(edited.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DateStepping,
    ::testing::Values(StepCase{QDate(2024, 2, 28), Qt::Key_Up, Qt::NoModifier, QDate(2024, 2, 29)},
                      StepCase{QDate(2024, 3, 1), Qt::Key_Down, Qt::NoModifier, QDate(2024, 2, 29)},
                      StepCase{QDate(2024, 1, 31), Qt::Key_PageUp, Qt::NoModifier, QDate(2024, 2, 29)},
                      StepCase{QDate(2024, 3, 31), Qt::Key_PageDown, Qt::NoModifier, QDate(2024, 2, 29)},
                      StepCase{QDate(2024, 2, 29), Qt::Key_PageUp, Qt::ShiftModifier, QDate(2025, 2, 28)},
                      StepCase{QDate(2024, 2, 29), Qt::Key_PageDown, Qt::ShiftModifier, QDate(2023, 2, 28)},
                      // An empty field starts from today.
                      StepCase{QDate(), Qt::Key_Up, Qt::NoModifier, QDate(2024, 3, 6)},
                      StepCase{QDate(), Qt::Key_PageDown, Qt::ShiftModifier, QDate(2023, 3, 5)}));

TEST(NullableDateEdit, TypingADateOrEmptyingTheFieldIsAnEdit)
{
    NullableDateEdit edit([] { return Today; });
    QSignalSpy edited(&edit, &NullableDateEdit::dateEdited);
    edit.lineEdit()->setFocus();
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("1990-12-3"));
    EXPECT_EQ(edited.count(), 1); // "1990-12-3" is already a date
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("1"));
    EXPECT_EQ(edit.date(), QDate(1990, 12, 31));
    edit.lineEdit()->selectAll();
    QTest::keyClick(edit.lineEdit(), Qt::Key_Delete);
    EXPECT_TRUE(edit.date().isNull());
    EXPECT_TRUE(edited.last().at(0).toDate().isNull());
}

TEST(NullableDateEdit, TextThatIsNoDateGoesBackOnLeaving)
{
    NullableDateEdit edit([] { return Today; });
    edit.setDate(QDate(2000, 1, 2));
    edit.lineEdit()->setText(QStringLiteral("2000-13-45"));
    Q_EMIT edit.lineEdit()->editingFinished();
    EXPECT_EQ(edit.text(), QStringLiteral("2000-01-02"));
    EXPECT_EQ(edit.date(), QDate(2000, 1, 2));
}

TEST(NullableDateEdit, ReadsTheUsualWritings)
{
    for (const char* text : {"2024-03-05", "2024-3-5", "2024/3/5", "2024.3.5", "20240305"})
        EXPECT_EQ(NullableDateEdit::parse(QString::fromLatin1(text)), QDate(2024, 3, 5)) << text;
    EXPECT_EQ(NullableDateEdit::parse(QStringLiteral("  ")), QDate());
    EXPECT_FALSE(NullableDateEdit::parse(QStringLiteral("5 March")).has_value());
}

} // namespace
