// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

class QFile;

namespace tervalo::report {

// Qt's PDF writer maps a glyph that a face shares between a radical and a
// common character back to the radical (⽇ for 日, ⻢ for 马), so that text
// copied or searched in the file is not the text drawn. This gives each such
// font's ToUnicode map the ideograph instead, in an update appended to the
// file. `pdf` is a finished PDF file from Qt's writer, open for reading and
// writing; Qt writes its fonts after the pages, from offset `fontsFrom` on.
// Only objects from there are read, one at a time, and only the cross-
// reference table is read through: the pages are neither read nor copied.
// Throws ReportError when the file cannot be read or written.
void mapRadicalGlyphsToIdeographs(QFile& pdf, qint64 fontsFrom);

} // namespace tervalo::report
