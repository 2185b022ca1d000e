// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MdbRowConversion.h"

#include <QStringList>
#include <array>

namespace tervalo::transfer {

// What an import of the old database did, counted. The records it skipped are
// reported one by one as they come (see MdbImport), so none is held here.
struct ImportCounts
{
    qint64 read = 0;
    qint64 imported = 0; // with --check: would have been imported
    std::array<qint64, SkipReasonCount> skipped{};

    qint64 skippedTotal() const;
    void skip(SkipReason reason) { ++skipped[static_cast<size_t>(reason)]; }
    qint64 skippedFor(SkipReason reason) const { return skipped[static_cast<size_t>(reason)]; }
};

// The closing lines of the report: read, imported, skipped by reason.
QStringList importSummary(const ImportCounts& counts, bool checkOnly);

// One line for a record that was not imported: where it stands in the old
// table, which record it is and why.
QString skippedLine(qint64 rowNumber, const QString& label, const RowProblem& problem);

} // namespace tervalo::transfer
