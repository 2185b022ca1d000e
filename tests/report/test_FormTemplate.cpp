// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/FormTemplate.h"
#include "store/Schema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace tervalo;
using report::ElementKind;
using report::FormTemplate;
using report::TemplateError;

// Passes on a reference, so the elements that tests bind with const& belong to the template
// standard() gives out and not to a copy made here.
const FormTemplate& form()
{
    return FormTemplate::standard();
}

// Pins the inventory by kind, so an element dropped, added or changed in kind shows as a wrong
// count. Paper and margins are in millimetres, bands in steps of 25.4 / 96 mm: 34 + 842 = 876
// steps are about 231.8 mm, within the 273 - 15 - 15 = 243 mm between the margins.
TEST(FormTemplate, HoldsEveryElementOfTheForm)
{
    EXPECT_EQ(form().count(ElementKind::Text), 97);
    EXPECT_EQ(form().count(ElementKind::Line), 59);
    EXPECT_EQ(form().count(ElementKind::Rectangle), 1);
    EXPECT_EQ(form().count(ElementKind::Picture), 1);
    EXPECT_EQ(form().header().elements.size(), 1u);
    EXPECT_EQ(form().paperSize(), QSizeF(196.8, 273.0));
    EXPECT_EQ(form().margins(), QMarginsF(5.0, 15.0, 5.0, 15.0));
    EXPECT_EQ(form().header().heightSteps, 34);
    EXPECT_EQ(form().recordBand().heightSteps, 842);
}

// Ties the form to the store: each name the form asks for must have an index in the schema. EXPECT
// rather than ASSERT lets one run list all the unknown names.
TEST(FormTemplate, EveryExpressionNamesAColumnOfTheRecord)
{
    const QStringList columns = form().columns();
    EXPECT_EQ(columns.size(), 57); // 56 in the text boxes, and the photo
    for (const QString& column : columns)
        EXPECT_TRUE(store::schema::indexOf(column).has_value()) << column.toStdString();
    EXPECT_TRUE(columns.contains(QStringLiteral("PIC")));
}

// Boxes are measured from the corner of their own band, not of the page, so each is held against
// the size of the band that lists it.
TEST(FormTemplate, EveryElementLiesInsideItsBand)
{
    for (const report::FormBand* band : {&form().header(), &form().recordBand()})
        for (const report::FormElement& e : band->elements) {
            EXPECT_GE(e.box.x, 0) << e.name.toStdString();
            EXPECT_GE(e.box.y, 0) << e.name.toStdString();
            EXPECT_LE(e.box.x + e.box.width, band->widthSteps) << e.name.toStdString();
            // Ending exactly on the edge is allowed. The frame comes close: 38 + 802 = 840 of the
            // record band's 842 steps.
            EXPECT_LE(e.box.y + e.box.height, band->heightSteps) << e.name.toStdString();
        }
}

struct ElementCase
{
    const char* name;
    report::StepBox box; // the tables' millimetres in steps
    ElementKind kind;
};

// A step is 25.4 / 96 mm, about 0.2646, and boxes are kept in whole steps: the 47.4 mm of text1
// give 179.2, so 179, and the 0.3 mm of line9 give 1.1, so 1.
TEST(FormTemplate, KeepsTheTablesBoxesInSteps)
{
    const ElementCase cases[] = {
        {"text1", {179, 6, 360, 26}, ElementKind::Text},      // 47.4, 1.6, 95.3 x 6.9
        {"text92", {7, 753, 590, 50}, ElementKind::Text},     // 1.9, 199.2, 156.1 x 13.2
        {"frame", {5, 38, 696, 802}, ElementKind::Rectangle}, // 1.3, 10.1, 184.2 x 212.2
        {"photo", {540, 39, 160, 126}, ElementKind::Picture}, // 142.9, 10.3, 42.3 x 33.3
        {"line8", {539, 41, 0, 126}, ElementKind::Line},      // 142.6, 10.8, 0.0 x 33.3
        {"line9", {8, 166, 695, 1}, ElementKind::Line},       // 2.1, 43.9, 183.9 x 0.3
    };
    for (const ElementCase& c : cases) {
        // element() looks through both bands: text1 stands in the header, the others in the record
        // band.
        const report::FormElement& e = form().element(QString::fromLatin1(c.name));
        EXPECT_EQ(e.kind, c.kind) << c.name;
        EXPECT_EQ(e.box.x, c.box.x) << c.name;
        EXPECT_EQ(e.box.y, c.box.y) << c.name;
        EXPECT_EQ(e.box.width, c.box.width) << c.name;
        EXPECT_EQ(e.box.height, c.box.height) << c.name;
    }
}

TEST(FormTemplate, LinesRunTheWayTheTablesDrawThem)
{
    // Square and zero-width boxes: only the stored direction tells.
    const std::pair<const char*, report::LineDirection> cases[] = {
        {"line2", report::LineDirection::Horizontal}, {"line3", report::LineDirection::Vertical},
        {"line8", report::LineDirection::Vertical},   {"line25", report::LineDirection::Vertical},
        {"line40", report::LineDirection::Vertical},  {"line55", report::LineDirection::Horizontal},
    };
    for (const auto& [name, direction] : cases)
        EXPECT_EQ(form().element(QString::fromLatin1(name)).direction, direction) << name;
}

