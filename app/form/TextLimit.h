// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace tervalo::app {

struct LimitedText
{
    QString text;
    int cursor = 0;
};

// Characters as the database counts them: code points, a surrogate pair one.
qsizetype characterCount(const QString& text);

// `text` with no more than `allowed` characters: what stands just before
// `cursor` (the characters just typed or pasted) goes first, whole characters
// only, so that a full field takes nothing more and never half a character.
LimitedText cutToLimit(const QString& text, int cursor, qsizetype allowed);

} // namespace tervalo::app
