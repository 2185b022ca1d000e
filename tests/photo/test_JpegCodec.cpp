// SPDX-License-Identifier: GPL-3.0-or-later

#include "photo/JpegCodec.h"

#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace tervalo::photo;

namespace {

// Checks jpegOffsetInBlob, encodeJpeg and decodeJpeg against fixed byte patterns, generated
// pictures and damaged streams. Small tables pin where the search finds FF D8, and it returns -1
// when there is no pair. Pictures then go through the encoder and back, and the encoded header is
// read byte by byte. Input that cannot be decoded must end in PhotoError, so a decode has two
// permitted outcomes: a picture that is not null, or that exception.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

struct OffsetCase
{
    const char* what;
    QByteArray value;
    int offset;
};

class ImageStart : public ::testing::TestWithParam<OffsetCase>
{};

// The case FF FF D8 expects 1: a search that skips two bytes after the failed pair FF FF would
// step over the real start.
TEST_P(ImageStart, IsTheFirstFFD8Pair)
{
    EXPECT_EQ(jpegOffsetInBlob(GetParam().value), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Values, ImageStart,
                         ::testing::Values(OffsetCase{"at_start", bytes({0xFF, 0xD8, 0xFF, 0xE0}), 0},
                                           OffsetCase{"after_zero", bytes({0x00, 0xFF, 0xD8}), 1},
                                           OffsetCase{"after_FF", bytes({0xFF, 0xFF, 0xD8}), 1},
                                           OffsetCase{"after_FF_00", bytes({0xFF, 0x00, 0xFF, 0xD8}), 2},
                                           OffsetCase{"empty", QByteArray(), -1},
                                           OffsetCase{"one_byte", bytes({0xFF}), -1},
                                           OffsetCase{"lone_final_FF", bytes({0x00, 0x12, 0xFF}), -1},
                                           OffsetCase{"no_pair", bytes({0xFF, 0xD9, 0xD8, 0xFF, 0xFF}), -1}),
                         [](const auto& info) { return std::string(info.param.what); });

QImage testPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The integer division keeps the gradient just below 255: with width 64 the last column is 63
    // * 255 / 64 = 251.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    QPainter p(&image);
    p.setBrush(Qt::darkGreen);
    p.drawEllipse(QRect(width / 4, height / 4, width / 2, height / 2));
    return image;
}

// Mean absolute difference per colour channel on the 0 to 255 scale; one pixel that is off by 3, 0
// and 6 gives 9 / 3 = 3.0. The loops run over a's size, so b must be at least as large.
double meanError(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

TEST(JpegCodec, RoundTripKeepsSizeAndPicture)
{
    const QImage original = testPicture(640, 480);
    const QByteArray jpeg = encodeJpeg(original);
    EXPECT_EQ(jpegOffsetInBlob(jpeg), 0);
    EXPECT_TRUE(jpeg.endsWith(bytes({0xFF, 0xD9})));
    const QImage decoded = decodeJpeg(jpeg);
    // Fatal, because meanError reads both pictures at the same coordinates.
    ASSERT_EQ(decoded.size(), original.size());
    EXPECT_LT(meanError(original, decoded), 6.0);
}

TEST(JpegCodec, DecodesFromAnOffset)
{
    // The prefix ends in FF, so the bytes run 00 01 FF FF D8 and the picture starts at 3, not 2. A
    // size of 33 x 17 also leaves partly filled 16 x 16 blocks, whose padding must be cropped.
    const QByteArray jpeg = bytes({0x00, 0x01, 0xFF}) + encodeJpeg(testPicture(33, 17));
    EXPECT_EQ(decodeJpeg(jpeg, jpegOffsetInBlob(jpeg)).size(), QSize(33, 17));
}

// The markers of the stream tell how it was made.
TEST(JpegCodec, EncodesBaselineJfifWithSubsampledChromaAtQuality50)
{
    const QByteArray jpeg = encodeJpeg(testPicture(64, 48));
    // The identifier follows the start marker, the APP0 marker and a length, two bytes each. The
    // explicit size 5 keeps the closing zero byte in the comparison.
    EXPECT_EQ(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
    EXPECT_GE(jpeg.indexOf(bytes({0xFF, 0xC0})), 0) << "baseline frame";
    EXPECT_LT(jpeg.indexOf(bytes({0xFF, 0xC2})), 0) << "no progressive frame";

    // After the marker come length (2), precision (1), height (2) and width (2), so the component
    // count is at 9. Each component takes three bytes with its sampling in the second: 11, 14 and
    // 17.
    const qsizetype sof = jpeg.indexOf(bytes({0xFF, 0xC0}));
    // Three components; luminance sampled 2 x 2, chroma 1 x 1.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[sof + 9]), 3);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[sof + 11]), 0x22);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[sof + 14]), 0x11);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[sof + 17]), 0x11);

    // Quality 50 is the example luminance table itself, here in zigzag order.
    const qsizetype dqt = jpeg.indexOf(bytes({0xFF, 0xDB}));
    ASSERT_GE(dqt, 0);
    const int expected[] = {16, 11, 12, 14, 12, 10, 16, 14};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<unsigned char>(jpeg[dqt + 5 + i]), expected[i]) << i;
    // Standard Huffman tables: the DC luminance table's first counts.
    const qsizetype dht = jpeg.indexOf(bytes({0xFF, 0xC4}));
    ASSERT_GE(dht, 0);
    // Skips marker, length and the table's class byte. The counts say how many codes have 1, 2, 3
    // and 4 bits.
    EXPECT_EQ(jpeg.mid(dht + 5, 4), bytes({0x00, 0x01, 0x05, 0x01}));
}

TEST(JpegCodec, RefusesWhatIsNoJpeg)
{
    EXPECT_THROW(decodeJpeg(QByteArray("not a picture")), PhotoError);
    EXPECT_THROW(decodeJpeg(QByteArray()), PhotoError);
    EXPECT_THROW(decodeJpeg(bytes({0xFF, 0xD8, 0xFF}), 0), PhotoError);
    // -1 is what the search returns for no pair, so its result may be passed on unchecked, as the
    // random test does.
    EXPECT_THROW(decodeJpeg(bytes({0xFF, 0xD8}), -1), PhotoError);
}

// Plain reference search to compare jpegOffsetInBlob with. The casts matter where char is signed,
// since FF would then compare as -1.
int naiveStart(const QByteArray& v)
{
    for (qsizetype i = 0; i + 1 < v.size(); ++i)
        if (static_cast<unsigned char>(v[i]) == 0xFF && static_cast<unsigned char>(v[i + 1]) == 0xD8)
            return static_cast<int>(i);
    return -1;
}

// Random, truncated and damaged streams: every one decodes or is refused, none crashes.
TEST(JpegCodec, SurvivesRandomAndDamagedInput)
{
    // The fixed seed repeats the same inputs on every run, so a failing round can be reproduced.
    QRandomGenerator random(20241213);
    const QByteArray good = encodeJpeg(testPicture(48, 32));
    for (int round = 0; round < 3000; ++round) {
        QByteArray input;
        switch (round % 3) {
        case 0: // noise, rich in FF
            input.resize(random.bounded(0, 64));
            for (char& c : input)
                c = static_cast<char>(random.bounded(4) == 0 ? 0xFF : random.bounded(256));
            break;
        case 1: // a good stream cut short
            // The upper bound is exclusive, so the stream is always at least one byte short and
            // may be empty.
            input = good.left(random.bounded(0, static_cast<int>(good.size())));
            break;
        case 2: // a good stream with flipped bytes
            input = good;
            for (int i = 0; i < 4; ++i)
                input[random.bounded(static_cast<int>(input.size()))] =
                    static_cast<char>(random.bounded(256));
            break;
        }
        const int offset = jpegOffsetInBlob(input);
        ASSERT_EQ(offset, naiveStart(input));
        try {
            const QImage image = decodeJpeg(input, offset);
            EXPECT_FALSE(image.isNull());
        } catch (const PhotoError&) {
        }
    }
}

} // namespace
