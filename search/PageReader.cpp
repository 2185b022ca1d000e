// SPDX-License-Identifier: GPL-3.0-or-later

#include "PageReader.h"

#include "common/ThreadHandOff.h"
#include "store/Connection.h"

#include <exception>

namespace tervalo::search {

// Lives on the reading thread, with the connection it opened there.
class PageThread : public QObject
{
  public:
    PageThread(PageReader& owner, store::DatabaseLocation location)
        : m_owner(owner), m_location(std::move(location))
    {}
    // The last this thread does with what the owner shares (see ~PageReader).
    ~PageThread() override { handOffRelease(&m_owner); }

    // Reads what is waiting, the latest page first, until nothing is.
    void readWaiting()
    {
        // One wake-up may stand for several requests, because request() queues a call only when a
        // page joins an empty list. Returning with pages left would leave them unread until the
        // list emptied some other way.
        while (std::optional<PageReader::Wanted> wanted = m_owner.takeWanted())
            read(*wanted);
    }

  private:
    void read(const PageReader::Wanted& wanted)
    {
        std::optional<PageReader::Rows> rows;
        QString failure;
        try {
            if (!m_connection.isOpen())
                m_connection.open(m_location);
            // Handed over before the read begins, so that setList() can stop a slow read from the
            // window's thread.
            m_owner.setInterrupt(wanted.generation, m_connection.interrupter());
            // A lost server connection is restored once, quietly.
            m_connection.runReconnecting(
                [&] {
                    // Pages of one list share one opening. setList() numbers its lists from 1, so
                    // the 0 set after a failure matches none of them and forces a new opening.
                    if (wanted.generation != m_openGeneration) {
                        m_list.openWith(wanted.list, {wanted.rowCount, {}});
                        m_openGeneration = wanted.generation;
                    }
                    rows = m_list.readPage(wanted.page);
                },
                {});
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            rows.reset();
            m_openGeneration = 0; // opened anew next time
        }
        // The interrupter goes before the outcome is told, so a later setList() does not interrupt
        // a read that has ended. putDown() comes last: threadIsReading() stays true until the
        // outcome is queued.
        m_owner.setInterrupt(wanted.generation, {});
        m_owner.tell(wanted.generation, wanted.page, std::move(rows), failure);
        m_owner.putDown();
    }

    PageReader& m_owner;
    store::DatabaseLocation m_location;
    store::Connection m_connection;
    store::SearchDataset m_list{m_connection};
    quint64 m_openGeneration = 0;
};

PageReader::PageReader(store::DatabaseLocation location, QObject* parent) : QObject(parent)
{
    // Made without a parent, since Qt does not move an object that has one to another thread.
    m_reading = new PageThread(*this, std::move(location));
    m_reading->moveToThread(&m_thread);
    // The connection closes on the thread that opened it.
    connect(&m_thread, &QThread::finished, m_reading, &QObject::deleteLater);
    m_thread.start();
}

PageReader::~PageReader()
{
    // Empties the waiting pages and interrupts the one being read, so that the thread gets back to
    // its event loop and sees quit(). The wait is needed because PageThread keeps a reference to
    // this object.
    setList({}, 0);
    m_thread.quit();
    m_thread.wait();
    handOffAcquire(this);
}

void PageReader::setOutcome(Read read, Failed failed)
{
    m_read = std::move(read);
    m_failed = std::move(failed);
}

void PageReader::setList(const store::SearchDataset::ListState& list, int rowCount)
{
    m_asked.clear();
    const std::lock_guard lock(m_lock);
    // A page in hand keeps its old number. If list 3 gives way to list 4, a page of list 3
    // arriving later fails the comparison in tell() and cannot mark the same page of list 4 as
    // told.
    ++m_generation;
    m_list = list;
    m_rowCount = rowCount;
    m_waiting.clear();
    if (m_interrupt)
        m_interrupt();
    m_interrupt = {};
}

void PageReader::request(int page)
{
    if (!m_asked.insert(page).second)
        return;
    bool wake = false;
    {
        const std::lock_guard lock(m_lock);
        // With pages 1, 2, 3 and 4 waiting, a request for 5 drops 1 and leaves 2 to 5; 5 is then
        // read first.
        if (m_waiting.size() >= WaitingPages) {
            // Scrolled past: asked for again if it comes into view again.
            m_asked.erase(m_waiting.front());
            m_waiting.pop_front();
        }
        m_waiting.push_back(page);
        wake = m_waiting.size() == 1;
    }
    if (wake)
        callQueued(m_reading, [reading = m_reading] { reading->readWaiting(); });
}

std::optional<PageReader::Wanted> PageReader::takeWanted()
{
    const std::lock_guard lock(m_lock);
    if (m_waiting.empty())
        return std::nullopt;
    Wanted wanted{m_generation, m_list, m_rowCount, m_waiting.back()};
    m_waiting.pop_back();
    // Set under the same lock as the removal, so threadIsReading() never finds the page neither
    // waiting nor in hand.
    m_inHand = true;
    return wanted;
}

void PageReader::putDown()
{
    const std::lock_guard lock(m_lock);
    m_inHand = false;
}

bool PageReader::threadIsReading() const
{
    const std::lock_guard lock(m_lock);
    return m_inHand || !m_waiting.empty();
}

void PageReader::setInterrupt(quint64 generation, std::function<void()> interrupt)
{
    const std::lock_guard lock(m_lock);
    m_interrupt = generation == m_generation ? std::move(interrupt) : std::function<void()>();
}

void PageReader::tell(quint64 generation, int page, std::optional<Rows> rows, const QString& failure)
{
    // m_asked and the handlers belong to this object's thread. The lock is let go before a handler
    // runs, because a handler may lead back to request() or setList(), which take the same mutex.
    callQueued(this, [this, generation, page, rows = std::move(rows), failure]() mutable {
        {
            const std::lock_guard lock(m_lock);
            if (generation != m_generation)
                return; // a page of a list replaced since
        }
        // Erased after a failure as well, so that the page can be asked for again.
        m_asked.erase(page);
        if (rows && m_read)
            m_read(page, std::move(*rows));
        else if (!rows && m_failed)
            m_failed(failure);
    });
}

} // namespace tervalo::search
