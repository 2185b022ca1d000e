// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Connection.h"
#include "Statement.h"

#include <QStringList>
#include <QVariant>
#include <vector>

namespace tervalo::store {

// A read-only dataset whose columns are those of its statement's result;
// opening it reads the whole result. The main window's scratch dataset.
class QueryDataset
{
  public:
    explicit QueryDataset(Connection& connection) : m_connection(connection) {}

    void replaceStatement(const Statement& statement);
    void open();
    bool isActive() const { return m_active; }

    int recordCount() const { return static_cast<int>(m_rows.size()); }
    int currentIndex() const { return m_current; }
    void moveTo(int index);
    const QStringList& columns() const { return m_columns; }
    // The current row's value; Null when the column holds none. Throws for an unknown column.
    QVariant value(const QString& column) const;

  private:
    Connection& m_connection;
    Statement m_statement;
    bool m_active = false;
    QStringList m_columns;
    std::vector<QVariantList> m_rows;
    int m_current = -1;
};

} // namespace tervalo::store
