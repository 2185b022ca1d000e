// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/DatabaseLocation.h"
#include "store/SearchDataset.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

namespace tervalo::search {

class ListThread;

// Makes the search window's lists (a quick find, another order, a filter)
// on a thread and a connection of its own, so that the window answers while
// the database counts and sorts on a cold disk. Only the latest list's
// outcome is told; starting another, or cancel(), stops the one running.
class ListWorker : public QObject
{
    Q_OBJECT
  public:
    using ListState = store::SearchDataset::ListState;
    using FirstScreen = store::SearchDataset::FirstScreen;
    // Run on the worker's connection: the list to open.
    using Make = std::function<ListState(store::Connection&)>;
    // Run on this object's thread with the list opened and its first screen.
    using Done = std::function<void(const ListState&, FirstScreen)>;
    using Failed = std::function<void(const QString& reason)>;

    explicit ListWorker(store::DatabaseLocation location, QObject* parent = nullptr);
    ~ListWorker() override;

    void start(Make make, Done done, Failed failed);
    void cancel();
    bool isBusy() const { return m_busy; }

  private:
    friend class ListThread;
    // From the worker's thread: the list numbered `generation` is made, or failed.
    void tell(quint64 generation, std::optional<ListState> list, FirstScreen screen, const QString& failure);
    void interruptRunning();

    QThread m_thread;
    ListThread* m_lists = nullptr;
    std::atomic<quint64> m_latest{0};
    bool m_busy = false;
    Done m_done;
    Failed m_failed;
    std::mutex m_interruptLock;
    std::function<void()> m_interrupt; // the running list's, or empty
};

} // namespace tervalo::search
