// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <exception>

namespace tervalo::ui {

// The text the default error box shows for an error: its own text, with a
// full stop added when it has none. Our error types carry their text as
// UTF-8 in what().
QString errorBoxText(const std::exception& error);
QString withFullStop(const QString& text);

} // namespace tervalo::ui
