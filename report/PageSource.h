// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "FormLayout.h"

#include <QPointF>
#include <QSizeF>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tervalo::report {

using PagePointer = std::shared_ptr<const PreparedPage>;

// Long work reports after each page how far it got; false from it cancels.
using Progress = std::function<bool(int done, int total)>;

// Where finished pages went: to a printer, or into a file.
enum class Output { Printed, Exported };

// The pages of a report, laid out only when asked for and kept in a small
// cache, so that a list of any length costs the memory of a few pages. Every
// record is one page, so the count is known before any page is laid out.
class PageSource
{
  public:
    virtual ~PageSource() = default;

    virtual int pageCount() const = 0;

    // The page (0-based), as placed by setPlacement. Throws ReportError or
    // StoreError when it cannot be laid out.
    PagePointer page(int index);

    // The sheet page setup chose: the pages move by `shift` (mm) and are
    // printed on `paper`. An empty paper keeps each page's own.
    void setPlacement(const QSizeF& paper, const QPointF& shift);

    // The pages first .. first + count - 1 were printed or written to a file
    // (`where`: the printer or the file): the records they show note it in
    // their change log. Pages that show no stored record note nothing.
    // Throws StoreError when the note cannot be written.
    virtual void noteOutput(int first, int count, Output output, const QString& where);

    static constexpr size_t CachedPages = 6;

  protected:
    virtual PreparedPage layOut(int index) = 0;
    // Forgets the laid-out pages, when what they were made of changed.
    void forgetPages() { m_cache.clear(); }

  private:
    std::deque<std::pair<int, PagePointer>> m_cache; // most recently used first
    QSizeF m_paper;
    QPointF m_shift;
};

// Pages already laid out, held whole: a few pages only.
class HeldPages : public PageSource
{
  public:
    explicit HeldPages(PreparedReport report) : m_report(std::move(report)) {}
    int pageCount() const override { return static_cast<int>(m_report.pages.size()); }

  protected:
    PreparedPage layOut(int index) override { return m_report.pages.at(static_cast<size_t>(index)); }

  private:
    PreparedReport m_report;
};

// The forms of records whose values are at hand (the main window's few).
class RecordPages : public PageSource
{
  public:
    RecordPages(const FormTemplate& form, std::vector<ColumnValues> records);
    int pageCount() const override { return static_cast<int>(m_records.size()); }

  protected:
    PreparedPage layOut(int index) override;

  private:
    PageLayouter m_layouter;
    std::vector<ColumnValues> m_records;
};

// Some consecutive pages of another source, as placed there.
class PageRange : public PageSource
{
  public:
    PageRange(PageSource& pages, int first, int count) : m_pages(pages), m_first(first), m_count(count) {}
    int pageCount() const override { return m_count; }

  protected:
    PreparedPage layOut(int index) override { return *m_pages.page(m_first + index); }

  public:
    void noteOutput(int first, int count, Output output, const QString& where) override
    {
        m_pages.noteOutput(m_first + first, count, output, where);
    }

  private:
    PageSource& m_pages;
    int m_first;
    int m_count;
};

// The page moved by `shift` mm onto `paper`.
PreparedPage placedPage(PreparedPage page, const QSizeF& paper, const QPointF& shift);

} // namespace tervalo::report
