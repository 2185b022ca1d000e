// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "statistics/StatisticsRequest.h"

#include <QString>
#include <QStringList>

namespace tervalo::app {

struct CommandLine
{
    QString database; // --database PATH|URL
    QString camera;   // --camera test-pattern
    bool initDatabase = false;
    QString initTarget;     // the optional PATH|URL after --init-database
    QString group;          // --group NAME (with --init-database)
    QString backupFile;     // --backup FILE
    bool force = false;     // --force (with --backup)
    QString exportSerialNo; // --export-pdf SERIALNO
    QString exportFile;     // the FILE after --export-pdf SERIALNO

    QString importMdbFile;          // --import-mdb FILE
    bool importCheckOnly = false;   // --check
    QString mdbCharset;             // --charset NAME
    bool skipBadPhotos = false;     // --bad-photos skip (keep: the default)
    QString copyFrom;               // --copy-database FROM
    QString copyTo;                 // the TO after --copy-database FROM
    bool skipExisting = false;      // --skip-existing
    bool rebuildSearchKeys = false; // --rebuild-search-keys
    bool upgradeDatabase = false;   // --upgrade-database
    bool checkDatabase = false;     // --check-database
    bool statistics = false;        // --statistics FROM TO [--by ...] [--split ...]
    statistics::StatisticsRequest statisticsRequest;

    bool showHelp = false;
    bool showVersion = false;
    QString error; // set when the arguments are not understood: one line
    QString helpText;
};

CommandLine parseCommandLine(const QStringList& arguments);

// Whether help and console messages are in Chinese: when the locale of
// messages (LC_ALL, else LC_MESSAGES, else LANG) is a Chinese one.
bool chineseMessages();

// Picks the text of the message language.
QString inMessageLanguage(const char* english, const char* chinese);

// The line after a usage error that points to --help.
QString tryHelpLine();

// Whether the arguments ask for work without a window (no display needed).
bool isConsoleCommand(const CommandLine& commandLine);

// Whether the arguments ask for the printed form as a PDF file (a console
// command too, but one that needs fonts).
bool isPdfExport(const CommandLine& commandLine);

} // namespace tervalo::app
