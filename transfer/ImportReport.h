// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MdbRowChecks.h"
#include "MdbRowConversion.h"

#include <QStringList>
#include <array>

namespace tervalo::transfer {

// What an import of an Access database did, counted. The records it skipped are
// reported one by one as they come (see MdbImport), so none is held here.
struct ImportCounts
{
    qint64 read = 0;
    qint64 imported = 0; // with --check: would have been imported
    std::array<qint64, SkipReasonCount> skipped{};
    qint64 noted = 0;                               // imported, but listed for a look
    std::array<qint64, NoteReasonCount> notedFor{}; // records, each counted once a reason

    qint64 skippedTotal() const;
    void skip(SkipReason reason) { ++skipped[static_cast<size_t>(reason)]; }
    qint64 skippedFor(SkipReason reason) const { return skipped[static_cast<size_t>(reason)]; }
    // Counts an imported record with its notes.
    void note(const std::vector<RowNote>& notes);
    qint64 notedWith(NoteReason reason) const { return notedFor[static_cast<size_t>(reason)]; }
};

// The closing lines of the report: read, imported, imported but to be looked
// at by reason, skipped by reason.
QStringList importSummary(const ImportCounts& counts, bool checkOnly);

// One line for a record that was not imported: where it stands in the old
// table, which record it is and why.
QString skippedLine(qint64 rowNumber, const QString& label, const RowProblem& problem);

// One line for what to look at in a record that was imported (or, with
// --check, would be): which record, which field, what was seen and what the
// database holds instead.
QString notedLine(qint64 rowNumber, const QString& label, const RowNote& note, bool checkOnly);

} // namespace tervalo::transfer
