// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindowFixture.h"
#include "form/EntryFormFields.h"
#include "photo/PhotoBox.h"
#include "store/Schema.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

using namespace tervalo;

namespace {

// Checks the entry form as the running window shows it: which fields exist, where they stand, what
// their captions say, how Tab walks them and what typing puts into the record. Each test gets a
// freshly started window from SetUp and finds its widgets by object name, which for a field is the
// column's name. Expected positions and texts are written out as literals, so a deliberate change
// of layout or wording has to be made here as well.
class EntryFormTest : public tervalo::testing::MainWindowFixture
{
  protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        start();
    }
    // Captions are compared character for character, spaces included; the search covers nested
    // children too, and nullptr means that no label has that text.
    QLabel* labelAt(QWidget* parent, const QString& caption)
    {
        for (QLabel* l : parent->findChildren<QLabel*>()) {
            if (l->text() == caption)
                return l;
        }
        return nullptr;
    }
};

// Columns of the schema for which the form must have no widget at all. A new schema column without
// a field fails the test below until it is listed here.
const QStringList ColumnsWithoutField = {
    QStringLiteral("From"),           QStringLiteral("IDNo"),
    QStringLiteral("SurfaceAntigen"), QStringLiteral("HeartLungClairvoyance"),
    QStringLiteral("Others"),         QStringLiteral("心率")};

// Walks the schema instead of the form, so that a column added there cannot be forgotten here.
TEST_F(EntryFormTest, EveryEditedColumnHasExactlyOneVisibleField)
{
    int edited = 0;
    for (const auto& spec : store::schema::Columns) {
        const QString column = QString::fromUtf8(spec.name);
        // The search goes through the whole window, so a second widget of the same name in another
        // group is found as well.
        const auto widgets = window->findChildren<QWidget*>(column);
        if (ColumnsWithoutField.contains(column) || column == QLatin1String("PIC")) {
            // PIC is left out of both checks: neither the presence nor the absence of a widget by
            // that name is tested.
            if (column != QLatin1String("PIC")) {
                EXPECT_TRUE(widgets.isEmpty()) << spec.name;
            }
            continue;
        }
        ASSERT_EQ(widgets.size(), 1) << spec.name;
        // These two have a widget but keep it hidden, so they must exist once and stay out of the
        // count.
        const bool hidden = column == QLatin1String("BirthYear") || column == QLatin1String("BirthMonth");
        EXPECT_EQ(widgets[0]->isVisible(), !hidden) << spec.name;
        // SerialNo is visible but disabled, so it does not count as edited.
        if (!hidden && column != QLatin1String("SerialNo"))
            ++edited;
    }
    // Guards the loop itself: if columns vanished from the schema, the checks above would pass
    // with fewer fields.
    EXPECT_EQ(edited, 55);
}

// A widget, the group that must be its direct parent, and its rectangle in that parent's
// coordinates.
struct Placement
{
    const char* name;
    const char* group;
    QRect geometry;
};

TEST_F(EntryFormTest, FieldsStandWhereTheLayoutPutsThem)
{
    const Placement placements[] = {
        {"TestDate", "headingGroup", {79, 39, 121, 21}},
        {"SerialNo", "headingGroup", {664, 40, 113, 21}},
        {"Name", "personalGroup", {79, 17, 119, 21}},
        {"BirthDate", "personalGroup", {472, 13, 126, 21}},
        {"DiseaseHistroy", "findingsGroup", {80, 40, 657, 25}},
        {"B超及其它检查", "findingsGroup", {74, 522, 703, 38}},
        {"TervaloResults", "findingsGroup", {784, 197, 201, 188}},
        {"photoBox", "findingsGroup", {784, 40, 161, 129}},
        {"cameraButton", "findingsGroup", {952, 40, 33, 129}},
        {"cameraPreviewArea", "findingsGroup", {784, 172, 161, 133}},
        {"recordButtons", "findingsGroup", {784, 392, 201, 161}},
        {"clearButton", "recordButtons", {65, 128, 77, 25}},
    };
    for (const auto& p : placements) {
        SCOPED_TRACE(p.name);
        auto* w = window->findChild<QWidget*>(QString::fromUtf8(p.name));
        ASSERT_NE(w, nullptr);
        // Checked along with the rectangle because the same numbers inside another group would be
        // another place in the window.
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(p.group));
        EXPECT_EQ(w->geometry(), p.geometry);
    }
    // The groups are stacked without gaps: the heading starts at 2 and is 63 high, so the personal
    // group starts at 65; that one is 40 high, so the findings start at 105.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("headingGroup"))->geometry(), QRect(2, 2, 988, 63));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("personalGroup"))->geometry(),
              QRect(2, 65, 988, 40));
    // Only the corner is compared, since this group's height follows the window's.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("findingsGroup"))->geometry().topLeft(),
              QPoint(2, 105));
}

