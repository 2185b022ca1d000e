// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/DatabaseLocation.h"
#include "store/SearchDataset.h"

#include <QObject>
#include <QThread>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

namespace tervalo::search {

class PageThread;

// Reads the search grid's pages on a thread and a connection of its own:
// a page far down a long list, or of a list sorted by a text column that no
// index can give in order, may take the database a second, and the window
// answers meanwhile. Pages asked for a list that was replaced since are dropped.
class PageReader : public QObject
{
    Q_OBJECT
  public:
    using Rows = store::RowPageCache::Rows;
    // Run on this object's thread: a page of the current list, or why it could not be read.
    using Read = std::function<void(int page, Rows rows)>;
    using Failed = std::function<void(const QString& reason)>;

    explicit PageReader(store::DatabaseLocation location, QObject* parent = nullptr);
    ~PageReader() override;

    void setOutcome(Read read, Failed failed);
    // Pages asked for from now on are of this list; the read of one before is stopped.
    void setList(const store::SearchDataset::ListState& list, int rowCount);
    // Asks for a page of the current list. Asking again while it is on its way
    // does nothing; of many pages asked for at once (a fast scroll) only the
    // latest few are read.
    void request(int page);
    // Whether a page asked for is not told yet.
    bool isReading() const { return !m_asked.empty(); }
    // Whether the reading thread has a page waiting or in hand; asked from any thread.
    bool threadIsReading() const;

    static constexpr size_t WaitingPages = 4;

  private:
    friend class PageThread;
    // What the reading thread takes, under m_lock.
    struct Wanted
    {
        quint64 generation = 0;
        store::SearchDataset::ListState list;
        int rowCount = 0;
        int page = -1;
    };
    std::optional<Wanted> takeWanted();
    void putDown();
    void setInterrupt(quint64 generation, std::function<void()> interrupt);
    // From the reading thread.
    void tell(quint64 generation, int page, std::optional<Rows> rows, const QString& failure);

    QThread m_thread;
    PageThread* m_reading = nullptr;
    Read m_read;
    Failed m_failed;
    std::set<int> m_asked; // this thread's: the pages asked for and not told

    mutable std::mutex m_lock; // guards the members below, shared with the reading thread
    quint64 m_generation = 0;
    store::SearchDataset::ListState m_list;
    int m_rowCount = 0;
    std::deque<int> m_waiting; // the latest last
    bool m_inHand = false;
    std::function<void()> m_interrupt;
};

} // namespace tervalo::search
