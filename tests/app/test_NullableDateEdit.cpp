// SPDX-License-Identifier: GPL-3.0-or-later

#include "form/NullableDateEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using tervalo::app::NullableDateEdit;

namespace {

// Drives NullableDateEdit with keys, focus changes and direct calls, and checks the date it holds,
// the text it shows and the signals it sends. Each edit gets its current day from a function
// returning this constant, so the results do not depend on the clock. dateEdited follows the text
// while it is typed, with a null date where there is none; textRefused comes once the field is
// left, or refuseInvalidText is called, with text that is no date. The static parse is tested on
// its own at the end.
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
    // Made after setDate, so that the count covers the key alone.
    QSignalSpy edited(&edit, &NullableDateEdit::dateEdited);
    QTest::keyClick(edit.lineEdit(), GetParam().key, GetParam().modifiers);
    EXPECT_EQ(edit.date(), GetParam().expected);
    EXPECT_EQ(edit.text(), GetParam().expected.toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(edited.count(), 1);
}

// Up and Down step a day, PageUp and PageDown a month, and with Shift a year. A day the target
// month lacks becomes its last one: 31 January plus a month gives 29 February 2024, and 29
// February 2024 plus a year gives 28 February 2025.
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
    // The field starts empty, and up to "1990-12-" the text is no date, so the date stays null and
    // nothing is sent. Only the final 3 changes it.
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("1990-12-3"));
    EXPECT_EQ(edited.count(), 1); // "1990-12-3" is already a date
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("1"));
    EXPECT_EQ(edit.date(), QDate(1990, 12, 31));
    edit.lineEdit()->selectAll();
    QTest::keyClick(edit.lineEdit(), Qt::Key_Delete);
    EXPECT_TRUE(edit.date().isNull());
    // Emptying the field is reported like other edits, with a null date, so a listener can clear
    // its value.
    EXPECT_TRUE(edited.last().at(0).toDate().isNull());
}

struct TypedDate
{
    const char* typed;
    QDate expected; // null: no date
    // Needed beside the expected date, because a null date has two meanings: an emptied field is
    // accepted, while "1990-02-31" is refused.
    bool refused;
};

class TypedDates : public ::testing::TestWithParam<TypedDate>
{};

// Typed key by key over a date already there, then left with Tab.
TEST_P(TypedDates, BecomeTheDateTheyMeanOrAreRefused)
{
    const TypedDate& c = GetParam();
    QWidget window;
    auto* edit = new NullableDateEdit([] { return Today; }, &window);
    auto* next = new QLineEdit(&window);
    edit->move(0, 0);
    next->move(0, 40);
    window.show();
    // A widget has the keyboard focus only in the active window, and both focus checks below
    // depend on it.
    QApplication::setActiveWindow(&window);
    // An old date that matches none of the cases, so a field that wrongly kept it would be
    // noticed.
    edit->setDate(QDate(1980, 6, 15));
    QSignalSpy edited(edit, &NullableDateEdit::dateEdited);
    QSignalSpy refused(edit, &NullableDateEdit::textRefused);
    edit->lineEdit()->setFocus(Qt::MouseFocusReason);
    edit->lineEdit()->selectAll();
    const QString typed = QString::fromUtf8(c.typed);
    // With no character to type, the selected old text has to be deleted by a key. In the other
    // cases the first character replaces it.
    if (typed.isEmpty())
        QTest::keyClick(edit->lineEdit(), Qt::Key_Delete);
    // Sent as text with an unknown key, since characters such as 年 have no key code of their own.
    for (const QChar ch : typed)
        QTest::sendKeyEvent(QTest::Click, edit->lineEdit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    next->setFocus(Qt::TabFocusReason);
    // The refusal comes through the event loop after the focus has moved, not within setFocus, so
    // it has to be waited for.
    if (c.refused)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty(); }));
    else
        QCoreApplication::processEvents(); // a refusal would be due by now

    EXPECT_EQ(edit->date(), c.expected);
    ASSERT_FALSE(edited.isEmpty());
    // Matters most for refused text. On the way to "1990-02-31" the field passes "1990-02-3",
    // which is a date; the last key must then report null, or the listener would keep 3 February.
    EXPECT_EQ(edited.last().at(0).toDate(), c.expected); // what the record holds
    EXPECT_EQ(refused.count(), c.refused ? 1 : 0);
    if (c.refused) {
        // The signal carries the text without outer blanks, while the field keeps it exactly as
        // typed.
        EXPECT_EQ(refused.first().at(0).toString(), typed.trimmed());
        EXPECT_EQ(edit->text(), typed); // kept for correction
        // The focus is back from the next field with the whole text selected, so typing again
        // replaces it.
        EXPECT_TRUE(edit->lineEdit()->hasFocus());
        EXPECT_EQ(edit->lineEdit()->selectedText(), typed);
    } else {
        // Every date shows in one form once the field is left.
        EXPECT_EQ(edit->text(), c.expected.toString(NullableDateEdit::displayFormat()));
        EXPECT_TRUE(next->hasFocus());
    }
}

