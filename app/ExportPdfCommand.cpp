// SPDX-License-Identifier: GPL-3.0-or-later

#include "ExportPdfCommand.h"
#include "ConsoleOutput.h"

#include "report/PdfExport.h"
#include "report/StoredListPages.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

namespace tervalo::app {

// Exports the stored records of one serial number to PDF from the console. It starts a GUI
// application without a window, opens the database, lays the matching records out as pages, writes
// the file or files, and then notes each file's path for the pages it holds. The exit code is 0
// once the PDF is written, and 1 when nothing matches or a store or report error is caught.
int runExportPdf(int argc, char** argv, const CommandLine& commandLine,
                 const std::function<store::DatabaseLocation(const QString&)>& resolveLocation)
{
    // Fonts come with a GUI application; the offscreen platform needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor reads QT_QPA_PLATFORM, so the variable has to be set before this line.
    QGuiApplication application(argc, argv);

    const QString file = QDir::cleanPath(QDir::current().absoluteFilePath(commandLine.exportFile));
    try {
        store::Connection connection;
        connection.open(resolveLocation(commandLine.database));
        // The same pages as the preview's, written one at a time.
        report::StoredListPages pages(connection,
                                      store::statements::recordBySerialNo(commandLine.exportSerialNo));
        if (pages.pageCount() == 0) {
            printLine(stderr,
                      QStringLiteral("没有体检表编号为“%1”的体检记录").arg(commandLine.exportSerialNo));
            return 1;
        }
        report::PdfSplitting splitting;
        // Returning true lets the export go ahead without a question. The plan goes to stderr,
        // which keeps stdout to the result line.
        splitting.beforeSplitting = [](const QString& plan) {
            printLine(stderr, plan);
            return true;
        };
        const std::vector<report::PdfFile> written = report::writePdfFiles(pages, file, {}, splitting);
        QStringList names;
        for (const report::PdfFile& part : written)
            names << QDir::toNativeSeparators(part.path);
        // Has its own try block: the PDF exists by now, so a failed note is a warning and the exit
        // code stays 0.
        try {
            // Each record notes the file its page went into.
            for (size_t i = 0; i < written.size(); ++i)
                pages.noteOutput(written[i].firstPage, written[i].pageCount, report::Output::Exported,
                                 names[qsizetype(i)]);
        } catch (const store::StoreError& e) {
            printLine(stderr, QStringLiteral("PDF 文件已写好，但未能记入修改记录：%1").arg(e.message()));
        }
        printLine(stdout, QStringLiteral("已导出体检表 %1（%2 页）：%3")
                              .arg(commandLine.exportSerialNo)
                              .arg(pages.pageCount())
                              .arg(names.join(QStringLiteral("、"))));
        return 0;
    } catch (const store::StoreError& e) {
        printLine(stderr, e.message());
    } catch (const report::ReportError& e) {
        printLine(stderr, e.message());
    }
    return 1;
}

} // namespace tervalo::app