TEST(FormTemplate, KeepsTextsFontsAndAlignments)
{
    const report::FormElement& title = form().element(QStringLiteral("text1"));
    EXPECT_EQ(title.pointSize, 16);
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(title.fontFamily, QStringLiteral("宋体"));
    EXPECT_EQ(title.alignment, Qt::AlignHCenter | Qt::AlignTop);

    // One entry for each line of the box. The empty first entry is a blank line above the
    // conclusion; a loader that dropped empty lines would move the conclusion up.
    EXPECT_EQ(form().element(QStringLiteral("text92")).text,
              QStringList({QString(), QStringLiteral("体检结论：{TervaloResults}")}));
    // The leading space belongs to the text and must not be trimmed.
    EXPECT_EQ(form().element(QStringLiteral("text85")).text,
              QStringList({QStringLiteral(" 化验"), QStringLiteral("(附单据)")}));
    EXPECT_EQ(form().element(QStringLiteral("text52")).alignment, Qt::AlignLeft | Qt::AlignVCenter);

    // Gathers the names in the order of the band, so the comparison fixes both which texts wrap
    // and their sequence; text88 comes before text87 there.
    QStringList wrapped;
    for (const report::FormElement& e : form().recordBand().elements)
        if (e.wrap)
            wrapped << e.name;
    EXPECT_EQ(wrapped,
              QStringList({QStringLiteral("text86"), QStringLiteral("text88"), QStringLiteral("text87"),
                           QStringLiteral("text89"), QStringLiteral("text90"), QStringLiteral("text91"),
                           QStringLiteral("text92")}));

    // pieces has one list for each line, cut at the braces: the text before {Pulsation}, the
    // column itself and the unit after it make three pieces.
    const report::FormElement& pulse = form().element(QStringLiteral("text75"));
    ASSERT_EQ(pulse.pieces.size(), 1u);
    ASSERT_EQ(pulse.pieces[0].size(), 3u);
    EXPECT_EQ(pulse.pieces[0][0].literal, QStringLiteral("心率："));
    EXPECT_EQ(pulse.pieces[0][1].column, QStringLiteral("Pulsation"));
    EXPECT_EQ(pulse.pieces[0][2].literal, QStringLiteral(" 次/分"));
}

TEST(FormTemplate, DrawsTheFrameAfterTheHeadingAndBeforeTheRest)
{
    // Elements are drawn in the order they are stored, so the position in the list is what is
    // tested: the frame must be fourth, at index 3.
    QStringList order;
    for (const report::FormElement& e : form().recordBand().elements)
        order << e.name;
    EXPECT_EQ(order.mid(0, 4), QStringList({QStringLiteral("text2"), QStringLiteral("text3"),
                                            QStringLiteral("text4"), QStringLiteral("frame")}));
}

// Passes only when load throws a TemplateError whose message holds every given piece. The load
// comes as a function so that it runs inside the try; an exception of another type is not caught
// here and fails the calling test.
void expectRefused(const std::function<FormTemplate()>& load, const QStringList& inMessage)
{
    try {
        load();
        ADD_FAILURE() << "loaded";
    } catch (const TemplateError& e) {
        for (const QString& piece : inMessage)
            EXPECT_TRUE(e.message().contains(piece)) << e.message().toStdString();
    }
}

TEST(FormTemplate, BrokenFilesFailToLoadWithAClearMessage)
{
    const QString data = QStringLiteral(TERVALO_TEST_DATA);
    expectRefused(
        [&] { return FormTemplate::load(data + QStringLiteral("/form_unknown_column.json")); },
        {QStringLiteral("form_unknown_column.json"), QStringLiteral("text6"), QStringLiteral("Nmae")});
    expectRefused([&] { return FormTemplate::load(data + QStringLiteral("/form_outside_band.json")); },
                  {QStringLiteral("text1"), QStringLiteral("header")});
    expectRefused([&] { return FormTemplate::load(data + QStringLiteral("/no such form.json")); },
                  {QStringLiteral("no such form.json")});
}