TEST_F(EntryFormTest, CaptionsAreExactlyAsWritten)
{
    auto* personal = window->findChild<QWidget*>(QStringLiteral("personalGroup"));
    // The run of spaces is part of the caption; with a different number of them labelAt() finds
    // nothing.
    QLabel* name = labelAt(personal, QStringLiteral("姓         名："));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->pos(), QPoint(8, 19));
    auto* area = window->findChild<QWidget*>(QStringLiteral("findingsGroup"));
    ASSERT_NE(labelAt(area, QStringLiteral("矫正视力  左：")), nullptr);
    ASSERT_NE(labelAt(area, QStringLiteral("及其它检查：")), nullptr);
    EXPECT_EQ(labelAt(area, QStringLiteral("及其它检查："))->pos(), QPoint(5, 537));
    auto* heading = window->findChild<QLabel*>(QStringLiteral("headingLabel"));
    EXPECT_EQ(heading->text(), QStringLiteral("T e r v a l o"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("newButton"))->text(), QStringLiteral("新增"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("saveButton"))->text(), QStringLiteral("保存"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("clearButton"))->text(), QStringLiteral("清除"));
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("clearButton"))->icon().isNull());
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("cameraButton"))->text(),
              QStringLiteral("拍照"));
    // A freshly started form holds no picture.
    EXPECT_EQ(static_cast<photo::PhotoBox*>(form().photoBox())->hasImage(), false);
}

TEST_F(EntryFormTest, ToolbarHasItsFourTextButtonsAndTheStatistics)
{
    const std::pair<app::ToolbarCommand, QString> commands[] = {
        {app::ToolbarCommand::Search, QStringLiteral("查询")},
        {app::ToolbarCommand::Print, QStringLiteral("打印")},
        {app::ToolbarCommand::History, QStringLiteral("修改记录")},
        {app::ToolbarCommand::Statistics, QStringLiteral("统计")},
        {app::ToolbarCommand::About, QStringLiteral("关于")}};
    // The tooltip must repeat the caption, so a changed caption needs both.
    for (const auto& [command, caption] : commands) {
        QAction* a = window->toolbarAction(command);
        EXPECT_EQ(a->text(), caption);
        EXPECT_EQ(a->toolTip(), caption);
    }
    auto* bar = window->findChild<QToolBar*>();
    // With the four separators; then a spacer and the read-only banner, hidden while the database is
    // writable.
    ASSERT_EQ(bar->actions().size(), 11);
    // Commands and separators alternate: commands at 0, 2, 4, 6 and 8, separators between them,
    // then the spacer at 9 and the banner at 10.
    for (const int separator : {1, 3, 5, 7})
        EXPECT_TRUE(bar->actions().at(separator)->isSeparator()) << separator;
    EXPECT_EQ(bar->actions().at(6)->text(), QStringLiteral("统计")); // after 修改记录, before 关于
    EXPECT_FALSE(bar->actions().at(10)->isVisible());
}

TEST_F(EntryFormTest, TabWalksTheFieldsInTheirOrder)
{
    // Starts in the heading row, where Tab must pass over the disabled serial number and go on
    // into the personal group.
    focusTarget("TestDate")->setFocus();
    const QStringList expected = {QStringLiteral("化验单编号"),   QStringLiteral("Name"),
                                  QStringLiteral("Sex"),          QStringLiteral("BirthDate"),
                                  QStringLiteral("婚否"),         QStringLiteral("电话或住址"),
                                  QStringLiteral("ToFactory"),    QStringLiteral("DiseaseHistroy"),
                                  QStringLiteral("EyesightLeft"), QStringLiteral("EyesightRight")};
    // Each press continues from where the last one landed, so one wrong stop makes the following
    // comparisons fail too.
    for (const QString& next : expected) {
        key(Qt::Key_Tab);
        EXPECT_EQ(focusedColumn(), next);
    }
    // The end of the chain: camera, result, photo, then the three buttons.
    focusTarget("B超及其它检查")->setFocus();
    // The camera button comes before the result although it stands to the right of the photo: the
    // order is set on its own and does not follow the positions.
    const QStringList tail = {QStringLiteral("cameraButton"), QStringLiteral("TervaloResults"),
                              QStringLiteral("photoBox"),     QStringLiteral("newButton"),
                              QStringLiteral("saveButton"),   QStringLiteral("clearButton")};
    for (const QString& next : tail) {
        key(Qt::Key_Tab);
        EXPECT_EQ(focusedColumn(), next);
    }
}

