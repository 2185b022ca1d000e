/*
 * Runs quick finds one after another on a separate thread and tells the window's thread how the
 * latest one ended. Each find gets a number from m_latest, and cancelling raises that number too.
 * The finding thread compares its number before starting and when it registers an interrupter;
 * tell() compares once more on the owner's thread, so an outcome already queued is dropped when a
 * newer find has begun. The interrupter is shared by both threads under m_interruptLock, while
 * m_finding and the handlers are used on the owner's thread.
 */
#include "QuickFindWorker.h"

#include "store/Connection.h"
#include "store/QuickFind.h"

#include <exception>

namespace tervalo::search {

// Lives on the worker's thread, with the connection it opened there.
class QuickFindThread : public QObject
{
  public:
    QuickFindThread(QuickFindWorker& owner, store::DatabaseLocation location)
        : m_owner(owner), m_location(std::move(location))
    {}

    void run(quint64 generation, const QString& text)
    {
        if (generation != m_owner.m_latest)
            return; // a newer find is on its way
        std::optional<store::Statement> list;
        store::SearchDataset::FirstScreen screen;
        QString failure;
        try {
            if (!m_connection.isOpen())
                m_connection.open(m_location);
            setInterrupt(generation, m_connection.interrupter());
            // A lost server connection is restored once, quietly.
            m_connection.runReconnecting(
                [&] {
                    // Built inside the retried part, so a restored connection gets a new statement
                    // and a new first screen.
                    list = store::quickFindStatement(m_connection, text);
                    store::SearchDataset found(m_connection);
                    found.replaceStatement(*list);
                    found.open();
                    screen = found.firstScreen();
                },
                {});
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            // The error may have come after the statement was built. tell() takes an empty list as
            // the sign of failure, so it must not stay filled.
            list.reset();
        }
        setInterrupt(generation, {});
        m_owner.tell(generation, text, list, std::move(screen), failure);
    }

  private:
    void setInterrupt(quint64 generation, std::function<void()> interrupt)
    {
        const std::lock_guard lock(m_owner.m_interruptLock);
        // The number is compared under the lock. find() and cancel() raise m_latest before they
        // take it, so either this sees the newer number and stores nothing, or interruptRunning()
        // finds the interrupter and calls it.
        m_owner.m_interrupt = generation == m_owner.m_latest ? std::move(interrupt) : std::function<void()>();
    }

    QuickFindWorker& m_owner;
    store::DatabaseLocation m_location;
    store::Connection m_connection;
};

QuickFindWorker::QuickFindWorker(store::DatabaseLocation location, QObject* parent) : QObject(parent)
{
    m_finder = new QuickFindThread(*this, std::move(location));
    m_finder->moveToThread(&m_thread);
    // The connection closes on the thread that opened it.
    connect(&m_thread, &QThread::finished, m_finder, &QObject::deleteLater);
    m_thread.start();
}

QuickFindWorker::~QuickFindWorker()
{
    // Raising the number makes runs still queued return at once, and the interrupt ends the one
    // reading, so the wait below is not for a whole find.
    cancel();
    m_thread.quit();
    m_thread.wait();
}

void QuickFindWorker::find(const QString& text)
{
    const quint64 generation = ++m_latest;
    interruptRunning();
    m_finding = true;
    QMetaObject::invokeMethod(
        m_finder, [finder = m_finder, generation, text] { finder->run(generation, text); },
        Qt::QueuedConnection);
}

void QuickFindWorker::cancel()
{
    ++m_latest;
    interruptRunning();
    m_finding = false;
}

void QuickFindWorker::interruptRunning()
{
    const std::lock_guard lock(m_interruptLock);
    if (m_interrupt)
        m_interrupt();
    m_interrupt = {};
}

void QuickFindWorker::tell(quint64 generation, const QString& text, std::optional<store::Statement> list,
                           store::SearchDataset::FirstScreen screen, const QString& failure)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, text, list = std::move(list), screen = std::move(screen), failure]() mutable {
            if (generation != m_latest)
                return;
            m_finding = false;
            if (list && m_found)
                m_found(text, *list, std::move(screen));
            else if (!list && m_failed)
                m_failed(text, failure);
        },
        Qt::QueuedConnection);
}

} // namespace tervalo::search
