// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportTestSupport.h"
#include "StoredPhotoCases.h"
#include "report/PrintFonts.h"

#include "photo/JpegCodec.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

using namespace tervalo;
using namespace tervalo::testing;
using report::PageItem;

// Checks the page layout without painting anything: records become pages of items, and the tests
// compare the items' boxes, point sizes and line origins, in millimetres, with expected values.
// Most tests fill one or a few columns through pageOf, pick an element's item by name with itemOf
// and examine its printed lines. Text width is measured here independently by widthMm, so fitting,
// shrinking and line breaks are judged against a second calculation; only the fixed captions use
// the report code's own textAdvanceMm. The tests share no mutable state except Qt's default
// locale, which the date test changes and puts back.
constexpr double Step = 25.4 / 96;
constexpr double Near = 0.06; // the tables' one decimal against whole steps

// The renderer's own measure: the item's font at 1200 dpi.
double widthMm(const PageItem& item, const QString& text)
{
    // The image is never drawn on; it only gives QFontMetricsF a resolution. 47244 dots per metre
    // is 1200 dpi (1200 / 0.0254), which must agree with the 1200 in the conversion to millimetres
    // below. Being static, it is built once for all calls.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(47244);
        image.setDotsPerMeterY(47244);
        return image;
    }();
    // Chinese in the Song face, everything else in the face with half-width Latin letters.
    const auto measure = [&](const QString& run, const QString& family) {
        QFont font(family);
        font.setPointSizeF(item.pointSize);
        font.setBold(item.bold);
        // Hinting would round glyph advances to the device grid, so widths would no longer scale
        // evenly with the point size.
        font.setHintingPreference(QFont::PreferNoHinting);
        return QFontMetricsF(font, &device).horizontalAdvance(run) * 25.4 / 1200;
    };
    double width = 0;
    QString run;
    bool runWide = false;
    for (const QChar c : text) {
        // The same threshold as isWide below. Full-width punctuation such as "：" (U+FF1A) counts
        // as wide, while "×" (U+00D7) and the ellipsis (U+2026) do not and are measured in the
        // Latin face.
        const bool wide = c.unicode() >= 0x2E80;
        if (!run.isEmpty() && wide != runWide) {
            // The condition groups as (runWide || latinFamily.isEmpty()), so without a Latin
            // family the item's main family measures narrow runs too. "血Hb" is measured as two
            // runs, "血" and "Hb", and the widths are added.
            width += measure(run, runWide || item.latinFamily.isEmpty() ? item.fontFamily : item.latinFamily);
            run.clear();
        }
        runWide = wide;
        run += c;
    }
    // The loop measures a run only when the next character changes face, so the last run is still
    // pending here.
    if (!run.isEmpty())
        width += measure(run, runWide || item.latinFamily.isEmpty() ? item.fontFamily : item.latinFamily);
    return width;
}

// Width left for text once two steps are kept free on both sides: 4 * 25.4 / 96 is about 1.06 mm
// less than the box.
double innerWidth(const PageItem& item)
{
    return item.box.width() - 4 * Step;
}

// Joins the lines with "|" so that a break is visible in failure messages, and so that a search
// for a phrase fails if a line break splits it.
QString printedLines(const PageItem& item)
{
    QStringList texts;
    for (const report::TextLine& line : item.lines)
        texts << line.text;
    return texts.join(QLatin1Char('|'));
}

// The ideographic space. shownText removes it wherever it occurs, so a value compared through
// shownText must not contain one of its own.
constexpr QChar RunOn(0x3000);
// One character, which is why the tests can strip it with chopped(1) before comparing the rest
// with the value.
constexpr QChar Ellipsis(0x2026);

// What the printed lines show, without where they break or run on.
QString shownText(const PageItem& item)
{
    QString shown;
    for (const report::TextLine& line : item.lines)
        shown += line.text;
    return shown.remove(RunOn);
}

