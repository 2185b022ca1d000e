// SPDX-License-Identifier: GPL-3.0-or-later

#include "ErrorText.h"

namespace tervalo::ui {

// Trims a text and ends it with a full stop unless it is empty or already has a Western or Chinese
// one.
QString withFullStop(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QChar(0x3002)))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

QString errorBoxText(const std::exception& error)
{
    return withFullStop(QString::fromUtf8(error.what()));
}

} // namespace tervalo::ui
