// SPDX-License-Identifier: GPL-3.0-or-later

#include "MdbRowConversion.h"

#include "MdbRowChecks.h"
#include "TransferError.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <limits>

namespace tervalo::transfer {

using store::ColumnKind;
using store::ColumnSpec;
namespace schema = store::schema;

// Turns rows of mdb-export's CSV into typed records for the examination table, and words the
// reasons for refusing one. fromHeader runs first: it ties the schema's columns to positions in
// the CSV, and that index array then serves convert, field and rowLabel. convert hands each value
// to convertValue, which decodes it by the column's kind, and the first failure ends the row with
// its RowProblem filled in. A missing column or a row of the wrong width throws TransferError and
// so ends the work, while a bad value costs only its own record.
QString skipReasonText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::MissingSerialNo:
        return QStringLiteral("没有体检编号");
    case SkipReason::SerialNoTaken:
        return QStringLiteral("体检编号已在目标数据库中");
    case SkipReason::TooLong:
        return QStringLiteral("内容超过字段长度");
    case SkipReason::BadDate:
        return QStringLiteral("日期无效");
    case SkipReason::BadNumber:
        return QStringLiteral("数字无效");
    case SkipReason::BadText:
        return QStringLiteral("文字编码无效");
    case SkipReason::BadBytes:
        return QStringLiteral("照片数据无法读取");
    case SkipReason::BadPhoto:
        // Shares the note's wording, so a bad photo reads the same in the report whether its
        // record was skipped or kept.
        return noteReasonText(NoteReason::BadPhoto);
    }
    return {};
}

MdbRowConversion MdbRowConversion::fromHeader(const std::vector<CsvField>& header)
{
    MdbRowConversion c;
    // The array starts as zeros, and 0 is a real field index, so "not found" needs its own mark.
    c.m_source.fill(-1);
    c.m_sourceCount = static_cast<int>(header.size());
    QHash<QString, int> byFoldedName;
    for (int i = 0; i < schema::ColumnCount; ++i)
        byFoldedName.insert(schema::columnName(i).toCaseFolded(), i);

    for (int f = 0; f < c.m_sourceCount; ++f) {
        const QString name = QString::fromUtf8(header[static_cast<size_t>(f)].text);
        const auto it = byFoldedName.constFind(name.toCaseFolded());
        // The first of two fields with the same folded name wins: for a header of "ABC","abc" the
        // column maps to field 0 and "abc" is listed as unknown.
        if (it == byFoldedName.constEnd() || c.m_source[static_cast<size_t>(*it)] >= 0)
            c.m_unknown << name;
        else
            c.m_source[static_cast<size_t>(*it)] = f;
    }
    // Past this loop every entry of m_source lies between 0 and m_sourceCount - 1. convert and
    // field index with it unchecked and depend on that.
    for (int i = 0; i < schema::ColumnCount; ++i) {
        if (c.m_source[static_cast<size_t>(i)] < 0)
            throw TransferError(QStringLiteral("Access 数据库的表 %1 缺少字段“%2”")
                                    .arg(QLatin1String(schema::TableName), schema::columnName(i)));
    }
    return c;
}

// Reads two digits per byte, except that a quote between pairs is one byte by itself: FF"D8 gives
// the bytes FF 22 D8. A quote is no hex digit, so the two forms cannot be confused. Empty text
// gives an empty array, not nullopt.
std::optional<QByteArray> MdbRowConversion::decodeHex(const QByteArray& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == '"') {
            bytes.append('"');
            ++i;
            continue;
        }
        // A lone digit at the end has no partner, so the whole value is refused rather than
        // shortened.
        if (i + 1 >= text.size())
            return std::nullopt;
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