// Works on a copy and changes the point size alone; the lines and their origins still belong to
// the old size. The result is therefore good for widthMm, which reads only the font fields, but
// not for position checks.
PageItem atSize(PageItem item, double pointSize)
{
    item.pointSize = pointSize;
    return item;
}

// Every printed line lies wholly inside the box: nothing is clipped.
void expectInsideItsBox(const PageItem& item)
{
    // One em in millimetres: 10 pt gives about 3.53 mm. A line's origin is its baseline, with 0.88
    // em counted above it and 0.12 em below, so the two vertical checks together cover one full
    // em.
    const double em = item.pointSize * 25.4 / 72;
    for (const report::TextLine& line : item.lines) {
        SCOPED_TRACE(line.text.toStdString());
        EXPECT_GE(line.origin.x(), item.box.left() - 1e-6);
        EXPECT_LE(line.origin.x() + widthMm(item, line.text), item.box.right() + 1e-6);
        EXPECT_GE(line.origin.y() - 0.88 * em, item.box.top() - 1e-6);
        EXPECT_LE(line.origin.y() + 0.12 * em, item.box.bottom() + 0.01);
    }
}

// One record column and the text its element must show. The QVariant's type matters, because the
// number 0.0 and the text "0.0" have different results.
struct FillCase
{
    const char* what;
    const char* column;
    QVariant value;
    const char* element;
    QString text;
};

TEST(FormLayout, FillsTextBoxesByTheRules)
{
    // Numeric zero prints as blank whether it is an int or a double, but text is blank only when
    // it is exactly "0": "0.0" and " 0" are kept. Dates show a time only when it is not midnight,
    // and \r\n, \n and a lone \r all become one \n.
    const FillCase cases[] = {
        {"Null", "Name", QVariant(), "text6", QString()},
        {"the number 0", "身高", 0, "text57", QString()},
        {"the number 0.0", "身高", 0.0, "text57", QString()},
        {"the text 0", "体重", QStringLiteral("0"), "text67", QString()},
        {"the text 0.0", "身高", QStringLiteral("0.0"), "text57", QStringLiteral("0.0")},
        {"the text ' 0'", "体重", QStringLiteral(" 0"), "text67", QStringLiteral(" 0")},
        {"a caption keeps its text", "皮肤", QVariant(), "text68", QStringLiteral("皮肤：")},
        {"text around a value", "Pulsation", QStringLiteral("72"), "text75",
         QStringLiteral("心率：72 次/分")},
        {"a date", "TestDate", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), "text2",
         QStringLiteral("体检日期：2024/3/5")},
        {"a date with a time", "TestDate", QDateTime(QDate(2024, 3, 5), QTime(14, 30)), "text2",
         QStringLiteral("体检日期：2024/3/5 14:30")},
        {"a birth date", "BirthDate", QDateTime(QDate(1990, 12, 31), QTime(0, 0)), "text10",
         QStringLiteral("1990/12/31")},
        {"line breaks", "DiseaseHistroy", QStringLiteral("高血压\r\n糖尿病\n哮喘\r过敏"), "text18",
         QStringLiteral("高血压\n糖尿病\n哮喘\n过敏")},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        const report::PreparedPage page = pageOf({{QString::fromUtf8(c.column), c.value}});
        const PageItem& item = itemOf(page, QString::fromLatin1(c.element));
        EXPECT_EQ(item.kind, PageItem::Kind::Text);
        EXPECT_EQ(item.text, c.text);
        // A blank box still has an item, just one without lines. Otherwise the lines are joined
        // without separators, so the expected text loses its line breaks before the comparison.
        if (c.text.isEmpty())
            EXPECT_TRUE(item.lines.empty());
        else
            EXPECT_EQ(shownText(item), QString(c.text).remove(QLatin1Char('\n')));
    }
}

// Whole means that every character of the value is printed at some reduced size; Cut means that
// even 6 pt was not enough and the text ends in an ellipsis.
enum class Shown { Whole, Cut };

