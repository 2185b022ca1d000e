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
    const QCommandLineOption importMdb(
        QStringLiteral("import-mdb"),
        QStringLiteral("Add the records of tblTervalo in the old program's FILE (Tervalo.mdb) to the "
                       "database and exit; needs mdbtools. Prints a report."),
        QStringLiteral("FILE"));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("With --import-mdb: read and validate everything, "
                                                  "print the report, write nothing."));
    const QCommandLineOption charset(
        QStringLiteral("charset"),
        QStringLiteral("With --import-mdb: code page of the text in an old Jet 3 file (default GBK)."),
        QStringLiteral("NAME"));
    const QCommandLineOption copy(
        QStringLiteral("copy-database"),
        QStringLiteral("Copy every record from FROM to TO (each a PATH|URL; TO made by --init-database "
                       "and empty), verify the copy and exit."),
        QStringLiteral("FROM"));
    const QCommandLineOption skipExisting(
        QStringLiteral("skip-existing"),
        QStringLiteral("With --copy-database: complete a copy into a target that holds records "
                       "already, leaving out serial numbers it has."));
    parser.addOption(camera);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(database);
    parser.addOption(init);
    parser.addOption(exportPdf);
    for (const QCommandLineOption* option : {&importMdb, &check, &charset, &copy, &skipExisting})
        parser.addOption(*option);
    parser.addPositionalArgument(QStringLiteral("PATH|URL"),
                                 QStringLiteral("With --init-database: where to create it."),
                                 QStringLiteral("[PATH|URL]"));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("With --export-pdf: the PDF file to write."),
                                 QStringLiteral("[FILE]"));
    parser.addPositionalArgument(QStringLiteral("TO"),
                                 QStringLiteral("With --copy-database: the database to copy into."),
                                 QStringLiteral("[TO]"));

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
    result.importMdbFile = parser.value(importMdb);
    result.importCheckOnly = parser.isSet(check);
    result.mdbCharset = parser.value(charset);
    result.copyFrom = parser.value(copy);
    result.skipExisting = parser.isSet(skipExisting);
    const bool copying = parser.isSet(copy);
    const QStringList positional = parser.positionalArguments();
    if (int(exporting) + int(result.initDatabase) + int(copying) + int(parser.isSet(importMdb)) > 1)
        result.error = QStringLiteral(
            "Give only one of --init-database, --export-pdf, --import-mdb and --copy-database");
    else if ((result.importCheckOnly || parser.isSet(charset)) && !parser.isSet(importMdb))
        result.error = QStringLiteral("--check and --charset go with --import-mdb");
    else if (result.skipExisting && !copying)
        result.error = QStringLiteral("--skip-existing goes with --copy-database");
    else if (copying && positional.size() != 1)
        result.error =
            QStringLiteral("--copy-database needs the source and the target: --copy-database FROM TO");
    else if (copying)
        result.copyTo = positional.first();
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
           !commandLine.error.isEmpty() || !commandLine.exportFile.isEmpty() ||
           !commandLine.importMdbFile.isEmpty() || !commandLine.copyTo.isEmpty();
}

bool isPdfExport(const CommandLine& commandLine)
{
    return !commandLine.exportFile.isEmpty() && commandLine.error.isEmpty() && !commandLine.showHelp &&
           !commandLine.showVersion;
}

} // namespace tervalo::app
