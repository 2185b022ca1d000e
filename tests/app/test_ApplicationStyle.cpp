// SPDX-License-Identifier: GPL-3.0-or-later

#include "ApplicationStyle.h"

#include <QGroupBox>
#include <QImage>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

namespace {

QImage drawn(QStyle* style, const QString& title)
{
    QGroupBox box(title);
    box.setStyle(style);
    box.resize(201, 161);
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(box.palette().window().color());
    box.render(&image);
    return image;
}

// The grey levels of the two pictures differ by more than `tolerance` at this many pixels.
int pixelsApart(const QImage& a, const QImage& b, int tolerance)
{
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            apart += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > tolerance;
    return apart;
}

// The record buttons' frame is drawn without Fusion's picture, and looks as that picture does:
// only the corners' softening may differ, and only slightly.
TEST(ApplicationStyle, GroupBoxFrameLooksAsFusionDrawsIt)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    tervalo::app::ApplicationStyle ours;
    const QImage theirs = drawn(fusion.get(), QString());
    const QImage mine = drawn(&ours, QString());
    EXPECT_GT(pixelsApart(theirs, mine, 0), 0); // drawn here, not from the picture
    EXPECT_LE(pixelsApart(theirs, mine, 3), 16);
    EXPECT_EQ(pixelsApart(theirs, mine, 12), 0);
    // A group box with a title is Fusion's own.
    EXPECT_EQ(
        pixelsApart(drawn(fusion.get(), QStringLiteral("标题")), drawn(&ours, QStringLiteral("标题")), 0), 0);
}

} // namespace
