// SPDX-License-Identifier: GPL-3.0-or-later

#include "FailureNotice.h"

#include <cstdio>

namespace tervalo::ui {

// Logs a failure to stderr, then shows it in a box; a blank reason leaves the headline alone,
// without an empty second line.
void notifyFailure(OperatorMessages& messages, const QString& headline, const QString& reason)
{
    const QString why = reason.trimmed();
    std::fprintf(stderr, "Tervalo: %s %s\n", headline.toUtf8().constData(), why.toUtf8().constData());
    messages.notify(MessageKind::Error, why.isEmpty() ? headline : headline + QLatin1Char('\n') + why);
}

} // namespace tervalo::ui
