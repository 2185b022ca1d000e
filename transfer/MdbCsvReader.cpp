// SPDX-License-Identifier: GPL-3.0-or-later

#include "MdbCsvReader.h"

#include "TransferError.h"

#include <cstring>

namespace tervalo::transfer {

namespace {
// The most that one read takes from the device; longer fields are put together over several reads.
constexpr qint64 ChunkSize = 256 * 1024;
}

MdbCsvReader::MdbCsvReader(QIODevice& device) : m_device(device) {}

bool MdbCsvReader::fill()
{
    // Keep only what is not consumed yet, so the buffer holds about one row.
    if (m_pos > 0) {
        // Both steps belong together, as m_pos counts from the start of the buffer. A field that
        // is half read loses nothing, since its text is gathered in next() and not here.
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    // A process delivers its output in pieces; a file or buffer has it all at once.
    if (m_device.bytesAvailable() <= 0 && !m_device.waitForReadyRead(-1) && m_device.bytesAvailable() <= 0)
        return false;
    const QByteArray chunk = m_device.read(ChunkSize);
    if (chunk.isEmpty())
        return false;
    m_buffer.append(chunk);
    return true;
}

bool MdbCsvReader::next(std::vector<CsvField>& fields)
{
    fields.clear();
    // The end is tested before a row is begun, so a final line break does not produce an extra
    // empty row.
    if (m_pos >= m_buffer.size() && !fill())
        return false;

    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    CsvField field;
    // The field is replaced after the move because a moved-from value has no defined content, and
    // its quoted flag would carry over to the next field.
    const auto endField = [&] {
        fields.push_back(std::move(field));
        field = CsvField();
        state = State::FieldStart;
    };

    for (;;) {
        if (m_pos >= m_buffer.size() && !fill()) {
            // The input ends without a final line break.
            if (state == State::Quoted)
                throw TransferError(
                    QStringLiteral("导出数据在第 %1 行中断：引号内的值没有结束").arg(m_rows + 1));
            // What was read so far is the last row: the input "a,b" without a line break still
            // gives two fields. A closing quote right at the end is accepted too.
            endField();
            ++m_rows;
            return true;
        }
        if (state == State::Quoted) {
            // Copy everything up to the next quote in one go: photos are long.
            const char* begin = m_buffer.constData() + m_pos;
            const auto available = static_cast<size_t>(m_buffer.size() - m_pos);
            const void* quote = std::memchr(begin, '"', available);
            const size_t run =
                quote ? static_cast<size_t>(static_cast<const char*>(quote) - begin) : available;
            field.text.append(begin, static_cast<qsizetype>(run));
            m_pos += static_cast<qsizetype>(run);
            if (quote) {
                ++m_pos;
                // This quote either closes the value or is the first of a doubled pair, and the
                // next character, perhaps in the next chunk, decides. The input "a""b" with its
                // outer quotes thus gives a"b.
                state = State::QuoteInQuoted;
            }
            continue;
        }
        const char c = m_buffer.at(m_pos++);
        switch (state) {
        case State::FieldStart:
            if (c == '"') {
                field.quoted = true;
                state = State::Quoted;
                break;
            }
            // The character is examined again as part of an unquoted value, so a comma or line
            // break here ends an empty field: "1,,2" has a Null in the middle.
            state = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted:
            if (c == ',') {
                endField();
            } else if (c == '\n') {
                endField();
                ++m_rows;
                return true;
            } else {
                field.text.append(c);
            }
            break;
        case State::QuoteInQuoted:
            if (c == '"') {
                field.text.append('"');
                state = State::Quoted;
            } else if (c == ',') {
                endField();
            } else if (c == '\n') {
                endField();
                ++m_rows;
                return true;
            } else {
                throw TransferError(
                    QStringLiteral("导出数据第 %1 行格式不符：引号后面应为逗号或换行").arg(m_rows + 1));
            }
            break;
        // Handled before the switch; the case is here to make the switch complete.
        case State::Quoted:
            break;
        }
    }
}

} // namespace tervalo::transfer
