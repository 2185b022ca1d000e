// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tervalo::testing {

// What the built program did when run as a command.
struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray outBytes{}; // standard output as written, a byte order mark included
};

// Runs `program` (by default the built tervalo) with `arguments` and waits for
// it. TERVALO_DATABASE is removed from its environment so that only the
// arguments choose the database, and messages are in English (LANG=C.UTF-8);
// `environment` sets further variables (HOME, XDG_DATA_HOME, LANG...).
// `workingFolder` empty keeps the current one.
ProgramRun runProgram(const QStringList& arguments, const QString& program = QString(),
                      const QString& workingFolder = QString(),
                      const QList<QPair<QString, QString>>& environment = {});

} // namespace tervalo::testing
