// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Stored photo values as offices have them, and whether they hold a picture:
// the window's photo box and the printed form must agree on every one.

#include "photo/JpegCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <vector>

namespace tervalo::testing {

struct StoredPhotoCase
{
    const char* what;
    QByteArray value;
    bool readable;
};

inline QImage photoPattern()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

// The JFIF segment of our encoder's output swapped for a (minimal) EXIF one, as cameras write.
inline QByteArray exifJpeg(const QImage& image)
{
    const QByteArray jfif = photo::encodeJpeg(image);
    const int app0Length = (static_cast<unsigned char>(jfif[4]) << 8) | static_cast<unsigned char>(jfif[5]);
    QByteArray exif = QByteArray::fromHex("FFD8FFE10010") + QByteArray("Exif\0\0II*\0\x08\0\0\0", 14);
    return exif + jfif.mid(4 + app0Length);
}

inline QByteArray bitmap(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A picture with detail everywhere, so that its JPEG has a long scan.
inline QByteArray detailedJpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x ^ y) * 4 % 256));
    return photo::encodeJpeg(image);
}

// Where the entropy-coded data starts: after the start-of-scan segment.
inline qsizetype scanDataStart(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf(QByteArray::fromHex("FFDA"));
    return sos + 2 +
           ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]));
}

inline std::vector<StoredPhotoCase> storedPhotoCases()
{
    const QImage image = photoPattern();
    QByteArray truncated = photo::encodeJpeg(image);
    truncated.truncate(40);
    // libjpeg decodes these with grey or smeared blocks and only a warning.
    const QByteArray detailed = detailedJpeg();
    const qsizetype scan = scanDataStart(detailed);
    const QByteArray cutInHalf = detailed.left(scan + (detailed.size() - scan) / 2);
    QByteArray flipped = detailed;
    for (qsizetype i = scan + 40; i < scan + 48; ++i)
        flipped[i] = static_cast<char>(~flipped[i]);
    return {
        {"JFIF JPEG", photo::encodeJpeg(image), true},
        {"bytes before the JPEG", QByteArray("OLE header\x01\x02", 12) + photo::encodeJpeg(image), true},
        {"EXIF JPEG", exifJpeg(image), true},
        {"BMP", bitmap(image), true},
        {"garbage", QByteArrayLiteral("not a picture at all"), false},
        {"truncated JPEG", truncated, false},
        {"JPEG cut in half", cutInHalf, false},
        {"JPEG with flipped bytes in its scan", flipped, false},
    };
}

} // namespace tervalo::testing
