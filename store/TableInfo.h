// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Schema.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace tervalo::store {

// A column as the engine reports it.
struct ExistingColumn
{
    QString name;
    std::optional<ColumnKind> kind; // nullopt: a type we do not recognise
    int size = 0;                   // characters, for text columns that declare one
};

// What the examination table really looks like, read from the engine.
class TableInfo
{
  public:
    TableInfo() = default;
    TableInfo(const QList<ExistingColumn>& columns, Qt::CaseSensitivity nameCase);

    bool exists() const { return !m_columns.isEmpty(); }
    bool hasRowKey() const;
    const ExistingColumn* find(const QString& name) const;

    // Throws StoreError naming the first declared column that is missing or of another kind.
    void requireColumns(const QStringList& declared) const;

    // The largest number of characters the column takes.
    int textLimit(const QString& name) const;

  private:
    QHash<QString, ExistingColumn> m_columns; // keyed by name, folded when the engine folds names
    Qt::CaseSensitivity m_case = Qt::CaseSensitive;
    QString key(const QString& name) const;
};

} // namespace tervalo::store
