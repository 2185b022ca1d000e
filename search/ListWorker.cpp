// SPDX-License-Identifier: GPL-3.0-or-later

#include "ListWorker.h"

namespace tervalo::search {

ListWorker::ListWorker(store::DatabaseLocation location, QObject* parent)
    : QObject(parent), m_worker(new store::ConnectionWorker(std::move(location), this))
{}

void ListWorker::start(Make make, Done done, Failed failed)
{
    // The first function runs on the worker's thread, where the dataset used for reading also
    // ends. What done needs therefore travels in the returned closure: the list copied, the first
    // screen taken out before the dataset goes.
    m_worker->start(
        [make = std::move(make), done = std::move(done)](store::Connection& connection) {
            ListState list = make(connection);
            store::SearchDataset opened(connection);
            opened.open(list);
            return store::ConnectionWorker::Outcome(
                [done, list, screen = opened.firstScreen()]() mutable { done(list, std::move(screen)); });
        },
        std::move(failed));
}

} // namespace tervalo::search
