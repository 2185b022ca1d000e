// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/ConnectionWorker.h"
#include "store/SearchDataset.h"

#include <QObject>
#include <functional>

namespace tervalo::search {

// Makes the search window's lists (a quick find, another order, a filter) on
// a thread and a connection of its own, and reads their first screen there.
// Only the latest list's outcome is told; starting another, or cancel(),
// stops the one running.
class ListWorker : public QObject
{
  public:
    using ListState = store::SearchDataset::ListState;
    using FirstScreen = store::SearchDataset::FirstScreen;
    // Run on the worker's connection: the list to open.
    using Make = std::function<ListState(store::Connection&)>;
    // Run on this object's thread with the list opened and its first screen.
    using Done = std::function<void(const ListState&, FirstScreen)>;
    using Failed = store::ConnectionWorker::Failed;

    explicit ListWorker(store::DatabaseLocation location, QObject* parent = nullptr);

    void start(Make make, Done done, Failed failed);
    void cancel() { m_worker->cancel(); }
    bool isBusy() const { return m_worker->isBusy(); }

  private:
    store::ConnectionWorker* m_worker;
};

} // namespace tervalo::search