struct LongValueCase
{
    const char* what;
    const char* element; // filled with the value of the column it shows
    QString value;
    Shown shown;
};

// Runs each value through the same sequence: prove that it overflows one line at the template's
// size, check that the size went down but not below 6 pt, check that the lines stay in the box,
// then branch on whether the text had to be cut.
TEST(FormLayout, AValueTooLongForItsBoxShrinksBeforeItIsCutAtItsEnd)
{
    const QString uyghurName = QStringLiteral("阿卜杜克热木江阿卜杜热合曼买买提明吐尔洪江艾力木");
    ASSERT_EQ(uyghurName.size(), 24);
    const LongValueCase cases[] = {
        {"a Latin name with quotes", "text6", QStringLiteral("O'Brien \"Jack\" D'Arcy"), Shown::Whole},
        {"a name of 24 Chinese characters", "text6", uyghurName, Shown::Whole},
        {"a history of five lines", "text18",
         QStringLiteral("2015年阑尾炎手术\n2018年乙肝病毒携带\r\n2019年高血压，服药控制\n2020年右腿骨折\n"
                        "青霉素过敏"),
         Shown::Whole},
        {"a long laboratory value", "text86",
         QStringLiteral("血红蛋白135g/L，白细胞6.5×10^9/L，血小板210×10^9/L，红细胞4.8×10^12/L，"
                        "血型A型"),
         Shown::Whole},
        {"an absurdly long name", "text6", QStringLiteral("欧阳").repeated(25), Shown::Cut},
        {"an absurdly long history", "text18",
         (QStringLiteral("2019年高血压，服药控制") + QLatin1Char('\n')).repeated(20), Shown::Cut},
        {"an absurdly long Latin unit", "text16",
         QStringLiteral("Schmidt-Hohenstein GmbH & Co. KG ").repeated(12), Shown::Cut},
    };
    for (const LongValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        const report::FormElement& e =
            report::FormTemplate::standard().element(QString::fromLatin1(c.element));
        // Takes the column from the last piece of the element's first line, so an element used
        // here must end that line with its value; a caption may only stand in front of it.
        const QString column = e.pieces.front().back().column;
        const report::PreparedPage page = pageOf({{column, c.value}});
        const PageItem& item = itemOf(page, e.name);
        ASSERT_FALSE(item.lines.empty());
        // shownText joins lines without a separator, so the value's own line breaks must go as
        // well or the texts could not be equal.
        QString whole = c.value;
        whole.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        // The caption is whatever the template's first line has before "{", and is empty when the
        // line starts with the placeholder.
        const QString caption = e.text.front().section(QLatin1Char('{'), 0, 0);
        // At the template's size the value does not fit on one line.
        EXPECT_GT(widthMm(atSize(item, e.pointSize), caption + whole), innerWidth(item));
        // Strictly smaller, because the check above has shown that the template's size is too
        // large for one line.
        EXPECT_LT(item.pointSize, e.pointSize);
        EXPECT_GE(item.pointSize, 6.0);
        expectInsideItsBox(item);
        const QString shown = shownText(item);
        // Spaces where lines break are not printed.
        const auto bare = [](QString text) { return text.remove(QLatin1Char(' ')); };
        if (c.shown == Shown::Whole) {
            EXPECT_EQ(bare(shown), bare(caption + whole));
            EXPECT_FALSE(shown.contains(Ellipsis));
            // Checked for single lines only: there the width alone limits the size, so half a
            // point more must overflow. With several lines the height and the breaks play a part
            // too.
            if (item.lines.size() == 1) { // no larger size would have done
                EXPECT_GT(widthMm(atSize(item, item.pointSize + 0.5), item.lines[0].text), innerWidth(item));
            }
        } else {
            // The cut may come only after shrinking has reached its lower limit of 6 pt.
            EXPECT_EQ(item.pointSize, 6.0);
            EXPECT_TRUE(shown.endsWith(Ellipsis)) << shown.toStdString();
            // Without the ellipsis, the printed text must be the beginning of the value: nothing
            // may be dropped from its middle. The length check that follows keeps a nearly empty
            // result from passing, since an empty string is a prefix of everything.
            EXPECT_TRUE(bare(caption + whole).startsWith(bare(shown.chopped(1)))) << shown.toStdString();
            EXPECT_GT(shown.size(), 10);
        }
    }
}

