// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindowFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace tervalo;

namespace {

// Checks what Enter and Escape do in each kind of control. Enter moves on from a field, presses a
// focused button and picks an item in an open list; Escape clears the record, except in a memo or
// an open list, where it acts on that control alone. The keys are sent to real focused widgets in
// a started window, so each test first puts the focus where it needs it.
class EntryKeyboardTest : public tervalo::testing::MainWindowFixture
{
  protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        start();
    }
};

// One press of Enter; equal names mean that the focus must stay.
struct EnterCase
{
    const char* from;
    const char* to; // where the focus is afterwards
};

TEST_F(EntryKeyboardTest, EnterMovesOnLikeTabAndInsertsNothing)
{
    const EnterCase cases[] = {
        {"Name", "Sex"},                    // edit
        {"Sex", "BirthDate"},               // combo
        {"BirthDate", "婚否"},              // date edit, past the hidden lists
        {"DiseaseHistroy", "EyesightLeft"}, // memo
        {"其它眼病", "听力左"},             // memo
        {"B超及其它检查", "cameraButton"},  // memo
        {"TervaloResults", "photoBox"},     // memo
        {"TestDate", "TestDate"},           // the heading row does not move on Enter
        {"化验单编号", "化验单编号"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        focusTarget(c.from)->setFocus();
        // Compared again after the key, because a memo would otherwise take Enter as a line break
        // while the focus still seemed right.
        const QString before = text(c.from);
        key(Qt::Key_Return);
        EXPECT_EQ(focusedColumn(), QString::fromUtf8(c.to));
        EXPECT_EQ(text(c.from), before);
    }
}

// Enter on a focused button presses it, as on the desktop this program replaces.
TEST_F(EntryKeyboardTest, EnterPressesTheFocusedButton)
{
    app::EntryForm& f = form();
    for (QPushButton* button : {f.cameraButton(), f.newButton(), f.saveButton(), f.clearButton()}) {
        // The main and the keypad Enter are separate key codes, so each button is tried with both:
        // four buttons, eight presses.
        for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(button->text().toStdString());
            // A widget has the focus only in the active window, so the window is activated again
            // before each press.
            QApplication::setActiveWindow(window.get());
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(button->hasFocus());
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            key(enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // Exactly one click: a press handled by both the button and the form would count two.
            EXPECT_EQ(clicked.count(), 1);
        }
    }
    // The save button's presses ran Save: its first check spoke each time.
    EXPECT_EQ(messages.texts().count(QStringLiteral("请输入姓名!")), 2);
    // Save stopped at the missing name, so no row was written.
    EXPECT_EQ(db->rowCount(), 0);
}

TEST_F(EntryKeyboardTest, EscapeInASingleLineFieldClearsTheRecord)
{
    type("Name", QStringLiteral("张三"));
    type("ToFactory", QStringLiteral("某厂"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(text("Name").isEmpty());
    EXPECT_TRUE(text("ToFactory").isEmpty());
    // The cleared value is an invalid variant, not an empty string.
    EXPECT_FALSE(value("Name").isValid());
    // Clearing keeps the serial number, and the focus returns to the name although Escape was
    // pressed in another field.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030501"));
    EXPECT_EQ(focusedColumn(), QStringLiteral("Name"));
    EXPECT_TRUE(window->entryMode());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EntryKeyboardTest, EscapeOnAButtonClearsToo)
{
    type("Name", QStringLiteral("张三"));
    form().saveButton()->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(text("Name").isEmpty());
}

TEST_F(EntryKeyboardTest, EscapeInAMemoOnlyRestoresWhatItHeld)
{
    type("Name", QStringLiteral("张三"));
    type("TervaloResults", QStringLiteral("合格"));
    // Leaving the memo makes 合格 the text it holds; Escape then takes back only what was typed
    // after the return.
    focusTarget("Name")->setFocus();
    type("TervaloResults", QStringLiteral("，不合格"));
    key(Qt::Key_Escape);
    EXPECT_EQ(text("TervaloResults"), QStringLiteral("合格"));
    EXPECT_EQ(value("TervaloResults").toString(), QStringLiteral("合格"));
    EXPECT_EQ(text("Name"), QStringLiteral("张三")); // not cleared
}

TEST_F(EntryKeyboardTest, EscapeInAnOpenListOnlyClosesIt)
{
    type("Name", QStringLiteral("张三"));
    auto* sex = static_cast<QComboBox*>(field("Sex"));
    sex->setFocus();
    sex->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sex->view()->isVisible(); }));
    // Sent to the list's view, which is what the open popup shows, and not to the combo box.
    QTest::keyClick(sex->view(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sex->view()->isVisible(); }));
    // The Escape that closed the list must not also reach the form, where it would clear the
    // record.
    EXPECT_EQ(text("Name"), QStringLiteral("张三"));
}

TEST_F(EntryKeyboardTest, EnterInAnOpenListPicksTheItem)
{
    auto* sex = static_cast<QComboBox*>(field("Sex"));
    sex->setFocus();
    sex->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sex->view()->isVisible(); }));
    // The popup must be visible first; one step down then lands on 女.
    QTest::keyClick(sex->view(), Qt::Key_Down);
    QTest::keyClick(sex->view(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sex->view()->isVisible(); }));
    EXPECT_EQ(text("Sex"), QStringLiteral("女"));
    EXPECT_EQ(value("Sex").toString(), QStringLiteral("女"));
    // The list used up the Enter: the focus stays on Sex, whereas with the list closed it would
    // move to BirthDate.
    EXPECT_EQ(focusedColumn(), QStringLiteral("Sex"));
}

} // namespace
