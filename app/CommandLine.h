#pragma once

#include <QString>
#include <QStringList>

namespace tervalo::app {

struct CommandLine
{
    QString database;      // --database PATH|URL
    QString camera;        // --camera test-pattern
    bool initDatabase = false;
    QString initTarget;    // the optional PATH|URL after --init-database
    bool showHelp = false;
    bool showVersion = false;
    QString error;         // set when the arguments are not understood
    QString helpText;
};

CommandLine parseCommandLine(const QStringList& arguments);

// Whether the arguments ask for work without a window (no display needed).
bool isConsoleCommand(const CommandLine& commandLine);

} // namespace tervalo::app
