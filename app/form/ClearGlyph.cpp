// SPDX-License-Identifier: GPL-3.0-or-later

#include "ClearGlyph.h"

#include <QPainter>
#include <QPixmap>

namespace tervalo::app {

namespace {

QPixmap drawGlyph(const QColor& page, const QColor& cross)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A blank sheet with a cross over its corner.
    p.setPen(QPen(page.darker(160), 1));
    p.setBrush(page);
    // On half-pixel coordinates the one-pixel outline fills whole pixels: the left edge is column
    // 2, the right edge column 11.
    p.drawRect(QRectF(2.5, 1.5, 9, 12));
    p.setPen(QPen(cross, 2.2, Qt::SolidLine, Qt::RoundCap));
    // With half the pen width and the round cap the strokes reach 14 + 1.1 = 15.1, still inside
    // the 16 pixels.
    p.drawLine(QPointF(8.5, 8.5), QPointF(14, 14));
    p.drawLine(QPointF(14, 8.5), QPointF(8.5, 14));
    return pixmap;
}

} // namespace

QIcon clearGlyph()
{
    QIcon icon;
    icon.addPixmap(drawGlyph(QColor(0xfa, 0xfa, 0xf5), QColor(0xc8, 0x28, 0x28)), QIcon::Normal);
    // An explicit disabled image keeps Qt from deriving one from the normal image.
    icon.addPixmap(drawGlyph(QColor(0xe6, 0xe6, 0xe6), QColor(0x9a, 0x9a, 0x9a)), QIcon::Disabled);
    return icon;
}

} // namespace tervalo::app