// Checks the wrapping itself line by line, then repeats the value until it cannot fit at 6 pt and
// must be cut.
TEST(FormLayout, ALongConclusionWrapsSmallerUntilItAllShows)
{
    const QString conclusion =
        QStringLiteral("经检查，该同志身体健康，各项指标均在正常范围之内，符合招工体检标准，"
                       "同意录用。建议定期复查血压、血脂、肝功能，注意饮食与休息，加强锻炼。")
            .repeated(3);
    const report::PreparedPage page = pageOf({{QStringLiteral("TervaloResults"), conclusion}});
    const PageItem& item = itemOf(page, QStringLiteral("text92"));
    const QString filled = QStringLiteral("体检结论：") + conclusion;
    // The template's text starts with an empty line. That line is in item.text but not among
    // item.lines, whose first entry already holds the caption.
    EXPECT_EQ(item.text, QLatin1Char('\n') + filled);
    EXPECT_LT(item.pointSize, 10.0);
    expectInsideItsBox(item);

    // After the empty first line, greedy lines a whole number of steps apart.
    ASSERT_GE(item.lines.size(), 3u);
    // The font height is rounded to whole steps and two steps are added. At 8 pt that is 8 * 96 /
    // 72 = 10.67, rounded to 11, plus 2: 13 steps, or about 3.44 mm.
    const double pitch = (std::lround(item.pointSize * 96 / 72) + 2) * Step;
    QString printed;
    for (size_t i = 0; i < item.lines.size(); ++i) {
        const report::TextLine& line = item.lines[i];
        SCOPED_TRACE(line.text.toStdString());
        EXPECT_NEAR(line.origin.y() - item.lines.front().origin.y(), static_cast<double>(i) * pitch, 1e-6);
        EXPECT_NEAR(line.origin.x(), item.box.left() + 2 * Step, 1e-9);
        EXPECT_LE(widthMm(item, line.text), innerWidth(item) + 1e-6);
        // `printed` holds the lines before this one, so this is the first character of the
        // following line. Adding it must overflow, whatever it is: punctuation gets no special
        // treatment and may start a line.
        const QString next = filled.mid(printed.size() + line.text.size(), 1);
        if (!next.isEmpty()) {
            EXPECT_GT(widthMm(item, line.text + next), innerWidth(item));
        }
        printed += line.text;
    }
    // Exact equality, without shownText: wrapping neither drops a character nor inserts one.
    EXPECT_EQ(printed, filled);

    // Longer than the box holds even at the smallest size: cut at the end of its last line.
    const QString endless = conclusion.repeated(4);
    const report::PreparedPage cutPage = pageOf({{QStringLiteral("TervaloResults"), endless}});
    const PageItem& cut = itemOf(cutPage, QStringLiteral("text92"));
    EXPECT_EQ(cut.pointSize, 6.0);
    expectInsideItsBox(cut);
    const QString shown = shownText(cut);
    EXPECT_TRUE(shown.endsWith(Ellipsis));
    EXPECT_TRUE((QStringLiteral("体检结论：") + endless).startsWith(shown.chopped(1)));
}

