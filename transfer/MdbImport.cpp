// SPDX-License-Identifier: GPL-3.0-or-later

#include "MdbImport.h"

#include "RecordWriter.h"
#include "TransferError.h"
#include "store/RecordHistory.h"
#include "store/SchemaVersion.h"
#include "store/SqlDialect.h"
#include "store/StoreError.h"

#include <QFileInfo>
#include <optional>

namespace tervalo::transfer {

namespace {

void say(const ImportListener& listener, const QString& line)
{
    if (listener.note)
        listener.note(line);
}

// mdb-export's output, and beside it, row for row, the second export of a
// Jet 3 file's text bytes when there is one.
class ExportRows
{
  public:
    ExportRows(QIODevice& csv, QIODevice* textBytesCsv) : m_reader(csv)
    {
        // The second reader exists only when there is a second export, and its presence is what
        // next() and bytes() go by.
        if (textBytesCsv)
            m_bytesReader.emplace(*textBytesCsv);
    }

    bool next()
    {
        if (!m_reader.next(row))
            return false;
        // Both exports must advance together, since a row's text bytes are matched to its fields
        // by position. A second export that ends early or has another number of fields stops the
        // import.
        if (m_bytesReader && (!m_bytesReader->next(bytesRow) || bytesRow.size() != row.size()))
            throw TransferError(
                QStringLiteral("第二次读取 Access 数据库（核对文字转换）时第 %1 行与第一次不符")
                    .arg(m_reader.rowsRead()));
        return true;
    }
    // Null without a second export. The pointer leads to a member that the next call of next()
    // overwrites, so it is good for the current row.
    const std::vector<CsvField>* bytes() const { return m_bytesReader ? &bytesRow : nullptr; }

    std::vector<CsvField> row;
    std::vector<CsvField> bytesRow;

  private:
    MdbCsvReader m_reader;
    std::optional<MdbCsvReader> m_bytesReader;
};

// One row of the old table into the target, and its lines in the report.
class RowImport
{
  public:
    // Apart from the writer the members are references, so all that is passed in must outlive this
    // object.
    RowImport(store::Connection& target, const MdbRowConversion& conversion, const MdbImportOptions& options,
              const ImportListener& listener, ImportCounts& counts)
        : m_table(target.table()), m_writer(target), m_conversion(conversion), m_options(options),
          m_listener(listener), m_counts(counts)
    {}

    void operator()(const std::vector<CsvField>& row, const std::vector<CsvField>* bytesRow)
    {
        // Counted before anything can fail, so messages number the records from 1, the header not
        // included.
        ++m_counts.read;
        RowProblem problem;
        std::vector<RowNote> notes;
        auto values = m_conversion.convert(row, m_table, problem);
        bool imported = false;
        // Conversion, checks and writing follow each other, and the first that fails decides the
        // reason for the skip. A row that could not be converted is neither checked nor written.
        if (values && checkRecord(*values, row, bytesRow, m_conversion, m_options.checks, notes, problem)) {
            imported = write(*values, row);
            if (!imported)
                problem = {SkipReason::SerialNoTaken, QString()};
        }
        const QString label = m_conversion.rowLabel(row);
        if (!imported) {
            // A row that gets this far is counted either as skipped or as imported, so read equals
            // the sum of both. Notes gathered for a skipped record are dropped with it.
            m_counts.skip(problem.reason);
            say(m_listener, skippedLine(m_counts.read, label, problem));
            return;
        }
        ++m_counts.imported;
        m_counts.note(notes);
        for (const RowNote& note : notes)
            say(m_listener, notedLine(m_counts.read, label, note, m_options.checkOnly));
    }

  private:
    bool write(const RecordValues& values, const std::vector<CsvField>& row)
    {
        try {
            // A false result is an ordinary skip, reported as a serial number already taken. A
            // StoreError instead ends the whole import, with the record named in the message.
            return m_writer.insert(values);
        } catch (const store::StoreError& e) {
            throw TransferError(QStringLiteral("第 %1 条（%2）无法写入目标数据库：%3")
                                    .arg(m_counts.read)
                                    .arg(m_conversion.rowLabel(row), e.message()));
        }
    }