namespace {

// A memo cut at mdb-export's limit may end inside a character, where an older
// mdbtools cut it by bytes: what is whole of it is kept (and the cut listed).
QByteArray withoutCutCharacter(const QByteArray& text)
{
    // Shorter text did not reach the limit, so a broken ending there is left in place for the
    // decoder to refuse.
    if (text.size() < CutMemoBytes)
        return text;
    qsizetype start = text.size();
    // Steps back over the continuation bytes (10xxxxxx) at the end, at most four, so that start -
    // 1 is the lead byte of the last character.
    while (start > 0 && start > text.size() - 4 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return text;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Compares the bytes present with the length the lead byte promises. An ending of E4 BD has 2
    // of 3 bytes and is dropped; E4 BD A0 has all 3 and stays.
    return text.size() - (start - 1) < length ? text.left(start - 1) : text;
}

// Gives either a value (true) or a problem (false). Null passes for every kind, but an empty field
// that is not Null goes on to its kind: it is valid as text, refused as a number or date, and
// becomes zero bytes as a blob.
bool convertValue(const ColumnSpec& spec, const CsvField& field, int textLimit, QVariant& value,
                  RowProblem& problem)
{
    const QString column = QString::fromUtf8(spec.name);
    if (field.isNull()) {
        value = QVariant();
        return true;
    }
    switch (spec.kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo: {
        // Stateless makes an incomplete sequence at the end an error; otherwise the decoder would
        // hold it back for a next call that never comes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text =
            decoder(spec.kind == ColumnKind::Memo ? withoutCutCharacter(field.text) : field.text);
        if (decoder.hasError()) {
            problem = {SkipReason::BadText, QStringLiteral("字段“%1”不是有效的 UTF-8 文字").arg(column)};
            return false;
        }
        if (spec.kind == ColumnKind::Text) {
            // Counts code points, not UTF-16 units: 𠮷 takes two units in a QString but counts as
            // one character against the limit.
            const auto length = text.toUcs4().size();
            if (length > textLimit) {
                problem = {SkipReason::TooLong, QStringLiteral("字段“%1”有 %2 个字符，最多 %3 个")
                                                    .arg(column)
                                                    .arg(length)
                                                    .arg(textLimit)};
                return false;
            }
        }
        value = text;
        return true;
    }
    case ColumnKind::Integer: {
        bool ok = false;
        // Parsed as 64 bits and then checked against 32, so 3000000000 is refused instead of
        // wrapping to a negative number in the cast below.
        const qlonglong n = field.text.trimmed().toLongLong(&ok);
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()) {
            problem = {SkipReason::BadNumber, QStringLiteral("字段“%1”的值“%2”不是整数")
                                                  .arg(column, QString::fromUtf8(field.text.left(40)))};
            return false;
        }
        value = static_cast<int>(n);
        return true;
    }
    case ColumnKind::DateTime: {
        // Jet's dates run from the year 100 to 9999; mdbtools prints others too.
        static const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"));
        const QString text = QString::fromUtf8(field.text).trimmed();
        // The pattern fixes the form and fromString checks the calendar: "2011-02-30 00:00:00" has
        // the right shape but gives an invalid date.
        const QDateTime dt = shape.match(text).hasMatch()
                                 ? QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 : QDateTime();
        if (!dt.isValid() || dt.date().year() < 100) {
            problem = {SkipReason::BadDate,
                       QStringLiteral("字段“%1”的值“%2”不是日期").arg(column, text.left(40))};
            return false;
        }
        value = dt;
        return true;
    }
    case ColumnKind::Blob: {
        const auto bytes = MdbRowConversion::decodeHex(field.text);
        if (!bytes) {
            problem = {SkipReason::BadBytes, QStringLiteral("字段“%1”不是十六进制数据").arg(column)};
            return false;
        }
        value = *bytes;
        return true;
    }
    }
    return false;
}

} // namespace

std::optional<RecordValues> MdbRowConversion::convert(const std::vector<CsvField>& row,
                                                      const store::TableInfo& target,
                                                      RowProblem& problem) const
{
    // Must come before any indexing, since m_source holds positions in a row as wide as the
    // header.
    if (static_cast<int>(row.size()) != m_sourceCount)
        throw TransferError(QStringLiteral("导出数据格式不符：一行有 %1 个值，表头有 %2 个字段")
                                .arg(row.size())
                                .arg(m_sourceCount));
    RecordValues values(schema::ColumnCount);
    for (size_t i = 0; i < schema::ColumnCount; ++i) {
        const ColumnSpec& spec = schema::Columns[i];
        // The 0 for other kinds is a filler, not a limit: convertValue looks at it for Text alone.
        const int limit = spec.kind == ColumnKind::Text ? target.textLimit(QString::fromUtf8(spec.name)) : 0;
        if (!convertValue(spec, row[static_cast<size_t>(m_source[i])], limit, values[i], problem))
            return std::nullopt;
    }
    // Checked after the loop, so a record with both a bad value and no serial number is reported
    // for the bad value. A serial number of blanks counts as missing, though one that passes is
    // stored untrimmed.
    const QVariant& serial = values[static_cast<size_t>(*schema::indexOf(QLatin1String(schema::SerialNo)))];
    if (!serial.isValid() || serial.toString().trimmed().isEmpty()) {
        problem = {SkipReason::MissingSerialNo, QString()};
        return std::nullopt;
    }
    return values;
}

// Works from the raw row, so it can also name a record that convert refused. Empty parts are left
// out, and with neither present the label is empty.
QString MdbRowConversion::rowLabel(const std::vector<CsvField>& row) const
{
    const auto field = [&](const char* name) -> QString {
        const auto i = m_source[static_cast<size_t>(*schema::indexOf(QLatin1String(name)))];
        // Unlike field(), this checks the row's width, so a short row gives a shorter label
        // instead of a read past its end.
        if (i < 0 || i >= static_cast<int>(row.size()))
            return {};
        return QString::fromUtf8(row[static_cast<size_t>(i)].text).left(60);
    };
    QStringList parts;
    const QString serial = field(schema::SerialNo), name = field(schema::Name);
    if (!serial.isEmpty())
        parts << QStringLiteral("体检编号 %1").arg(serial);
    if (!name.isEmpty())
        parts << QStringLiteral("姓名 %1").arg(name);
    return parts.join(QStringLiteral("，"));
}

} // namespace tervalo::transfer
