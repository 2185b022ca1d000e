// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

namespace tervalo::app {

// A horizontal line strongest in the middle (the highlight colour) and
// fading towards both ends.
class GradientSeparator : public QWidget
{
    Q_OBJECT

  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tervalo::app
