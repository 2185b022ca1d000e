// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "OperatorMessages.h"

#include <functional>
#include <utility>

namespace tervalo::ui {

// Runs one handler's work. An error the work lets out goes no further: it is
// shown in the default error box (error icon, title "Tervalo", its text with a
// full stop, one OK) and written to stderr; the program then goes on.
// Returns whether the work ran to its end.
bool runGuarded(OperatorMessages& messages, const std::function<void()>& work) noexcept;

// The default error box for an error's text (as errorBoxText() gives it), also written to stderr.
void showInDefaultErrorBox(OperatorMessages& messages, const QString& text) noexcept;

// A handler to connect to a signal: `work` (taking no arguments) run through runGuarded.
template <typename Work> auto guarded(OperatorMessages& messages, Work work)
{
    return [&messages, work = std::move(work)]() { runGuarded(messages, work); };
}

} // namespace tervalo::ui
