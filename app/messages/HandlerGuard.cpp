/*
 * Runs a handler's work and lets no exception out: a failure is put into words, written to stderr,
 * shown in a box and reported as false.
 */
#include "HandlerGuard.h"

#include "ErrorText.h"

#include <cstdio>

namespace tervalo::ui {

namespace {

void showDefaultErrorBox(OperatorMessages& messages, const QString& text) noexcept
{
    // Comes before the box, which may itself throw.
    std::fprintf(stderr, "Tervalo: %s\n", text.toUtf8().constData());
    try {
        messages.showError(text);
    } catch (...) {
        // The box itself failed: stderr has the text already.
    }
}

} // namespace

bool runGuarded(OperatorMessages& messages, const std::function<void()>& work) noexcept
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        showDefaultErrorBox(messages, errorBoxText(error));
    } catch (...) {
        showDefaultErrorBox(messages, withFullStop(QStringLiteral("发生未知错误")));
    }
    return false;
}

} // namespace tervalo::ui
