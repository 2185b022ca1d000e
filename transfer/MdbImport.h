// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ImportReport.h"
#include "MdbCsvReader.h"
#include "MdbRowChecks.h"
#include "MdbTools.h"
#include "store/Connection.h"

#include <QIODevice>
#include <functional>

namespace tervalo::transfer {

struct MdbImportOptions
{
    bool checkOnly = false; // read and validate everything, write nothing
    QString jet3Charset; // code page of a Jet 3 file's text; empty: the one the file names (Jet 4 is Unicode)
    QString sourceFile;  // where the records come from, as the change log names it
    RowCheckOptions checks; // how the text was read; what becomes of a record with a bad photo
};

// Where an import reports as it goes.
struct ImportListener
{
    std::function<void(const QString& line)> note;           // report lines before the counts
    std::function<void(qint64 read, qint64 total)> progress; // total -1 when unknown
    std::function<bool()> cancelled;
};

// Adds the records of the old table, as mdb-export writes them on `csv`, to
// the target in one transaction: all of them, or none when anything fails or
// the listener cancels (TransferCancelled). With checkOnly the transaction is
// rolled back at the end, so that a serial number taken in the target, or
// twice in the old table, is found exactly as a real import finds it.
// `sourceEnded` runs when the input is used up, before the commit: it throws
// when whatever wrote the input did not end well. The target's triggers log
// each record as 导入 with options.sourceFile. `textBytesCsv`, for a Jet 3
// file, is the second export of the same table (MdbTools::exportTextBytes),
// read row by row beside `csv` to tell a "?" in the file from one that stands
// for a failed conversion. Throws TransferError or StoreError.
ImportCounts importRecords(QIODevice& csv, store::Connection& target, const MdbImportOptions& options,
                           const ImportListener& listener, qint64 expectedRows = -1,
                           const std::function<void()>& sourceEnded = {}, QIODevice* textBytesCsv = nullptr);

// The same, reading tblTervalo of the .mdb file through mdbtools; the log
// names the file by its absolute path. The file's version decides how its
// text is checked (options.checks.text is set from it).
ImportCounts importMdbFile(const QString& mdbFile, store::Connection& target, const MdbImportOptions& options,
                           const ImportListener& listener, const MdbTools& tools = MdbTools());

} // namespace tervalo::transfer
