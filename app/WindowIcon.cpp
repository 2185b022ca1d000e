// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tervalo::app {

// All measures scale with the size, apart from the half-pixel inset of the tile. At 100 the white
// bars are 62 long and 18 thick, and the red ones 53 long and 9.9 thick, which leaves a white rim
// of about 4 to 4.5 around the red cross.
QList<IconShape> windowIconShapes(qreal size)
{
    const QColor tile(0x1f, 0x5f, 0x9e);
    const QColor white(0xf2, 0xf5, 0xf8);
    const QColor red(0xd6, 0x3a, 0x3a);
    const qreal arm = size * 0.18;
    const qreal len = size * 0.62;
    const qreal inner = arm * 0.55;
    const QPointF c(size / 2.0, size / 2.0);
    // Both white bars come before both red ones; otherwise the second white bar would cut through
    // the first red one.
    return {
        {QRectF(0.5, 0.5, size - 1.0, size - 1.0), size * 0.18, tile},
        {QRectF(c.x() - len / 2, c.y() - arm / 2, len, arm), arm / 4, white},
        {QRectF(c.x() - arm / 2, c.y() - len / 2, arm, len), arm / 4, white},
        {QRectF(c.x() - len / 2 + arm * 0.25, c.y() - inner / 2, len - arm * 0.5, inner), 0, red},
        {QRectF(c.x() - inner / 2, c.y() - len / 2 + arm * 0.25, inner, len - arm * 0.5), 0, red},
    };
}

QImage windowIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the corners outside the rounded tile are never
    // painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const IconShape& shape : windowIconShapes(size)) {
        QPainterPath path;
        path.addRoundedRect(shape.rect, shape.radius, shape.radius);
        p.fillPath(path, shape.color);
    }
    return image;
}

// Writes the same shapes as windowIconImage, one rect element each, in list order, since SVG also
// paints later elements on top.
QByteArray windowIconSvg(int size)
{
    QByteArray svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                                    "viewBox=\"0 0 %1 %1\">\n")
                         .arg(size)
                         .toUtf8();
    for (const IconShape& shape : windowIconShapes(size)) {
        // These markers format numbers in the C locale, so decimals have a point whatever the
        // system language. At size 64 the tile gets x 0.5, width 63 and rx 11.52; ry is left out
        // and follows rx.
        svg +=
            QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"/>\n")
                .arg(shape.rect.x())
                .arg(shape.rect.y())
                .arg(shape.rect.width())
                .arg(shape.rect.height())
                .arg(shape.radius)
                .arg(shape.color.name())
                .toUtf8();
    }
    return svg + "</svg>\n";
}

QIcon tervaloWindowIcon()
{
    QIcon icon;
    // Each size is drawn afresh, so Qt has less need to scale one image. QPixmap needs a running
    // QGuiApplication.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(windowIconImage(size)));
    return icon;
}

} // namespace tervalo::app