// Reads and parses the resource anew at each call, so a caller may change what it gets without
// touching the next caller's copy.
QJsonObject standardJson()
{
    form(); // makes the resource available
    QFile file(QStringLiteral(":/report/ExaminationForm.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Gives an iterator into the caller's own array, hence the non-const reference: callers erase and
// overwrite through the result. Adding or removing elements can make it invalid, so look the name
// up again afterwards.
QJsonArray::iterator elementNamed(QJsonArray& elements, const QString& name)
{
    for (auto it = elements.begin(); it != elements.end(); ++it)
        if ((*it).toObject().value(QLatin1String("name")).toString() == name)
            return it;
    ADD_FAILURE() << "no " << name.toStdString();
    return elements.end();
}

struct Mutation
{
    const char* what;
    std::function<void(QJsonArray& elements)> change;
    QStringList inMessage;
};

void setField(QJsonArray& elements, const QString& name, const char* key, const QJsonValue& value)
{
    auto it = elementNamed(elements, name);
    // toObject() gives a copy, so the changed object has to be written back through the iterator.
    // Fields under other keys stay as they were.
    QJsonObject o = (*it).toObject();
    o.insert(QLatin1String(key), value);
    *it = o;
}

void setText(QJsonArray& elements, const QString& name, const QString& text)
{
    // A text is stored as an array of lines; this one has a single line.
    setField(elements, name, "text", QJsonArray({text}));
}

// Each case puts one fault into a form that otherwise loads, so the refusal can be traced to that
// fault. The message must at least name the element concerned.
TEST(FormTemplate, ChangedFormsAreRefused)
{
    const Mutation mutations[] = {
        {"unknown column",
         [](QJsonArray& e) { setText(e, QStringLiteral("text57"), QStringLiteral("{身长}")); },
         {QStringLiteral("text57"), QStringLiteral("身长")}},
        {"a field in the header",
         [](QJsonArray& e) { setText(e, QStringLiteral("text1"), QStringLiteral("{Name}")); },
         {QStringLiteral("text1"), QStringLiteral("header")}},
        {"an unclosed field",
         [](QJsonArray& e) { setText(e, QStringLiteral("text57"), QStringLiteral("{身高")); },
         {QStringLiteral("text57"), QStringLiteral("{身高")}},
        {"a blob as text",
         [](QJsonArray& e) { setText(e, QStringLiteral("text57"), QStringLiteral("{PIC}")); },
         {QStringLiteral("text57"), QStringLiteral("PIC")}},
        {"outside the band",
         [](QJsonArray& e) {
             // 819 + 30 = 849, which is 7 steps past the record band's 842; 507 + 104 = 611 is
             // still inside its width.
             setField(e, QStringLiteral("text97"), "box", QJsonArray({507, 819, 104, 30}));
         },
         {QStringLiteral("text97"), QStringLiteral("record")}},
        {"missing element",
         [](QJsonArray& e) { e.erase(elementNamed(e, QStringLiteral("line40"))); },
         {QStringLiteral("line40")}},
        {"duplicate element",
         [](QJsonArray& e) { e.append(*elementNamed(e, QStringLiteral("text40"))); },
         {QStringLiteral("text40")}},
        {"unknown element",
         [](QJsonArray& e) {
             // A full copy of a real line, so the name is the one thing that is wrong with it.
             QJsonObject o = (*elementNamed(e, QStringLiteral("line40"))).toObject();
             o.insert(QLatin1String("name"), QStringLiteral("line61"));
             e.append(o);
         },
         {QStringLiteral("line61")}},
        {"a line as a rectangle",
         [](QJsonArray& e) { setField(e, QStringLiteral("line40"), "kind", QStringLiteral("rectangle")); },
         {QStringLiteral("line40")}},
        {"an unknown kind",
         [](QJsonArray& e) { setField(e, QStringLiteral("line40"), "kind", QStringLiteral("arrow")); },
         {QStringLiteral("line40"), QStringLiteral("未知的元素类型“arrow”")}},
        {"an unknown alignment",
         [](QJsonArray& e) { setField(e, QStringLiteral("text57"), "vertical", QStringLiteral("bottom")); },
         {QStringLiteral("text57"), QStringLiteral("未知的垂直对齐方式“bottom”")}},
        {"an unknown direction",
         [](QJsonArray& e) {
             setField(e, QStringLiteral("line40"), "direction", QStringLiteral("diagonal"));
         },
         {QStringLiteral("line40"), QStringLiteral("未知的线条方向“diagonal”")}},
        {"a font without size",
         [](QJsonArray& e) { setField(e, QStringLiteral("text57"), "font", QJsonObject()); },
         {QStringLiteral("text57：字体")}},
        {"frame drawn late",
         [](QJsonArray& e) {
             // Copied before erasing, because the array holds the frame just once. Appended again
             // it is complete and inside its band, but last in the drawing order.
             const QJsonValue frame = *elementNamed(e, QStringLiteral("frame"));
             e.erase(elementNamed(e, QStringLiteral("frame")));
             e.append(frame);
         },
         {QStringLiteral("frame")}},
    };
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.what);
        QJsonObject root = standardJson();
        // toArray() gives a copy, so the edited elements have to be put back into the root.
        QJsonArray elements = root.value(QLatin1String("elements")).toArray();
        m.change(elements);
        root.insert(QLatin1String("elements"), elements);
        const QByteArray json = QJsonDocument(root).toJson();
        expectRefused([&] { return FormTemplate::fromJson(json, QStringLiteral("changed.json")); },
                      m.inMessage);
    }
}

// The control for ChangedFormsAreRefused: parsing the JSON and writing it again does no harm by
// itself, so the refusals there come from the changes.
TEST(FormTemplate, TheUnchangedFormLoadsFromItsText)
{
    const QByteArray json = QJsonDocument(standardJson()).toJson();
    EXPECT_NO_THROW(FormTemplate::fromJson(json, QStringLiteral("copy.json")));
}

} // namespace
