// SPDX-License-Identifier: GPL-3.0-or-later

#include "DedicatedPostgres.h"

#include <QFile>
#include <QProcess>
#include <cstdio>

namespace tervalo::testing {

// Controls a PostgreSQL server of the test's own through a bash script, which run calls with a
// command and the server's folder. The constructor keeps either the URL printed by the script or a
// reason in m_unavailable. In between, halt and resume take the server down and bring it back.
DedicatedPostgres::DedicatedPostgres()
{
    if (qEnvironmentVariable("TERVALO_TEST_POSTGRES_URL").isEmpty()) {
        m_unavailable =
            QStringLiteral("TERVALO_TEST_POSTGRES_URL is not set: no PostgreSQL server to test against");
        return;
    }
    // The server may run as another account, which must reach its folder.
    QFile::setPermissions(m_parent.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                               QFileDevice::ExeOther);
    m_dir = m_parent.filePath(QStringLiteral("server"));
    const auto url = run(QStringLiteral("start"));
    if (!url || url->isEmpty()) {
        m_unavailable = QStringLiteral("the test's own PostgreSQL server did not start");
        return;
    }
    m_url = *url;
}

// The folder is set before the start command, so a failed start is followed by a stop too. It
// stays empty when no start was tried.
DedicatedPostgres::~DedicatedPostgres()
{
    if (!m_dir.isEmpty())
        run(QStringLiteral("stop"));
}

// The flag is set before the command runs and stays set if it fails; only a successful resume
// clears it.
bool DedicatedPostgres::halt()
{
    m_halted = true;
    return run(QStringLiteral("halt")).has_value();
}

bool DedicatedPostgres::resume()
{
    if (!run(QStringLiteral("resume")))
        return false;
    m_halted = false;
    return true;
}

// Blocks for up to 120 seconds. A timeout, a crash or a non-zero exit code gives nullopt, while an
// empty string means success without output.
std::optional<QString> DedicatedPostgres::run(const QString& command)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral("bash"), {QStringLiteral(TERVALO_THROWAWAY_POSTGRES), command, m_dir});
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0) {
        std::fprintf(stderr, "throwaway-postgres.sh %s failed\n", command.toUtf8().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

} // namespace tervalo::testing
