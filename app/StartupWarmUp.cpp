// SPDX-License-Identifier: GPL-3.0-or-later

#include "StartupWarmUp.h"

#include <QFontDatabase>
#include <QThread>
#include <fontconfig/fontconfig.h>
#include <memory>

namespace tervalo::app {

// The worker passes three stages in order and blocks on a future before the second and third. It
// starts in the initializer list, so m_worker must stay the last member: the promises and flags
// have to exist first.
StartupWarmUp::StartupWarmUp()
    : m_worker([configured = &m_fontsConfigured, ready = m_applicationReady.get_future(),
                work = m_databaseWork.get_future()]() mutable {
          FcInit();
          configured->set_value();
          // Qt's font database is thread-safe, but needs the application object.
          if (ready.get())
              QFontDatabase::families();
          // An empty function means that no database is wanted.
          if (const std::function<void()> database = work.get())
              database();
      })
{}

StartupWarmUp::~StartupWarmUp()
{
    finish();
}

void StartupWarmUp::fillFontDatabase()
{
    // A promise accepts one value; a second set_value would throw.
    if (m_readySaid)
        return;
    m_readySaid = true;
    m_applicationReady.set_value(true);
}

void StartupWarmUp::awaitFontConfiguration()
{
    m_fontsConfiguredSaid.wait();
}

std::function<store::OpenedDatabase()> StartupWarmUp::openDatabase(const store::DatabaseLocation& location,
                                                                   std::chrono::milliseconds lockWait)
{
    // Asked twice, or after the work ended: the caller opens it itself.
    if (m_workGiven)
        return [location, lockWait] {
            return store::Connection::openFor(QThread::currentThread(), location, lockWait);
        };
    // Shared pointers, because std::function needs copyable callables and neither a packaged_task
    // nor a future can be copied.
    auto opening = std::make_shared<std::packaged_task<store::OpenedDatabase()>>(
        [location, lockWait, user = QThread::currentThread()] {
            // user was read on the calling thread; currentThread() here would name the worker.
            return store::Connection::openFor(user, location, lockWait);
        });
    auto opened = std::make_shared<std::future<store::OpenedDatabase>>(opening->get_future());
    giveDatabaseWork([opening] { (*opening)(); });
    // get() empties the future, so call the returned function once.
    return [opened] { return opened->get(); };
}

void StartupWarmUp::giveDatabaseWork(std::function<void()> work)
{
    if (m_workGiven)
        return;
    m_workGiven = true;
    m_databaseWork.set_value(std::move(work));
}

void StartupWarmUp::finish()
{
    // Answers whatever is still unanswered, or the worker would block in get() and join() would
    // never return.
    if (!m_readySaid) {
        m_readySaid = true;
        m_applicationReady.set_value(false);
    }
    giveDatabaseWork(nullptr);
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace tervalo::app
