#include "WindowIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tervalo::app {

QIcon tervaloWindowIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal r = size * 0.18;
        QPainterPath tile;
        tile.addRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), r, r);
        p.fillPath(tile, QColor(0x1f, 0x5f, 0x9e));
        const qreal arm = size * 0.18;
        const qreal len = size * 0.62;
        const QPointF c(size / 2.0, size / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xf2, 0xf5, 0xf8));
        p.drawRoundedRect(QRectF(c.x() - len / 2, c.y() - arm / 2, len, arm), arm / 4, arm / 4);
        p.drawRoundedRect(QRectF(c.x() - arm / 2, c.y() - len / 2, arm, len), arm / 4, arm / 4);
        p.setBrush(QColor(0xd6, 0x3a, 0x3a));
        const qreal inner = arm * 0.55;
        p.drawRect(QRectF(c.x() - len / 2 + arm * 0.25, c.y() - inner / 2, len - arm * 0.5, inner));
        p.drawRect(QRectF(c.x() - inner / 2, c.y() - len / 2 + arm * 0.25, inner, len - arm * 0.5));
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tervalo::app
