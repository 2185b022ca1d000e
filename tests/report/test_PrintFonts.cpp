// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/PrintFonts.h"
#include "report/ReportError.h"

#include <QFontDatabase>
#include <QList>
#include <gtest/gtest.h>

namespace {

using namespace tervalo::report;

struct FaceCase
{
    const char* what;
    std::vector<InstalledFamily> installed;
    const char* chosen; // nullptr: refused
};

TEST(PrintFonts, ChoosesTheSongFace)
{
    // The wanted face is not first in the lists that offer a choice, so a function that took the
    // first family would fail. The cases go from the best choice down to none.
    const FaceCase cases[] = {
        {"the preferred face",
         {{"DejaVu Serif", false},
          {"Noto Sans CJK SC", true},
          {"AR PL UMing CN", true},
          {"Noto Serif CJK SC", true}},
         "Noto Serif CJK SC"},
        {"another Chinese serif face",
         {{"Noto Sans CJK SC", true}, {"AR PL UMing CN", true}},
         "AR PL UMing CN"},
        {"a Chinese sans face rather than none",
         {{"DejaVu Sans", false}, {"Noto Sans CJK SC", true}},
         "Noto Sans CJK SC"},
        {"no Chinese face", {{"DejaVu Serif", false}, {"Liberation Serif", false}}, nullptr},
        {"no fonts at all", {}, nullptr},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.chosen) {
            EXPECT_EQ(chooseSongFace(c.installed), QString::fromLatin1(c.chosen));
            continue;
        }
        // A refusal must name the package to install, so that the message tells the operator what
        // to do.
        try {
            chooseSongFace(c.installed);
            ADD_FAILURE() << "chose a face";
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("fonts-noto-cjk"))) << e.message().toStdString();
        }
    }
}

// Unlike ChoosesTheSongFace, this asks the fonts really installed, so its result depends on the
// machine it runs on.
TEST(PrintFonts, ThisComputerPrintsWithAChineseFace)
{
    const QString face = printFamily(QStringLiteral("宋体"));
    EXPECT_TRUE(QFontDatabase::writingSystems(face).contains(QFontDatabase::SimplifiedChinese))
        << face.toStdString();
    EXPECT_EQ(face, QStringLiteral("Noto Serif CJK SC")); // scripts/debian-packages.txt installs it
    // An unknown family is an error and is not quietly replaced by another face.
    EXPECT_THROW(printFamily(QStringLiteral("No Such Face 12345")), ReportError);
}

TEST(PrintFonts, RadicalsDrawnWithAnIdeographsGlyphAreThatIdeograph)
{
    // Noto Serif CJK SC draws these radicals with the glyphs of common characters.
    const auto ideographs = ideographsOfRadicalGlyphs("NotoSerifCJKsc-Regular");
    const struct
    {
        char32_t radical;
        char32_t ideograph;
    } cases[] = {{U'⽇', U'日'}, {U'⽣', U'生'}, {U'⽉', U'月'}, {U'⻢', U'马'},
                 {U'⻓', U'长'}, {U'⼈', U'人'}, {U'⻔', U'门'}, {U'⻅', U'见'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUcs4(&c.radical, 1).toStdString());
        EXPECT_TRUE(isCjkRadical(c.radical));
        // ASSERT, because at() below throws when the radical has no entry.
        ASSERT_TRUE(ideographs.count(c.radical));
        EXPECT_EQ(ideographs.at(c.radical), c.ideograph);
    }
    // Holds for the whole map, not just the cases above: keys are radicals and values are not, so
    // one replacement is enough and its result never needs a second.
    for (const auto& [radical, ideograph] : ideographs) {
        EXPECT_TRUE(isCjkRadical(radical));
        EXPECT_FALSE(isCjkRadical(ideograph));
    }
    // A face that is not there gives an empty map, not an exception as in printFamily().
    EXPECT_TRUE(ideographsOfRadicalGlyphs("NoSuchFace-Regular").empty());
}

// Tests the first and last code points of both blocks and their outer neighbours. U+2EFF and
// U+2F00 follow each other, so the blocks form one unbroken range from U+2E80 to U+2FDF.
TEST(PrintFonts, TheRadicalBlocksAreTheirBoundsOnly)
{
    for (const char32_t c : {U'\u2E80', U'\u2EFF', U'\u2F00', U'\u2FDF'})
        EXPECT_TRUE(isCjkRadical(c)) << uint(c);
    for (const char32_t c : {U'\u2E7F', U'\u2FE0', U'日', U'A', U'\u3000'})
        EXPECT_FALSE(isCjkRadical(c)) << uint(c);
}

} // namespace