// The counterpart of the shrinking tests: short values stay at 10 pt on one line, so the size is
// reduced only when needed.
TEST(FormLayout, AValueThatFitsKeepsTheTemplatesSize)
{
    const report::PreparedPage page = pageOf({{QStringLiteral("Name"), QStringLiteral("欧阳修")},
                                              {QStringLiteral("DiseaseHistroy"), QStringLiteral("无")},
                                              {QStringLiteral("血"), QStringLiteral("血红蛋白135g/L")}});
    for (const char* element : {"text6", "text18", "text86"}) {
        SCOPED_TRACE(element);
        const PageItem& item = itemOf(page, QString::fromLatin1(element));
        EXPECT_EQ(item.pointSize, 10.0);
        ASSERT_EQ(item.lines.size(), 1u);
        expectInsideItsBox(item);
    }
    // Centred in the box, as before.
    const PageItem& name = itemOf(page, QStringLiteral("text6"));
    // The line's start plus half its width must be the middle of the box. This measures the text
    // with widthMm, so it also fails if layout and test disagree about the width.
    EXPECT_NEAR(name.lines[0].origin.x() + widthMm(name, name.lines[0].text) / 2, name.box.center().x(),
                1e-6);
}

// Uses the same limit as widthMm, so the characters that allow a break on either side are the ones
// set in the Song face.
bool isWide(QChar c)
{
    return c.unicode() >= 0x2E80;
}

// The piece of `text` from `at` up to where a break may next fall.
QString unitAt(const QString& text, qsizetype at)
{
    // Also reached when a caller steps past the last unit; the empty result marks the end.
    if (at >= text.size())
        return {};
    if (isWide(text[at]))
        return text.mid(at, 1);
    qsizetype end = at;
    while (end < text.size() && !isWide(text[end])) {
        // The index moves on before the tests, so a hyphen or space belongs to the unit it ends
        // rather than to the next one.
        const QChar c = text[end++];
        if (c == QLatin1Char('-'))
            break;
        if (c == QLatin1Char(' ')) {
            while (end < text.size() && text[end] == QLatin1Char(' '))
                ++end;
            break;
        }
    }
    return text.mid(at, end - at);
}

TEST(FormLayout, AMixedLaboratoryValueWrapsAtTheAllowedPlaces)
{
    const QString value = QStringLiteral("血红蛋白Hb 135g/L，白细胞WBC 6.5×10^9/L，血小板PLT-count 210");
    ASSERT_LE(value.size(), 50);
    const report::PreparedPage page = pageOf({{QStringLiteral("血"), value}});
    const PageItem& item = itemOf(page, QStringLiteral("text86"));
    const QString filled = QStringLiteral("血：") + value;
    // With one line there would be no break to examine and the loop would prove nothing.
    ASSERT_GE(item.lines.size(), 2u) << printedLines(item).toStdString();

    // Position in `filled` of the next character not yet accounted for. Every line must begin
    // exactly there, which catches lost, repeated or reordered text.
    qsizetype at = 0;
    for (size_t i = 0; i < item.lines.size(); ++i) {
        const QString& line = item.lines[i].text;
        SCOPED_TRACE(line.toStdString());
        ASSERT_TRUE(filled.mid(at).startsWith(line));
        EXPECT_LE(widthMm(item, line), innerWidth(item) + 1e-6);
        at += line.size();
        while (at < filled.size() && filled[at] == QLatin1Char(' '))
            ++at; // spaces at a break are not printed
        if (at >= filled.size())
            break;
        // The break falls between two wide characters, at the edge of a wide
        // character, or after a space or a hyphen; and the next piece did not fit.
        const QChar before = filled[at - 1];
        const QChar after = filled[at];
        EXPECT_TRUE(isWide(before) || isWide(after) || before == QLatin1Char(' ') ||
                    before == QLatin1Char('-'))
            << "break between " << QString(before).toStdString() << " and " << QString(after).toStdString();
        // Trimmed because a space at the end of a line is not printed and must not count towards
        // the width.
        EXPECT_GT(widthMm(item, line + unitAt(filled, at).trimmed()), innerWidth(item));
    }
    EXPECT_TRUE(printedLines(item).contains(QStringLiteral("血：血红蛋白")));
}

