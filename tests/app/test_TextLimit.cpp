// SPDX-License-Identifier: GPL-3.0-or-later

#include "form/TextLimit.h"

#include <gtest/gtest.h>

using tervalo::app::characterCount;
using tervalo::app::cutToLimit;

namespace {

const QString Astral = QStringLiteral("𠮷"); // two UTF-16 units, one character
const QString Emoji = QStringLiteral("😀");

// The cursors count UTF-16 units, as Qt does, while the limit counts whole characters. The first
// field becomes the test's name, so it may hold only letters, digits and underscores.
struct CutCase
{
    const char* what;
    QString typed;
    int cursor;
    qsizetype allowed;
    QString kept;
    int keptCursor;
};

class TextCut : public ::testing::TestWithParam<CutCase>
{};

TEST_P(TextCut, KeepsWholeCharactersUpToTheLimit)
{
    const CutCase& c = GetParam();
    const auto result = cutToLimit(c.typed, c.cursor, c.allowed);
    EXPECT_EQ(result.text, c.kept) << result.text.toStdString();
    EXPECT_EQ(result.cursor, c.keptCursor);
    // Cutting between the two halves of a surrogate pair would leave invalid text.
    EXPECT_TRUE(result.text.isValidUtf16());
}

// The surplus is taken from just before the cursor. "ab12345cd" with the cursor at 7 is 4 over the
// limit of 5, so "2345" goes and the cursor moves to 3. With the cursor at 0 nothing stands before
// it, and the end is cut instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCut,
    ::testing::Values(
        CutCase{"within", QStringLiteral("ab"), 2, 5, QStringLiteral("ab"), 2},
        CutCase{"astral_fits_at_the_limit", QStringLiteral("ab") + Astral, 4, 3,
                QStringLiteral("ab") + Astral, 4},
        CutCase{"astral_one_over", QStringLiteral("abc") + Astral, 5, 3, QStringLiteral("abc"), 3},
        CutCase{"typed_in_the_middle", QStringLiteral("ab") + Astral + QStringLiteral("c"), 4, 3,
                QStringLiteral("abc"), 2},
        CutCase{"emoji", Emoji + Emoji + Emoji, 6, 2, Emoji + Emoji, 4},
        CutCase{"paste_keeps_its_start", QStringLiteral("ab12345cd"), 7, 5, QStringLiteral("ab1cd"), 3},
        CutCase{"nothing_before_the_cursor", QStringLiteral("xyz"), 0, 2, QStringLiteral("xy"), 0},
        CutCase{"astral_at_the_end_without_cursor", QStringLiteral("a") + Astral + Astral, 0, 2,
                QStringLiteral("a") + Astral, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TextLimit, CountsCodePoints)
{
    // Six UTF-16 units, but four characters.
    EXPECT_EQ(characterCount(Astral + Emoji + QStringLiteral("中a")), 4);
    EXPECT_EQ(characterCount(QString()), 0);
    // A lone half counts as one: the database refuses it as a whole.
    EXPECT_EQ(characterCount(QString(QChar(0xD842))), 1);
}

} // namespace
