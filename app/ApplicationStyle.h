// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProxyStyle>

namespace tervalo::app {

// Fusion, without reading an image file before the first window is on
// screen: reading one loads and asks every image format plugin, which cost
// the first paint about 5 ms. So the toolbar's overflow arrows are read when
// first drawn instead of when a toolbar is made (at the window's designed
// width they are never shown), and the frame of a group box without a title
// is drawn as Fusion's picture of it looks instead of from that picture.
class ApplicationStyle : public QProxyStyle
{
    Q_OBJECT
  public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace tervalo::app