// Fifty letters without a space or hyphen offer no allowed break, so the run has to be split
// anywhere. It first moves to a line of its own, which leaves the caption alone on the first line.
TEST(FormLayout, ARunWiderThanTheBoxIsBrokenBetweenCharacters)
{
    const report::PreparedPage page = pageOf({{QStringLiteral("尿"), QString(50, QLatin1Char('W'))}});
    const PageItem& item = itemOf(page, QStringLiteral("text87"));
    // "尿：" alone, then the run broken into full lines.
    ASSERT_GE(item.lines.size(), 3u);
    EXPECT_EQ(item.lines[0].text, QStringLiteral("尿："));
    // Leaves out the caption line and the last line, which holds the remainder and may be short.
    for (size_t i = 1; i + 1 < item.lines.size(); ++i) {
        EXPECT_EQ(item.lines[i].text, QString(item.lines[i].text.size(), QLatin1Char('W')));
        EXPECT_LE(widthMm(item, item.lines[i].text), innerWidth(item) + 1e-6);
        EXPECT_GT(widthMm(item, item.lines[i].text + QLatin1Char('W')), innerWidth(item));
    }
}

// Band coordinates become paper coordinates by adding the band's origin: 5.0 mm from the left, and
// 24.0 mm from the top for the master band or 15.0 mm for the title's band. The frame's top edge
// is thus at 24.0 + 10.1 = 34.1 mm.
TEST(FormLayout, TheMasterBandStands24MillimetresBelowThePaperTop)
{
    const report::PreparedPage page = pageOf({});
    EXPECT_EQ(page.paperSize, QSizeF(196.8, 273.0));
    const PageItem& frame = itemOf(page, QStringLiteral("frame"));
    EXPECT_EQ(frame.kind, PageItem::Kind::Rectangle);
    EXPECT_NEAR(frame.box.top(), 24.0 + 10.1, Near);
    EXPECT_NEAR(frame.box.left(), 5.0 + 1.3, Near);
    EXPECT_NEAR(frame.box.width(), 184.2, Near);
    EXPECT_NEAR(frame.box.height(), 212.2, Near);
    const PageItem& title = itemOf(page, QStringLiteral("text1"));
    EXPECT_NEAR(title.box.top(), 15.0 + 1.6, Near);
    EXPECT_EQ(title.text, QStringLiteral("企业事单位招工体格检查表"));
    EXPECT_EQ(title.pointSize, 16);
    EXPECT_TRUE(title.bold);
}

struct LineCase
{
    const char* name;
    double x1, y1, x2, y2; // the tables' last column, band coordinates
};

// Uses an empty record, since lines do not depend on values. For line9 the expected ends on paper
// are (7.1, 68.1) and (191.0, 68.1).
TEST(FormLayout, LinesRunThroughTheMiddleOfTheirBoxes)
{
    const LineCase cases[] = {
        {"line2", 2.1, 16.9, 142.6, 16.9},     {"line3", 18.8, 10.3, 18.8, 16.7},
        {"line8", 142.6, 10.8, 142.6, 44.2},   {"line9", 2.1, 44.1, 186.0, 44.1},
        {"line25", 160.7, 44.2, 160.7, 198.2}, {"line60", 1.6, 198.6, 185.2, 198.6},
    };
    const report::PreparedPage page = pageOf({});
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PageItem& item = itemOf(page, QString::fromLatin1(c.name));
        EXPECT_EQ(item.kind, PageItem::Kind::Line);
        EXPECT_NEAR(item.line.x1(), 5.0 + c.x1, Near);
        EXPECT_NEAR(item.line.y1(), 24.0 + c.y1, Near);
        EXPECT_NEAR(item.line.x2(), 5.0 + c.x2, Near);
        EXPECT_NEAR(item.line.y2(), 24.0 + c.y2, Near);
    }
}

// Items are painted in list order, so the order is part of the layout's result. Blank text boxes
// keep their items, which is why an empty record still gives 157.
TEST(FormLayout, TheFrameIsDrawnAfterTheHeadingAndBeforeEverythingInIt)
{
    const report::PreparedPage page = pageOf({});
    QStringList order;
    for (const PageItem& item : page.items)
        order << item.element;
    EXPECT_EQ(order.mid(0, 5),
              QStringList({QStringLiteral("text1"), QStringLiteral("text2"), QStringLiteral("text3"),
                           QStringLiteral("text4"), QStringLiteral("frame")}));
    EXPECT_EQ(page.items.size(), 97u + 59u + 1u); // no photo, no picture item
}

