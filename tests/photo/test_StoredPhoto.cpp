// SPDX-License-Identifier: GPL-3.0-or-later

#include "StoredPhotoCases.h"
#include "photo/StoredPhoto.h"

#include <gtest/gtest.h>

using namespace tervalo;

// Runs decodeStoredPhoto over stored values and checks that its two results agree: a readable
// value gives an image and no problem text, an unreadable one a problem and no image. An empty
// value is the third outcome, with neither.
TEST(StoredPhoto, ReadsAJpegWhereverItStartsElseABitmap)
{
    for (const auto& c : tervalo::testing::storedPhotoCases()) {
        SCOPED_TRACE(c.what);
        const photo::StoredPhoto decoded = photo::decodeStoredPhoto(c.value);
        EXPECT_EQ(!decoded.image.isNull(), c.readable);
        EXPECT_EQ(decoded.problem.isEmpty(), c.readable);
        if (c.readable) {
            EXPECT_EQ(decoded.image.size(), QSize(64, 48));
            // Not just any picture: the stored one (JPEG at quality 50 stays close).
            const QColor centre = decoded.image.pixelColor(32, 24);
            EXPECT_NEAR(centre.red(), 200, 12);
            EXPECT_NEAR(centre.green(), 40, 12);
        }
    }
}

TEST(StoredPhoto, NoValueIsNoPictureAndNoProblem)
{
    const photo::StoredPhoto decoded = photo::decodeStoredPhoto(QByteArray());
    EXPECT_TRUE(decoded.image.isNull());
    EXPECT_TRUE(decoded.problem.isEmpty());
}

TEST(StoredPhoto, AJpegCutShortSaysSo)
{
    const QByteArray jpeg = tervalo::testing::detailedJpeg();
    // Half the size plus half the scan's start is the middle of the scan data: size 10000 and
    // start 600 give 5300. The headers stay whole and only picture data is lost.
    const QByteArray cut = jpeg.left(jpeg.size() / 2 + tervalo::testing::scanDataStart(jpeg) / 2);
    const photo::StoredPhoto decoded = photo::decodeStoredPhoto(cut);
    EXPECT_TRUE(decoded.image.isNull());
    EXPECT_TRUE(decoded.problem.contains(QStringLiteral("Premature end of JPEG file")))
        << decoded.problem.toStdString();
}
