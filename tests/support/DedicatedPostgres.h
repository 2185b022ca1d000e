// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace tervalo::testing {

// A PostgreSQL server of the test's own (scripts/throwaway-postgres.sh), which
// the test may stop and start again under a running program without
// disturbing the server the other tests share. Started only where those run
// (TERVALO_TEST_POSTGRES_URL is set); stopped and removed at the end.
class DedicatedPostgres
{
  public:
    DedicatedPostgres();
    ~DedicatedPostgres();
    DedicatedPostgres(const DedicatedPostgres&) = delete;
    DedicatedPostgres& operator=(const DedicatedPostgres&) = delete;

    // Empty when the server runs; otherwise why not (the test skips).
    QString unavailableReason() const { return m_unavailable; }
    // postgresql://USER@127.0.0.1:PORT/tervalo_test
    QString url() const { return m_url; }

    // Stops the server as an administrator would: its sessions end.
    bool halt();
    // Starts it again on the same port.
    bool resume();
    // Starts it again when a test left it stopped, for the next test.
    bool ensureRunning() { return !m_halted || resume(); }

  private:
    // The script's output; nullopt when it failed (its error output then goes to stderr).
    std::optional<QString> run(const QString& command);

    QTemporaryDir m_parent;
    QString m_dir;
    QString m_url;
    QString m_unavailable;
    bool m_halted = false;
};

} // namespace tervalo::testing
