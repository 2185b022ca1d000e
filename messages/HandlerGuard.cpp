// SPDX-License-Identifier: GPL-3.0-or-later

#include "HandlerGuard.h"

#include "ErrorText.h"

#include <cstdio>

namespace tervalo::ui {

// Keeps exceptions from leaving a handler: runGuarded catches them and passes their text here, to
// stderr first and then to the box.
void showInDefaultErrorBox(OperatorMessages& messages, const QString& text) noexcept
{
    std::fprintf(stderr, "Tervalo: %s\n", text.toUtf8().constData());
    // An exception leaving this noexcept function would end the program.
    try {
        messages.showError(text);
    } catch (...) {
        // The box itself failed: stderr has the text already.
    }
}

bool runGuarded(OperatorMessages& messages, const std::function<void()>& work) noexcept
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        showInDefaultErrorBox(messages, errorBoxText(error));
    } catch (...) {
        showInDefaultErrorBox(messages, withFullStop(QStringLiteral("发生未知错误")));
    }
    return false;
}

} // namespace tervalo::ui
