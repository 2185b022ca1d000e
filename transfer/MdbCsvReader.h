// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QIODevice>
#include <vector>

namespace tervalo::transfer {

// One field as mdb-export writes it. Text, memo, date and binary values are
// wrapped in double quotes (a quote inside is doubled); numbers are not; a
// Null is an empty field without quotes.
struct CsvField
{
    QByteArray text; // unquoted, with doubled quotes undone
    bool quoted = false;

    bool isNull() const { return !quoted && text.isEmpty(); }
};

// Reads the CSV that mdb-export writes, one row at a time, from a file, a
// buffer or the output of a running process. A quoted field may hold line
// breaks (memo texts do), so rows are not lines.
class MdbCsvReader
{
  public:
    explicit MdbCsvReader(QIODevice& device);

    // The next row's fields; false at the end of the input. Throws
    // TransferError for a quoted field that never ends.
    bool next(std::vector<CsvField>& fields);

    // Rows read so far, the header included.
    qint64 rowsRead() const { return m_rows; }

  private:
    bool fill();

    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_rows = 0;
};

} // namespace tervalo::transfer