// Three outcomes: readable data gives a picture, unreadable data a BrokenPicture item in the same
// place, and a null or empty value no item at all.
TEST(FormLayout, PhotosFollowTheStoredPhotoRule)
{
    for (const auto& c : storedPhotoCases()) {
        SCOPED_TRACE(c.what);
        const report::PreparedPage page = pageOf({{QStringLiteral("PIC"), c.value}});
        const PageItem& item = itemOf(page, QStringLiteral("photo"));
        EXPECT_EQ(item.kind, c.readable ? PageItem::Kind::Picture : PageItem::Kind::BrokenPicture);
        EXPECT_NEAR(item.box.left(), 5.0 + 142.9, Near);
        EXPECT_NEAR(item.box.top(), 24.0 + 10.3, Near);
        if (c.readable) {
            EXPECT_EQ(item.picture.size(), QSize(64, 48));
        }
    }
    // No value: a blank cell.
    for (const QVariant& none : {QVariant(), QVariant(QByteArray())})
        EXPECT_EQ(findItem(pageOf({{QStringLiteral("PIC"), none}}), QStringLiteral("photo")), nullptr);
}

// Repeats one record three times, so the pages must agree in title and item count and nothing may
// carry over from one page to the next.
TEST(FormLayout, EveryRecordGetsAPageOfItsOwn)
{
    const Values full = fullRecord();
    const report::PreparedReport prepared = report::layoutReport(
        report::FormTemplate::standard(), {recordOf(full), recordOf(full), recordOf(full)});
    ASSERT_EQ(prepared.pages.size(), 3u);
    for (const report::PreparedPage& page : prepared.pages) {
        EXPECT_EQ(itemOf(page, QStringLiteral("text1")).text, QStringLiteral("企业事单位招工体格检查表"));
        EXPECT_EQ(page.items.size(), 97u + 59u + 1u);
        // Lines that would start below their box are left out.
        for (const PageItem& item : page.items)
            for (const report::TextLine& line : item.lines)
                EXPECT_LT(line.origin.y() - item.pointSize * 25.4 / 72 * 0.88, item.box.bottom())
                    << item.element.toStdString();
    }

    // Every record is one page: without records there is none.
    EXPECT_TRUE(report::layoutReport(report::FormTemplate::standard(), {}).pages.empty());
}

// A caption is cut when a line of it runs past its box or below it.
QStringList cutCaptions(const report::PreparedPage& page)
{
    // Filled in the template's order, header band first. EveryFixedCaptionFitsItsBox compares it
    // as an ordered list, so the order of both loops matters.
    QStringList cut;
    const report::FormTemplate& form = report::FormTemplate::standard();
    for (const report::FormBand* band : {&form.header(), &form.recordBand()}) {
        for (const report::FormElement& e : band->elements) {
            if (e.kind != report::ElementKind::Text || e.text.isEmpty())
                continue;
            // A caption is fixed when no piece on any of its lines names a column. Texts with a
            // value in them are passed over, because their fit depends on the record.
            const bool fixed = std::all_of(e.pieces.begin(), e.pieces.end(), [](const auto& pieces) {
                return std::all_of(pieces.begin(), pieces.end(),
                                   [](const auto& p) { return p.column.isEmpty(); });
            });
            if (!fixed)
                continue;
            const PageItem& item = itemOf(page, e.name);
            const QString printed = [&] {
                QStringList lines;
                for (const auto& l : item.lines)
                    lines << l.text;
                return lines.join(QString());
            }();
            // First condition: no character was lost in layout. Spaces and line breaks are
            // ignored, as breaking a line may drop them.
            bool fits = QString(printed).remove(QLatin1Char(' ')) ==
                        QString(item.text).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
            const double em = item.pointSize * 25.4 / 72.0;
            for (const auto& line : item.lines) {
                const double right = line.origin.x() + report::textAdvanceMm(item, line.text);
                // Second condition: every line stays within the sides by 0.01 mm and its descent,
                // 0.12 em, ends at most 0.3 mm below the box. One line outside is enough to list
                // the caption.
                fits = fits && right <= item.box.right() + 0.01 &&
                       line.origin.x() >= item.box.left() - 0.01 &&
                       line.origin.y() + (1 - 0.88) * em <= item.box.bottom() + 0.3;
            }
            if (!fits)
                cut << e.name;
        }
    }
    return cut;
}

