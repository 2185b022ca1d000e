// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The picture the photo and form benchmarks use for a camera still.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

namespace tervalo::bench {

// Something like a face photo (640 x 480): smooth shading with edges and some
// noise, and a face-coloured oval drawn with the given hints.
inline QImage cameraStill(QPainter::RenderHints hints = {})
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + y) % 256, (y * 2 + (x ^ y) % 7) % 256, (x + y * 5) % 256));
    QPainter p(&image);
    p.setRenderHints(hints);
    p.setBrush(QColor(220, 180, 150));
    p.drawEllipse(QRect(200, 80, 240, 320));
    p.end();
    return image;
}

} // namespace tervalo::bench
