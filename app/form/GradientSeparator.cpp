// SPDX-License-Identifier: GPL-3.0-or-later

#include "GradientSeparator.h"

#include <QLinearGradient>
#include <QPainter>

namespace tervalo::app {

// Fills the widget's whole area with a left-to-right gradient; the ends are the highlight colour
// at alpha 0, so only the opacity changes, not the hue.
void GradientSeparator::paintEvent(QPaintEvent*)
{
    QColor strong = palette().color(QPalette::Highlight);
    QColor faint = strong;
    faint.setAlpha(0);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0.0, faint);
    gradient.setColorAt(0.5, strong);
    gradient.setColorAt(1.0, faint);
    QPainter(this).fillRect(rect(), gradient);
}

} // namespace tervalo::app
