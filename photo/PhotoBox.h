// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFrame>
#include <QImage>

namespace tervalo::photo {

// The photo box of the entry form: a sunken frame showing one picture
// stretched to fill it, or "(PIC)" while it holds none. It takes the focus
// and then draws a thin frame inside its border.
class PhotoBox : public QFrame
{
    Q_OBJECT
  public:
    explicit PhotoBox(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void clear();
    bool hasImage() const { return !m_image.isNull(); }
    const QImage& image() const { return m_image; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QImage m_image;
};

} // namespace tervalo::photo