// Year, month and day must come in that order, so "31.1.1990" is refused. 29 February passes for
// 2000 and not for 1990, which was no leap year.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedDates,
    ::testing::Values(TypedDate{"1990-01-31", QDate(1990, 1, 31), false},
                      TypedDate{"19900131", QDate(1990, 1, 31), false},
                      TypedDate{"1990.1.31", QDate(1990, 1, 31), false},
                      TypedDate{"1990/1/31", QDate(1990, 1, 31), false},
                      TypedDate{"1990年1月31日", QDate(1990, 1, 31), false},
                      TypedDate{"2000-2-29", QDate(2000, 2, 29), false}, TypedDate{"", QDate(), false},
                      TypedDate{"1990-02-31", QDate(), true}, TypedDate{"1990-2-29", QDate(), true},
                      TypedDate{"1990-13-01", QDate(), true}, TypedDate{"19900231", QDate(), true},
                      TypedDate{"1990-00-10", QDate(), true}, TypedDate{"1990-1-", QDate(), true},
                      TypedDate{"31.1.1990", QDate(), true}));

TEST(NullableDateEdit, AWindowOrPopupTakingTheFocusIsNoLeaving)
{
    NullableDateEdit edit([] { return Today; });
    QSignalSpy refused(&edit, &NullableDateEdit::textRefused);
    edit.lineEdit()->setText(QStringLiteral("1990-02-31"));
    // In both cases the operator may come straight back to the half-typed text, so the focus loss
    // must not count as leaving the field.
    for (const auto reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(edit.lineEdit(), &out);
    }
    // Gives a delayed refusal the chance to arrive; without this the count of 0 would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(refused.count(), 0);
    EXPECT_TRUE(edit.holdsInvalidText());
    // Called directly, it refuses at once: it returns true and the signal has been sent before the
    // next line, with no turn of the event loop.
    EXPECT_TRUE(edit.refuseInvalidText());
    EXPECT_EQ(refused.count(), 1);
}

TEST(NullableDateEdit, ReadsTheUsualWritings)
{
    for (const char* text : {"2024-03-05", "2024-3-5", "2024/3/5", "2024.3.5", "20240305", "2024年3月5日"})
        EXPECT_EQ(NullableDateEdit::parse(QString::fromUtf8(text)), QDate(2024, 3, 5)) << text;
    // Blank text is a valid entry and gives an optional holding a null date. Unreadable text gives
    // an empty optional, so callers must check has_value() before isNull().
    EXPECT_EQ(NullableDateEdit::parse(QStringLiteral("  ")), QDate());
    EXPECT_FALSE(NullableDateEdit::parse(QStringLiteral("5 March")).has_value());
}

} // namespace
