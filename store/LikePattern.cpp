// SPDX-License-Identifier: GPL-3.0-or-later

#include "LikePattern.h"

namespace tervalo::store {

// Builds the pattern character by character, a backslash before each special one: 5%_a becomes
// %5\%\_a%, and an empty text gives %%.
QString likeContaining(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

} // namespace tervalo::store
