#pragma once

#include <QString>
#include <QStringList>

namespace tervalo::testing {

// What the built program did when run as a command.
struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs `program` (by default the built tervalo) with `arguments` and waits for
// it. TERVALO_DATABASE is removed from its environment so that only the
// arguments choose the database; `workingFolder` empty keeps the current one.
ProgramRun runProgram(const QStringList& arguments, const QString& program = QString(),
                      const QString& workingFolder = QString());

} // namespace tervalo::testing
