// SPDX-License-Identifier: GPL-3.0-or-later

#include "ApplicationStyle.h"

#include "DeferredIcon.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

namespace tervalo::app {

ApplicationStyle::ApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon ApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                     const QWidget* widget) const
{
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // The option lives only during this call: the arrow's direction is taken now.
    QStyleOption now;
    now.direction = option ? option->direction : QGuiApplication::layoutDirection();
    QPointer<QStyle> base(baseStyle());
    return deferredIcon([base, icon, now] { return base ? base->standardIcon(icon, &now) : QIcon(); });
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    if (element != PE_FrameGroupBox || !box || !box->title().isEmpty() || box->isCheckable())
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Fusion's picture: a grey line with softened corners, a lighter line
    // inside it, a face a shade darker than the window, 4 pixels down.
    const QRectF frame = QRectF(option->rect.adjusted(1, 4, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QColor(0xd7, 0xd7, 0xd7));
    painter->setBrush(QColor(0xec, 0xec, 0xec));
    painter->drawRoundedRect(frame, 1.5, 1.5);
    painter->setPen(QColor(0xe8, 0xe8, 0xe8));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(frame.adjusted(1, 1, -1, -1), 1, 1);
    painter->restore();
}

} // namespace tervalo::app
