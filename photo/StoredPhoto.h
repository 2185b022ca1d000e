// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tervalo::photo {

// A stored photo value as the window and the paper both see it.
struct StoredPhoto
{
    QImage image;    // null when there is no photo or it cannot be read
    QString problem; // why a non-empty value gave no picture; empty otherwise
};

// The one rule for reading PIC: a JPEG wherever it starts in the value (after
// a header of another program's, with a JFIF or an EXIF segment), else a BMP,
// else no picture and the reason.
StoredPhoto decodeStoredPhoto(const QByteArray& value);

} // namespace tervalo::photo
