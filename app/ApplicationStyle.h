#pragma once

#include <QProxyStyle>

namespace tervalo::app {

// Fusion, with the toolbar's overflow arrows read from their image files when
// first drawn instead of when a toolbar is made: reading them loads and asks
// every image format plugin before the first window can show, and at the
// window's designed width the arrows are never shown.
class ApplicationStyle : public QProxyStyle
{
    Q_OBJECT
  public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace tervalo::app
