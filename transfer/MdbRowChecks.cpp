// SPDX-License-Identifier: GPL-3.0-or-later

#include "MdbRowChecks.h"

namespace tervalo::transfer {

using store::ColumnKind;
namespace schema = store::schema;

namespace {

// A JPEG may follow the header an OLE object puts before it; such headers are
// far shorter than this.
constexpr qsizetype JpegSearchBytes = 4096;
constexpr int ExcerptChars = 12;

const QByteArray ReplacementCharacter = QByteArrayLiteral("\xEF\xBF\xBD"); // U+FFFD in UTF-8

// The text around `at`, short enough for a report line.
QString excerpt(const QByteArray& text, qsizetype at)
{
    const QString all = QString::fromUtf8(text);
    const qsizetype centre = QString::fromUtf8(text.left(at)).size();
    const qsizetype from = std::max<qsizetype>(0, centre - ExcerptChars);
    const qsizetype to = std::min(all.size(), centre + ExcerptChars);
    return (from > 0 ? QStringLiteral("…") : QString()) + all.mid(from, to - from) +
           (to < all.size() ? QStringLiteral("…") : QString());
}

bool isText(ColumnKind kind)
{
    return kind == ColumnKind::Text || kind == ColumnKind::Memo;
}

} // namespace

QString noteReasonText(NoteReason reason)
{
    switch (reason) {
    case NoteReason::UnconvertedText:
        return QStringLiteral("文字含无法转换的字符");
    case NoteReason::CutMemo:
        return QStringLiteral("长文字被截断");
    case NoteReason::BadPhoto:
        return QStringLiteral("照片无法使用");
    }
    return {};
}

QString unconvertedText(const QByteArray& text, const QByteArray* textBytes, TextSource source)
{
    if (const qsizetype at = text.indexOf(ReplacementCharacter); at >= 0)
        return excerpt(text, at);
    if (source == TextSource::Unicode) {
        const qsizetype at = text.indexOf("??");
        return at >= 0 ? excerpt(text, at) : QString();
    }
    if (textBytes && text.count('?') > textBytes->count('?'))
        return excerpt(text, text.indexOf('?'));
    return {};
}

QString photoProblem(const QByteArray& value)
{
    if (value.isEmpty())
        return QStringLiteral("照片为 0 字节（mdbtools 未能读出照片数据）");
    if (value.startsWith("BM") || value.left(JpegSearchBytes).contains(QByteArrayLiteral("\xFF\xD8\xFF")))
        return {};
    return QStringLiteral("照片既不是 JPEG 也不是 BMP 图像（开头为 %1）")
        .arg(QString::fromLatin1(value.left(8).toHex(' ').toUpper()));
}

namespace {

void checkText(const QString& column, ColumnKind kind, const QByteArray& text, const QByteArray* textBytes,
               TextSource source, std::vector<RowNote>& notes)
{
    const QString seen = unconvertedText(text, textBytes, source);
    if (!seen.isEmpty())
        notes.push_back({NoteReason::UnconvertedText, QStringLiteral("字段“%1”读到“%2”").arg(column, seen)});
    if (kind == ColumnKind::Memo && text.size() >= CutMemoBytes)
        notes.push_back({NoteReason::CutMemo,
                         QStringLiteral("字段“%1”有 %2 字节，已到 mdb-export 的上限，其后的文字未能读出")
                             .arg(column)
                             .arg(text.size())});
}

// False when the record is to be skipped for it.
bool checkPhoto(const QString& column, QVariant& value, BadPhotos badPhotos, std::vector<RowNote>& notes,
                RowProblem& problem)
{
    const QString bad = photoProblem(value.toByteArray());
    if (bad.isEmpty())
        return true;
    const QString detail = QStringLiteral("字段“%1”：%2").arg(column, bad);
    if (badPhotos == BadPhotos::Skip) {
        problem = {SkipReason::BadPhoto, detail};
        return false;
    }
    value = QVariant();
    notes.push_back({NoteReason::BadPhoto, detail});
    return true;
}

} // namespace

// A record whose text did not convert, or whose memo was cut, is brought in
// and listed rather than skipped. Skipped, it would be lost from the database
// with its photo and every result, to be typed in again in full; and a
// character outside the BMP never comes through mdbtools, however often the
// file is read. Brought in, everything that did convert is there, the report
// names the record and the field to correct, and the "?" stands in the field
// for whoever opens it: nothing is lost and nothing is changed without a word.
bool checkRecord(RecordValues& values, const std::vector<CsvField>& row,
                 const std::vector<CsvField>* bytesRow, const MdbRowConversion& conversion,
                 const RowCheckOptions& options, std::vector<RowNote>& notes, RowProblem& problem)
{
    for (int i = 0; i < schema::ColumnCount; ++i) {
        const store::ColumnSpec& spec = schema::Columns[static_cast<size_t>(i)];
        const QString column = QString::fromUtf8(spec.name);
        const CsvField& field = conversion.field(row, i);
        if (field.isNull())
            continue;
        if (isText(spec.kind))
            checkText(column, spec.kind, field.text,
                      bytesRow ? &conversion.field(*bytesRow, i).text : nullptr, options.text, notes);
        else if (spec.kind == ColumnKind::Blob &&
                 !checkPhoto(column, values[static_cast<size_t>(i)], options.badPhotos, notes, problem))
            return false;
    }
    return true;
}

} // namespace tervalo::transfer
