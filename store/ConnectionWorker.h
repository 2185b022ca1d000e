// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatabaseLocation.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

namespace tervalo::store {

class Connection;
class ConnectionThread;

// Runs work on a thread and a connection of its own, so that a window answers
// while the database counts and sorts on a cold disk. Only the latest work's
// outcome is told; starting other work, or cancel(), stops the running one.
class ConnectionWorker : public QObject
{
  public:
    // What to run on this object's thread once the work is done.
    using Outcome = std::function<void()>;
    // Runs on the worker's connection (a lost server connection is restored
    // once, quietly); throws what fails.
    using Work = std::function<Outcome(Connection&)>;
    // Runs on this object's thread with what the work threw.
    using Failed = std::function<void(const QString& reason)>;

    explicit ConnectionWorker(DatabaseLocation location, QObject* parent = nullptr);
    ~ConnectionWorker() override;

    void start(Work work, Failed failed);
    void cancel();
    bool isBusy() const { return m_busy; }

  private:
    friend class ConnectionThread;
    // From the worker's thread: the work numbered `generation` ended.
    void tell(quint64 generation, Outcome outcome, const QString& failure);
    void interruptRunning();
    void setInterrupt(std::function<void()> interrupt);

    QThread m_thread;
    ConnectionThread* m_worker = nullptr;
    std::atomic<quint64> m_latest{0};
    bool m_busy = false;
    Failed m_failed;
    std::mutex m_interruptLock;
    std::function<void()> m_interrupt; // the running work's, or empty
};

} // namespace tervalo::store
