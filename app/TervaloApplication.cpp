// SPDX-License-Identifier: GPL-3.0-or-later

#include "TervaloApplication.h"

#include "ApplicationStyle.h"
#include "ChineseInterface.h"
#include "DeferredIcon.h"
#include "WindowIcon.h"
#include "messages/ErrorText.h"
#include "messages/OperatorMessages.h"

#include <cstdio>

namespace tervalo::app {

TervaloApplication::TervaloApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tervalo"));
    setApplicationDisplayName(QStringLiteral("Tervalo"));
    setApplicationVersion(QStringLiteral(TERVALO_VERSION));
    // Drawn when a window system first asks for it.
    setWindowIcon(deferredIcon(tervaloWindowIcon));
    // A missing translation is only reported; start-up goes on with English texts in Qt's dialogs.
    if (!useChineseInterface(*this))
        std::fprintf(stderr, "Tervalo: 未找到 Qt 的中文翻译（qtbase_zh_CN.qm），Qt 自带的对话框将显示英文\n");
    // QApplication takes ownership of the style.
    setStyle(new ApplicationStyle);
    setFont(windowFont());
}

QFont TervaloApplication::windowFont()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // Pixels rather than points, so the size does not follow the screen's DPI.
    font.setPixelSize(11);
    return font;
}

// Every event delivered by Qt passes through here, so an exception from a handler is stopped
// before it unwinds through the event loop.
bool TervaloApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportEscapedError(ui::errorBoxText(error));
    } catch (...) {
        reportEscapedError(ui::withFullStop(QStringLiteral("发生未知错误")));
    }
    // The event counts as not handled after an exception.
    return false;
}

void TervaloApplication::reportEscapedError(const QString& text)
{
    // Until setMessages has supplied a message object, the text goes to standard error.
    if (m_messages)
        m_messages->showError(text);
    else
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace tervalo::app
