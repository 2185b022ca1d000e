// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MdbCsvReader.h"
#include "store/Schema.h"
#include "store/TableInfo.h"

#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>
#include <vector>

namespace tervalo::transfer {

// Why a record of the Access database is not brought in.
enum class SkipReason {
    MissingSerialNo,
    SerialNoTaken,
    TooLong,
    BadDate,
    BadNumber,
    BadText,
    BadBytes,
    BadPhoto
};
inline constexpr int SkipReasonCount = 8;

// The reason's name in the report.
QString skipReasonText(SkipReason reason);

struct RowProblem
{
    SkipReason reason;
    QString detail; // which column and what is wrong with it
};

// One record of the old table in the program's form: a value per column of the
// examination record, Null (an invalid QVariant) where the old one had none.
using RecordValues = std::vector<QVariant>;

// Maps the columns of the old table, by name, onto the examination record and
// turns a row of mdb-export's output into the program's values.
class MdbRowConversion
{
  public:
    // From mdb-export's header row. Throws TransferError naming the first
    // column of the examination record the old table lacks. Names are
    // compared as Jet compares them: without regard to case.
    static MdbRowConversion fromHeader(const std::vector<CsvField>& header);

    // Columns of the old table that the examination record does not have.
    const QStringList& unknownColumns() const { return m_unknown; }
    int sourceColumnCount() const { return m_sourceCount; }

    // The record, or why it cannot be taken. Text limits come from the target
    // table. Throws TransferError when the row has another number of fields
    // than the header (the export itself is broken).
    std::optional<RecordValues> convert(const std::vector<CsvField>& row, const store::TableInfo& target,
                                        RowProblem& problem) const;

    // The field of the row that holds the examination record's column.
    const CsvField& field(const std::vector<CsvField>& row, int column) const
    {
        return row[static_cast<size_t>(m_source[static_cast<size_t>(column)])];
    }

    // A row's serial number and name as they stand in it, for the report.
    QString rowLabel(const std::vector<CsvField>& row) const;

    // Binary values come as hexadecimal digits; a byte that mdb-export wrote
    // as itself (a quote) is taken as it is. Nullopt for anything else.
    static std::optional<QByteArray> decodeHex(const QByteArray& text);

  private:
    std::array<int, store::schema::ColumnCount> m_source{}; // field index per column
    int m_sourceCount = 0;
    QStringList m_unknown;
};

} // namespace tervalo::transfer
