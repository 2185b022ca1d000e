// SPDX-License-Identifier: GPL-3.0-or-later

#include "ListWorker.h"

#include "common/ThreadHandOff.h"
#include "store/Connection.h"

#include <exception>

namespace tervalo::search {

// Lives on the worker's thread, with the connection it opened there.
class ListThread : public QObject
{
  public:
    ListThread(ListWorker& owner, store::DatabaseLocation location)
        : m_owner(owner), m_location(std::move(location))
    {}
    // The last this thread does with what the owner shares (see ~ListWorker).
    ~ListThread() override { handOffRelease(&m_owner); }

    void run(quint64 generation, const ListWorker::Make& make)
    {
        if (generation != m_owner.m_latest)
            return; // a newer list is on its way
        std::optional<ListWorker::ListState> list;
        ListWorker::FirstScreen screen;
        QString failure;
        try {
            if (!m_connection.isOpen())
                m_connection.open(m_location);
            setInterrupt(generation, m_connection.interrupter());
            // A lost server connection is restored once, quietly.
            m_connection.runReconnecting(
                [&] {
                    list = make(m_connection);
                    store::SearchDataset opened(m_connection);
                    opened.open(*list);
                    screen = opened.firstScreen();
                },
                {});
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            list.reset();
        }
        setInterrupt(generation, {});
        m_owner.tell(generation, std::move(list), std::move(screen), failure);
    }

  private:
    void setInterrupt(quint64 generation, std::function<void()> interrupt)
    {
        const std::lock_guard lock(m_owner.m_interruptLock);
        m_owner.m_interrupt = generation == m_owner.m_latest ? std::move(interrupt) : std::function<void()>();
    }

    ListWorker& m_owner;
    store::DatabaseLocation m_location;
    store::Connection m_connection;
};

ListWorker::ListWorker(store::DatabaseLocation location, QObject* parent) : QObject(parent)
{
    m_lists = new ListThread(*this, std::move(location));
    m_lists->moveToThread(&m_thread);
    // The connection closes on the thread that opened it.
    connect(&m_thread, &QThread::finished, m_lists, &QObject::deleteLater);
    m_thread.start();
}

ListWorker::~ListWorker()
{
    cancel();
    m_thread.quit();
    m_thread.wait();
    handOffAcquire(this);
}

void ListWorker::start(Make make, Done done, Failed failed)
{
    const quint64 generation = ++m_latest;
    interruptRunning();
    m_busy = true;
    m_done = std::move(done);
    m_failed = std::move(failed);
    callQueued(m_lists,
               [lists = m_lists, generation, make = std::move(make)] { lists->run(generation, make); });
}

void ListWorker::cancel()
{
    ++m_latest;
    interruptRunning();
    m_busy = false;
}

void ListWorker::interruptRunning()
{
    const std::lock_guard lock(m_interruptLock);
    if (m_interrupt)
        m_interrupt();
    m_interrupt = {};
}

void ListWorker::tell(quint64 generation, std::optional<ListState> list, FirstScreen screen,
                      const QString& failure)
{
    callQueued(this,
               [this, generation, list = std::move(list), screen = std::move(screen), failure]() mutable {
                   if (generation != m_latest)
                       return;
                   m_busy = false;
                   if (list && m_done)
                       m_done(*list, std::move(screen));
                   else if (!list && m_failed)
                       m_failed(failure);
               });
}

} // namespace tervalo::search
