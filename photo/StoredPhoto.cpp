// SPDX-License-Identifier: GPL-3.0-or-later

#include "StoredPhoto.h"

#include "JpegCodec.h"

namespace tervalo::photo {

StoredPhoto decodeStoredPhoto(const QByteArray& value)
{
    if (value.isEmpty())
        return {};
    QString problem;
    const int offset = jpegOffsetInBlob(value);
    if (offset >= 0) {
        try {
            return {decodeJpeg(value, offset), {}};
        } catch (const PhotoError& e) {
            // A BMP's pixels may hold the two bytes by chance: it gets its turn below.
            problem = e.message();
        }
    }
    if (value.startsWith("BM")) {
        QImage bitmap = QImage::fromData(value, "BMP");
        if (!bitmap.isNull())
            return {std::move(bitmap), {}};
        if (problem.isEmpty())
            problem = QStringLiteral("BMP 图像已损坏");
    }
    if (problem.isEmpty())
        problem = QStringLiteral("既不是 JPEG 也不是 BMP 图像");
    return {{}, problem};
}

} // namespace tervalo::photo