    const store::TableInfo& m_table;
    RecordWriter m_writer;
    const MdbRowConversion& m_conversion;
    const MdbImportOptions& m_options;
    const ImportListener& m_listener;
    ImportCounts& m_counts;
};

} // namespace

ImportCounts importRecords(QIODevice& csv, store::Connection& target, const MdbImportOptions& options,
                           const ImportListener& listener, qint64 expectedRows,
                           const std::function<void()>& sourceEnded, QIODevice* textBytesCsv)
{
    const store::TableInfo& table = target.table();
    if (!table.exists())
        throw TransferError(QStringLiteral("目标数据库中没有体检记录表，请先用 --init-database 创建"));

    ExportRows rows(csv, textBytesCsv);
    // The first row is the header. When there is none, sourceEnded runs first, so that an error it
    // throws about the export takes the place of the general one below.
    if (!rows.next()) {
        if (sourceEnded)
            sourceEnded();
        throw TransferError(QStringLiteral("Access 数据库的表 %1 没有输出任何内容")
                                .arg(QLatin1String(store::schema::TableName)));
    }
    const MdbRowConversion conversion = MdbRowConversion::fromHeader(rows.row);
    if (!conversion.unknownColumns().isEmpty())
        say(listener, QStringLiteral("未导入的字段（本程序没有）：%1")
                          .arg(conversion.unknownColumns().join(QStringLiteral("、"))));

    ImportCounts counts;
    QSqlDatabase& db = target.database();
    const store::SqlDialect& dialect = target.dialect();
    const bool logged = store::databaseVersion(target) > 0;
    // All records go into one transaction, so cancelling or failing at any row leaves the target
    // as it was.
    dialect.beginWrite(db);
    try {
        // The triggers log each inserted record as imported from the file.
        std::optional<store::history::WriterNoteScope> noted;
        if (logged)
            noted.emplace(target, store::history::WriterNote{
                                      store::history::Kind::Imported, options.sourceFile, {}, {}});
        RowImport import(target, conversion, options, listener, counts);
        while (rows.next()) {
            if (listener.cancelled && listener.cancelled())
                throw TransferCancelled();
            import(rows.row, rows.bytes());
            if (listener.progress)
                listener.progress(counts.read, expectedRows);
        }
        // Called before the commit: if it throws because the export did not end properly, the
        // records read so far are rolled back and not kept as a partial import.
        if (sourceEnded)
            sourceEnded();
        noted.reset(); // what it noted must be gone before the transaction ends
        // A check run makes the same inserts and undoes them here, so it also finds serial numbers
        // that are taken, including those repeated within the file.
        if (options.checkOnly)
            dialect.rollback(db);
        else
            dialect.commit(db);
    } catch (...) {
        // Leaving the try block has already destroyed noted, so here too the note is gone before
        // the transaction ends.
        dialect.rollback(db);
        throw;
    }
    return counts;
}

ImportCounts importMdbFile(const QString& mdbFile, store::Connection& target, const MdbImportOptions& options,
                           const ImportListener& listener, const MdbTools& tools)
{
    if (!QFileInfo(mdbFile).isFile())
        throw TransferError(QStringLiteral("找不到 Access 数据库文件：%1").arg(mdbFile));
    const QString table = QString::fromLatin1(store::schema::TableName);
    const QString version = tools.jetVersion(mdbFile);
    say(listener,
        QStringLiteral("Access 数据库：%1（%2）").arg(QFileInfo(mdbFile).absoluteFilePath(), version));
    const qint64 expected = tools.rowCount(mdbFile, table);
    // The caller's options are const, so the file's path and the kind of text are set in a copy.
    MdbImportOptions fromFile = options;
    fromFile.sourceFile = QFileInfo(mdbFile).absoluteFilePath();
    // The version alone decides on the second export: a JET3 file is read twice, and its text is
    // checked as code page text; any other version is read once as Unicode.
    const bool codePage = version == QLatin1String("JET3");
    fromFile.checks.text = codePage ? TextSource::CodePage : TextSource::Unicode;
    // Both exports are held here until importRecords() has returned, because it reads from their
    // outputs and the handlers below still ask them for their failure.
    auto exported = tools.exportTable(mdbFile, table, options.jet3Charset);
    auto textBytes = codePage ? tools.exportTextBytes(mdbFile, table) : nullptr;
    try {
        return importRecords(
            exported->output(), target, fromFile, listener, expected,
            [&exported, &textBytes] {
                // Runs once the rows have been read to the end, or when there was not even a
                // header.
                exported->finish();
                if (textBytes)
                    textBytes->finish();
            },
            textBytes ? &textBytes->output() : nullptr);
    } catch (const TransferCancelled&) {
        // Caught ahead of TransferError so that a cancellation goes to the caller as it is and is
        // not reported as a failure to read the file.
        throw;
    } catch (const TransferError&) {
        // Output that breaks off is mdb-export's failure: its own words say more.
        QString failure = exported->failure(5000);
        if (failure.isEmpty() && textBytes)
            failure = textBytes->failure(5000);
        // Without a failure from either export the cause lies elsewhere, for example in a record
        // the target refused, and the first error is passed on unchanged.
        if (!failure.isEmpty())
            throw TransferError(QStringLiteral("读取 Access 数据库失败：%1").arg(failure));
        throw;
    }
}

} // namespace tervalo::transfer
