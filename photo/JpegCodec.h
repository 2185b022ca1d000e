// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PhotoError.h"

#include <QByteArray>
#include <QImage>

namespace tervalo::photo {

// The photo encoding: 24-bit colour, quality 50, baseline JFIF with 2 x 2
// subsampled chroma and the standard Huffman tables, at the picture's own size.
QByteArray encodeJpeg(const QImage& image);

// Decodes the JPEG stream that starts at `offset` and runs to the end of the
// bytes, at full size. Throws PhotoError when the bytes are no JPEG it can read.
QImage decodeJpeg(const QByteArray& bytes, qsizetype offset = 0);

// Where the image begins inside a stored photo value: the offset of the first
// FF D8 byte pair, or -1 when there is none.
int jpegOffsetInBlob(const QByteArray& value);

} // namespace tervalo::photo
