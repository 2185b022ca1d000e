// SPDX-License-Identifier: GPL-3.0-or-later

#include "PhotoBox.h"

#include <QPainter>

namespace tervalo::photo {

// Holds one picture and paints it on demand. setImage() and clear() swap m_image and request a
// repaint; paintEvent() then chooses picture or placeholder by whether the image is null, and
// draws the focus frame last so that it lies on top.
PhotoBox::PhotoBox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
}

void PhotoBox::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void PhotoBox::clear()
{
    m_image = QImage();
    update();
}

void PhotoBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect inner = contentsRect();
    if (hasImage()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(inner, m_image); // stretched: the box's shape wins over the picture's
    } else {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(inner, Qt::AlignCenter, QStringLiteral("(PIC)"));
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        // A one-pixel pen makes drawRect cover one pixel more each way, so a 100-wide area is
        // drawn as 99.
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
}

void PhotoBox::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    update();
}

void PhotoBox::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    update();
}

} // namespace tervalo::photo