TEST(FormLayout, EveryFixedCaptionFitsItsBox)
{
    // The expected list holds only with a face whose Latin letters are half an em wide; another
    // face would change the widths of captions that mix both scripts.
    if (report::halfWidthLatinFace().isEmpty())
        GTEST_SKIP() << "no face with half-width Latin letters installed (fonts-arphic-uming)";
    // Chinese characters are a full em in any Song face: the template itself
    // makes these wider than their boxes, and the original printout cut them too.
    const QStringList widerThanTheirBoxes = {
        QStringLiteral("text17"), // 既住病史：
        QStringLiteral("text35"), // 其它眼病：
        QStringLiteral("text56"), // 身高：
        QStringLiteral("text64"), // 体重：
        QStringLiteral("text63"), // 血压：
        QStringLiteral("text96"), // 主检签字（盖章）
        QStringLiteral("text97"), // 体检单位（盖章）
    };
    const report::PreparedPage page = pageOf({});
    const QStringList cut = cutCaptions(page);
    // Works both ways: a newly cut caption fails, and so does a listed one that now fits. The
    // sequence counts too, hence text64 before text63. The loop below only adds details for
    // unexpected names.
    EXPECT_EQ(cut, widerThanTheirBoxes);
    for (const QString& name : cut)
        if (!widerThanTheirBoxes.contains(name))
            ADD_FAILURE() << name.toStdString() << ": " << itemOf(page, name).text.toStdString() << " box "
                          << itemOf(page, name).box.width() << " mm";
    // "mmHg" in full.
    bool mmHg = false;
    for (const PageItem& item : pageOf({}).items)
        for (const auto& line : item.lines)
            mmHg = mmHg || line.text.contains(QStringLiteral("mmHg"));
    EXPECT_TRUE(mmHg);
}

// Calls the value conversion directly. A null QVariant and a typed but null string both give an
// empty text, and "00" shows that text is not read as a number before the zero rule is applied.
TEST(FormLayout, PrintedValuesFollowTheRules)
{
    EXPECT_EQ(report::printedValue(QVariant()), QString());
    EXPECT_EQ(report::printedValue(QVariant(QMetaType(QMetaType::QString))), QString());
    EXPECT_EQ(report::printedValue(0), QString());
    EXPECT_EQ(report::printedValue(12), QStringLiteral("12"));
    EXPECT_EQ(report::printedValue(QStringLiteral("00")), QStringLiteral("00"));
}

// The window's date format on paper, whatever locale the program runs under
// (a command under LANG=C, or an English system).
TEST(FormLayout, DatesArePrintedAsTheWindowShowsThem)
{
    // A default-constructed QLocale is the current default, kept here to be restored at the end.
    const QLocale before;
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
          QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Chinese, QLocale::China)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        EXPECT_EQ(report::printedValue(QDate(2024, 3, 5)), QStringLiteral("2024/3/5"));
        EXPECT_EQ(report::printedValue(QDateTime(QDate(2026, 12, 14), QTime(14, 30))),
                  QStringLiteral("2026/12/14 14:30"));
    }
    // The default locale belongs to the whole process and would affect later tests. The loop uses
    // only EXPECT checks, so a failed one does not return before this line.
    QLocale::setDefault(before);
}

} // namespace
