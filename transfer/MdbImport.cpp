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

} // namespace

ImportCounts importRecords(QIODevice& csv, store::Connection& target, const MdbImportOptions& options,
                           const ImportListener& listener, qint64 expectedRows,
                           const std::function<void()>& sourceEnded)
{
    const store::TableInfo& table = target.table();
    if (!table.exists())
        throw TransferError(QStringLiteral("目标数据库中没有体检记录表，请先用 --init-database 创建"));

    MdbCsvReader reader(csv);
    std::vector<CsvField> row;
    if (!reader.next(row)) {
        if (sourceEnded)
            sourceEnded();
        throw TransferError(
            QStringLiteral("旧数据库的表 %1 没有输出任何内容").arg(QLatin1String(store::schema::TableName)));
    }
    const MdbRowConversion conversion = MdbRowConversion::fromHeader(row);
    if (!conversion.unknownColumns().isEmpty())
        say(listener, QStringLiteral("未导入的字段（本程序没有）：%1")
                          .arg(conversion.unknownColumns().join(QStringLiteral("、"))));

    ImportCounts counts;
    QSqlDatabase& db = target.database();
    const store::SqlDialect& dialect = target.dialect();
    const bool logged = store::databaseVersion(target) > 0;
    dialect.beginWrite(db);
    try {
        // The triggers log each inserted record as imported from the file.
        std::optional<store::history::WriterNoteScope> noted;
        if (logged)
            noted.emplace(target, store::history::WriterNote{
                                      store::history::Kind::Imported, options.sourceFile, {}, {}});
        RecordWriter writer(target);
        RowProblem problem;
        while (reader.next(row)) {
            if (listener.cancelled && listener.cancelled())
                throw TransferCancelled();
            ++counts.read;
            const auto values = conversion.convert(row, table, problem);
            bool imported = false;
            if (values) {
                try {
                    imported = writer.insert(*values);
                } catch (const store::StoreError& e) {
                    throw TransferError(QStringLiteral("第 %1 条（%2）无法写入目标数据库：%3")
                                            .arg(counts.read)
                                            .arg(conversion.rowLabel(row), e.message()));
                }
                if (!imported)
                    problem = {SkipReason::SerialNoTaken, QString()};
            }
            if (imported) {
                ++counts.imported;
            } else {
                counts.skip(problem.reason);
                say(listener, skippedLine(counts.read, conversion.rowLabel(row), problem));
            }
            if (listener.progress)
                listener.progress(counts.read, expectedRows);
        }
        if (sourceEnded)
            sourceEnded();
        noted.reset(); // what it noted must be gone before the transaction ends
        if (options.checkOnly)
            dialect.rollback(db);
        else
            dialect.commit(db);
    } catch (...) {
        dialect.rollback(db);
        throw;
    }
    return counts;
}

ImportCounts importMdbFile(const QString& mdbFile, store::Connection& target, const MdbImportOptions& options,
                           const ImportListener& listener, const MdbTools& tools)
{
    if (!QFileInfo(mdbFile).isFile())
        throw TransferError(QStringLiteral("找不到旧数据库文件：%1").arg(mdbFile));
    const QString table = QString::fromLatin1(store::schema::TableName);
    const QString version = tools.jetVersion(mdbFile);
    say(listener, QStringLiteral("旧数据库：%1（%2）").arg(QFileInfo(mdbFile).absoluteFilePath(), version));
    const qint64 expected = tools.rowCount(mdbFile, table);
    MdbImportOptions fromFile = options;
    fromFile.sourceFile = QFileInfo(mdbFile).absoluteFilePath();
    auto exported = tools.exportTable(mdbFile, table, options.jet3Charset);
    try {
        return importRecords(exported->output(), target, fromFile, listener, expected,
                             [&exported] { exported->finish(); });
    } catch (const TransferCancelled&) {
        throw;
    } catch (const TransferError&) {
        // Output that breaks off is mdb-export's failure: its own words say more.
        const QString failure = exported->failure(5000);
        if (!failure.isEmpty())
            throw TransferError(QStringLiteral("读取旧数据库失败：%1").arg(failure));
        throw;
    }
}

} // namespace tervalo::transfer