TEST_F(EntryFormTest, SerialNumberIsShownGreyAndNeverTakesTheFocus)
{
    QWidget* serial = field("SerialNo");
    EXPECT_FALSE(serial->isEnabled());
    // The number is there as soon as the form starts, before anything is typed or saved.
    EXPECT_EQ(text("SerialNo"), QStringLiteral("24030501"));
    // A click is tried as well as the enabled state, since focus could otherwise arrive by mouse.
    QTest::mouseClick(serial, Qt::LeftButton);
    EXPECT_FALSE(serial->hasFocus());
}

TEST_F(EntryFormTest, TypingGoesIntoTheRecordAndNotTheTable)
{
    type("Name", QStringLiteral("张三"));
    type("Sex", QStringLiteral("未知")); // not in the list: stored as typed
    type("DiseaseHistroy", QStringLiteral("无"));
    type("BirthDate", QStringLiteral("1990-12-31"));
    EXPECT_EQ(value("Name").toString(), QStringLiteral("张三"));
    EXPECT_EQ(value("Sex").toString(), QStringLiteral("未知"));
    EXPECT_EQ(value("DiseaseHistroy").toString(), QStringLiteral("无"));
    // The typed text has no time of day, and the record gets midnight.
    EXPECT_EQ(value("BirthDate").toDateTime(), QDateTime(QDate(1990, 12, 31), QTime(0, 0)));
    // Nothing was saved, so typing alone must leave the table empty.
    EXPECT_EQ(db->rowCount(), 0);
}

TEST_F(EntryFormTest, EditsTakeNoMoreThanTheirColumnHolds)
{
    // The surplus is cut off while typing and the first four characters stay; no message or
    // refusal is expected.
    type("Sex", QStringLiteral("男男男男男男"));
    EXPECT_EQ(text("Sex"), QStringLiteral("男男男男"));
    type("其它眼病", QString(60, QLatin1Char('x')));
    // Of 60 characters typed, 50 remain.
    EXPECT_EQ(text("其它眼病").size(), 50);
}

TEST_F(EntryFormTest, HiddenControlsStayHidden)
{
    // Hidden is not the same as absent: a missing widget would make this lookup return null.
    for (const char* name : {"BirthYear", "BirthMonth", "cameraPreviewArea"})
        EXPECT_FALSE(window->findChild<QWidget*>(QString::fromUtf8(name))->isVisible()) << name;
    // Tab never reaches them.
    focusTarget("BirthDate")->setFocus();
    // The hidden year and month must not take a stop between the birth date and the next field.
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedColumn(), QStringLiteral("婚否"));
}

TEST_F(EntryFormTest, EnlargingTheWindowMovesNothing)
{
    const QRect name = field("Name")->geometry();
    const QRect buttons = window->findChild<QWidget*>(QStringLiteral("recordButtons"))->geometry();
    auto* area = window->findChild<QWidget*>(QStringLiteral("findingsGroup"));
    // Taken before the resize, because the check is on growth and not on a fixed height.
    const int areaHeight = area->height();
    window->resize(window->width() + 200, window->height() + 150);
    // The new size reaches the layout through the event loop, so the group's height is waited for
    // before anything is compared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->height() == areaHeight + 150; }));
    EXPECT_EQ(field("Name")->geometry(), name);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("recordButtons"))->geometry(), buttons);
    EXPECT_EQ(area->height(), areaHeight + 150);
    // The extra 150 pixels go to the findings group; the personal group keeps its 40.
    EXPECT_EQ(field("Name")->parentWidget()->height(), 40);
}

} // namespace
