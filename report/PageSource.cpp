// SPDX-License-Identifier: GPL-3.0-or-later

#include "PageSource.h"

#include <algorithm>

namespace tervalo::report {

// Hands out laid-out pages through a small cache ordered by last use. A hit moves to the front; a
// miss is laid out by the subclass, placed by placedPage and put in front, and the last entry goes
// when there are more than CachedPages. Callers may keep a page that has left the cache, as the
// pointer is shared.
PagePointer PageSource::page(int index)
{
    const auto cached = std::find_if(m_cache.begin(), m_cache.end(),
                                     [index](const auto& entry) { return entry.first == index; });
    if (cached != m_cache.end()) {
        // Copied first, since erase ends the reference.
        auto entry = *cached;
        m_cache.erase(cached);
        m_cache.push_front(entry);
        return entry.second;
    }
    auto laidOut = std::make_shared<const PreparedPage>(placedPage(layOut(index), m_paper, m_shift));
    m_cache.emplace_front(index, laidOut);
    if (m_cache.size() > CachedPages)
        m_cache.pop_back();
    return laidOut;
}

void PageSource::noteOutput(int, int, Output, const QString&) {}

void PageSource::setPlacement(const QSizeF& paper, const QPointF& shift)
{
    m_paper = paper;
    m_shift = shift;
    // Cached pages carry the old placement.
    m_cache.clear();
}

PreparedPage placedPage(PreparedPage page, const QSizeF& paper, const QPointF& shift)
{
    if (!shift.isNull()) {
        for (PageItem& item : page.items) {
            item.box.translate(shift);
            item.line.translate(shift);
            for (TextLine& line : item.lines)
                line.origin += shift;
        }
    }
    if (!paper.isEmpty())
        page.paperSize = paper;
    return page;
}

RecordPages::RecordPages(const FormTemplate& form, std::vector<ColumnValues> records)
    : m_layouter(form), m_records(std::move(records))
{}

PreparedPage RecordPages::layOut(int index)
{
    return m_layouter.layOut(m_records.at(static_cast<size_t>(index)));
}

} // namespace tervalo::report
