// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QRectF>

namespace tervalo::app {

// The program's own icon, drawn rather than shipped: a red cross on a
// rounded blue tile.
QIcon tervaloWindowIcon();

// The icon as rounded rectangles, back to front, on a square of `size`:
// one description for the window, the installed PNG files and the SVG file.
struct IconShape
{
    QRectF rect;
    qreal radius;
    QColor color;
};
QList<IconShape> windowIconShapes(qreal size);

QImage windowIconImage(int size);
QByteArray windowIconSvg(int size);

} // namespace tervalo::app
