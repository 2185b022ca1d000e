// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Connection.h"
#include "RowPageCache.h"
#include "Statement.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace tervalo::store {

// The search window's dataset. Unlike the others it never holds its whole
// result: the database counts the rows, and a row is read with its page when
// it is asked for, photos never; only the last few pages are kept. Sorting
// and filtering are left to the database, so that a list of a million records
// opens at once and any of its rows is reached at once.
class SearchDataset
{
  public:
    explicit SearchDataset(Connection& connection) : m_connection(connection) {}
    // Asked whether to try again while a lost PostgreSQL connection cannot be restored.
    void setRetryQuestion(Connection::RetryQuestion mayRetry) { m_mayRetry = std::move(mayRetry); }

    // The 27 columns it declares, the photo among them (declared, never read).
    static const QStringList& declaredColumns();

    // The statement's condition names only the listed columns and the row
    // key: its rows are read from the list table where the database has one.
    void replaceStatement(const Statement& statement);
    // Drops the result; the dataset is closed until the next open.
    void close();
    // Checks the declared columns, counts the rows and reads the first page.
    // Order and filters start anew; the restriction stays.
    void open();

    // What an open list shows first: its length and first page.
    struct FirstScreen
    {
        int rowCount = 0;
        RowPageCache::Rows rows;
    };
    // The open list's; reads its first page when it is not held.
    FirstScreen firstScreen();
    // What the list is: its statement, the column filters on it, its order
    // and the restriction on it.
    struct ListState
    {
        Statement statement;
        std::vector<std::pair<QString, QVariant>> filters{}; // see setFilter()
        QString orderColumn{};                               // see setOrder()
        Qt::SortOrder order = Qt::DescendingOrder;
        Restriction restriction{}; // see setRestriction()
    };
    ListState state() const { return {m_statement, m_filters, m_orderColumn, m_order, m_restriction}; }
    // Opens the list as the state says, counting it once.
    void open(const ListState& state);
    // Opens the list as another connection to the same database read it
    // (open(state), firstScreen()), without a query: the rest is read here as asked for.
    void openWith(const ListState& state, FirstScreen screen);
    bool isActive() const { return m_active; }

    // Sorts by the column (the serial number in its list order), ties by the row key.
    void setOrder(const QString& column, Qt::SortOrder order);
    // The column sorted by; empty while the statement's own order holds.
    QString orderColumn() const { return m_orderColumn; }
    Qt::SortOrder order() const { return m_order; }

    // Keeps only rows whose column holds the value; an invalid QVariant keeps
    // the rows where it is empty (Null, or blank text); nullopt shows all again.
    void setFilter(const QString& column, const std::optional<QVariant>& value);
    std::optional<QVariant> filter(const QString& column) const;

    // Keeps only the rows that meet the restriction as well (such as the
    // records counted in one cell of the statistics), whatever filters come
    // and go; its conditions name only the listed columns. An empty one
    // restricts nothing. A new statement drops it.
    void setRestriction(const Restriction& restriction);
    const Restriction& restriction() const { return m_restriction; }

    // One page of the column's different non-empty values in the current
    // result (filters on other columns applied), in ascending order: those
    // that contain `containing` (as text, any case where the engine allows),
    // from the first one after `after` on (an invalid `after`: from the start).
    QVariantList distinctValues(const QString& column, const QString& containing = {},
                                const QVariant& after = {}, int limit = PageSize);
    // Whether some row of the current result has no value in the column.
    bool hasEmptyValues(const QString& column);

    // The statement of the list as it stands, filters and order included.
    Statement currentStatement() const;

    // The number of rows of the result, as the database counted them.
    int rowCount() const { return m_active ? m_rowCount : 0; }
    // The row's value; reads the row's page when it is not held.
    QVariant value(int row, const QString& column);
    // The row's value when its page is held; nullopt when the page must be read first.
    std::optional<QVariant> heldValue(int row, const QString& column);
    // Reads the page's rows without keeping them: for another connection
    // that reads pages of the same list in the background (see holdPage()).
    RowPageCache::Rows readPage(int number);
    // Keeps a page of the open list that was read elsewhere (see readPage()).
    void holdPage(int number, RowPageCache::Rows rows);
    static int pageOf(int row) { return row / PageSize; }
    // Pages held at the moment; never more than CachedPages.
    int cachedPages() const { return m_pages.size(); }

    // The current record, as the grid's focused row.
    int currentIndex() const { return m_current; }
    void moveTo(int row);
    QVariant value(const QString& column);

    static constexpr int PageSize = 200;
    static constexpr int CachedPages = 16;

  private:
    struct OrderTerm
    {
        QString expression;
        bool descending;
    };

    void requireDeclaredColumns();
    // The column's place in a read row; -1 for the photo, which is never read.
    int readColumnIndex(const QString& column) const;
    static QVariant valueIn(const RowPageCache::Rows& rows, int row, int column);
    // The state's statement, filters and order, unopened.
    void takeState(const ListState& state);
    QSqlQuery run(const QString& sql, const QVariantList& binds);
    // The filters but the one on `leaveOut`, and the restriction, as
    // conditions; `binds` gets the list's and theirs.
    QStringList filterConditions(const QString& leaveOut, QVariantList& binds) const;
    // Where the rows are read: the list table, or the statement's own FROM.
    QString listedFrom() const;
    // FROM and WHERE: the list's condition, the filters and the further conditions, each bracketed.
    QString whereClause(const QString& leaveOut, QVariantList& binds,
                        const QStringList& furtherConditions = {}) const;
    // Empty when the statement's own order cannot be turned round.
    std::vector<OrderTerm> orderTerms() const;
    QString orderClause(bool reversed = false) const;
    QVariantList orderBinds() const;
    void countRows();
    const RowPageCache::Rows& page(int page);
    RowPageCache::Rows readRows(int first, int count);
    // SELECT of `count` rows after the first `skipped`, in the list's order or reversed.
    QSqlQuery runInOrder(const QString& selectList, int skipped, int count, bool reversed);
    // The row keys of `count` rows after the first `skipped`, in the list's order or reversed.
    QVariantList readKeys(int skipped, int count, bool reversed);
    // The rows of the keys, in the keys' order.
    RowPageCache::Rows readRowsOf(const QVariantList& keys);
    // Without a row key: the rows themselves go through the sort.
    RowPageCache::Rows readRowsInOrder(int skipped, int count);
    static QString selectedColumns();
    // The read columns of the query's current row, from `firstColumn` on.
    QVariantList rowOf(const QSqlQuery& query, int firstColumn) const;

    Connection& m_connection;
    Connection::RetryQuestion m_mayRetry;
    Statement m_statement;
    QString m_from; // where the rows are read: the list table, or the statement's own FROM
    bool m_active = false;
    bool m_hasRowKey = false;
    QString m_orderColumn;
    Qt::SortOrder m_order = Qt::DescendingOrder;
    std::vector<std::pair<QString, QVariant>> m_filters;
    Restriction m_restriction;
    int m_rowCount = 0;
    RowPageCache m_pages{CachedPages};
    int m_current = -1;
};

} // namespace tervalo::store
