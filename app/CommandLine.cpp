#include "CommandLine.h"

#include <QCommandLineParser>

namespace tervalo::app {

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tervalo: registration of pre-employment medical examinations."));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("The examination database: an SQLite file, or "
                       "postgresql://user@host:port/dbname (no password: "
                       "use PGPASSWORD or ~/.pgpass). Overrides TERVALO_DATABASE."),
        QStringLiteral("PATH|URL"));
    const QCommandLineOption init(
        QStringLiteral("init-database"),
        QStringLiteral("Create an empty examination database at PATH|URL (or at the "
                       "database location) and exit; an existing table is left alone."));
    const QCommandLineOption camera(
        QStringLiteral("camera"),
        QStringLiteral("The camera: \"device\" (the first video input, the default) or "
                       "\"test-pattern\" (a moving picture, for trying the program without a camera)."),
        QStringLiteral("KIND"), QStringLiteral("device"));
    const QCommandLineOption exportPdf(
        QStringLiteral("export-pdf"),
        QStringLiteral("Write the examination form of the record(s) with serial number "
                       "SERIALNO to the PDF file FILE and exit, without a window."),
        QStringLiteral("SERIALNO"));
    parser.addOption(camera);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(database);
    parser.addOption(init);
    parser.addOption(exportPdf);
    parser.addPositionalArgument(QStringLiteral("PATH|URL"),
                                 QStringLiteral("With --init-database: where to create it."),
                                 QStringLiteral("[PATH|URL]"));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("With --export-pdf: the PDF file to write."),
                                 QStringLiteral("[FILE]"));

    CommandLine result;
    result.helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    result.showHelp = parser.isSet(help);
    result.showVersion = parser.isSet(version);
    result.database = parser.value(database);
    result.camera = parser.value(camera);
    if (result.camera != QLatin1String("device") && result.camera != QLatin1String("test-pattern"))
        result.error = QStringLiteral("Unknown camera: %1 (device or test-pattern)").arg(result.camera);
    result.initDatabase = parser.isSet(init);
    const bool exporting = parser.isSet(exportPdf);
    if (exporting)
        result.exportSerialNo = parser.value(exportPdf);
    const QStringList positional = parser.positionalArguments();
    if (exporting && result.initDatabase)
        result.error = QStringLiteral("--export-pdf and --init-database cannot be given together");
    else if (exporting && positional.size() != 1)
        result.error = QStringLiteral(
            "--export-pdf needs the serial number and the PDF file: --export-pdf SERIALNO FILE");
    else if (exporting)
        result.exportFile = positional.first();
    else if (result.initDatabase && positional.size() == 1)
        result.initTarget = positional.first();
    else if (!positional.isEmpty())
        result.error = QStringLiteral("Unexpected argument: %1").arg(positional.join(QLatin1Char(' ')));
    return result;
}

bool isConsoleCommand(const CommandLine& commandLine)
{
    return commandLine.initDatabase || commandLine.showHelp || commandLine.showVersion ||
           !commandLine.error.isEmpty() || !commandLine.exportFile.isEmpty();
}

bool isPdfExport(const CommandLine& commandLine)
{
    return !commandLine.exportFile.isEmpty() && commandLine.error.isEmpty() && !commandLine.showHelp &&
           !commandLine.showVersion;
}

} // namespace tervalo::app
