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

inline std::vector<StoredPhotoCase> storedPhotoCases()
{
    const QImage image = photoPattern();
    QByteArray truncated = photo::encodeJpeg(image);
    truncated.truncate(40);
    return {
        {"JFIF JPEG", photo::encodeJpeg(image), true},
        {"bytes before the JPEG", QByteArray("OLE header\x01\x02", 12) + photo::encodeJpeg(image), true},
        {"EXIF JPEG", exifJpeg(image), true},
        {"BMP", bitmap(image), true},
        {"garbage", QByteArrayLiteral("not a picture at all"), false},
        {"truncated JPEG", truncated, false},
    };
}

} // namespace tervalo::testing
