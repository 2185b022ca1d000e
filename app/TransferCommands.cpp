// SPDX-License-Identifier: GPL-3.0-or-later

#include "TransferCommands.h"
#include "ConsoleOutput.h"

#include "store/Connection.h"
#include "store/SchemaOwnership.h"
#include "store/SearchKeys.h"
#include "store/StoreError.h"
#include "transfer/DatabaseCopy.h"
#include "transfer/MdbImport.h"
#include "transfer/TransferError.h"

#include <QElapsedTimer>
#include <csignal>
#include <cstdio>

namespace tervalo::app {

namespace {

// The shell convention for a program ended by SIGINT, 128 + 2; a stop through SIGTERM returns it
// as well.
constexpr int InterruptedExitCode = 130;

// A signal handler may portably write little more than this type; volatile makes the polling code
// read it afresh.
volatile std::sig_atomic_t interruptRequested = 0;

// Sets the flag and nothing else, since printing or database calls are not allowed in a signal
// handler. The work notices the flag when it next asks requested().
extern "C" void requestInterrupt(int)
{
    interruptRequested = 1;
}

// Ctrl+C (or a polite kill) stops the work between two records, so that the
// open batch is rolled back rather than cut off; a hard kill is as safe,
// since nothing uncommitted survives it.
class InterruptGuard
{
  public:
    InterruptGuard()
    {
        // Cleared before the handlers go in, so a request from an earlier run does not stop this
        // one and a signal that arrives just after is kept.
        interruptRequested = 0;
        m_int = std::signal(SIGINT, requestInterrupt);
        m_term = std::signal(SIGTERM, requestInterrupt);
    }
    ~InterruptGuard()
    {
        // Puts back the handlers found at construction, so outside a command the signals act as
        // before.
        std::signal(SIGINT, m_int);
        std::signal(SIGTERM, m_term);
    }
    // Static, so that it can be handed to the listeners as a plain function and asked without the
    // guard object.
    static bool requested() { return interruptRequested != 0; }

  private:
    void (*m_int)(int);
    void (*m_term)(int);
};

// At most one progress line a second, and always the last one.
class ProgressLine
{
  public:
    // The clock starts here, so work shorter than a second prints only its last line.
    explicit ProgressLine(QString verb) : m_verb(std::move(verb)) { m_timer.start(); }

    void operator()(qint64 done, qint64 total)
    {
        // With a total of 500, record 1 after 10 ms is passed over, while record 500 is printed
        // even if the last line was just written.
        if (m_timer.elapsed() < 1000 && done != total)
            return;
        m_timer.restart();
        // Guards the division below when the total is zero or not known. The percentage is rounded
        // down: 999 of 1000 shows 99.
        if (total > 0)
            printLine(stderr, QStringLiteral("%1 %2 / %3 条（%4%）")
                                  .arg(m_verb)
                                  .arg(done)
                                  .arg(total)
                                  .arg(done * 100 / total));
        else
            printLine(stderr, QStringLiteral("%1 %2 条").arg(m_verb).arg(done));
    }

