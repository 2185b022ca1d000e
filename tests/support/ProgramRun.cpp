// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProgramRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace tervalo::testing {

// Runs a program to its end in a controlled environment and hands back its exit code and output.
// The environment starts as a copy of the test's own, loses the variables that would steer the
// program, and then takes the caller's. Sanitizer reports found in the error output fail the
// current test from here, whatever the caller goes on to check.
ProgramRun runProgram(const QStringList& arguments, const QString& program, const QString& workingFolder,
                      const QList<QPair<QString, QString>>& environment)
{
    QString executable = program;
#ifdef TERVALO_EXECUTABLE
    if (executable.isEmpty())
        executable = QStringLiteral(TERVALO_EXECUTABLE);
#endif
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TERVALO_DATABASE"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // commands that need one set their own
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Applied last, so a caller's LANG or TERVALO_DATABASE wins over the defaults above.
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(executable, arguments);
    if (!p.waitForFinished(60000)) {
        // The second wait lets the killed process end before its QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("%1 did not finish within a minute").arg(executable)};
    }
    // Reading empties the buffer, so the bytes are kept once and used for both out and outBytes.
    const QByteArray out = p.readAllStandardOutput();
    // After a crash the exit code means nothing, so -1 stands for it.
    ProgramRun run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(out),
                   QString::fromUtf8(p.readAllStandardError()), out};
    // In a sanitized build a report of the program's own fails the test, also
    // where a non-zero exit code is what the test expects.
    if (run.err.contains(QLatin1String("Sanitizer:")) || run.err.contains(QLatin1String(": runtime error: ")))
        ADD_FAILURE() << executable.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString()
                      << ":\n"
                      << run.err.toStdString();
    return run;
}

} // namespace tervalo::testing
