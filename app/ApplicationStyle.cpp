#include "ApplicationStyle.h"

#include "DeferredIcon.h"

#include <QGuiApplication>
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

} // namespace tervalo::app