  private:
    QString m_verb;
    QElapsedTimer m_timer;
};

// The database's triggers queued the records just written for their search
// keys; they are made here. A failure or Ctrl+C leaves the records in place and
// the rest queued, which the program finishes when it next opens the database.
void makeQueuedSearchKeys(store::Connection& target)
{
    // The order matters: the queue is counted only in a database that has search keys.
    if (!store::hasSearchKeys(target) || store::queuedForKeys(target) == 0)
        return;
    printLine(stderr, QStringLiteral("正在建立快速查找索引……"));
    ProgressLine progress(QStringLiteral("已建立索引"));
    try {
        // The callback reports progress and answers whether to go on; it turns false once an
        // interrupt was requested.
        store::drainSearchQueue(target, [&progress](qint64 done, qint64 total) {
            progress(done, total);
            return !InterruptGuard::requested();
        });
    } catch (const store::StoreError& e) {
        // The error ends here, so unfinished keys alone do not make the caller's command fail.
        printLine(stderr, QStringLiteral(
                              "快速查找索引未能全部建立（%1）：其余记录的索引将在程序下次打开此数据库时补齐")
                              .arg(e.message()));
    }
}

// What the comparison found; true when both databases agree in everything.
bool reportComparison(const transfer::Comparison& comparison)
{
    // Counts and checksums are printed before the verdict, so they can be read whatever it is.
    printLine(stdout, QStringLiteral("核对：源数据库 %1 条，校验和 %2")
                          .arg(comparison.source.records())
                          .arg(comparison.source.hex()));
    printLine(stdout, QStringLiteral("核对：目标数据库 %1 条，校验和 %2")
                          .arg(comparison.target.records())
                          .arg(comparison.target.hex()));
    const transfer::HistoryComparison& log = comparison.history;
    printLine(stdout, QStringLiteral("核对修改记录：源数据库 %1 条，校验和 %2")
                          .arg(log.source.records())
                          .arg(log.source.hex()));
    // Without a log in the target there is nothing to count; the verdict below then explains how
    // to upgrade.
    if (log.targetHasLog)
        printLine(
            stdout,
            QStringLiteral(
                "核对修改记录：目标数据库 %1 条（不计从源数据库复制记录时写下的“复制”记录 %2 条），校验和 %3")
                .arg(log.target.records())
                .arg(log.copiedRows)
                .arg(log.target.hex()));
    if (comparison.identical()) {
        printLine(stdout, QStringLiteral("核对一致：两个数据库的全部记录完全相同"));
        return true;
    }
    // Records and logs are tested separately, so both lines appear when both differ.
    if (!comparison.recordsIdentical())
        printLine(stdout, QStringLiteral("核对不一致：两个数据库的记录不同"));
    if (!log.identical())
        printLine(
            stdout,
            log.targetHasLog
                ? QStringLiteral("核对不一致：两个数据库的修改记录不同（源数据库 %1 条，目标数据库 %2 条）")
                      .arg(log.source.records())
                      .arg(log.target.records())
                : QStringLiteral("核对不一致：目标数据库没有修改记录表，源数据库的 %1 条修改记录未能复制；"
                                 "请先用 tervalo --upgrade-database 升级目标数据库")
                      .arg(log.source.records()));
    return false;
}

} // namespace

int runImportMdb(const CommandLine& commandLine,
                 const std::function<store::DatabaseLocation(const QString&)>& resolveLocation)
{
    // Lives until the function returns, so the signals are caught during the import and the key
    // making alike.
    InterruptGuard interrupt;
    transfer::MdbImportOptions options;
    options.checkOnly = commandLine.importCheckOnly;
    options.jet3Charset = commandLine.mdbCharset;
    options.checks.badPhotos =
        commandLine.skipBadPhotos ? transfer::BadPhotos::Skip : transfer::BadPhotos::Keep;
    ProgressLine progress(QStringLiteral("已读取"));
    transfer::ImportListener listener;
    listener.note = [](const QString& line) { printLine(stdout, line); };
    listener.progress = [&progress](qint64 read, qint64 total) { progress(read, total); };
    // The import polls this; a stop comes back as TransferCancelled, which is caught apart from
    // the errors.
    listener.cancelled = &InterruptGuard::requested;
    try {
        store::Connection target;
        // The location is resolved inside the try, so a store or transfer error from it is
        // reported like a failed opening.
        target.open(resolveLocation(commandLine.database));
        // Checked before the import, so that nothing is written to a database whose schema is
        // refused.
        store::requireOwnSchema(target);
        printLine(stdout, QStringLiteral("目标数据库：%1").arg(target.location().displayName()));
        const transfer::ImportCounts counts =
            transfer::importMdbFile(commandLine.importMdbFile, target, options, listener);
        for (const QString& line : transfer::importSummary(counts, options.checkOnly))
            printLine(stdout, line);
        // A check-only run or one that imported no record has queued nothing, so the step is
        // skipped.
        if (!options.checkOnly && counts.imported > 0)
            makeQueuedSearchKeys(target);
        return 0;
    } catch (const transfer::TransferCancelled&) {
        printLine(stderr, QStringLiteral("导入已中断，目标数据库未做任何改动"));
        return InterruptedExitCode;
    } catch (const transfer::TransferError& e) {
        // Both error branches print their cause and fall through to the shared closing line and
        // status 1.
        printLine(stderr, e.message());
    } catch (const store::StoreError& e) {
        printLine(stderr, e.message());
    }
    printLine(stderr, QStringLiteral("导入失败，目标数据库未做任何改动"));
    return 1;
}

int runCopyDatabase(const CommandLine& commandLine)
{
    InterruptGuard interrupt;
    transfer::CopyOptions options;
    options.skipExisting = commandLine.skipExisting;
    ProgressLine progress(QStringLiteral("已复制"));
    // A separate line for the change log, with its own clock and wording, since its counts are not
    // those of the records.
    ProgressLine historyProgress(QStringLiteral("已复制修改记录"));
    transfer::CopyListener listener;
    listener.progress = [&progress](qint64 done, qint64 total) { progress(done, total); };
    listener.historyProgress = [&historyProgress](qint64 done, qint64 total) {
        historyProgress(done, total);
    };
    listener.cancelled = &InterruptGuard::requested;
    try {
        // Both connections belong to the try block, so they are closed before an error is
        // reported.
        store::Connection from, to;
        from.open(store::DatabaseLocation::parse(commandLine.copyFrom));
        to.open(store::DatabaseLocation::parse(commandLine.copyTo));
        // Only the target is checked, as it is the one written to.
        store::requireOwnSchema(to);
        printLine(stdout, QStringLiteral("复制体检记录：%1 → %2")
                              .arg(from.location().displayName(), to.location().displayName()));
        const transfer::CopyResult result = transfer::copyDatabase(from, to, options, listener);
        printLine(stdout, QStringLiteral("已复制：%1 条").arg(result.copied));
        if (result.skipped > 0)
            printLine(stdout, QStringLiteral("跳过（体检编号已在目标数据库中）：%1 条").arg(result.skipped));
        if (result.historyPresent)
            printLine(stdout, QStringLiteral("修改记录：已在目标数据库中，未再复制"));
        else
            printLine(stdout, QStringLiteral("已复制修改记录：%1 条").arg(result.historyRows));
        // Comes after the copy, when the triggers have queued the new records, and before the
        // comparison, whose result is the last word.
        makeQueuedSearchKeys(to);

        printLine(stderr, QStringLiteral("正在核对……"));
        // Status 0 means copied and found equal; a difference gives 1 although the copied records
        // stay. The same listener is passed on, so Ctrl+C stops the comparison too.
        return reportComparison(transfer::compareDatabases(from, to, listener)) ? 0 : 1;
    } catch (const transfer::TransferCancelled&) {
        // Unlike the import, a stopped copy keeps the batches already committed, so the message
        // says how to complete it.
        printLine(stderr, QStringLiteral("复制已中断：目标数据库中保留已提交的批次，"
                                         "用 --skip-existing 再运行一次即可补齐"));
        return InterruptedExitCode;
    } catch (const transfer::TransferError& e) {
        printLine(stderr, e.message());
    } catch (const store::StoreError& e) {
        printLine(stderr, e.message());
    }
    return 1;
}

} // namespace tervalo::app
