// SPDX-License-Identifier: GPL-3.0-or-later

#include "TextLimit.h"

#include <QList>

#include <algorithm>

namespace tervalo::app {

namespace {

// The start of the character that ends at `end`.
int characterStartBefore(const QString& text, int end)
{
    if (end >= 2 && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate())
        return end - 2;
    return end - 1;
}

} // namespace

qsizetype characterCount(const QString& text)
{
    // Counted as the save's length check counts them.
    return text.toUcs4().size();
}

LimitedText cutToLimit(const QString& text, int cursor, qsizetype allowed)
{
    LimitedText result{text, std::clamp(cursor, 0, int(text.size()))};
    qsizetype excess = characterCount(text) - allowed;
    // Before the cursor first; whatever is still too much from the end.
    while (excess > 0 && result.cursor > 0) {
        const int start = characterStartBefore(result.text, result.cursor);
        result.text.remove(start, result.cursor - start);
        result.cursor = start;
        --excess;
    }
    while (excess > 0 && !result.text.isEmpty()) {
        const int start = characterStartBefore(result.text, int(result.text.size()));
        result.text.truncate(start);
        --excess;
    }
    result.cursor = std::min(result.cursor, int(result.text.size()));
    return result;
}

} // namespace tervalo::app
