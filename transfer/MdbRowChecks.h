// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MdbRowConversion.h"

#include <QString>
#include <vector>

namespace tervalo::transfer {

// How the Access file holds its text: a Jet 3 file in a code page, a Jet 4 (or
// later) file in Unicode, which mdbtools reads as UCS-2.
enum class TextSource { CodePage, Unicode };

// What becomes of a record whose photo cannot be used: kept without it (and
// listed), or skipped (and listed).
enum class BadPhotos { Keep, Skip };

struct RowCheckOptions
{
    TextSource text = TextSource::Unicode;
    BadPhotos badPhotos = BadPhotos::Keep;
};

// Why a record that is brought in needs a look: mdb-export gave less than the
// Access database holds, without a word.
enum class NoteReason { UnconvertedText, CutMemo, BadPhoto };
inline constexpr int NoteReasonCount = 3;

// The reason's name in the report.
QString noteReasonText(NoteReason reason);

struct RowNote
{
    NoteReason reason;
    QString detail; // which column and what was seen
};

// mdb-export binds every value to a buffer of 200,000 bytes and cuts a longer
// memo there, at the end of a character, without a word. A memo that comes
// within one character (4 bytes of UTF-8) of the end is taken as cut.
inline constexpr qsizetype MdbExportValueBytes = 200000;
inline constexpr qsizetype CutMemoBytes = MdbExportValueBytes - 4;

// What mdb-export put in place of characters it could not convert, as seen in
// `text`, or empty when nothing is in doubt. mdbtools writes one "?" for each
// byte (Jet 3) or UTF-16 unit (Jet 4) that its iconv conversion refuses:
// - U+FFFD is in doubt in any file: nobody types it.
// - Jet 3: `textBytes` is the same value from the second export, which reads
//   the file as ISO-8859-1 and so never fails; a "?" in the file is byte 3F in
//   every code page Access used. More "?" in `text` than in `textBytes` means
//   a conversion failed: the code page is wrong, or the text holds bytes it
//   does not have. A "?" somebody typed counts in both and is never in doubt.
// - Jet 4: mdbtools reads the text as UCS-2, which has no surrogates; a
//   character outside the BMP (𠮷, U+20BB7) is a surrogate pair and comes as
//   "??". Nothing else fails there, so only "??" is in doubt, and a single "?"
//   somebody typed never is.
QString unconvertedText(const QByteArray& text, const QByteArray* textBytes, TextSource source);

// Why a photo value is none the program can show (0 bytes, or neither a JPEG
// nor a BMP by its first bytes), or empty when it is one.
QString photoProblem(const QByteArray& value);

// Checks a converted record for what mdb-export may have lost: text it could
// not convert, a memo it cut, a photo it could not follow. A bad photo is
// dropped from `values` (BadPhotos::Keep) or makes the record skipped: false,
// with `problem` set. `bytesRow` is the row of the second export of a Jet 3
// file, or nullptr.
bool checkRecord(RecordValues& values, const std::vector<CsvField>& row,
                 const std::vector<CsvField>* bytesRow, const MdbRowConversion& conversion,
                 const RowCheckOptions& options, std::vector<RowNote>& notes, RowProblem& problem);

} // namespace tervalo::transfer
