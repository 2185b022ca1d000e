// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionWorker.h"

#include "Connection.h"
#include "common/ThreadHandOff.h"

#include <exception>

namespace tervalo::store {

// Lives on the worker's thread, with the connection it opened there.
class ConnectionThread : public QObject
{
  public:
    ConnectionThread(ConnectionWorker& owner, DatabaseLocation location)
        : m_owner(owner), m_location(std::move(location))
    {}
    // The last this thread does with what the owner shares (see ~ConnectionWorker).
    ~ConnectionThread() override { handOffRelease(&m_owner); }

    void run(quint64 generation, const ConnectionWorker::Work& work)
    {
        if (generation != m_owner.m_latest)
            return; // newer work is on its way
        ConnectionWorker::Outcome outcome;
        QString failure;
        try {
            if (!m_connection.isOpen())
                m_connection.open(m_location);
            m_owner.setInterrupt(m_connection.interrupter());
            // Stopped before it began: a cancel then found no statement to interrupt.
            if (generation != m_owner.m_latest) {
                m_owner.setInterrupt({});
                return;
            }
            m_connection.runReconnecting([&] { outcome = work(m_connection); }, {});
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            outcome = {};
        }
        m_owner.setInterrupt({});
        m_owner.tell(generation, std::move(outcome), failure);
    }

  private:
    ConnectionWorker& m_owner;
    DatabaseLocation m_location;
    Connection m_connection;
};

ConnectionWorker::ConnectionWorker(DatabaseLocation location, QObject* parent) : QObject(parent)
{
    m_worker = new ConnectionThread(*this, std::move(location));
    m_worker->moveToThread(&m_thread);
    // The connection closes on the thread that opened it.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

ConnectionWorker::~ConnectionWorker()
{
    cancel();
    m_thread.quit();
    m_thread.wait();
    handOffAcquire(this);
}

void ConnectionWorker::start(Work work, Failed failed)
{
    const quint64 generation = ++m_latest;
    interruptRunning();
    m_busy = true;
    m_failed = std::move(failed);
    callQueued(m_worker,
               [worker = m_worker, generation, work = std::move(work)] { worker->run(generation, work); });
}

void ConnectionWorker::cancel()
{
    ++m_latest;
    interruptRunning();
    m_busy = false;
}

// The interrupt stays until the work ends: a statement that began after an
// earlier call is stopped by the next.
void ConnectionWorker::interruptRunning()
{
    const std::lock_guard lock(m_interruptLock);
    if (m_interrupt)
        m_interrupt();
}

void ConnectionWorker::setInterrupt(std::function<void()> interrupt)
{
    const std::lock_guard lock(m_interruptLock);
    m_interrupt = std::move(interrupt);
}

void ConnectionWorker::tell(quint64 generation, Outcome outcome, const QString& failure)
{
    callQueued(this, [this, generation, outcome = std::move(outcome), failure] {
        if (generation != m_latest)
            return;
        m_busy = false;
        if (outcome)
            outcome();
        else if (m_failed)
            m_failed(failure);
    });
}

} // namespace tervalo::store
