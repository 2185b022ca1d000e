// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QVariantList>
#include <cstdint>
#include <vector>

namespace tervalo::store {

// The few pages of a long list that were read last. Memory stays the same
// however long the list is: the page used longest ago makes room.
class RowPageCache
{
  public:
    using Rows = std::vector<QVariantList>;

    explicit RowPageCache(int capacity) : m_capacity(capacity) {}

    // The page's rows, or nullptr when it is not held.
    const Rows* find(int page)
    {
        for (Entry& e : m_entries) {
            if (e.page == page) {
                e.lastUse = ++m_clock;
                return &e.rows;
            }
        }
        return nullptr;
    }

    const Rows& insert(int page, Rows rows)
    {
        if (static_cast<int>(m_entries.size()) >= m_capacity) {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->lastUse < oldest->lastUse)
                    oldest = it;
            }
            m_entries.erase(oldest);
        }
        m_entries.push_back({page, ++m_clock, std::move(rows)});
        return m_entries.back().rows;
    }

    void clear() { m_entries.clear(); }
    int size() const { return static_cast<int>(m_entries.size()); }
    int capacity() const { return m_capacity; }

  private:
    struct Entry
    {
        int page;
        std::uint64_t lastUse;
        Rows rows;
    };
    int m_capacity;
    std::uint64_t m_clock = 0;
    std::vector<Entry> m_entries;
};

} // namespace tervalo::store
