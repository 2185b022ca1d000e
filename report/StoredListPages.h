// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PageSource.h"

#include "store/Connection.h"
#include "store/Statement.h"

#include <QVariant>
#include <functional>
#include <map>
#include <vector>

namespace tervalo::report {

// The forms of a stored list of records, in the list's order: the database
// counts the records, the row keys are read a block at a time as the pages
// are asked for, and a record (photo included) is read only when its page is
// laid out.
class StoredListPages : public PageSource
{
  public:
    // Counts the list at once; throws StoreError when the database cannot.
    // `mayRetry` is asked while a lost PostgreSQL connection cannot be restored.
    StoredListPages(store::Connection& connection, store::Statement list,
                    const FormTemplate& form = FormTemplate::standard(),
                    store::Connection::RetryQuestion mayRetry = {});
    int pageCount() const override { return m_count; }
    void noteOutput(int first, int count, Output output, const QString& where) override;

    // Row keys are read this many at a time; the list's opening block is short.
    static constexpr int KeysPerBlock = 500;
    static constexpr int FirstBlock = 20;

  protected:
    PreparedPage layOut(int index) override;

  private:
    QVariant keyOf(int index);
    store::Statement recordAt(int index);

    // Reads sent again once a lost connection is restored.
    void read(const std::function<void()>& work);

    store::Connection& m_connection;
    store::Connection::RetryQuestion m_mayRetry;
    store::Statement m_list;
    PageLayouter m_layouter;
    int m_count = 0;
    bool m_hasRowKey = false;
    int m_firstKey = 0; // the list position of m_keys.front()
    std::vector<QVariant> m_keys;
    // The row key of each page laid out, for its output's mark: one small
    // entry per page made, however long the list.
    std::map<int, QVariant> m_shownKeys;
};

} // namespace tervalo::report
