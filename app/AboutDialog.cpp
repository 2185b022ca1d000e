// SPDX-License-Identifier: GPL-3.0-or-later

#include "AboutDialog.h"

#include "WindowIcon.h"

#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace tervalo::app {

// Paints a fixed-size modal window from two layers. picture() draws the parts that stay the same,
// and paintEvent() keeps that image after the first paint; the database line goes over it at each
// paint, so a new text from setDatabaseText() shows without the image being made again. Window and
// image must agree on 467 by 258, which is written in both places.
AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(467, 258);
    setModal(true);
}

QImage AboutDialog::picture()
{
    // A new QImage has undefined pixels; the gradient below covers the whole image, so none of
    // them show.
    QImage image(467, 258, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0.0, QColor(0x1d, 0x4e, 0x89));
    sky.setColorAt(1.0, QColor(0x0b, 0x2a, 0x4a));
    p.fillRect(image.rect(), sky);

    // A faint band across the lower third, like a sheet of the printed form.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    // 168 + 90 = 258, so the band ends at the image's lower edge; the texts at 190 and 214 lie on
    // it.
    p.drawRect(QRectF(0, 168, image.width(), 90));

    p.drawPixmap(36, 58, tervaloWindowIcon().pixmap(64, 64));

    QFont title(QStringLiteral("Noto Serif CJK SC"));
    title.setPixelSize(46);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0xf4, 0xf7, 0xfb));
    p.drawText(QRect(118, 46, 330, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tervalo"));

    QFont subtitle(QStringLiteral("Noto Sans CJK SC"));
    subtitle.setPixelSize(17);
    p.setFont(subtitle);
    p.setPen(QColor(0xc9, 0xd8, 0xea));
    p.drawText(QRect(120, 108, 330, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("入职体检登记"));

    QFont small(QStringLiteral("Noto Sans CJK SC"));
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(0xe6, 0xee, 0xf7));
    p.drawText(QRect(36, 190, 400, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("版本 %1").arg(QStringLiteral(TERVALO_VERSION)));
    p.setPen(QColor(0x9f, 0xb6, 0xd0));
    p.drawText(QRect(36, 214, 400, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("单击任意处关闭"));
    return image;
}

void AboutDialog::paintEvent(QPaintEvent*)
{
    static const QImage image = picture();
    QPainter p(this);
    p.drawImage(rect(), image);
    QFont small(QStringLiteral("Noto Sans CJK SC"));
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(QColor(0xc9, 0xd8, 0xea));
    // With the fixed width of 467 the line is 327 wide and ends at 447, 20 pixels before the right
    // edge.
    const QRect line(120, 140, width() - 140, 20);
    const QString text = QStringLiteral("数据库：%1").arg(m_databaseText);
    // Shortened in the middle, so a long text keeps its start and its end; measured in the font it
    // is painted with.
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(text, Qt::ElideMiddle, line.width()));
}

void AboutDialog::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    accept(); // hidden, not destroyed: the next About shows the same window
}

} // namespace tervalo::app
