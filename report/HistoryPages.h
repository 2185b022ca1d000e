// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PageSource.h"

#include "store/RecordHistoryReader.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace tervalo::store {
class Connection;
}

namespace tervalo::report {

// The operator's name of a column of the examination record.
using ColumnCaption = std::function<QString(const QString& column)>;

// How a log row reads, in the window and on paper.
QString historyHeading(const store::history::Entry& entry);
QString historyDetail(const store::history::Entry& entry);
QString historyChangeLine(const store::history::ShownChange& change, const ColumnCaption& caption);

// A record's change log printed on A4 pages, newest first, each row with its
// changed columns (old → new) below it; long values wrap. The log is read
// through once to place the page breaks, keeping only where each page starts,
// and again a page at a time as the pages are laid out.
class HistoryPages : public PageSource
{
  public:
    HistoryPages(store::Connection& connection, const QVariant& rowKey, QString title, ColumnCaption caption);
    int pageCount() const override { return static_cast<int>(m_pageStarts.size()); }

    static constexpr double PaperWidth = 210.0, PaperHeight = 297.0, Margin = 18.0, LineHeight = 5.2;

  protected:
    PreparedPage layOut(int index) override;

  private:
    // The printed lines of a row, wrapped to the page's width.
    std::vector<QString> linesOf(const store::history::Entry& entry) const;
    int linesPerPage() const;

    store::history::RecordHistoryReader m_reader;
    QString m_title;
    ColumnCaption m_caption;
    PageItem m_style;
    std::vector<std::pair<int, int>> m_pageStarts; // row, line of the row
};

} // namespace tervalo::report
