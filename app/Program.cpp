// SPDX-License-Identifier: GPL-3.0-or-later

#include "Program.h"
#include "ConsoleOutput.h"

#include "ApplicationWindows.h"
#include "CommandLine.h"
#include "DatabaseInUse.h"
#include "ExportPdfCommand.h"
#include "MaintenanceCommands.h"
#include "StartupWarmUp.h"
#include "StatisticsCommand.h"
#include "TervaloApplication.h"
#include "TransferCommands.h"
#include "messages/QtOperatorMessages.h"
#include "store/DatabaseBackup.h"
#include "store/DatabaseSetup.h"
#include "store/SchemaVersion.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <cstdio>
#include <unistd.h>

namespace tervalo::app {

namespace {

// Both the help text and the real lookup go through this function, so the places listed are the
// places searched. It needs a living application object, because applicationDirPath() depends on
// one.
store::DatabaseSearch databaseSearch(const QString& commandLineValue)
{
    return store::DatabaseSearch::forThisUser(commandLineValue, QCoreApplication::applicationDirPath());
}

store::DatabaseLocation resolveLocation(const QString& commandLineValue)
{
    return store::DatabaseLocation::resolve(databaseSearch(commandLineValue));
}

// The default database of this user is made at the first start, as an
// installer would; a database named anywhere else must exist already.
void createDefaultDatabaseWhenAbsent(const store::DatabaseLocation& location)
{
    // Only the data folder's default may be created. A missing file of another origin is left
    // missing, so that a mistyped path does not quietly become a new, empty database.
    if (location.origin != store::DatabaseLocation::Origin::DataFolder ||
        QFileInfo::exists(location.filePath))
        return;
    store::createExaminationDatabase(location);
    printLine(stderr, QStringLiteral("已创建体检数据库：%1").arg(location.displayName()));
}

// A workstation's role may not read the change log's sequences, so its dump
// would fail: the command names the tables' owner, whose dump reads them all.
void printPostgresBackupAdvice(const store::DatabaseLocation& location, const QString& file)
{
    // The owner may come back empty; the sentence below then simply leaves out the bracketed name.
    const QString owner = store::postgresTableOwner(location);
    printLine(stderr, QStringLiteral("%1 是 PostgreSQL 数据库，须由数据库的所有者%2用 pg_dump 备份，"
                                     "在能连接到它的电脑上运行：")
                          .arg(location.displayName(),
                               owner.isEmpty() ? QString() : QStringLiteral("（%1）").arg(owner)));
    printLine(stderr, QStringLiteral("  %1").arg(store::postgresBackupCommand(location, file, owner)));
    printLine(stderr,
              QStringLiteral(
                  "服务器上每日自动备份的设置见 PostgreSQL 设置说明 postgresql.md 的“备份与恢复”一节。"));
}

// Only an SQLite file is copied here. For PostgreSQL the advice is printed and the status is 1, so
// a script does not take it for a finished backup. Errors are left to the try in
// runConsoleCommand.
int runBackup(const CommandLine& commandLine)
{
    const store::DatabaseLocation location = resolveLocation(commandLine.database);
    if (location.engine == store::DatabaseLocation::Engine::Postgres) {
        printPostgresBackupAdvice(location, commandLine.backupFile);
        return 1;
    }
    const bool showProgress = ::isatty(STDERR_FILENO);
    const store::BackupReport report = store::backupSqliteDatabase(
        location.filePath, commandLine.backupFile, commandLine.force, [showProgress](int copied, int total) {
            // Widened to 64 bits before the multiplication: 30,000,000 copied times 100 is
            // 3,000,000,000, more than a 32-bit int holds.
            if (showProgress && total > 0)
                std::fprintf(stderr, "\r%d%%", int(qint64(copied) * 100 / total));
        });
    if (showProgress)
        std::fprintf(stderr, "\r");
    // Reached only when the backup returned normally; an exception skips the success message.
    printLine(stdout,
              QStringLiteral("已备份 %1 到 %2：%3 条体检记录（其中 %4 条有照片），%5 字节，完整性检查通过")
                  .arg(location.displayName(), commandLine.backupFile)
                  .arg(report.records)
                  .arg(report.photos)
                  .arg(report.bytes));
    return 0;
}

// The tests are made in order and the first match wins, so a faulty command line is reported even
// when help was also asked for. Status 0 means done, 1 a command that failed and 2 a command line
// that was not understood.
int runConsoleCommand(const CommandLine& commandLine)
{
    if (!commandLine.error.isEmpty()) {
        printLine(stderr, QStringLiteral("tervalo: %1").arg(commandLine.error));
        printLine(stderr, tryHelpLine());
        return 2;
    }
    if (commandLine.showHelp) {
        printLine(stdout, commandLine.helpText);
        printLine(stdout, databaseSearchHelp(databaseSearch(commandLine.database)));
        return 0;
    }
    if (commandLine.showVersion) {
        // The structure version tells an office which database upgrade this build needs.
        printLine(stdout, inMessageLanguage("Tervalo %1 (database structure version %2)",
                                            "Tervalo %1（数据库结构版本 %2）")
                              .arg(QStringLiteral(TERVALO_VERSION))
                              .arg(store::schemaversion::Latest));
        return 0;
    }
    // Import and copy run outside the try below, so a StoreError they let out is not turned into a
    // message and status 1 here. Import is handed the lookup as a function and not a finished
    // location.
    if (!commandLine.importMdbFile.isEmpty())
        return runImportMdb(commandLine, resolveLocation);
    if (!commandLine.copyTo.isEmpty())
        return runCopyDatabase(commandLine);
    // The lookup of the database stands inside the try as well, so a location that cannot be
    // resolved is reported like a failing command.
    try {
        if (!commandLine.backupFile.isEmpty())
            return runBackup(commandLine);
        if (commandLine.rebuildSearchKeys)
            return runRebuildSearchKeys(resolveLocation(commandLine.database));
        if (commandLine.upgradeDatabase)
            return runUpgradeDatabase(resolveLocation(commandLine.database));
        if (commandLine.checkDatabase)
            return runCheckDatabase(resolveLocation(commandLine.database));
        if (commandLine.statistics)
            return runStatistics(resolveLocation(commandLine.database), commandLine.statisticsRequest);
        // Creation is what remains when no test above matched, so a new console command needs its
        // own branch before this point. Without a target the usual lookup decides where the
        // database is made.
        const store::DatabaseLocation location = commandLine.initTarget.isEmpty()
                                                     ? resolveLocation(commandLine.database)
                                                     : store::DatabaseLocation::parse(commandLine.initTarget);
        store::createExaminationDatabase(location, commandLine.group);
        printLine(stdout, QStringLiteral("已创建体检数据库：%1").arg(location.displayName()));
        return 0;
    } catch (const store::StoreError& e) {
        printLine(stderr, e.message());
        return 1;
    }
}

// The order of the locals matters, since they are destroyed in reverse: the windows go first, then
// the messages they refer to, then the application, and the warm-up last.
int runDesktop(int argc, char** argv, const CommandLine& commandLine)
{
    StartupWarmUp warmUp;
    TervaloApplication application(argc, argv);
    warmUp.fillFontDatabase();
    // Declared after the application, so finish() runs while the application still exists, and on
    // the early return below too.
    const auto fontsFinished = qScopeGuard([&warmUp] { warmUp.finish(); });
    // Ties the windows to the installed menu entry (its icon in docks and task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tervalo.Tervalo"));
    ui::QtOperatorMessages messages;
    application.setMessages(&messages);

    MainWindowOptions options;
    // Any value other than "test-pattern", an empty one included, selects the real device.
    const auto cameraKind = commandLine.camera == QLatin1String("test-pattern")
                                ? photo::CameraKind::TestPattern
                                : photo::CameraKind::Device;
    options.camera = [cameraKind] { return photo::makeCamera(cameraKind); };
    try {
        options.database = resolveLocation(commandLine.database);
        createDefaultDatabaseWhenAbsent(options.database);
    } catch (const store::StoreError& e) {
        // Told twice, on stderr for a start from a terminal and in a box for a start from the
        // desktop. No window has been built yet, so returning is enough to end the program.
        printLine(stderr, e.message());
        messages.notify(ui::MessageKind::Error, e.message());
        return 2;
    }
    // Set before the windows are built, so the main window collects this connection and does not
    // open one itself.
    options.openedDatabase = warmUp.openDatabase(options.database, options.lockWait);

    // Taken while options is still whole; it is moved into the windows two statements later and
    // must not be read after that.
    const QString databaseText = databaseInUse(options.database);
    warmUp.awaitFontConfiguration();
    ApplicationWindows windows(messages, std::move(options));
    windows.aboutWindow().setDatabaseText(databaseText);
    // Connected before show(), because the start-up sequence belongs to the first showing and may
    // emit this signal. The exit ends the event loop, and exec() returns 1.
    QObject::connect(&windows.mainWindow(), &MainWindow::startupFailed, &application,
                     [] { QCoreApplication::exit(1); });
    windows.mainWindow().show();
    return application.exec();
}

} // namespace

int runProgram(int argc, char** argv)
{
    // Declared outside the block because it outlives the core application. Qt allows one
    // application object at a time, so the block's end must destroy the first before the export or
    // the desktop makes its own.
    CommandLine commandLine;
    {
        // Arguments are decoded by a core application, which needs no display.
        QCoreApplication core(argc, argv);
        commandLine = parseCommandLine(QCoreApplication::arguments());
        // Console commands run while the core application is alive, which the database lookup
        // relies on. The PDF export is held back here even when it counts as a console command.
        if (isConsoleCommand(commandLine) && !isPdfExport(commandLine))
            return runConsoleCommand(commandLine);
    }
    // The export needs fonts, so a GUI application of its own: after the core one.
    if (isPdfExport(commandLine))
        return runExportPdf(argc, argv, commandLine, resolveLocation);
    return runDesktop(argc, argv, commandLine);
}

} // namespace tervalo::app
