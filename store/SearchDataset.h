#pragma once

#include "Connection.h"
#include "Statement.h"

#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace tervalo::store {

// The search window's dataset. Unlike the others it never holds its whole
// result: rows are read a page at a time as the grid asks for them, photos
// never, and sorting and filtering are left to the database, so that a list
// of a million records opens at once.
class SearchDataset
{
  public:
    explicit SearchDataset(Connection& connection) : m_connection(connection) {}

    // The 27 columns it declares, the photo among them (declared, never read).
    static const QStringList& declaredColumns();

    void replaceStatement(const Statement& statement);
    // Drops the result; the dataset is closed until the next open.
    void close();
    // Checks the declared columns, then reads the first page. Order and filters start anew.
    void open();
    bool isActive() const { return m_active; }

    // Sorts by the column (the serial number in its list order), ties by the row key.
    void setOrder(const QString& column, Qt::SortOrder order);
    // Keeps only rows whose column holds the value; nullopt shows all again.
    void setFilter(const QString& column, const std::optional<QVariant>& value);
    std::optional<QVariant> filter(const QString& column) const;
    // The column's different values in the current result (filters on other columns applied).
    QVariantList distinctValues(const QString& column, int limit = 1000);

    // The statement of the list as it stands, filters and order included.
    Statement currentStatement() const;

    int fetchedCount() const { return static_cast<int>(m_rows.size()); }
    bool canFetchMore() const { return m_active && m_more; }
    // Reads up to `count` further rows; returns how many came.
    int fetchMore(int count);
    QVariant value(int row, const QString& column) const;

    // The current record, as the grid's focused row.
    int currentIndex() const { return m_current; }
    void moveTo(int row);
    QVariant value(const QString& column) const;

    static constexpr int PageSize = 200;

  private:
    void requireDeclaredColumns();
    QString whereClause(const QString& leaveOut, QVariantList& binds) const;
    QString orderClause() const;
    void reread();

    Connection& m_connection;
    Statement m_statement;
    bool m_active = false;
    bool m_hasRowKey = false;
    bool m_more = false;
    QString m_orderColumn;
    Qt::SortOrder m_order = Qt::DescendingOrder;
    std::vector<std::pair<QString, QVariant>> m_filters;
    std::vector<QVariantList> m_rows;
    int m_current = -1;
};

} // namespace tervalo::store
